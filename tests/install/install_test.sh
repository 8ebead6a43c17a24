#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as an integrator
# does: a C program built with pkg-config, a CMake project with
# find_package(Kordex), both run against the installed libraries; no
# installed binary may name the build tree in its RUNPATH.
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install (see $work/install.log)"
libdir=$(cd "$prefix" && ls -d lib*/pkgconfig | head -1 | xargs dirname)
[ -n "$libdir" ] || fail "no pkg-config folder installed"

# What an integrator needs is there, with its SONAME links.
for f in include/kordex.h include/grayscope.h include/calpost.h include/toneforge.h \
         bin/tessari bin/grayscope bin/kordex-grab bin/kordex-cal bin/calpost-tool \
         share/kordex/kordex.ini.sample lib/udev/rules.d/60-kordex.rules share/doc/kordex/README.md \
         "$libdir/cmake/Kordex/KordexConfig.cmake"; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for lib in kordex grayscope calpost toneforge; do
  [ -L "$prefix/$libdir/lib$lib.so" ] || fail "lib$lib.so is no link"
  [ -L "$prefix/$libdir/lib$lib.so.1" ] || fail "lib$lib.so.1 is no link"
  soname=$(readelf -d "$prefix/$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so has SONAME '$soname'"
done

# No installed binary points into the build tree.
for f in "$prefix"/bin/* "$prefix/$libdir"/lib*.so.*.*; do
  runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  case "$runpath" in
    *"$build"*|*"$source"*) fail "$f has RUNPATH $runpath" ;;
  esac
  for entry in ${runpath//:/ }; do
    case "$entry" in '$ORIGIN'*) ;; *) fail "$f has RUNPATH entry $entry" ;; esac
  done
done

export KORDEX_INI=$work/kordex.ini KORDEX_HEADLESS=1 HOME=$work
printf '[Settings]\nHomeDir=%s/home/\n' "$work" > "$KORDEX_INI"

# A C program with pkg-config.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
cc -std=c11 -o "$work/kordex_example" "$source/examples/kordex_example.c" $(pkg-config --cflags --libs kordex) \
  || fail "examples/kordex_example.c does not build with pkg-config"
LD_LIBRARY_PATH=$prefix/$libdir "$work/kordex_example" > "$work/example.out" || fail "kordex_example failed"
grep -q "sensor frame:          910 x 688" "$work/example.out" || fail "kordex_example printed: $(cat "$work/example.out")"

# A CMake project with find_package(Kordex).
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" > "$work/consumer.log" \
  || fail "find_package(Kordex) (see $work/consumer.log)"
cmake --build "$work/consumer" >> "$work/consumer.log" || fail "the consumer does not build (see $work/consumer.log)"
"$work/consumer/consumer" > "$work/consumer.out" || fail "the consumer failed: $(cat "$work/consumer.out")"
grep -q "910x688" "$work/consumer.out" || fail "the consumer printed: $(cat "$work/consumer.out")"

# The installed programs run from the installed tree.
"$prefix/bin/tessari" --version > "$work/tessari.out" || fail "tessari --version"
"$prefix/bin/kordex-grab" --version > /dev/null || fail "kordex-grab --version"
echo "installed tree works: $(cat "$work/tessari.out")"
