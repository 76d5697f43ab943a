# Shared by the benchmark groups (sourced).
#
# `measure CMD...` times each command line, side by side in one run, and puts its wall time in
# seconds into median[0], median[1], ... (the median of the runs) and minimum[0], minimum[1], ...
# (the fastest run); mean[0], mean[1], ... hold the means, which one slow run on a shared machine
# moves, so no figure is made of them. The group sets work (a scratch folder), runs, and
# optionally warmup (runs before timing, 2 unless set).
#
# `ratio OURS THEIRS` is their time over ours (above 1: we are faster).
#
# `compare NAME OURS THEIRS [WORK]` prints the figure of command OURS against command THEIRS of
# the last measure (indexes):
#   NAME: ratio R (median A ms vs B ms; minimum C ms vs D ms, ratio S)[; the peer WORK]
# R is of the medians, S of the minimums; WORK names what the peer does where it is not the work
# ours does ("writes .ccitt and .params files").
#
# `milliseconds SECONDS` prints seconds as milliseconds with one decimal.
declare -a mean median minimum
measure() {
  local json="$work/times.json"
  local warm=${warmup:-2}
  mean=() median=() minimum=()
  if command -v hyperfine >/dev/null; then
    hyperfine --style none --warmup "$warm" --runs "$runs" --export-json "$json" "$@" >/dev/null
    local i=0 m d n
    while read -r m d n; do
      mean[$i]=$m
      median[$i]=$d
      minimum[$i]=$n
      i=$((i + 1))
    done < <(jq -r '.results[] | "\(.mean) \(.median) \(.min)"' "$json")
  else
    local i=0
    for command in "$@"; do
      for ((r = 0; r < warm; r++)); do bash -c "$command"; done
      local times=() start end
      for ((r = 0; r < runs; r++)); do
        start=$(date +%s%N)
        bash -c "$command"
        end=$(date +%s%N)
        times+=($((end - start)))
      done
      read -r mean[$i] median[$i] minimum[$i] < <(printf '%s\n' "${times[@]}" | sort -n | awk '
        { t[NR] = $1 / 1e9; sum += t[NR] }
        END {
          middle = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
          printf "%.6f %.6f %.6f\n", sum / NR, middle, t[1]
        }')
      i=$((i + 1))
    done
  fi
}
ratio() { awk -v ours="$1" -v theirs="$2" 'BEGIN { printf "%.2f", theirs / ours }'; }
milliseconds() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
compare() {
  local name=$1 ours=$2 theirs=$3 peer_work=${4:-}
  local line
  line="$name: ratio $(ratio "${median[$ours]}" "${median[$theirs]}")"
  line+=" (median $(milliseconds "${median[$ours]}") ms vs $(milliseconds "${median[$theirs]}") ms;"
  line+=" minimum $(milliseconds "${minimum[$ours]}") ms vs $(milliseconds "${minimum[$theirs]}") ms,"
  line+=" ratio $(ratio "${minimum[$ours]}" "${minimum[$theirs]}"))"
  [[ -z $peer_work ]] || line+="; the peer $peer_work"
  echo "$line"
}
