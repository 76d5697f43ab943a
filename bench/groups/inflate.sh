#!/usr/bin/env bash
# Inflate decode throughput against zlib and libdeflate on the same streams, one run, interleaved
# repetitions; prints "inflate_vs_zlib[SET]: ratio R" and "inflate_vs_libdeflate[SET]: ratio R"
# (our output bytes per second over theirs, medians).
#
# With BENCH_BASE set to another build folder (an older build of ours, say), its
# bench_inflate and this build's run in turn, one repetition each per round, for 7 rounds; the
# figures above are printed for both ("inflate_vs_libdeflate[SET]" and
# "base_build_inflate_vs_libdeflate[SET]"), and "inflate_vs_base_build[SET]": our median over the
# baseline's; each with "(rounds LO-HI)", the lowest and highest of the rounds' own ratios (the
# spread on a shared machine).
set -euo pipefail
build=$1
baseline=${BENCH_BASE:-}

if [[ -z "$baseline" ]]; then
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
  exit
fi

[[ -x "$baseline/bin/bench_inflate" ]] || { echo "inflate: no $baseline/bin/bench_inflate" >&2; exit 1; }
rounds=7
for ((round = 1; round <= rounds; round++)); do
  for side in new baseline; do
    if [[ $side == new ]]; then folder=$build; else folder=$baseline; fi
    "$folder/bin/bench_inflate" --benchmark_format=csv --benchmark_min_time=0.1 2>/dev/null |
      sed -n "s/^\"inflate\//$side,$round,/p"
  done
done |
awk -F, -v rounds="$rounds" '
  # side,round,DECODER/SET",iterations,real,cpu,unit,bytes_per_second,...,error_occurred,message
  {
    name = $3; gsub(/"/, "", name)
    split(name, part, "/")
    if ($11 == "true") { failed = 1; print "inflate: " $1 " " name " failed: " $12 }
    rate[$1, part[1], part[2], $2] = $8
    seen[part[2]] = 1
  }
  function median(side, decoder, set,    n, i, j, v, t) {
    n = 0
    for (i = 1; i <= rounds; ++i) if ((side, decoder, set, i) in rate) v[++n] = rate[side, decoder, set, i]
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    if (n == 0) return 0
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  # The lowest and highest ratio of one rate over another in a round, as " (rounds LO-HI)".
  function spread(sideA, decoderA, sideB, decoderB, set,    r, q, low, high) {
    low = 0; high = 0
    for (r = 1; r <= rounds; ++r) {
      if (!((sideA, decoderA, set, r) in rate) || !((sideB, decoderB, set, r) in rate)) continue
      if (rate[sideB, decoderB, set, r] <= 0) continue
      q = rate[sideA, decoderA, set, r] / rate[sideB, decoderB, set, r]
      if (low == 0 || q < low) low = q
      if (q > high) high = q
    }
    return sprintf(" (rounds %.2f-%.2f)", low, high)
  }
  END {
    count = split("text scan runs random", order, " ")
    for (set in seen) if (set !~ /^(text|scan|runs|random)$/) order[++count] = set
    for (i = 1; i <= count; ++i) {
      set = order[i]
      if (!(set in seen)) continue
      for (s = 1; s <= 2; ++s) {
        side = s == 1 ? "new" : "baseline"
        prefix = s == 1 ? "" : "base_build_"
        ours = median(side, "ours", set)
        zlib = median(side, "zlib", set)
        libdeflate = median(side, "libdeflate", set)
        if (zlib > 0)
          printf "%sinflate_vs_zlib[%s]: ratio %.2f%s\n", prefix, set, ours / zlib, spread(side, "ours", side, "zlib", set)
        if (libdeflate > 0)
          printf "%sinflate_vs_libdeflate[%s]: ratio %.2f%s\n", prefix, set, ours / libdeflate,
                 spread(side, "ours", side, "libdeflate", set)
      }
      old = median("baseline", "ours", set)
      if (old > 0)
        printf "inflate_vs_base_build[%s]: ratio %.2f%s\n", set, median("new", "ours", set) / old,
               spread("new", "ours", "baseline", "ours", set)
    }
    if (failed || length(seen) == 0) { print "inflate: no complete results"; exit 1 }
  }'
