#!/usr/bin/env bash
# Whole-program benchmark: tarnwick against GNU tar, against dd as the
# floor of a plain copy (bs=10M is the floor of a copier that holds each
# 10 MiB payload whole, as tarnwick does), and against bench/floor.cc, the
# least work of a one-thread unpacker that holds each payload whole, on
# archives made by xbgen; through a decompressor, against the decompressor
# alone; then tarnwick's peak memory on a 1 GiB and a 4 GiB stream; then
# the micro benchmarks. tarnwick-check's test of the W1 and W2 archives is
# timed beside its floor, bench/read_crc.cc (the archive read once and put
# through the CRC-32), and beside cat. tarnwick-pack's archive of the W1
# and W2 trees is timed beside tar -cf of the same trees to the same place.
# `make bench` builds build-bench (the "bench" preset) and runs this.
#
#   W1  1 GiB in 16 files, 10 MiB payloads, 16 files interleaved, from a file
#   W2  20,000 files of 1 to 16 KiB in 100 directories, one payload each
#   W3  the W1 archive through a pipe
#   W4  512 MiB of text-like data in 16 files, 10 MiB payloads, compressed
#       with zstd -1 and unpacked through zstd -dc, beside zstd -dc alone
#       and beside zstd -dc into a pipe that cat empties (what the
#       decompressor costs behind any reader of a pipe)
#   W5  a million files of one byte in 1,000 directories, from a file: the
#       time beside tar, and tarnwick's peak memory, which the table of
#       files takes
#
# Settings, from the environment:
#   BENCH_ROUNDS  timed rounds; each runs every command once (default 7)
#   BENCH_DATA    where the scratch directory goes, best a tmpfs (default
#                 /dev/shm); it needs about 9.5 GiB free (a tmpfs gives each
#                 file of W5 a page of its own)
#   BENCH_BUILD   the build directory holding the binaries (default
#                 build-bench)
#   BENCH_MICRO   0 leaves out the micro benchmarks (default 1)
#   BENCH_BASELINE  another tarnwick binary (a build of an earlier commit):
#                 it runs W1, W2 and W3 in the same rounds, side by side,
#                 and the table compares tarnwick's fastest times with its
#                 own (default: none)
#   BENCH_CHECK_BASELINE  another tarnwick-check binary: it tests W1 and W2
#                 in the same rounds, and the table compares tarnwick-check's
#                 fastest times with its own (default: none)
#   BENCH_COMMANDS  the commands to time, by their keys below (for
#                 example "w1.pack w1.tarc w2.pack w2.tarc"); the table then
#                 shows only their rows, and the 4 GiB stream and the micro
#                 benchmarks are left out (default: all)
#
# Every timed command writes into a fresh empty directory; the previous
# output is removed outside the timed region. The commands of all workloads
# take turns within a round, in an order that rotates from round to round,
# so that a noisy moment of the machine hits all of them alike. The table
# gives the fastest and the median time of each command and compares the
# fastest times. Before the rounds, the outputs of tarnwick and tar are
# compared once per workload. The results go to the terminal and to
# $BENCH_BUILD/bench-results.md; every sample to bench-samples.txt.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
rounds=${BENCH_ROUNDS:-7}
data_root=${BENCH_DATA:-/dev/shm}
micro=${BENCH_MICRO:-1}
baseline=${BENCH_BASELINE:-}
check_baseline=${BENCH_CHECK_BASELINE:-}
only=${BENCH_COMMANDS:-}

tarnwick=$build/tools/tarnwick/tarnwick
xbgen=$build/tools/xbgen/xbgen
measure=$build/bench/measure
floor=$build/bench/floor
check=$build/tools/tarnwick/tarnwick-check
pack=$build/tools/tarnwick/tarnwick-pack
read_crc=$build/bench/read_crc
results=$build/bench-results.md
samples=$build/bench-samples.txt

for bin in "$tarnwick" "$xbgen" "$measure" "$floor" "$check" "$pack" "$read_crc" ${baseline:+"$baseline"} \
  ${check_baseline:+"$check_baseline"}; do
  [[ -x $bin ]] || { echo "bench: $bin is missing; run make bench" >&2; exit 1; }
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "bench: BENCH_ROUNDS must be a positive number" >&2; exit 1; }

gib=$((1 << 30))
need=$((9 * gib + (512 << 20)))
mkdir -p "$data_root"
avail=$(df --output=avail -B1 "$data_root" | tail -1)
if ((avail < need)); then
  echo "bench: only $((avail >> 20)) MiB free on $data_root, 9.5 GiB needed;" \
    "falling back to $build (timings then include a real disk)" >&2
  data_root=$build
fi
work=$(mktemp -d "$data_root/tarnwick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
report=$work/report
errors=$work/stderr

say() { printf '%s\n' "$*" >&2; }

# quietly <command>...: runs it with its output dropped, but shows its
# standard error and stops if it fails.
quietly() {
  "$@" >/dev/null 2>"$errors" || { say "bench: $* failed:"; cat "$errors" >&2; exit 1; }
}

# unpack_stream <archive options> -- <target>: xbgen piped into tarnwick.
unpack_stream() {
  local args=()
  while [[ $1 != -- ]]; do args+=("$1"); shift; done
  "$xbgen" "${args[@]}" | "$tarnwick" -dir "$2"
}

# Every file below a directory with its size, one "path size" per line.
listing() { (cd "$1" && find . -type f -printf '%P %s\n' | LC_ALL=C sort); }

# same_tree <dir> <dir> <xbgen list>: both trees hold the same files with the
# same bytes, and the files and sizes that xbgen says it wrote.
same_tree() {
  diff -r "$1" "$2" >/dev/null || { say "bench: $1 and $2 differ"; exit 1; }
  diff <(listing "$1") <(LC_ALL=C sort "$3") >/dev/null ||
    { say "bench: $1 does not hold the files of $3"; exit 1; }
}

# ---------------------------------------------------------------- workloads
w1=(--files 16 --size 1G --payload 10M --interleave 16 --seed 1)
w2=(--files 20000 --dirs 100 --min-file 1K --max-file 16K --payload 16K --seed 2)
w4=(--files 16 --size 512M --payload 10M --interleave 16 --seed 5 --text)
w5=(--files 1000000 --dirs 1000 --size 1000000)

say "bench: making the workloads in $work"
"$xbgen" "${w1[@]}" -o "$work/w1.xb"
"$xbgen" "${w1[@]}" --list -o "$work/w1.list"
"$xbgen" "${w2[@]}" -o "$work/w2.xb"
"$xbgen" "${w2[@]}" --list -o "$work/w2.list"
"$xbgen" "${w4[@]}" | zstd -1 -q -c >"$work/w4.xb.zst"
"$xbgen" "${w4[@]}" --list -o "$work/w4.list"
"$xbgen" "${w5[@]}" -o "$work/w5.xb"
"$xbgen" "${w5[@]}" --list -o "$work/w5.list"

# The tar archives hold the same trees, unpacked from archives of the same
# files cut differently (one payload per file for W1, 4 KiB payloads of four
# files in turn for W2), so that the comparison below also checks
# tarnwick's handling of offsets and interleaving. The trees stay for
# tarnwick-pack and tar -cf to pack.
quietly unpack_stream --files 16 --size 1G --payload 1G --seed 1 -- "$work/src1"
tar -cf "$work/w1.tar" -C "$work/src1" .
quietly unpack_stream --files 20000 --dirs 100 --min-file 1K --max-file 16K \
  --payload 4K --interleave 4 --seed 2 -- "$work/src2"
tar -cf "$work/w2.tar" -C "$work/src2" .
quietly unpack_stream --files 16 --size 512M --payload 1G --seed 5 --text -- "$work/tree"
tar -cf - -C "$work/tree" . | zstd -1 -q -c >"$work/w4.tar.zst"
rm -rf "$work/tree"
quietly unpack_stream "${w5[@]}" -- "$work/tree"
tar -cf "$work/w5.tar" -C "$work/tree" .
rm -rf "$work/tree"

say "bench: checking that tarnwick, tar and the floor unpack the same files"
quietly "$tarnwick" -file "$work/w1.xb" -dir "$work/tw"
mkdir "$work/tar" && tar -xf "$work/w1.tar" -C "$work/tar"
same_tree "$work/tw" "$work/tar" "$work/w1.list"
rm -rf "$work/tw"
quietly sh -c 'cat "$1" | "$2" -dir "$3"' sh "$work/w1.xb" "$tarnwick" "$work/tw"
same_tree "$work/tw" "$work/tar" "$work/w1.list"
rm -rf "$work/tw"
quietly sh -c 'cat "$1" | "$2" - "$3"' sh "$work/w1.xb" "$floor" "$work/tw"
same_tree "$work/tw" "$work/tar" "$work/w1.list"
rm -rf "$work/tw" "$work/tar"
quietly "$tarnwick" -file "$work/w2.xb" -dir "$work/tw"
mkdir "$work/tar" && tar -xf "$work/w2.tar" -C "$work/tar"
same_tree "$work/tw" "$work/tar" "$work/w2.list"
rm -rf "$work/tw"
quietly "$floor" "$work/w2.xb" "$work/tw"
same_tree "$work/tw" "$work/tar" "$work/w2.list"
rm -rf "$work/tw" "$work/tar"
quietly sh -c 'zstd -dcq "$1" | "$2" -dir "$3"' sh "$work/w4.xb.zst" "$tarnwick" "$work/tw"
mkdir "$work/tar" && zstd -dcq "$work/w4.tar.zst" | tar -xf - -C "$work/tar"
same_tree "$work/tw" "$work/tar" "$work/w4.list"
rm -rf "$work/tw" "$work/tar"
# W5's two trees take too much room side by side on a tmpfs: each holds
# the files of the list.
quietly "$tarnwick" -file "$work/w5.xb" -dir "$work/tw"
diff <(listing "$work/tw") <(LC_ALL=C sort "$work/w5.list") >/dev/null ||
  { say "bench: tarnwick did not unpack the files of w5.list"; exit 1; }
rm -rf "$work/tw"
mkdir "$work/tar" && tar -xf "$work/w5.tar" -C "$work/tar"
diff <(listing "$work/tar") <(LC_ALL=C sort "$work/w5.list") >/dev/null ||
  { say "bench: tar did not unpack the files of w5.list"; exit 1; }
rm -rf "$work/tar"
say "bench: checking that tarnwick-pack's archives of the W1 and W2 trees restore them"
for w in 1 2; do
  quietly "$pack" -dir "$work/src$w" -file "$work/packed.xb"
  quietly "$tarnwick" -file "$work/packed.xb" -dir "$work/tw"
  same_tree "$work/tw" "$work/src$w" "$work/w$w.list"
  rm -rf "$work/tw" "$work/packed.xb"
done

# ------------------------------------------------------------------ timing
commands=(w1.tarnwick w1.tar w1.dd w1.dd10 w1.floor w2.tarnwick w2.tar w2.floor
  w3.tarnwick w3.tar w3.floor w4.tarnwick w4.tar w4.zstd w4.pipe
  w1.check w1.readcrc w1.cat w2.check w2.readcrc w5.tarnwick w5.tar
  w1.pack w1.tarc w2.pack w2.tarc)

declare -A label=(
  [w1.tarnwick]="tarnwick -file w1.xb -dir out"
  [w1.tar]="tar -xf w1.tar -C out"
  [w1.dd]="dd if=w1.xb of=out/one bs=1M"
  [w1.dd10]="dd if=w1.xb of=out/one bs=10M"
  [w1.floor]="floor w1.xb out"
  [w2.tarnwick]="tarnwick -file w2.xb -dir out"
  [w2.tar]="tar -xf w2.tar -C out"
  [w2.floor]="floor w2.xb out"
  [w3.tarnwick]="cat w1.xb | tarnwick -dir out"
  [w3.tar]="cat w1.tar | tar -xf - -C out"
  [w3.floor]="cat w1.xb | floor - out"
  [w1.check]="tarnwick-check -file w1.xb"
  [w1.readcrc]="read_crc w1.xb"
  [w1.cat]="cat w1.xb > /dev/null"
  [w2.check]="tarnwick-check -file w2.xb"
  [w2.readcrc]="read_crc w2.xb"
  [w4.tarnwick]="zstd -dc w4.xb.zst | tarnwick -dir out"
  [w4.tar]="zstd -dc w4.tar.zst | tar -xf - -C out"
  [w4.zstd]="zstd -dc w4.xb.zst >/dev/null"
  [w4.pipe]="zstd -dc w4.xb.zst | cat >/dev/null"
  [w5.tarnwick]="tarnwick -file w5.xb -dir out"
  [w5.tar]="tar -xf w5.tar -C out"
  [w1.pack]="tarnwick-pack -dir w1 -file out/w1.xb"
  [w1.tarc]="tar -cf out/w1.tar -C w1 ."
  [w2.pack]="tarnwick-pack -dir w2 -file out/w2.xb"
  [w2.tarc]="tar -cf out/w2.tar -C w2 ."
  [w1.base]="baseline -file w1.xb -dir out"
  [w2.base]="baseline -file w2.xb -dir out"
  [w3.base]="cat w1.xb | baseline -dir out"
  [w1.checkbase]="baseline-check -file w1.xb"
  [w2.checkbase]="baseline-check -file w2.xb"
)
[[ -n $baseline ]] && commands+=(w1.base w2.base w3.base)
[[ -n $check_baseline ]] && commands+=(w1.checkbase w2.checkbase)
if [[ -n $only ]]; then
  for key in $only; do
    [[ -n ${label[$key]:-} ]] || { echo "bench: no command $key in BENCH_COMMANDS" >&2; exit 1; }
  done
  read -r -a commands <<<"$only"
fi

# run_timed <command key>: one timed run into an empty $out; appends
# "<key> <measure's figures>" to the samples.
run_timed() {
  local cmd
  case $1 in
    w1.tarnwick) cmd=("$tarnwick" -file "$work/w1.xb" -dir "$out") ;;
    w1.tar) cmd=(tar -xf "$work/w1.tar" -C "$out") ;;
    w1.dd) cmd=(dd if="$work/w1.xb" of="$out/one" bs=1M status=none) ;;
    w1.dd10) cmd=(dd if="$work/w1.xb" of="$out/one" bs=10M status=none) ;;
    w1.floor) cmd=("$floor" "$work/w1.xb" "$out") ;;
    w2.tarnwick) cmd=("$tarnwick" -file "$work/w2.xb" -dir "$out") ;;
    w2.tar) cmd=(tar -xf "$work/w2.tar" -C "$out") ;;
    w2.floor) cmd=("$floor" "$work/w2.xb" "$out") ;;
    w3.tarnwick) cmd=(sh -c 'cat "$1" | "$2" -dir "$3"' sh "$work/w1.xb" "$tarnwick" "$out") ;;
    w3.tar) cmd=(sh -c 'cat "$1" | tar -xf - -C "$2"' sh "$work/w1.tar" "$out") ;;
    w3.floor) cmd=(sh -c 'cat "$1" | "$2" - "$3"' sh "$work/w1.xb" "$floor" "$out") ;;
    w1.check) cmd=("$check" -file "$work/w1.xb") ;;
    w1.readcrc) cmd=("$read_crc" "$work/w1.xb") ;;
    w1.cat) cmd=(cat "$work/w1.xb") ;;
    w2.check) cmd=("$check" -file "$work/w2.xb") ;;
    w2.readcrc) cmd=("$read_crc" "$work/w2.xb") ;;
    w4.tarnwick) cmd=(sh -c 'zstd -dcq "$1" | "$2" -dir "$3"' sh "$work/w4.xb.zst" "$tarnwick" "$out") ;;
    w4.tar) cmd=(sh -c 'zstd -dcq "$1" | tar -xf - -C "$2"' sh "$work/w4.tar.zst" "$out") ;;
    w4.zstd) cmd=(zstd -dcq "$work/w4.xb.zst") ;;
    w4.pipe) cmd=(sh -c 'zstd -dcq "$1" | cat' sh "$work/w4.xb.zst") ;;
    w5.tarnwick) cmd=("$tarnwick" -file "$work/w5.xb" -dir "$out") ;;
    w5.tar) cmd=(tar -xf "$work/w5.tar" -C "$out") ;;
    w1.pack) cmd=("$pack" -dir "$work/src1" -file "$out/w1.xb") ;;
    w1.tarc) cmd=(tar -cf "$out/w1.tar" -C "$work/src1" .) ;;
    w2.pack) cmd=("$pack" -dir "$work/src2" -file "$out/w2.xb") ;;
    w2.tarc) cmd=(tar -cf "$out/w2.tar" -C "$work/src2" .) ;;
    w1.base) cmd=("$baseline" -file "$work/w1.xb" -dir "$out") ;;
    w2.base) cmd=("$baseline" -file "$work/w2.xb" -dir "$out") ;;
    w3.base) cmd=(sh -c 'cat "$1" | "$2" -dir "$3"' sh "$work/w1.xb" "$baseline" "$out") ;;
    w1.checkbase) cmd=("$check_baseline" -file "$work/w1.xb") ;;
    w2.checkbase) cmd=("$check_baseline" -file "$work/w2.xb") ;;
  esac
  rm -rf "$out"
  mkdir "$out"
  if ! "$measure" "$report" "${cmd[@]}" >/dev/null 2>"$errors"; then
    say "bench: ${label[$1]} failed:"
    cat "$errors" >&2
    exit 1
  fi
  echo "$1 $(cat "$report")" >>"$samples"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$samples"
for ((r = 0; r < rounds; r++)); do
  say "bench: round $((r + 1)) of $rounds"
  for ((i = 0; i < ${#commands[@]}; i++)); do
    run_timed "${commands[(i + r) % ${#commands[@]}]}"
  done
done
rm -rf "$out" "$work/w1.tar" "$work/w2.xb" "$work/w2.tar" "$work/w4.xb.zst" "$work/w4.tar.zst" \
  "$work/w5.xb" "$work/w5.tar" "$work/src1" "$work/src2"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ------------------------------------------------------------ peak memory
# The 1 GiB figures are the largest of the W1 (file) and W3 (pipe) rounds;
# a pipe is read ahead into a ring, so the 4 GiB stream, a pipe too, is
# held to the W3 figure. The 4 GiB stream (64
# files of 64 MiB, the same 10 MiB payloads and interleaving) is piped from
# xbgen straight into tarnwick, so that only the unpacked files take space.
rm -f "$work/w1.xb"
big=(--files 64 --size 4G --payload 10M --interleave 16 --seed 4)
if [[ -z $only ]]; then
  say "bench: peak memory on a 4 GiB stream"
  target4=$work/out4
  if (($(df --output=avail -B1 "$work" | tail -1) < 4 * gib + (256 << 20))); then
    target4=$build/bench-out4
    say "bench: not enough room for 4 GiB in $work; unpacking into $target4"
  fi
  rm -rf "$target4"
  if ! "$xbgen" "${big[@]}" | "$measure" "$report" "$tarnwick" -dir "$target4" >/dev/null 2>"$errors"; then
    say "bench: the 4 GiB stream failed:"
    cat "$errors" >&2
    exit 1
  fi
  diff <(listing "$target4") <("$xbgen" "${big[@]}" --list | LC_ALL=C sort) >/dev/null ||
    { say "bench: the 4 GiB stream did not unpack into its files"; exit 1; }
  rm -rf "$target4"
  echo "rss4.tarnwick $(cat "$report")" >>"$samples"
fi

# ------------------------------------------------------------------ table
# Per command: fastest and median wall time (s), and of the fastest run its
# user and system time (s), minor faults and voluntary and involuntary
# context switches; the largest peak RSS (KiB); the least user + system
# time of all rounds (s), which other load on the machine disturbs less.
summary=$(awk '
  { t[$1] = t[$1] " " $2; if ($3 > rss[$1]) rss[$1] = $3
    if (!($1 in cpu) || $6 + $7 < cpu[$1]) cpu[$1] = $6 + $7
    if (!($1 in best) || $2 < best[$1]) { best[$1] = $2; u[$1] = $6; s[$1] = $7; f[$1] = $4; cv[$1] = $8; ci[$1] = $9 } }
  END {
    for (k in t) {
      n = split(substr(t[k], 2), v, " ")
      for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
      med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      printf "%s %.4f %.4f %.3f %.3f %d %d %d %d %.3f\n", k, best[k] / 1e9, med / 1e9, u[k] / 1e6, s[k] / 1e6, f[k], rss[k], cv[k], ci[k], cpu[k] / 1e6
    }
  }' "$samples")

field() { awk -v k="$1" -v n="$2" '$1 == k { print $n }' <<<"$summary"; }

# Twice the largest payload (10 MiB) and 16 MiB: the payload being written
# and what is read ahead behind it.
rss_limit_kib=$(((2 * 10 + 16) * 1024))
rss1=$(field w1.tarnwick 7)
rss3=$(field w3.tarnwick 7)
rss4=$(field rss4.tarnwick 7)
# A million files: the table of files within its budget.
rss5=$(field w5.tarnwick 7)
rss5_limit_kib=$((64 * 1024))
# tarnwick-pack: one buffer of the payload (1 MiB by default) and a little
# more; the target allows two payloads and 16 MiB.
rss_pack_limit_kib=$(((2 * 1 + 16) * 1024))

verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "pass" : "**FAIL**" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The command's label as a table cell: its pipe signs escaped.
cell() { local text=${label[$1]}; echo "${text//|/\\|}"; }

# row <workload> <key> [<versus key> <limit>]...: the command's line of the
# table, then one more line for each comparison past the first; a limit of
# "-" gives the ratio alone, as a point of reference with no target.
row() {
  local workload=$1 key=$2 r lead
  shift 2
  # A command that was not timed (BENCH_COMMANDS) has no row.
  [[ -n $(field "$key" 2) ]] || return 0
  lead=$(printf '| %s | `%s` | %s | %s | %s |' "$workload" "$(cell "$key")" \
    "$(field "$key" 2)" "$(field "$key" 3)" "$(mib "$(field "$key" 7)")")
  (($# == 0)) && echo "$lead | | |"
  while (($# >= 2)); do
    if [[ -z $(field "$1" 2) ]]; then
      shift 2
      continue
    fi
    r=$(ratio "$(field "$key" 2)" "$(field "$1" 2)")
    if [[ $2 == - ]]; then
      printf '%s %s of %s | | |\n' "$lead" "$r" "${1#*.}"
    else
      printf '%s %s of %s | ≤ %s | %s |\n' "$lead" "$r" "${1#*.}" "$2" "$(verdict "$r" "$2")"
    fi
    lead="| | | | | |"
    shift 2
  done
}

usage_row() {
  [[ -n $(field "$1" 2) ]] || return 0
  printf '| `%s` | %s | %s | %s | %s | %s | %s |\n' "$(cell "$1")" "$(field "$1" 4)" "$(field "$1" 5)" \
    "$(field "$1" 6)" "$(field "$1" 8)" "$(field "$1" 9)" "$(field "$1" 10)"
}

{
  echo "## Benchmark results"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')$(
    git -C "$root" diff --quiet HEAD -- tools 2>/dev/null || echo ' with uncommitted changes in tools/')," \
    "$(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), Linux $(uname -r)," \
    "$(tar --version | head -1), data on $(df --output=fstype "$work" | tail -1) ($data_root)." \
    "Fastest and median of $rounds interleaved rounds; load average $load_before before, $load_after after."
  echo
  echo "| workload | command | fastest s | median s | peak RSS MiB | fastest vs | target | |"
  echo "|---|---|---:|---:|---:|---|---|---|"
  row W1 w1.tar
  row W1 w1.dd
  row W1 w1.dd10
  row W1 w1.floor
  row W1 w1.tarnwick w1.floor 1.05 w1.tar 1.00 w1.dd 1.10 w1.dd10 1.15
  row W2 w2.tar
  row W2 w2.floor
  row W2 w2.tarnwick w2.floor 1.08 w2.tar 0.85
  row W3 w3.tar
  row W3 w3.floor
  row W3 w3.tarnwick w3.floor 1.05 w3.tar 0.75
  row W1 w1.cat
  row W1 w1.readcrc
  row W1 w1.check w1.readcrc 1.05
  row W2 w2.readcrc
  row W2 w2.check w2.readcrc 1.50
  row W4 w4.tar
  row W4 w4.zstd
  row W4 w4.pipe w4.zstd -
  row W4 w4.tarnwick w4.zstd 1.10 w4.tar 1.00 w4.pipe -
  row W5 w5.tar
  row W5 w5.tarnwick w5.tar 1.00
  row W1 w1.tarc
  row W1 w1.pack w1.tarc 1.00
  row W2 w2.tarc
  row W2 w2.pack w2.tarc 1.00
  if [[ -n $baseline ]]; then
    # Within noise of the baseline: no more than 5 % slower.
    for w in 1 2 3; do
      row "W$w" "w$w.base"
      row "W$w" "w$w.tarnwick" "w$w.base" 1.05
    done
  fi
  if [[ -n $check_baseline ]]; then
    check_target=(- 1.05 1.50)
    for w in 1 2; do
      row "W$w" "w$w.checkbase" "w$w.readcrc" "${check_target[$w]}"
      row "W$w" "w$w.check" "w$w.checkbase" 1.05
    done
  fi
  for w in 1 2; do
    rssp=$(field "w$w.pack" 7)
    [[ -n $rssp ]] && printf '| memory | `tarnwick-pack`, W%s tree, 1 MiB payloads | | | %s | | ≤ %s (2 × payload + 16) | %s |\n' \
      "$w" "$(mib "$rssp")" "$(mib "$rss_pack_limit_kib")" "$(verdict "$rssp" "$rss_pack_limit_kib")"
  done
  if [[ -n $rss1 ]]; then
    printf '| memory | `tarnwick`, 1 GiB, 10 MiB payloads | | | %s | | ≤ %s (2 × payload + 16) | %s |\n' \
      "$(mib "$rss1")" "$(mib "$rss_limit_kib")" "$(verdict "$rss1" "$rss_limit_kib")"
  fi
  if [[ -n $rss3 ]]; then
    printf '| memory | `cat w1.xb \\| tarnwick`, 1 GiB, 10 MiB payloads | | | %s | | ≤ %s (2 × payload + 16) | %s |\n' \
      "$(mib "$rss3")" "$(mib "$rss_limit_kib")" "$(verdict "$rss3" "$rss_limit_kib")"
  fi
  if [[ -n $rss4 && -n $rss3 ]]; then
    printf '| memory | `xbgen … \\| tarnwick`, 4 GiB, 10 MiB payloads | | | %s | | ≤ %s and ≤ 1 GiB pipe figure + 1 | %s |\n' \
      "$(mib "$rss4")" "$(mib "$rss_limit_kib")" \
      "$(verdict "$rss4" "$(( rss_limit_kib < rss3 + 1024 ? rss_limit_kib : rss3 + 1024 ))")"
  fi
  if [[ -n $rss5 ]]; then
    printf '| memory | `tarnwick`, a million files of one byte | | | %s | | ≤ %s | %s |\n' \
      "$(mib "$rss5")" "$(mib "$rss5_limit_kib")" "$(verdict "$rss5" "$rss5_limit_kib")"
  fi
  echo
  echo "W1: ${w1[*]}. W2: ${w2[*]}. W3: the W1 archive. W4: ${w4[*]}. W5: ${w5[*]}. 4 GiB: ${big[*]}."
  echo "The W1 and W2 trees that tarnwick-pack and tar -cf pack are those the W1 and W2 archives restore."
  [[ -n $baseline ]] && echo "baseline: $baseline."
  [[ -n $check_baseline ]] && echo "baseline-check: $check_baseline."
  echo "Peak RSS is the largest of all rounds (of the pipeline's largest process for W3)."
  echo
  echo "Resources of the fastest run of each command, and the least processor time of all"
  echo "rounds (pipelines: all their processes):"
  echo
  echo "| command | user s | system s | minor faults | voluntary switches | involuntary switches | least user + system s |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for key in "${commands[@]}"; do usage_row "$key"; done
} >"$results"

cat "$results"
say "bench: table written to $results, samples to $samples"

# ------------------------------------------------------- micro benchmarks
if [[ $micro != 0 && -z $only ]]; then
  {
    "$build/bench/reader_bench" --benchmark_min_time=0.2
    "$build/bench/crc32_bench"
  } 2>&1 | tee "$build/micro-results.txt"
  say "bench: micro benchmark results written to $build/micro-results.txt"
fi
