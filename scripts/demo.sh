#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs `zampdf demo [DIR]`, which writes a
# sample demo.pdf through the driver and checks it with qpdf.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
exec build/bin/zampdf demo "$@"
