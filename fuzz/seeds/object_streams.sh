#!/usr/bin/env bash
# Seeds for fuzz_object_streams: files with cross-reference and object streams that qpdf writes
# from small img2pdf files (compressed, uncompressed, with an information dictionary), each
# after the control byte of the depth. Missing tools only mean fewer seeds. Every file comes out
# the same bytes on every run (no dates, a fixed document ID); an AES-256 file, whose salts qpdf
# always draws at random, is committed instead (fuzz/corpus/object_streams/qpdf-aes256-*). Then
# the small unencrypted files with cross-reference streams that later_files.py makes, whole and
# damaged (rows cut short, wrong /W, an object stream with a wrong /N or /First, a hybrid file),
# after the same control bytes.
#   object_streams.sh FOLDER [BIN]
set -uo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

have() { command -v "$1" >/dev/null 2>&1; }
have python3 && python3 "$here/later_files.py" --streams "$out" 00 01
have convert && have img2pdf && have qpdf || exit 0

convert -size 8x8 xc:gray50 -depth 8 -define png:exclude-chunks=date,time gray.png 2>/dev/null
convert -size 6x4 gradient:red-blue -depth 8 -define png:exclude-chunks=date,time rgb.png 2>/dev/null
img2pdf --nodate --engine internal --title Seed gray.png rgb.png -o plain.pdf 2>/dev/null || exit 0
n=0
for options in "--object-streams=generate" "--object-streams=generate --compress-streams=n" \
               "--object-streams=generate --qdf"; do
  eval qpdf --static-id $options plain.pdf seed.pdf 2>/dev/null || continue
  for control in 0 1; do
    { printf "\\x0$control"; cat seed.pdf; } > "$out/qpdf-$n-$control"
  done
  n=$((n + 1))
done
exit 0
