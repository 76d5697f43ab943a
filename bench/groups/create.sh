#!/usr/bin/env bash
# Group create: `zampdf create` side by side with img2pdf on 200 JPEG scans of about 500 KB (also
# as PDF/A-1b, against img2pdf --pdfa),
# with tiff2pdf on a 200-page Group 4 TIFF, and with a plain copy (cat) of the same input bytes;
# with tiff2pdf and img2pdf on a 2,000-page Group 4 TIFF, and the same checked against --no-verify;
# 50 PNG scans checked against --no-verify and beside img2pdf; the last two also on two cores;
# then the peak memory of writing one 300 MB image page (re-encoded from PNM, and passed through
# as JPEG) next to that of a tiny page. Called by bench/run with the bench build folder.
set -euo pipefail
build=$1
zampdf="$build/bin/zampdf"
[[ -x "$zampdf" ]] || { echo "create: $zampdf is missing" >&2; exit 1; }
for tool in convert cjpeg tiffcp tiff2pdf img2pdf /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "create: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zampdf-bench-create-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-10}

source "$(dirname "${BASH_SOURCE[0]}")/../measure.sh"

# ---- 200 JPEG scans of about 500 KB: A4 at 300 dpi, gray, four different pages ------------------
mkdir -p "$work/scans"
text=$(for i in $(seq 1 40); do echo 'The quick brown fox jumps over the lazy dog 0123456789 scan test line'; done)
for v in 0 1 2 3; do
  convert -size 2480x3508 xc:white -fill black -pointsize 28 -annotate "+$((150 + 20 * v))+$((300 + 40 * v))" "$text" \
    -attenuate 0.2 +noise Gaussian -colorspace Gray -density 300 -units PixelsPerInch -quality 75 "$work/scan$v.jpg"
done
for i in $(seq -w 1 200); do cp "$work/scan$((10#$i % 4)).jpg" "$work/scans/scan$i.jpg"; done
jpeg_bytes=$(cat "$work"/scans/*.jpg | wc -c)

measure "$zampdf create $work/ours.pdf $work/scans/*.jpg" \
        "img2pdf -o $work/img2pdf.pdf $work/scans/*.jpg" \
        "cat $work/scans/*.jpg > $work/copy.bin"
compare create_jpeg_200_scans_vs_img2pdf 0 1
compare create_jpeg_200_scans_vs_cat 0 2 "copies the scans into one file"
echo "create_jpeg_200_scans_input: $((jpeg_bytes / 200 / 1024)) KiB per scan"

# ---- the same 200 scans as PDF/A-1b, against img2pdf --pdfa -------------------------------------
# img2pdf embeds an sRGB profile read from a file: Debian's ghostscript package installs one.
# zampdf makes its output intent's profile in memory (a gray one for these gray scans).
srgb=/usr/share/color/icc/ghostscript/srgb.icc
[[ -r $srgb ]] || { echo "create: $srgb is missing (Debian package ghostscript)" >&2; exit 1; }
measure "$zampdf create $work/ours.pdf $work/scans/*.jpg --pdfa 1b" \
        "img2pdf --pdfa=$srgb -o $work/img2pdf.pdf $work/scans/*.jpg"
compare create_pdfa1b_jpeg_200_scans_vs_img2pdf_pdfa 0 1

# ---- a 200-page Group 4 TIFF: letter at 300 dpi, one strip a page --------------------------------
convert -size 2550x3300 xc:white -fill black -pointsize 36 -annotate +150+300 "$text" -attenuate 0.2 +noise Gaussian \
  -threshold 60% -density 300 -units PixelsPerInch -compress Group4 "$work/page.tif"
pages=()
for i in $(seq 1 200); do pages+=("$work/page.tif"); done
tiffcp -c g4 -r 100000 "${pages[@]}" "$work/pages.tif"
# A run takes tens of milliseconds, where the machine's noise weighs most: three times the runs.
runs=$((3 * runs)) measure "$zampdf create $work/ours.pdf $work/pages.tif" \
        "tiff2pdf -o $work/tiff2pdf.pdf $work/pages.tif" \
        "cat $work/pages.tif > $work/copy.bin"
compare create_g4_tiff_200_pages_vs_tiff2pdf 0 1
compare create_g4_tiff_200_pages_vs_cat 0 2 "copies the TIFF into one file"
# ---- a 2,000-page Group 4 TIFF: enough pages that process start-up does not decide the ratio ----
pages=()
for i in $(seq 1 2000); do pages+=("$work/page.tif"); done
tiffcp -c g4 -r 100000 "${pages[@]}" "$work/pages2000.tif"
measure "$zampdf create $work/ours.pdf $work/pages2000.tif" \
        "tiff2pdf -o $work/tiff2pdf.pdf $work/pages2000.tif" \
        "img2pdf -o $work/img2pdf.pdf $work/pages2000.tif"
compare create_g4_tiff_2000_pages_vs_tiff2pdf 0 1
compare create_g4_tiff_2000_pages_vs_img2pdf 0 2
# What the checks of passed-through data cost: the same run with --no-verify, on every core this
# process may use and on two (the checks' workers then share a core with the writer).
on_two=()
command -v taskset >/dev/null && on_two=(taskset -c 0,1)
measure "$zampdf create $work/ours.pdf $work/pages2000.tif" "$zampdf create --no-verify $work/ours.pdf $work/pages2000.tif"
compare create_g4_tiff_2000_pages_checked_vs_no_verify 0 1
if [[ ${#on_two[@]} -gt 0 ]]; then
  measure "${on_two[*]} $zampdf create $work/ours.pdf $work/pages2000.tif" \
          "${on_two[*]} $zampdf create --no-verify $work/ours.pdf $work/pages2000.tif" \
          "${on_two[*]} tiff2pdf -o $work/tiff2pdf.pdf $work/pages2000.tif"
  compare create_g4_tiff_2000_pages_checked_vs_no_verify_2_cores 0 1
  compare create_g4_tiff_2000_pages_vs_tiff2pdf_2_cores 0 2
fi
rm -f "$work"/*.pdf "$work/copy.bin" "$work/pages2000.tif"
rm -rf "$work/scans"

# ---- 50 PNG scans (the gray scans as 8-bit PNG files, about 1.6 MB each): image data passed ----
# through, checked by inflating it whole, against --no-verify and img2pdf (which passes it through
# too), on every core and on two.
pngs=()
for v in 0 1 2 3; do convert "$work/scan$v.jpg" -depth 8 "$work/scan$v.png"; done
for i in $(seq 1 50); do pngs+=("$work/scan$((i % 4)).png"); done
measure "$zampdf create $work/ours.pdf ${pngs[*]}" "$zampdf create --no-verify $work/ours.pdf ${pngs[*]}" \
        "img2pdf -o $work/img2pdf.pdf ${pngs[*]}"
compare create_png_50_scans_checked_vs_no_verify 0 1
compare create_png_50_scans_vs_img2pdf 0 2
if [[ ${#on_two[@]} -gt 0 ]]; then
  measure "${on_two[*]} $zampdf create $work/ours.pdf ${pngs[*]}" \
          "${on_two[*]} $zampdf create --no-verify $work/ours.pdf ${pngs[*]}" \
          "${on_two[*]} img2pdf -o $work/img2pdf.pdf ${pngs[*]}"
  compare create_png_50_scans_checked_vs_no_verify_2_cores 0 1
  compare create_png_50_scans_vs_img2pdf_2_cores 0 2
fi
rm -f "$work"/*.pdf "$work"/scan*.png

# ---- peak memory of one 300 MB page ------------------------------------------------------------
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
printf 'P5\n8 8\n255\n' >"$work/tiny.pgm"
head -c 64 /dev/zero >>"$work/tiny.pgm"
# (yes ends by SIGPIPE, which pipefail would count as a failure of the line.)
{ printf 'P6\n10000 10000\n255\n'; head -c 300000000 < <(yes 'zampdf benchmark rows 0123456789'); } >"$work/big.ppm"
{ printf 'P6\n8550 8550\n255\n'; head -c $((8550 * 8550 * 3)) /dev/urandom; } >"$work/noise.ppm"
cjpeg -quality 100 -sample 1x1 "$work/noise.ppm" >"$work/big.jpg"
rm -f "$work/noise.ppm"
tiny=$(peak "$zampdf" create "$work/tiny.pdf" "$work/tiny.pgm")
pnm=$(peak "$zampdf" create "$work/big-pnm.pdf" "$work/big.ppm")
jpeg=$(peak "$zampdf" create "$work/big-jpeg.pdf" "$work/big.jpg")
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "create_peak_rss_tiny_page: $(mib "$tiny") MiB"
echo "create_peak_rss_300mb_pnm_page: $(mib "$pnm") MiB"
echo "create_peak_rss_$(($(wc -c <"$work/big.jpg") / 1000000))mb_jpeg_page: $(mib "$jpeg") MiB"
growth=$(( (pnm > jpeg ? pnm : jpeg) - tiny ))
echo "create_300mb_page_rss_over_tiny_page: $(mib "$growth") MiB"
