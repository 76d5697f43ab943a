# Shared by the benchmark groups (sourced): `measure CMD...` puts the mean wall time in seconds of
# each command line, measured side by side in one run, into mean[0], mean[1], ...; `ratio OURS
# THEIRS` is their time over ours (above 1: we are faster). The group sets work (a scratch
# folder), runs, and optionally warmup (runs before timing, 2 unless set).
declare -A mean
measure() {
  local csv="$work/times.csv"
  local warm=${warmup:-2}
  if command -v hyperfine >/dev/null; then
    hyperfine --style none --warmup "$warm" --runs "$runs" --export-csv "$csv" "$@" >/dev/null
    local i=0
    while IFS=, read -r _ seconds _; do
      mean[$i]=$seconds
      i=$((i + 1))
    done < <(tail -n +2 "$csv")
  else
    local i=0
    for command in "$@"; do
      for ((r = 0; r < warm; r++)); do bash -c "$command"; done
      local start end
      start=$(date +%s%N)
      for ((r = 0; r < runs; r++)); do bash -c "$command"; done
      end=$(date +%s%N)
      mean[$i]=$(awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.6f", (b - a) / 1e9 / n }')
      i=$((i + 1))
    done
  fi
}
ratio() { awk -v ours="$1" -v theirs="$2" 'BEGIN { printf "%.2f", theirs / ours }'; }
