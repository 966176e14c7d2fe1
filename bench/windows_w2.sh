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
# with each other once. Each run is timed twice: its wall time, and the
# processor time (user and system) that it and wine's lasting processes of
# the prefix (the server, the device host) spent meanwhile, which a busy
# machine disturbs far less. The table gives each build's fastest and
# median of both, the fastest as a ratio to the first build's, and the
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

ticks=$(getconf CLK_TCK)

# The processor time, in clock ticks, of the processes of this prefix that
# run now.
prefix_ticks() {
  local total=0 pid stat
  for pid in /proc/[0-9]*; do
    grep -qzx "WINEPREFIX=$WINEPREFIX" "$pid/environ" 2>/dev/null || continue
    stat=$(cat "$pid/stat" 2>/dev/null) || continue
    set -- ${stat##*) }
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}

# run <index> <out>: one run of build <index> into the fresh directory <out>,
# from inside $work; prints its wall time and its processor time in seconds.
run() {
  rm -rf "$2"
  local start end before after
  before=$(prefix_ticks)
  start=$(date +%s.%N)
  (cd "$work" && /usr/bin/time -f "%U %S" -o "$work/cpu" \
    wine "${exes[$1]}" -file w2.xb -dir "$(basename "$2")" >/dev/null 2>&1) ||
    { echo "bench: ${names[$1]} failed" >&2; exit 1; }
  end=$(date +%s.%N)
  after=$(prefix_ticks)
  read -r user sys <"$work/cpu"
  echo "$(echo "$end - $start" | bc) $(echo "$user + $sys + ($after - $before) / $ticks" | bc -l)"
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

declare -A walls cpus
n=${#exes[@]}
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < n; k++)); do
    i=$(((r + k) % n))
    read -r wall cpu < <(run "$i" "$work/out")
    walls[$i]+="$wall "
    cpus[$i]+="$cpu "
    printf 'round %d %s wall %.2f s cpu %.2f s\n' $((r + 1)) "${names[$i]}" "$wall" "$cpu"
  done
done
rm -rf "$work/out"
echo "load after: $(uptime)"

# fastest_median <samples>: the fastest and the median of the samples.
fastest_median() {
  local sorted
  sorted=$(tr ' ' '\n' <<<"$1" | grep . | sort -g)
  echo "$(head -1 <<<"$sorted") $(sed -n "$(((rounds + 1) / 2))p" <<<"$sorted")"
}

printf '\n| build | wall fastest (s) | wall median (s) | wall fastest / %s | cpu fastest (s) | cpu median (s) | cpu fastest / %s |\n' "${names[0]}" "${names[0]}"
printf '|---|---|---|---|---|---|---|\n'
for i in "${!exes[@]}"; do
  read -r wall wallMedian <<<"$(fastest_median "${walls[$i]}")"
  read -r cpu cpuMedian <<<"$(fastest_median "${cpus[$i]}")"
  if ((i == 0)); then
    baseWall=$wall
    baseCpu=$cpu
  fi
  printf '| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n' "${names[$i]}" \
    "$wall" "$wallMedian" "$(echo "$wall / $baseWall" | bc -l)" \
    "$cpu" "$cpuMedian" "$(echo "$cpu / $baseCpu" | bc -l)"
done
