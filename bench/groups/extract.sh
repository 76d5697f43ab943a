#!/usr/bin/env bash
# Group extract: `zampdf extract` side by side with `pdfimages -all`, `mutool extract`, pikepdf
# writing each page's image stream as stored (the same work: the stored bytes, no decoding), a
# plain copy (cat) of the file and the file cut into as many files as it has pages (split), on
# a 200-page PDF of JPEG scans and one of Group 4 pages; on one of Flate pages with PNG predictors
# (the scans as PNG files, which extract writes back as PNG files: a CRC-32 over every byte) the
# same but for pdfimages and mutool, which decode the rows and encode PNG again (minutes a run);
# all three written by zampdf create; beside pdfimages on 200 JPEG 2000 scans (opj_compress,
# img2pdf) and a 200-page office file (reportlab: text and a logo a page); the time to open page
# 1 and page 10,000 of a 10,000-page file; and the peak memory of reading a 500 MB page image in
# 64 KiB pieces next to that of a tiny page.
# Called by bench/run with the bench build folder.
set -euo pipefail
build=$1
zampdf="$build/bin/zampdf"
[[ -x "$zampdf" ]] || { echo "extract: $zampdf is missing" >&2; exit 1; }
for tool in convert tiffcp pdfimages mutool qpdf split opj_compress img2pdf /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "extract: $tool is missing" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pikepdf' 2>/dev/null || { echo "extract: pikepdf is missing (python3-pikepdf)" >&2; exit 1; }
/usr/bin/python3 -c 'import reportlab' 2>/dev/null || { echo "extract: reportlab is missing (python3-reportlab)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zampdf-bench-extract-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-5}

warmup=1
source "$(dirname "${BASH_SOURCE[0]}")/../measure.sh"

# Each tool writes into a fresh folder of its own.
out() { echo "rm -rf $work/out-$1 && mkdir $work/out-$1"; }

# pikepdf's extraction of the stored bytes: each page's image XObjects, their stream data as
# stored (filters kept), one file each.
cat >"$work/raw_images.py" <<'PY'
import sys
import pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    for number, page in enumerate(pdf.pages, 1):
        for name, image in page.images.items():
            with open("%s-%03d%s.bin" % (sys.argv[2], number, str(name).lstrip("/")), "wb") as f:
                f.write(image.read_raw_bytes())
PY
pikepdf_raw="/usr/bin/python3 $work/raw_images.py"

# ---- 200 JPEG scans and 200 Group 4 pages ------------------------------------------------------
text=$(for i in $(seq 1 40); do echo 'The quick brown fox jumps over the lazy dog 0123456789 scan test line'; done)
for v in 0 1 2 3; do
  convert -size 2480x3508 xc:white -fill black -pointsize 28 -annotate "+$((150 + 20 * v))+$((300 + 40 * v))" "$text" \
    -attenuate 0.2 +noise Gaussian -colorspace Gray -density 300 -units PixelsPerInch -quality 75 "$work/scan$v.jpg"
done
scans=()
for i in $(seq 1 200); do scans+=("$work/scan$((i % 4)).jpg"); done
"$zampdf" create --quiet --no-verify "$work/jpeg.pdf" "${scans[@]}"
convert -size 2550x3300 xc:white -fill black -pointsize 36 -annotate +150+300 "$text" -attenuate 0.2 +noise Gaussian \
  -threshold 60% -density 300 -units PixelsPerInch -compress Group4 "$work/page.tif"
pages=()
for i in $(seq 1 200); do pages+=("$work/page.tif"); done
tiffcp -c g4 -r 100000 "${pages[@]}" "$work/pages.tif"
"$zampdf" create --quiet --no-verify "$work/g4.pdf" "$work/pages.tif"
flates=()
for v in 0 1 2 3; do convert "$work/scan$v.jpg" -depth 8 "$work/scan$v.png"; done
for i in $(seq 1 200); do flates+=("$work/scan$((i % 4)).png"); done
"$zampdf" create --quiet --no-verify "$work/flate.pdf" "${flates[@]}"

# The JPEG scans again with cross-reference and object streams, and encrypted with AES-256 (both
# rewritten by qpdf).
qpdf --warning-exit-0 --object-streams=generate "$work/jpeg.pdf" "$work/jpeg-objstm.pdf"
qpdf --warning-exit-0 --encrypt "" owner 256 -- "$work/jpeg.pdf" "$work/jpeg-aes256.pdf"
for kind in jpeg g4 flate; do
  # On the Flate pages pdfimages and mutool are left out (`true` in their place keeps the
  # indexes): they decode the rows and encode PNG again, minutes a run.
  if [[ $kind == flate ]]; then pdfimages=true mutool=true; else pdfimages=pdfimages mutool=mutool; fi
  pdf=$work/$kind.pdf
  measure "$(out z) && $zampdf extract --quiet $pdf $work/out-z/p" \
          "$(out p) && $pdfimages -all $pdf $work/out-p/p" \
          "$(out m) && cd $work/out-m && $mutool extract $pdf >/dev/null" \
          "cat $pdf > $work/copy.bin" \
          "$(out s) && split -n 200 $pdf $work/out-s/x" \
          "$(out k) && $pikepdf_raw $pdf $work/out-k/p"
  # What the peers do beyond ours (each page's stored bytes in a file, a TIFF header around
  # CCITT data): pdfimages writes CCITT data as .ccitt with a .params file of its decoding
  # options beside, and mutool decodes it and writes PNG.
  if [[ $kind == g4 ]]; then
    compare "extract_${kind}_200_pages_vs_pdfimages" 0 1 "writes .ccitt plus .params files"
    compare "extract_${kind}_200_pages_vs_mutool" 0 2 "decodes G4 and writes PNG"
  elif [[ $kind != flate ]]; then
    compare "extract_${kind}_200_pages_vs_pdfimages" 0 1
    compare "extract_${kind}_200_pages_vs_mutool" 0 2
  fi
  [[ $(find "$work/out-k" -type f | wc -l) -eq 200 ]] || { echo "extract: pikepdf did not write 200 images" >&2; exit 1; }
  compare "extract_${kind}_200_pages_vs_pikepdf_raw_streams" 0 5
  compare "extract_${kind}_200_pages_vs_cat" 0 3 "copies the file whole into one file"
  # The same bytes cut into 200 files, the old ones removed first as for the extractions: what
  # the files alone cost, beside cat's one file.
  compare "extract_${kind}_200_pages_vs_split_into_200_files" 0 4 "cuts the file into 200 files"
  compare "split_into_200_files_${kind}_vs_cat" 4 3
done
pdf=$work/jpeg-objstm.pdf
measure "$(out z) && $zampdf extract --quiet $pdf $work/out-z/p" \
        "$(out p) && pdfimages -all $pdf $work/out-p/p" \
        "$(out c) && $zampdf extract --quiet $work/jpeg.pdf $work/out-c/p"
compare extract_jpeg_objstm_200_pages_vs_pdfimages 0 1
compare extract_jpeg_objstm_200_pages_vs_classic_file 0 2
pdf=$work/jpeg-aes256.pdf
measure "$(out z) && $zampdf extract --quiet $pdf $work/out-z/p" \
        "$(out p) && pdfimages -all $pdf $work/out-p/p" \
        "$(out c) && $zampdf extract --quiet $work/jpeg.pdf $work/out-c/p"
compare extract_jpeg_aes256_200_pages_vs_pdfimages 0 1
compare extract_jpeg_aes256_200_pages_vs_classic_file 0 2
echo "extract_jpeg_200_pages_file: $(( $(wc -c <"$work/jpeg.pdf") / 1024 / 1024 )) MiB"
rm -rf "$work"/out-* "$work/copy.bin" "$work/jpeg.pdf" "$work/flate.pdf" "$work/jpeg-objstm.pdf" "$work/jpeg-aes256.pdf" "$work/pages.tif"

# ---- 200 JPEG 2000 scans and a 200-page office file ---------------------------------------------
# The scans again as JPEG 2000 of opj_compress (20:1), embedded as stored by img2pdf: both tools
# write each page's stream as its .jp2 file. The office file is reportlab's: forty lines of text
# and a logo (one image XObject every page draws) a page, whose content the driver walks to find
# the image drawn; pdfimages decodes the logo's Flate data and writes it as PNG.
for v in 0 1 2 3; do
  convert "$work/scan$v.jpg" "$work/scan$v.pgm"
  opj_compress -i "$work/scan$v.pgm" -o "$work/scan$v.jp2" -r 20 >/dev/null
done
jp2s=()
for i in $(seq 1 200); do jp2s+=("$work/scan$((i % 4)).jp2"); done
img2pdf --output "$work/jpx.pdf" "${jp2s[@]}"
convert -size 600x160 gradient:navy-skyblue -fill white -pointsize 72 -annotate +40+110 'ZAMPDF' "$work/logo.png"
/usr/bin/python3 - "$work/office.pdf" "$work/logo.png" <<'PY'
import sys
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], pagesize=A4)
for page in range(200):
    c.drawImage(sys.argv[2], 60, 760, width=150, height=40)
    c.setFont("Helvetica", 10)
    for line in range(40):
        c.drawString(60, 720 - 16 * line, "Page %d, line %d: the quick brown fox jumps over the lazy dog." % (page + 1, line + 1))
    c.showPage()
c.save()
PY
for kind in jpx office; do
  pdf=$work/$kind.pdf
  measure "$(out z) && $zampdf extract --quiet $pdf $work/out-z/p" \
          "$(out p) && pdfimages -all $pdf $work/out-p/p"
  [[ $(find "$work/out-z" -type f | wc -l) -eq 200 ]] || { echo "extract: zampdf did not write 200 $kind images" >&2; exit 1; }
  if [[ $kind == office ]]; then
    compare "extract_${kind}_200_pages_vs_pdfimages" 0 1 "decodes the logo and writes PNG"
  else
    compare "extract_${kind}_200_pages_vs_pdfimages" 0 1
  fi
done
rm -rf "$work"/out-* "$work"/scan* "$work/jpx.pdf" "$work/office.pdf" "$work/logo.png"

# ---- page 1 and page 10,000 of a 10,000-page file -------------------------------------------------
# The whole command each time (the document open is the same for both); the difference between
# the two is what finding the page costs.
convert -size 64x64 xc:white -monochrome -compress Group4 "$work/small.tif"
pages=()
for i in $(seq 1 10000); do pages+=("$work/small.tif"); done
tiffcp -c g4 "${pages[@]}" "$work/many.tif"
"$zampdf" create --quiet --no-verify "$work/many.pdf" "$work/many.tif"
runs=$((runs * 2)) measure "$(out a) && $zampdf extract --quiet --pages 1 $work/many.pdf $work/out-a/p" \
                           "$(out b) && $zampdf extract --quiet --pages 10000 $work/many.pdf $work/out-b/p"
echo "extract_page_1_of_10000: $(milliseconds "${median[0]}") ms"
echo "extract_page_10000_of_10000: $(milliseconds "${median[1]}") ms"
compare extract_page_10000_vs_page_1 1 0
rm -rf "$work"/out-* "$work/many.tif" "$work/many.pdf"

# ---- peak memory of a 500 MB page image -------------------------------------------------------
# A gray image of 25000 x 20000 samples stored uncompressed, written here around its data.
python3 - "$work/big.pdf" "$work/tiny.pdf" <<'PY'
import sys
def write(path, width, height):
    size = width * height
    with open(path, "wb") as f:
        offsets = {}
        f.write(b"%PDF-1.4\n")
        def obj(n, body):
            offsets[n] = f.tell()
            f.write(b"%d 0 obj\n" % n + body + b"\nendobj\n")
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R"
               b" /Resources << /XObject << /Im0 5 0 R >> >> >>" % (width * 72 // 300, height * 72 // 300))
        content = b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (width * 72 // 300, height * 72 // 300)
        obj(4, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        offsets[5] = f.tell()
        f.write(b"5 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8"
                b" /ColorSpace /DeviceGray /Length %d >>\nstream\n" % (width, height, size))
        row = bytes(range(256)) * (width // 256 + 2)
        for y in range(height):
            f.write(row[y % 256:y % 256 + width])
        f.write(b"\nendstream\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 6\n0000000000 65535 f \n")
        for n in range(1, 6):
            f.write(b"%010d 00000 n \n" % offsets[n])
        f.write(b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)
write(sys.argv[1], 25000, 20000)
write(sys.argv[2], 8, 8)
PY
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
mkdir -p "$work/out-big" "$work/out-tiny"
tiny=$(peak "$zampdf" extract --quiet "$work/tiny.pdf" "$work/out-tiny/p")
big=$(peak "$zampdf" extract --quiet "$work/big.pdf" "$work/out-big/p")
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "extract_peak_rss_tiny_page: $(mib "$tiny") MiB"
echo "extract_peak_rss_500mb_page: $(mib "$big") MiB"
echo "extract_500mb_page_rss_over_tiny_page: $(mib $((big - tiny))) MiB"
