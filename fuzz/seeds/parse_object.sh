#!/usr/bin/env bash
# Seeds for fuzz_parse_object: small PDF files made by img2pdf, tiff2pdf and Ghostscript (from
# images ImageMagick draws), also rewritten uncompressed by qpdf. Each seed is a control byte (the
# depth of reference replacement) followed by the file. Missing tools only mean fewer seeds.
#   parse_object.sh FOLDER [BIN]
set -uo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

have() { command -v "$1" >/dev/null 2>&1; }

if have convert; then
  convert -size 8x8 xc:gray50 -depth 8 gray.png 2>/dev/null
  convert -size 8x6 gradient:red-blue -depth 8 rgb.tif 2>/dev/null
  convert -size 16x16 pattern:checkerboard -monochrome -compress Group4 g4.tif 2>/dev/null
  convert -size 8x8 gradient:white-black -quality 50 photo.jpg 2>/dev/null
  convert gray.png eps2:gray.eps 2>/dev/null
fi
cat > image.ps <<'PS'
%!PS
72 72 scale 4 4 8 [4 0 0 -4 0 4] {<00112233445566778899aabbccddeeff>} image showpage
PS

pdfs=()
if have img2pdf; then
  for image in gray.png photo.jpg; do
    [[ -f $image ]] && img2pdf "$image" -o "img2pdf-${image%.*}.pdf" 2>/dev/null && pdfs+=("img2pdf-${image%.*}.pdf")
  done
fi
if have tiff2pdf; then
  for image in rgb.tif g4.tif; do
    [[ -f $image ]] && tiff2pdf -o "tiff2pdf-${image%.*}.pdf" "$image" 2>/dev/null && pdfs+=("tiff2pdf-${image%.*}.pdf")
  done
fi
if have gs; then
  for source in image.ps gray.eps; do
    [[ -f $source ]] && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompressPages=false \
      -sOutputFile="gs-${source%.*}.pdf" "$source" 2>/dev/null && pdfs+=("gs-${source%.*}.pdf")
  done
fi
if have qpdf; then
  for pdf in "${pdfs[@]}"; do
    qpdf --qdf --object-streams=disable "$pdf" "qdf-$pdf" 2>/dev/null
    [[ -f qdf-$pdf ]] && pdfs+=("qdf-$pdf")
  done
fi
for pdf in "${pdfs[@]}"; do
  [[ -s $pdf ]] || continue
  for control in 00 03; do
    { printf "\\x$control"; head -c 60000 "$pdf"; } >"$out/$control-$pdf"
  done
done
exit 0
