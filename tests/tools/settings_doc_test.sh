#!/usr/bin/env bash
# docs/settings.md equals what kordex-settings-doc prints from the key tables.
#   settings_doc_test.sh <kordex-settings-doc> <docs/settings.md>
set -euo pipefail
tool=$1
committed=$2
generated=$(mktemp)
trap 'rm -f "$generated"' EXIT
"$tool" >"$generated"
if ! diff -u "$committed" "$generated"; then
  echo "docs/settings.md is stale: the key tables changed. Run scripts/settings-doc and commit the file." >&2
  exit 1
fi
