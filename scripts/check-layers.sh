#!/usr/bin/env bash
# Checks that every #include in the tree follows the layers, from the bottom:
#   include/ (the ABI) <- platform/ <- support/ <- filters/ <- pdf/ <- handle/ <- reader/ | writer/
#   <- driver/
# A layer may include its own headers and those of the layers below it; reader/ and writer/
# never include each other. Around the layers:
#   host/           the ABI only (the host's libraries know nothing of the driver's code)
#   tools/zampdf/   the ABI only (the command-line host works through the exports); its folders
#                   (cli/, commands/, driver/, ...) form one area, whose files name each other's
#                   headers by the tool's folder: "tools/zampdf/cli/CommandLine.h"
#   testkit/        the ABI only (what tests and benchmarks share)
#   tests/LAYER/    LAYER and what lies below it, test helpers of those layers, testkit/
#   tests/host/     the ABI and testkit/;  tests/tools/: tools/zampdf/ and testkit/
#   tests/interop/  every layer, tools/zampdf/, testkit/ and the layers' test helpers
#   bench/          every layer, tools/zampdf/ and testkit/;  fuzz/: every layer, tools/zampdf/ and fuzz/
# A header is named by its folder ("pdf/PdfTokenizer.h"), or by its bare name when it lies in the
# includer's own folder or in include/ (the ABI: "zampdf.h"). Paths with ".." are refused.
#
#   scripts/check-layers.sh               checks, prints the includes against the layers and a count
#   scripts/check-layers.sh --list        also lists every include with the layers it joins
#   scripts/check-layers.sh --build DIR   shows that the build of DIR enforces the layers: a header
#                                         of every layer is included from every layer with that
#                                         layer's own include directories, and must compile
#                                         exactly where the layers allow it
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
list=0 build=
case "${1:-}" in
  --list) list=1 ;;
  --build) build=${2:?"--build needs the build folder"} ;;
esac

# Rank of a production layer; reader and writer share a rank and so never reach each other.
declare -A rank=([abi]=0 [platform]=1 [support]=2 [filters]=3 [pdf]=4 [handle]=5 [reader]=6 [writer]=6 [driver]=7)

# The layer or area a path of the tree belongs to.
area_of() {
  local path=$1
  case $path in
    include/*) echo abi ;;
    platform/* | support/* | filters/* | pdf/* | handle/* | reader/* | writer/* | driver/*) echo "${path%%/*}" ;;
    host/*) echo host ;;
    tools/zampdf/*) echo tool ;;
    testkit/*) echo testkit ;;
    tests/*/*) local rest=${path#tests/}; echo "tests/${rest%%/*}" ;;
    bench/*) echo bench ;;
    fuzz/*) echo fuzz ;;
    *) echo other ;;
  esac
}

# Whether production layer $2 lies at or below production layer $1.
at_or_below() {
  local from=$1 to=$2
  [[ -n "${rank[$from]:-}" && -n "${rank[$to]:-}" ]] || return 1
  [[ $from == "$to" ]] && return 0
  ((rank[$to] < rank[$from]))
}

# Whether an includer in area $1 may include a header of area $2.
allowed() {
  local from=$1 to=$2
  [[ $to == abi || $to == "$from" ]] && return 0
  case $from in
    platform | support | filters | pdf | handle | reader | writer | driver) at_or_below "$from" "$to" ;;
    host | tool | testkit | other) return 1 ;;
    tests/host) [[ $to == testkit ]] ;;
    tests/tools) [[ $to == tool || $to == testkit ]] ;;
    tests/interop) [[ -n "${rank[$to]:-}" || $to == tool || $to == testkit || $to == tests/* ]] ;;
    tests/*)
      local layer=${from#tests/}
      [[ $to == testkit ]] && return 0
      [[ $to == tests/* ]] && { at_or_below "$layer" "${to#tests/}"; return; }
      at_or_below "$layer" "$to" ;;
    bench) [[ -n "${rank[$to]:-}" || $to == tool || $to == testkit ]] ;;
    fuzz) [[ -n "${rank[$to]:-}" || $to == tool ]] ;;
    *) return 1 ;;
  esac
}

# The area a quoted include names, seen from the file that includes it; empty when it names
# nothing of the tree.
target_of() {
  local file=$1 name=$2
  case $name in
    */*) area_of "$name"; return ;;
  esac
  if [[ -f "include/$name" ]]; then
    echo abi
    return
  fi
  # A bare name: a header beside the includer.
  if [[ -f "$(dirname "$file")/$name" ]]; then
    area_of "$file"
  fi
}

# --build: every layer's header from every layer, compiled with the includer's directories.
if [[ -n $build ]]; then
  layers=(platform support filters pdf handle reader writer driver)
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  wrong=0
  for from in "${layers[@]}"; do
    list_file="$build/layer-includes/$from.txt"
    [[ -f $list_file ]] || { echo "check-layers: $list_file missing (configure $build first)"; exit 1; }
    flags=()
    while IFS= read -r dir; do [[ -n $dir ]] && flags+=("-I$dir"); done <"$list_file"
    for to in "${layers[@]}"; do
      header=$(cd "$to" && ls -- *.h | head -n 1)
      # Allowed: the header compiles. Refused: the header is not even found, whatever it includes.
      if allowed "$from" "$to"; then
        echo "#include \"$to/$header\"" >"$probe/probe.cpp"
      else
        printf '#if __has_include("%s/%s")\n#error reachable\n#endif\n' "$to" "$header" >"$probe/probe.cpp"
      fi
      if ! "${CXX:-c++}" -std=c++17 -fsyntax-only -DZAMPDF_BUILD "${flags[@]}" "$probe/probe.cpp" 2>/dev/null; then
        if allowed "$from" "$to"; then echo "$from cannot include $to/$header, which lies below it"; else
          echo "$from can reach $to/$header against the layers"; fi
        wrong=$((wrong + 1))
      fi
    done
  done
  if ((wrong)); then
    echo "check-layers: the build of $build lets $wrong includes through wrongly"
    exit 1
  fi
  echo "check-layers: the build of $build refuses every include against the layers and allows the others"
  exit 0
fi

# The tracked sources; outside a git checkout, every source but the build folders.
if ! files=$(git ls-files -- '*.h' '*.cpp' '*.c' '*.hpp' '*.cc' 2>/dev/null); then
  files=$(find . -path './build*' -prune -o -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \
    -o -name '*.hpp' -o -name '*.cc' \) -print | sed 's|^\./||' | sort)
fi
count=0 bad=0
while IFS= read -r file; do
  [[ -n $file ]] || continue
  from=$(area_of "$file")
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      name=${BASH_REMATCH[1]}
    elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      name=${BASH_REMATCH[1]}
      # Angle brackets name system headers; one of ours must still keep to the layers.
      case $name in
        zam*.h | include/* | platform/* | support/* | filters/* | pdf/* | handle/* | reader/* | writer/* | \
          driver/* | host/* | tools/* | testkit/* | tests/* | bench/* | fuzz/*) ;;
        *) continue ;;
      esac
    else
      continue
    fi
    count=$((count + 1))
    if [[ $name == *..* ]]; then
      echo "$file: #include \"$name\": a path with .. reaches around the layers"
      bad=$((bad + 1))
      continue
    fi
    to=$(target_of "$file" "$name")
    if [[ -z $to ]]; then
      echo "$file: #include \"$name\": names no header of the tree by its folder"
      bad=$((bad + 1))
      continue
    fi
    if allowed "$from" "$to"; then
      ((list)) && echo "$file: $name ($from -> $to)"
    else
      echo "$file: #include \"$name\": $from may not include $to"
      bad=$((bad + 1))
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done <<<"$files"

if ((bad)); then
  echo "check-layers: $bad of $count includes run against the layers"
  exit 1
fi
echo "check-layers: $count includes, all along the layers"
