#!/usr/bin/env bash
# Seeds for fuzz_inline_image: content with inline images, made by Ghostscript from small
# images (Ghostscript writes small images inline) with page compression off, without dates or
# document IDs so that every run makes the same bytes. Each seed is a control byte (the content's
# file offset) followed by the bytes. Our writer writes no inline images, so no programs of the
# build are needed.
#   inline_image.sh FOLDER
set -uo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
command -v gs >/dev/null 2>&1 || exit 0

cat > gray.ps <<'PS'
%!PS
72 72 scale 4 4 8 [4 0 0 -4 0 4] {<00112233445566778899aabbccddeeff>} image showpage
PS
cat > mask.ps <<'PS'
%!PS
72 72 scale 8 2 true [8 0 0 -2 0 2] {<f00fa55a>} imagemask showpage
PS
cat > rgb.ps <<'PS'
%!PS
72 72 scale 2 2 8 [2 0 0 -2 0 2] {<ff000000ff000000ffffffff>} false 3 colorimage showpage
PS
sources=(gray.ps mask.ps rgb.ps)
cat > gradient.eps <<'PS'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 6 4
6 4 scale 6 4 8 [6 0 0 -4 0 4] {<00336699ccff00336699ccff00336699ccff00336699ccff>} image
PS
sources+=(gradient.eps)
for source in "${sources[@]}"; do
  pdf=${source%.*}.pdf
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompressPages=false -dOmitInfoDate -dOmitID -dOmitXMP \
    -sOutputFile="$pdf" "$source" 2>/dev/null || continue
  [[ -s $pdf ]] || continue
  { printf '\x00'; head -c 60000 "$pdf"; } >"$out/$pdf"
  # The content stream alone, from the line before BI to the line after EI.
  awk '/^BI/{keep=1} keep{print} /^EI/{exit}' "$pdf" >"$pdf.content"
  [[ -s $pdf.content ]] && { printf '\x40q\n'; cat "$pdf.content"; } >"$out/content-$pdf"
done
exit 0
