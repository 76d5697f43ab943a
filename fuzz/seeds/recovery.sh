#!/usr/bin/env bash
# Seeds for fuzz_recovery: the files open_document.sh makes, whole and damaged as files
# come damaged: cut at a quarter, a half and near the end, without its last section, with
# startxref off by one, with its table's offsets shifted, with its largest direct /Length short
# and long. The same bytes on every run, as the files they come from.
#   recovery.sh FOLDER [BIN]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/open_document.sh" "$work" "${2:-}"
python3 - "$work" "$out" <<'PY'
import os, re, sys
source, out = sys.argv[1], sys.argv[2]
def startxref(b):
    at = b.rfind(b"startxref")
    m = re.compile(rb"\d+").search(b, at) if at >= 0 else None
    return (int(m.group()), m.start(), m.end()) if m else None
def shifted(b, delta):
    return re.sub(rb"(?m)^(\d{10})( \d{5} n)", lambda m: b"%010d" % (int(m.group(1)) + delta) + m.group(2), b)
def length(b, delta):
    found = [(int(m.group(1)), m.start(1), m.end(1)) for m in re.finditer(rb"/Length (\d+)[^0-9 R]", b)]
    if not found:
        return b
    value, start, end = max(found)
    return b[:start] + str(max(value + delta, 0)).encode() + b[end:]
for name in sorted(os.listdir(source)):
    if not name.endswith(".pdf"):
        continue
    b = open(os.path.join(source, name), "rb").read()
    stem = name[:-4]
    open(os.path.join(out, name), "wb").write(b)
    damaged = {"cut25": b[:len(b) // 4], "cut50": b[:len(b) // 2], "cut97": b[:len(b) * 97 // 100],
               "shifted": shifted(b, 7), "short": length(b, -3), "long": length(b, 3)}
    x = startxref(b)
    if x:
        value, start, end = x
        damaged["nosection"] = b[:value]
        damaged["startxref1"] = b[:start] + str(value + 1).encode() + b[end:]
    for kind, bytes_ in damaged.items():
        if bytes_ != b:
            open(os.path.join(out, stem + "-" + kind + ".pdf"), "wb").write(bytes_)
PY
exit 0
