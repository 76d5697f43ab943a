#!/usr/bin/env bash
# Inflate decode throughput against zlib and libdeflate on the same streams, one run, interleaved
# repetitions; prints "inflate_vs_zlib[SET]: ratio R" and "inflate_vs_libdeflate[SET]: ratio R"
# (our output bytes per second over theirs, medians).
set -euo pipefail
build=$1
"$build/bin/bench_inflate" --benchmark_format=csv --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 2>/dev/null |
awk -F, '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/")           # inflate/DECODER/SET
    rate[part[2], part[3]] = $6
    seen[part[3]] = 1
  }
  $9 == "true" { failed = 1; print "inflate: " $1 " failed: " $10 }
  END {
    count = split("text scan runs random", order, " ")
    for (set in seen) if (set !~ /^(text|scan|runs|random)$/) order[++count] = set
    for (i = 1; i <= count; ++i) {
      set = order[i]
      if (!(set in seen)) continue
      if (rate["zlib", set] > 0) printf "inflate_vs_zlib[%s]: ratio %.2f\n", set, rate["ours", set] / rate["zlib", set]
      if (rate["libdeflate", set] > 0) printf "inflate_vs_libdeflate[%s]: ratio %.2f\n", set, rate["ours", set] / rate["libdeflate", set]
    }
    if (failed || length(seen) == 0) { print "inflate: no complete results"; exit 1 }
  }'
