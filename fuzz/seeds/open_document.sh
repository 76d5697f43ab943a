#!/usr/bin/env bash
# Seeds for fuzz_open_document: files of the driver (written by zampdf create, and edited by it
# when the tool can), of img2pdf, tiff2pdf, Ghostscript, mutool and qpdf (plain, --qdf,
# --linearize, RC4 and AES encrypted, with object streams, with the target's password as the user
# or the owner password or neither), and the small files of the PDF 1.5 era, whole and damaged,
# that later_files.py makes (cross-reference and object streams, a hybrid file, inherited
# resources, ICCBased colour, forms, AES-128 and AES-256 data that is not whole blocks, has wrong
# padding or a cut vector, a wrong /Perms). Missing tools only mean fewer seeds.
# Every file comes out the same bytes on every run: dates and document IDs are left out or fixed.
#   open_document.sh FOLDER [BIN]
set -uo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
bin=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

have() { command -v "$1" >/dev/null 2>&1; }

if have convert; then
  convert -size 8x8 xc:gray50 -depth 8 -define png:exclude-chunks=date,time gray.png 2>/dev/null
  convert -size 16x16 pattern:checkerboard -monochrome -compress Group4 g4.tif 2>/dev/null
  convert -size 8x8 gradient:white-black -quality 50 photo.jpg 2>/dev/null
fi
pdfs=()
if [[ -n $bin && -x $bin/zampdf ]]; then
  for inputs in "gray.png" "gray.png photo.jpg g4.tif"; do
    name=zampdf-$(echo "$inputs" | wc -w).pdf
    # shellcheck disable=SC2086
    "$bin/zampdf" create --quiet "$name" $inputs 2>/dev/null && pdfs+=("$name")
    # The creation date: one fixed date of the same length, so that offsets stay.
    [[ -f $name ]] && perl -0pi -e 's{/CreationDate \(D:\d{14}[+-]\d\d\x27\d\d\x27\)}{/CreationDate (D:20000101000000+00\x2700\x27)}' "$name"
  done
fi
have img2pdf && [[ -f gray.png ]] && img2pdf --nodate --engine internal gray.png photo.jpg -o img2pdf.pdf 2>/dev/null && pdfs+=(img2pdf.pdf)
have tiff2pdf && [[ -f g4.tif ]] && tiff2pdf -e 20000101000000 -o tiff2pdf.pdf g4.tif 2>/dev/null && pdfs+=(tiff2pdf.pdf)
if have gs && [[ -f img2pdf.pdf ]]; then
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dOmitInfoDate -dOmitID -dOmitXMP -sOutputFile=gs.pdf img2pdf.pdf 2>/dev/null && pdfs+=(gs.pdf)
fi
have mutool && [[ -f img2pdf.pdf ]] && mutool clean img2pdf.pdf mutool.pdf 2>/dev/null && pdfs+=(mutool.pdf)
if have qpdf && [[ -f img2pdf.pdf ]]; then
  qpdf --deterministic-id --qdf --object-streams=disable img2pdf.pdf qdf.pdf 2>/dev/null && pdfs+=(qdf.pdf)
  qpdf --deterministic-id --linearize img2pdf.pdf linearized.pdf 2>/dev/null && pdfs+=(linearized.pdf)
  qpdf --static-id --allow-weak-crypto --encrypt "" owner 40 -- img2pdf.pdf rc4-40.pdf 2>/dev/null && pdfs+=(rc4-40.pdf)
  qpdf --static-id --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- img2pdf.pdf rc4-128.pdf 2>/dev/null &&
    pdfs+=(rc4-128.pdf)
  # Cross-reference and object streams, and AES-128 (without salts, so the same bytes each run;
  # the AES-256 seeds, whose salts qpdf draws at random, are committed in fuzz/corpus/open_document).
  qpdf --static-id --object-streams=generate img2pdf.pdf objstm.pdf 2>/dev/null && pdfs+=(objstm.pdf)
  qpdf --static-id --static-aes-iv --encrypt "" owner 128 --use-aes=y -- img2pdf.pdf aes128.pdf 2>/dev/null &&
    pdfs+=(aes128.pdf)
  qpdf --static-id --static-aes-iv --object-streams=generate --encrypt "" owner 128 --use-aes=y -- img2pdf.pdf \
    aes128-objstm.pdf 2>/dev/null && pdfs+=(aes128-objstm.pdf)
  # The target opens every file with the password fuzz-password: files with it as their user
  # password, as their owner password beside another user password, and one it does not open.
  qpdf --static-id --allow-weak-crypto --encrypt fuzz-password owner 40 -- img2pdf.pdf password-rc4-40.pdf \
    2>/dev/null && pdfs+=(password-rc4-40.pdf)
  qpdf --static-id --allow-weak-crypto --encrypt user fuzz-password 128 --use-aes=n -- img2pdf.pdf \
    password-owner-rc4-128.pdf 2>/dev/null && pdfs+=(password-owner-rc4-128.pdf)
  qpdf --static-id --static-aes-iv --encrypt fuzz-password owner 128 --use-aes=y -- img2pdf.pdf \
    password-aes128.pdf 2>/dev/null && pdfs+=(password-aes128.pdf)
  qpdf --static-id --static-aes-iv --encrypt other-user other-owner 128 --use-aes=y -- img2pdf.pdf \
    password-wrong-aes128.pdf 2>/dev/null && pdfs+=(password-wrong-aes128.pdf)
fi
for pdf in "${pdfs[@]}"; do
  [[ -s $pdf ]] && head -c 60000 "$pdf" >"$out/$pdf"
done
have python3 && python3 "$here/later_files.py" "$out"
exit 0
