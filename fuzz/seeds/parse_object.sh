#!/usr/bin/env bash
# Seeds for fuzz_parse_object: small PDF files written by our own writer (`zampdf create` from the
# fuzz build in BIN) and by img2pdf, tiff2pdf and Ghostscript (from images ImageMagick draws),
# also rewritten uncompressed by qpdf. Each seed is a control byte (the depth of reference
# replacement) followed by the file. Every file comes out the same bytes on every run: dates and
# document IDs are left out or fixed. Missing tools only mean fewer seeds; a failing writer fails.
#   parse_object.sh FOLDER BIN
set -uo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
bin=${2:?usage: parse_object.sh FOLDER BIN}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

have() { command -v "$1" >/dev/null 2>&1; }

# Our writer: one page of each kind it encodes (Flate gray and RGB, CCITT G4 from a bitmap, JPEG
# passed through when there is one), then all of them in one file with information strings; at
# 72 dpi, a point a pixel, as images under a point a side are refused. The
# creation date is the time of the run: fixed to one date of the same length, so offsets stay.
printf 'P2 4 3 255\n0 40 80 120 160 200 240 255 10 20 30 40\n' >gray.pgm
printf 'P1 10 2\n1010101010 0110011001\n' >bits.pbm
printf 'P3 2 2 255\n255 0 0 0 255 0 0 0 255 255 255 255\n' >rgb.ppm
printf 'P5 3 1 15\n\x00\x07\x0f' >gray4.pgm
writer_inputs=(gray.pgm bits.pbm rgb.ppm gray4.pgm)
if have convert && convert -size 8x8 gradient:white-black -quality 50 writer.jpg 2>/dev/null; then
  writer_inputs+=(writer.jpg)
fi
pdfs=()
for input in "${writer_inputs[@]}"; do
  "$bin/zampdf" create -q --dpi 72 "zampdf-${input%.*}.pdf" "$input" || exit 1
  pdfs+=("zampdf-${input%.*}.pdf")
done
"$bin/zampdf" create -q --dpi 72 --title 'Seed (all kinds)' --author 'fuzz' --subject 'a \ b' --keywords 'k1 k2' \
  zampdf-all.pdf "${writer_inputs[@]}" || exit 1
pdfs+=(zampdf-all.pdf)
for pdf in "${pdfs[@]}"; do
  perl -0pi -e 's{/CreationDate \(D:\d{14}[+-]\d\d\x27\d\d\x27\)}{/CreationDate (D:20000101000000+00\x2700\x27)}' "$pdf" || exit 1
done

if have convert; then
  convert -size 8x8 xc:gray50 -depth 8 -define png:exclude-chunks=date,time gray.png 2>/dev/null
  convert -size 8x6 gradient:red-blue -depth 8 rgb.tif 2>/dev/null
  convert -size 16x16 pattern:checkerboard -monochrome -compress Group4 g4.tif 2>/dev/null
  convert -size 8x8 gradient:white-black -quality 50 photo.jpg 2>/dev/null
fi
cat >image.ps <<'PS'
%!PS
72 72 scale 4 4 8 [4 0 0 -4 0 4] {<00112233445566778899aabbccddeeff>} image showpage
PS
cat >gray.eps <<'PS'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 8 8
8 8 scale 2 2 8 [2 0 0 -2 0 2] {<204060c0>} image
PS

if have img2pdf; then
  for image in gray.png photo.jpg; do
    [[ -f $image ]] && img2pdf --nodate --engine internal "$image" -o "img2pdf-${image%.*}.pdf" 2>/dev/null && pdfs+=("img2pdf-${image%.*}.pdf")
  done
fi
if have tiff2pdf; then
  for image in rgb.tif g4.tif; do
    [[ -f $image ]] && tiff2pdf -e 20000101000000 -o "tiff2pdf-${image%.*}.pdf" "$image" 2>/dev/null &&
      pdfs+=("tiff2pdf-${image%.*}.pdf")
  done
fi
if have gs; then
  for source in image.ps gray.eps; do
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompressPages=false -dOmitInfoDate -dOmitID -dOmitXMP \
      -sOutputFile="gs-${source%.*}.pdf" "$source" 2>/dev/null && pdfs+=("gs-${source%.*}.pdf")
  done
fi
if have qpdf; then
  for pdf in "${pdfs[@]}"; do
    qpdf --qdf --object-streams=disable --deterministic-id "$pdf" "qdf-$pdf" 2>/dev/null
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
