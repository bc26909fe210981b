#!/bin/sh
# Rebuilds the zip fixture of the resource group tests with Info-ZIP's zip. The archive is committed; run
# this only to change it (from this folder).
set -eu
here=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# resources.zip: a script at the top and one in a folder, a plain file, and a name in mixed case.
mkdir -p "$work/tree/scripts"
printf 'zipped alpha script\n' > "$work/tree/top.alpha"
printf 'nested alpha script\n' > "$work/tree/scripts/nested.alpha"
printf 'zipped data\n' > "$work/tree/zipped.txt"
printf 'mixed case file in a zip\n' > "$work/tree/Mixed.Case"
rm -f "$here/resources.zip"
(cd "$work/tree" && TZ=UTC zip -q -X -r "$here/resources.zip" top.alpha scripts zipped.txt Mixed.Case)
