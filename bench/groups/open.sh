#!/usr/bin/env bash
# Group open: opening a PDF and counting its pages, `zampdf info --no-images` side by side with
# `qpdf --show-npages` and `pdfinfo` as whole commands, on files of 10,000 and 100,000 pages
# written by `zampdf create` and by img2pdf, and on both rewritten by qpdf with object streams,
# each with the peak memory of every command; with BENCH_BASE, the same command of that build
# beside in the same measurement. Then the peak memory of opening a 100,000-page file, and of
# files of ten pages with tiny and with 10 MB images (the tables grow with the pages, never with
# the images). Damaged files: the 10,000-page files without their table against qpdf, which
# recovers them too; a 100 MiB incomplete update behind the last %%EOF against the same file
# without it. The img2pdf file also with object streams and AES-256 (rewritten by qpdf), against
# the classic file and the peers. `info` describing every page's image of the img2pdf file and
# of ten pages of 20 MB against qpdf counting their pages. Called by bench/run with the bench
# build folder.
set -euo pipefail
build=$1
zampdf="$build/bin/zampdf"
[[ -x "$zampdf" ]] || { echo "open: $zampdf is missing" >&2; exit 1; }
for tool in convert img2pdf qpdf pdfinfo /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "open: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zampdf-bench-open-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-10}
source "$(dirname "${BASH_SOURCE[0]}")/../measure.sh"
cd "$work"

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

convert -size 16x16 xc:gray50 -depth 8 page.png
# The same small page again and again, named relative to the folder so the command line stays
# short; the object-stream files are qpdf's rewrites of the classic ones.
for count in 10000 100000; do
  mapfile -t pages < <(yes page.png | head -n "$count")
  "$zampdf" create -q "zampdf-$count.pdf" "${pages[@]}"
  img2pdf -o "img2pdf-$count.pdf" "${pages[@]}"
  qpdf --object-streams=generate "zampdf-$count.pdf" "zampdf_objstm-$count.pdf"
  qpdf --object-streams=generate "img2pdf-$count.pdf" "img2pdf_objstm-$count.pdf"
  for producer in zampdf img2pdf zampdf_objstm img2pdf_objstm; do
    file=$producer-$count.pdf
    [[ $("$zampdf" info --json "$file" | grep -c "\"pages\": $count") -eq 1 ]] || { echo "open: $file is not read whole" >&2; exit 1; }
    commands=("$zampdf info --no-images $file" "qpdf --show-npages $file" "pdfinfo $file")
    [[ -z ${BENCH_BASE:-} ]] || commands+=("$BENCH_BASE/bin/zampdf info --no-images $file")
    measure "${commands[@]}"
    compare "open_${count}_pages_${producer}_file_vs_qpdf" 0 1
    compare "open_${count}_pages_${producer}_file_vs_pdfinfo" 0 2 "takes the count from the root, reads no page object"
    [[ -z ${BENCH_BASE:-} ]] || compare "open_${count}_pages_${producer}_file_vs_base_build" 0 3
    echo "open_${count}_pages_${producer}_file: $(milliseconds "${median[0]}") ms"
    line="open_peak_rss_${count}_pages_${producer}_file: $(peak_kib "$zampdf" info --no-images "$file") KiB"
    line+=" (qpdf $(peak_kib qpdf --show-npages "$file") KiB, pdfinfo $(peak_kib pdfinfo "$file") KiB"
    [[ -z ${BENCH_BASE:-} ]] || line+=", base build $(peak_kib "$BENCH_BASE/bin/zampdf" info --no-images "$file") KiB"
    echo "$line)"
  done
  # The 100,000-page file of ours serves the memory figures below; the others go.
  [[ $count == 10000 ]] || rm -f "img2pdf-$count.pdf" ./*_objstm-"$count".pdf
done

# `info` with every page's image described against qpdf counting the pages: the driver tells
# the bytes of data it passes on as stored at the page open, so info reads none of them. With
# BENCH_BASE, the same command of that build beside.
file=img2pdf-10000.pdf
commands=("$zampdf info $file" "qpdf --show-npages $file")
[[ -z ${BENCH_BASE:-} ]] || commands+=("$BENCH_BASE/bin/zampdf info $file")
measure "${commands[@]}"
compare open_10000_pages_img2pdf_file_info_with_images_vs_qpdf 0 1 "counts the pages only"
[[ -z ${BENCH_BASE:-} ]] || compare open_10000_pages_img2pdf_file_info_with_images_vs_base_build 0 2
# The same on ten pages of 20 MB of seeded noise stored as Flate data: info gives their sizes
# from the tag, and reads them only for --digest.
python3 -c 'import random, sys; sys.stdout.buffer.write(b"P5\n4000 5000\n255\n" + random.Random(3).randbytes(20000000))' >noise.pgm
"$zampdf" create -q --no-verify noise-10.pdf $(yes noise.pgm | head -n 10)
commands=("$zampdf info noise-10.pdf" "qpdf --show-npages noise-10.pdf" "$zampdf info --digest noise-10.pdf")
[[ -z ${BENCH_BASE:-} ]] || commands+=("$BENCH_BASE/bin/zampdf info noise-10.pdf")
measure "${commands[@]}"
compare open_10_pages_of_20_MB_info_with_images_vs_qpdf 0 1 "counts the pages only"
compare open_10_pages_of_20_MB_info_with_images_vs_digest 0 2 "reads and digests the data"
[[ -z ${BENCH_BASE:-} ]] || compare open_10_pages_of_20_MB_info_with_images_vs_base_build 0 3
rm -f noise.pgm noise-10.pdf

# Damaged: the 10,000-page files with their table blanked out (the trailer and startxref kept, so
# that qpdf recovers them too): both rebuild the table by scanning the file.
for producer in zampdf img2pdf; do
  python3 - "$producer-10000.pdf" "$producer-notable.pdf" <<'PY'
import re, sys
b = open(sys.argv[1], "rb").read()
at = int(re.compile(rb"\d+").search(b, b.rfind(b"startxref")).group())
end = b.index(b"trailer", at)
open(sys.argv[2], "wb").write(b[:at] + b" " * (end - at) + b[end:])
PY
  file=$producer-notable.pdf
  [[ $("$zampdf" info --json "$file" | grep -c '"pages": 10000') -eq 1 ]] || { echo "open: $file is not recovered whole" >&2; exit 1; }
  [[ $(qpdf --show-npages "$file" 2>/dev/null) == 10000 ]] || { echo "open: qpdf does not recover $file" >&2; exit 1; }
  measure "$zampdf info --no-images $file" "qpdf --warning-exit-0 --show-npages $file"
  compare "open_10000_pages_${producer}_file_without_table_vs_qpdf" 0 1
done

# An edit killed while it wrote 100 MiB of image data: an incomplete update behind the last
# %%EOF, ignored. Its bytes hold no %%EOF: a look back from the end alone would cross all of
# them, while the search from the front jumps its stream by /Length; the ratio is the time without
# the tail over the time with it (1 would be no cost). Seeded bytes, the same on every run.
for base in zampdf-10000.pdf small-10.pdf; do
  [[ -f $base ]] || "$zampdf" create -q small-10.pdf $(yes page.png | head -n 10)
  python3 - "$base" "tail-$base" <<'PY'
import random, sys
b = open(sys.argv[1], "rb").read()
data = random.Random(1).randbytes(100 << 20).replace(b"%%EOF", b"%%EOE")
head = b"\n900000 0 obj\n<< /Type /XObject /Subtype /Image /Length %d >>\nstream\n" % len(data)
open(sys.argv[2], "wb").write(b + head + data)
PY
  [[ $("$zampdf" info --no-images "tail-$base" | grep -c "incomplete last update of 1048") -eq 1 ]] ||
    { echo "open: the tail of tail-$base is not ignored" >&2; exit 1; }
  measure "$zampdf info --no-images tail-$base" "$zampdf info --no-images $base"
  compare "open_${base%.pdf}_with_100_MiB_incomplete_tail_vs_without" 0 1
  echo "open_${base%.pdf}_with_100_MiB_incomplete_tail: $(milliseconds "${median[0]}") ms"
  rm -f "tail-$base"
done

# The same 10,000 pages with cross-reference and object streams, and encrypted with AES-256: the
# time against the classic file, and against qpdf and pdfinfo on the same file.
qpdf --object-streams=generate img2pdf-10000.pdf objstm-10000.pdf
qpdf --encrypt "" owner 256 -- img2pdf-10000.pdf aes256-10000.pdf
for kind in objstm aes256; do
  file=$kind-10000.pdf
  [[ $("$zampdf" info --json "$file" | grep -c '"pages": 10000') -eq 1 ]] || { echo "open: $file is not read whole" >&2; exit 1; }
  measure "$zampdf info --no-images $file" "qpdf --show-npages $file" "pdfinfo $file" "$zampdf info --no-images img2pdf-10000.pdf"
  compare "open_10000_pages_${kind}_file_vs_classic_file" 0 3
  compare "open_10000_pages_${kind}_file_vs_qpdf" 0 1
  compare "open_10000_pages_${kind}_file_vs_pdfinfo" 0 2
done

echo "open_peak_rss_100000_pages: $(peak_kib "$zampdf" info zampdf-100000.pdf) KiB"
echo "open_peak_rss_10000_pages: $(peak_kib "$zampdf" info zampdf-10000.pdf) KiB"

convert -size 1800x1800 xc: +noise Random -quality 98 big.jpg
"$zampdf" create -q small-10.pdf $(yes page.png | head -n 10)
"$zampdf" create -q --no-verify large-10.pdf $(yes big.jpg | head -n 10)
echo "open_peak_rss_10_tiny_pages: $(peak_kib "$zampdf" info small-10.pdf) KiB"
echo "open_peak_rss_10_pages_of_$(($(stat -c %s big.jpg) / 1048576))_MiB: $(peak_kib "$zampdf" info large-10.pdf) KiB"
