#!/usr/bin/env bash
# Seeds for fuzz_read_page: the files open_document.sh makes (the driver's own, img2pdf,
# tiff2pdf, Ghostscript, mutool, qpdf and RC4 versions), and ImageMagick files of every
# compression it writes. Missing tools only mean fewer seeds.
#   read_page.sh FOLDER [BIN]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/open_document.sh" "$@"
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
if command -v convert >/dev/null 2>&1; then
  # ImageMagick's PDF writer dates its files: the dates and its random document ID are fixed.
  fix() { perl -0pi -e 's{/(CreationDate|ModDate) \(D:[^)]*\)}{"/$1 (D:" . ("0" x (length($&) - length($1) - 6)) . ")"}ge;
                        s{<x:CreateDate>[^<]*<}{"<x:CreateDate>" . ("0" x (length($&) - 15)) . "<"}ge' "$1"; }
  convert -size 12x9 gradient:red-blue rgb.ppm 2>/dev/null
  for compression in None RLE LZW Zip JPEG Group4; do
    convert rgb.ppm -compress "$compression" "$out/im-$compression.pdf" 2>/dev/null && fix "$out/im-$compression.pdf"
  done
  convert rgb.ppm -colors 4 -type Palette -compress Zip "$out/im-palette.pdf" 2>/dev/null && fix "$out/im-palette.pdf"
fi
exit 0
