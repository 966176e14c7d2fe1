#!/usr/bin/env bash
# Many small files on Windows, under wine: W2 (20,000 files of 1 to 16 KiB
# in 100 directories, one payload each) unpacked by one or more builds of
# tarnwick.exe, side by side.
#
#   bench/windows_w2.sh <name>=<tarnwick.exe> [<name>=<tarnwick.exe>...]
#
# Settings, from the environment:
#   BENCH_ROUNDS  timed rounds; each runs every build once, in an order that
#                 rotates from round to round (default 7)
#   BENCH_DATA    where the archive and the outputs go (default /dev/shm)
#   BENCH_XBGEN   the host's xbgen (default build/tools/xbgen/xbgen)
#   WINEPREFIX    wine's Windows installation (default a scratch one below
#                 BENCH_DATA, set up on the first run)
#
# One wine server serves all rounds, so that no run pays for starting it.
# Every run writes into a fresh empty directory; the previous output is
# removed outside the timed region. The outputs of all builds are compared
# with each other once. The table gives each build's fastest and median
# wall time and its fastest as a ratio to the first build's fastest, and the
# load of the machine before and after.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${BENCH_ROUNDS:-7}
data_root=${BENCH_DATA:-/dev/shm}
xbgen=${BENCH_XBGEN:-$root/build/tools/xbgen/xbgen}
(($# >= 1)) || { echo "usage: $0 <name>=<tarnwick.exe>..." >&2; exit 2; }
[[ -x $xbgen ]] || { echo "bench: $xbgen is missing; run make build" >&2; exit 1; }

names=()
exes=()
for arg in "$@"; do
  names+=("${arg%%=*}")
  exes+=("$(realpath "${arg#*=}")")
done

work=$(mktemp -d "$data_root/tarnwick-w2.XXXXXX")
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$data_root/tarnwick-w2-wineprefix}
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineserver -p
wine wineboot --init >/dev/null 2>&1

"$xbgen" --files 20000 --dirs 100 --min-file 1K --max-file 16K --payload 16K \
  --seed 2 -o "$work/w2.xb"

# run <index> <out>: one run of build <index> into the fresh directory <out>,
# from inside $work; prints its wall time in seconds.
run() {
  rm -rf "$2"
  local start end
  start=$(date +%s.%N)
  (cd "$work" && wine "${exes[$1]}" -file w2.xb -dir "$(basename "$2")" >/dev/null 2>&1) ||
    { echo "bench: ${names[$1]} failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "load before: $(uptime)"
for i in "${!exes[@]}"; do
  run "$i" "$work/check$i" >/dev/null
  if ((i > 0)); then
    diff -r "$work/check0" "$work/check$i" >/dev/null ||
      { echo "bench: ${names[$i]} unpacked another tree than ${names[0]}" >&2; exit 1; }
  fi
done
rm -rf "$work"/check*

declare -A samples
n=${#exes[@]}
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < n; k++)); do
    i=$(((r + k) % n))
    t=$(run "$i" "$work/out")
    samples[$i]+="$t "
    echo "round $((r + 1)) ${names[$i]} $t s"
  done
done
rm -rf "$work/out"
echo "load after: $(uptime)"

printf '\n| build | fastest (s) | median (s) | fastest / %s |\n|---|---|---|---|\n' "${names[0]}"
base=""
for i in "${!exes[@]}"; do
  sorted=$(tr ' ' '\n' <<<"${samples[$i]}" | grep . | sort -g)
  fastest=$(head -1 <<<"$sorted")
  median=$(sed -n "$(((rounds + 1) / 2))p" <<<"$sorted")
  [[ -n $base ]] || base=$fastest
  printf '| %s | %.2f | %.2f | %.2f |\n' "${names[$i]}" "$fastest" "$median" \
    "$(echo "$fastest / $base" | bc -l)"
done
