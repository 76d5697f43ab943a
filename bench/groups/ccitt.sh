#!/usr/bin/env bash
# Throughput of the fax code scanner that checks passed-through CCITT strips, against libtiff
# decoding the same strips, one run, interleaved repetitions; prints "ccitt_check[SET]: V MB/s"
# (input bytes) and "ccitt_check_vs_libtiff_decode[SET]: ratio R" (medians).
set -euo pipefail
build=$1
"$build/bin/bench_ccitt" --benchmark_format=csv --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 2>/dev/null |
awk -F, '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/")           # ccitt/WHO/SET
    rate[part[2], part[3]] = $6
    if (!(part[3] in seen)) order[++count] = part[3]
    seen[part[3]] = 1
  }
  $9 == "true" { failed = 1; print "ccitt: " $1 " failed: " $10 }
  END {
    for (i = 1; i <= count; ++i) {
      set = order[i]
      printf "ccitt_check[%s]: %.0f MB/s\n", set, rate["scanner", set] / 1e6
      if (rate["libtiff", set] > 0) printf "ccitt_check_vs_libtiff_decode[%s]: ratio %.2f\n", set, rate["scanner", set] / rate["libtiff", set]
    }
    if (failed || count == 0) { print "ccitt: no complete results"; exit 1 }
  }'
