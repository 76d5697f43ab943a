#!/usr/bin/env bash
# Group edit: deleting one page of a file of ours and appending one page to it, in place, with
# `zampdf delete` and `zampdf append`, side by side with `qpdf FILE --pages FILE 1-r2,r1 -- out`,
# which rewrites the whole file, on a 10 MB and a 1 GB file: the edit's cost does not grow with
# the file. Each run starts from a fresh copy of the file (the copy is not timed). Called by
# bench/run with the bench build folder.
set -euo pipefail
build=$1
zampdf="$build/bin/zampdf"
[[ -x "$zampdf" ]] || { echo "edit: $zampdf is missing" >&2; exit 1; }
for tool in convert qpdf; do
  command -v "$tool" >/dev/null || { echo "edit: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zampdf-bench-edit-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-5}
cd "$work"

# The median and the minimum wall seconds of a command over the runs, each after a fresh copy of
# $1 to work.pdf: "MEDIAN MINIMUM".
timed() {
  local source=$1
  shift
  local times=()
  for ((r = 0; r < runs; r++)); do
    cp "$source" work.pdf
    sync
    local start end
    start=$(date +%s%N)
    local status=0
    "$@" >/dev/null 2>"$work/err.txt" || status=$?
    end=$(date +%s%N)
    # qpdf ends with 3 for the warnings of objects 1 to 3 at offset 0, which every file of ours has.
    if [[ $status -ne 0 && ! ( $1 == qpdf && $status -eq 3 ) ]]; then
      echo "edit: $* failed: $(cat "$work/err.txt")" >&2
      exit 1
    fi
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '
    { t[NR] = $1 / 1e9 }
    END { printf "%.6f %.6f\n", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[1] }'
}
ratio() { awk -v ours="$1" -v theirs="$2" 'BEGIN { printf "%.1f", theirs / ours }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

# JPEGs of random pixels, passed through unchanged: two of about 5 MB make the 10 MB file, as many
# of about 9 MB as 1 GB holds the 1 GB file.
convert -size 1500x1500 xc: +noise Random -quality 98 mid.jpg
convert -size 2100x2100 xc: +noise Random -quality 98 big.jpg
convert -size 16x16 xc:gray50 -depth 8 page.png
"$zampdf" create -q --no-verify file-10mb.pdf mid.jpg mid.jpg
"$zampdf" create -q --no-verify file-1gb.pdf $(yes big.jpg | head -n $((1073741824 / $(stat -c %s big.jpg))))
for size in 10mb 1gb; do
  file=file-$size.pdf
  echo "edit_file_$size: $(($(stat -c %s "$file") / 1048576)) MiB"
  read -r delete delete_min < <(timed "$file" "$zampdf" delete work.pdf 1)
  read -r append append_min < <(timed "$file" "$zampdf" append work.pdf page.png)
  read -r qpdf_time qpdf_min < <(timed "$file" qpdf work.pdf --pages work.pdf 1-r2,r1 -- out.pdf)
  echo "edit_delete_one_page_$size: $(ms "$delete") ms (minimum $(ms "$delete_min") ms)"
  echo "edit_append_one_page_$size: $(ms "$append") ms (minimum $(ms "$append_min") ms)"
  echo "edit_qpdf_rewrite_$size: $(ms "$qpdf_time") ms (minimum $(ms "$qpdf_min") ms)"
  # qpdf writes the whole file anew where zampdf appends to it in place.
  echo "edit_delete_one_page_${size}_vs_qpdf: ratio $(ratio "$delete" "$qpdf_time") (minimums" \
       "$(ratio "$delete_min" "$qpdf_min")); the peer rewrites the whole file"
  echo "edit_append_one_page_${size}_vs_qpdf: ratio $(ratio "$append" "$qpdf_time") (minimums" \
       "$(ratio "$append_min" "$qpdf_min")); the peer rewrites the whole file"
  rm -f out.pdf
done
