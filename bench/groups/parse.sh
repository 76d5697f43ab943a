#!/usr/bin/env bash
# Group parse: tokenizing and object-parsing throughput over an 8 MB page content stream in
# memory, and 100,000 small objects loaded by number from a file through a host I/O table, with
# the time, the reads and the bytes read per object, straight and with the file's read-ahead. No peer tool parses objects in a way that
# times comparably, so the figures are absolute: "NAME: VALUE UNIT" (medians of 5 repetitions).
# Called by bench/run with the bench build folder.
set -euo pipefail
build=$1
"$build/bin/bench_parse" --benchmark_format=csv --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 2>/dev/null |
awk -F, '
  /^name,/ { for (i = 1; i <= NF; ++i) column[$i] = i; next }
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    if ($column["error_occurred"] == "true") { failed = 1; next }
    bytes[name] = $column["bytes_per_second"]
    milliseconds[name] = $column["real_time"]
    items[name] = $column["items_per_second"]
    reads[name] = $column["\"reads_per_object\""]
    perObject[name] = $column["\"bytes_per_object\""]
    count[name] = $column["\"count\""]
    seen[name] = 1
  }
  END {
    if (failed || !("parse/tokens" in seen) || !("parse/resolve" in seen)) { print "parse: no results"; exit 1 }
    printf "parse_tokens: %.1f MB/s\n", bytes["parse/tokens"] / 1e6
    printf "parse_tokens_rate: %.2f million tokens/s\n", count["parse/tokens"] / milliseconds["parse/tokens"] / 1e3
    printf "parse_objects: %.1f MB/s\n", bytes["parse/objects"] / 1e6
    printf "parse_objects_rate: %.2f million objects/s\n", count["parse/objects"] / milliseconds["parse/objects"] / 1e3
    printf "resolve_time_per_object: %.2f us\n", 1e6 / items["parse/resolve"]
    printf "resolve_reads_per_object: %.2f reads\n", reads["parse/resolve"]
    printf "resolve_bytes_read_per_object: %.0f bytes\n", perObject["parse/resolve"]
    if ("parse/resolve_read_ahead" in seen) {
      printf "resolve_read_ahead_time_per_object: %.2f us\n", 1e6 / items["parse/resolve_read_ahead"]
      printf "resolve_read_ahead_reads_per_object: %.3f reads\n", reads["parse/resolve_read_ahead"]
      printf "resolve_read_ahead_bytes_read_per_object: %.0f bytes\n", perObject["parse/resolve_read_ahead"]
      printf "resolve_read_ahead_vs_direct: ratio %.2f\n", items["parse/resolve_read_ahead"] / items["parse/resolve"]
    }
  }'
