# Installing: the four shared libraries with their SONAME links, the public
# headers, the programs, the sample settings, the udev rule, the manuals and
# the documentation; pkg-config files and a CMake package for integrators;
# a Debian package through CPack (scripts/package).
#
# Every installed binary finds its own libraries first: programs look in
# ../<libdir> beside them, libraries beside themselves ($ORIGIN), so an
# installed or copied tree needs no LD_LIBRARY_PATH and carries no path of
# the build tree. Programs that load a library by name at run time (Tessari
# loads libkordex.so, the library loads libcalpost.so and libgrayscope.so)
# keep their search order: their own directory, the parent directory's lib
# folder, then the system's search, which takes this RUNPATH into account.
include(CMakePackageConfigHelpers)

file(RELATIVE_PATH _kordex_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")

set(KORDEX_LIBRARIES kordex grayscope calpost toneforge)
foreach(library ${KORDEX_LIBRARIES})
  set_target_properties(${library} PROPERTIES
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
endforeach()
target_include_directories(kordex INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(grayscope INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(calpost INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(toneforge INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS ${KORDEX_LIBRARIES} EXPORT KordexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT runtime)
install(FILES
    kordex/include/kordex.h
    grayscope/include/grayscope.h
    grayscope/include/grayscope_event.h
    calpost/include/calpost.h
    toneforge/include/toneforge.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT runtime)

set(KORDEX_PROGRAMS tessari grayscope-viewer kordex-grab kordex-cal calpost-tool kordex-dicom)
foreach(program ${KORDEX_PROGRAMS})
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_kordex_bin_to_lib}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

# The sample settings never land where the library looks for its own file:
# they are a sample to copy (or to point KORDEX_INI at).
install(FILES config/kordex.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/kordex RENAME kordex.ini.sample
  COMPONENT runtime)
set(KORDEX_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rule is installed, under the prefix")
install(FILES config/udev/60-kordex.rules DESTINATION ${KORDEX_UDEV_RULES_DIR} COMPONENT runtime)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# pkg-config: one file for each public library. The prefix is found from the
# file's own place, so a tree installed with --prefix or copied elsewhere
# still gives the right paths.
file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
function(kordex_pkg_config name description library libsPrivate)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${description})
  set(PC_LIBRARY ${library})
  set(PC_LIBS_PRIVATE ${libsPrivate})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kordex.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT runtime)
endfunction()
kordex_pkg_config(kordex "Kordex, the intraoral X-ray detector library (kordex.h)" kordex "-ldl -lpthread")
kordex_pkg_config(grayscope "Grayscope, the 16-bit raw image viewer library (grayscope.h)" grayscope "")
kordex_pkg_config(calpost "Calpost, the calibration and post-processing library (calpost.h)" calpost "")
kordex_pkg_config(toneforge "Toneforge, the intraoral enhancement library (toneforge.h)" toneforge "")

# CMake: find_package(Kordex) gives Kordex::kordex, Kordex::grayscope,
# Kordex::calpost and Kordex::toneforge.
set(_kordex_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kordex)
install(EXPORT KordexTargets NAMESPACE Kordex:: DESTINATION ${_kordex_cmake_dir} COMPONENT runtime)
configure_package_config_file(cmake/KordexConfig.cmake.in ${PROJECT_BINARY_DIR}/KordexConfig.cmake
  INSTALL_DESTINATION ${_kordex_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KordexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KordexConfig.cmake ${PROJECT_BINARY_DIR}/KordexConfigVersion.cmake
  DESTINATION ${_kordex_cmake_dir} COMPONENT runtime)

# The Debian package (cpack -G DEB in a build configured with
# CMAKE_INSTALL_PREFIX=/usr; scripts/package does both).
set(CPACK_PACKAGE_NAME kordex)
set(CPACK_PACKAGE_VENDOR "Kordex")
set(CPACK_PACKAGE_CONTACT "Kordex maintainers <maintainers@kordex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Intraoral X-ray sensor software: detector library, capture program, viewer")
set(CPACK_PACKAGE_DESCRIPTION "The detector library libkordex.so (USB link, read-out, calibration,
image processing, capture windows), Tessari the capture program for imaging
applications, the Grayscope raw image viewer, the Calpost and Toneforge
enhancement libraries, the command-line tools, headers, pkg-config files,
a CMake package and the udev rule that gives the sensor to group plugdev.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/config/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
