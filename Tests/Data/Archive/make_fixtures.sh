#!/bin/sh
# Rebuilds the zip fixtures of the archive tests with real zip tools: Info-ZIP's zip and Python's zipfile.
# The archives are committed; run this only to change them (from this folder).
set -eu
here=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# infozip.zip: folder entries, deflated text, a stored entry (".raw" files are stored with -n), nested paths.
mkdir -p "$work/tree/scripts/sub" "$work/tree/textures"
printf 'Readme of the Info-ZIP fixture.\n%.0s' $(seq 1 40) > "$work/tree/readme.txt"
printf 'stored bytes, never compressed\n' > "$work/tree/stored.raw"
printf 'material Main\n{\n}\n' > "$work/tree/scripts/main.material"
printf 'material Deep\n{\n}\n' > "$work/tree/scripts/sub/deep.material"
printf 'PNG-ish bytes of a wall texture\n%.0s' $(seq 1 10) > "$work/tree/textures/Wall.PNG"
rm -f "$here/infozip.zip"
(cd "$work/tree" && TZ=UTC zip -q -X -r -n .raw "$here/infozip.zip" readme.txt stored.raw scripts textures)

python3 - "$here" <<'PY'
import sys, zipfile
here = sys.argv[1]
fixed = (2020, 1, 2, 3, 4, 6)

def entry(z, name, data, method):
    info = zipfile.ZipInfo(name, fixed)
    info.compress_type = method
    z.writestr(info, data)

# python.zip: a stored entry, a folder entry, deflated nested entries (one folder without an entry of its
# own) and an entry in a compression zziplib cannot read.
with zipfile.ZipFile(here + "/python.zip", "w") as z:
    entry(z, "top.txt", b"stored at the top\n", zipfile.ZIP_STORED)
    entry(z, "docs/", b"", zipfile.ZIP_STORED)
    entry(z, "docs/guide.txt", b"guide line\n" * 50, zipfile.ZIP_DEFLATED)
    entry(z, "docs/nested/inner.cfg", b"key=value\n" * 20, zipfile.ZIP_DEFLATED)
    entry(z, "bzip2.txt", b"bzip2 compressed\n" * 20, zipfile.ZIP_BZIP2)

# lines.zip: one deflated entry of numbered lines, for reading a long entry line by line.
with zipfile.ZipFile(here + "/lines.zip", "w") as z:
    text = "".join("line %05d of the deflated fixture\n" % i for i in range(1, 3001))
    entry(z, "lines.txt", text.encode(), zipfile.ZIP_DEFLATED)
PY
