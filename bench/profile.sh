#!/usr/bin/env bash
# Where tarnwick's time goes on the benchmark workloads (see bench/run.sh):
# system calls by kind (strace -c, worker thread included) and a sampled
# profile (perf record, cpu-clock) split into kernel entry points and
# user-space code. Run after `make bench` has built build-bench:
#
#   bench/profile.sh [W1] [W2] [W3]     (default: all three)
#
# Writes build-bench/profile/<workload>.{strace,perf.data,txt} and prints
# each summary. BENCH_DATA and BENCH_BUILD as for bench/run.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
data_root=${BENCH_DATA:-/dev/shm}
tarnwick=$build/tools/tarnwick/tarnwick
xbgen=$build/tools/xbgen/xbgen
results=$build/profile

for bin in "$tarnwick" "$xbgen"; do
  [[ -x $bin ]] || { echo "profile: $bin is missing; run make bench" >&2; exit 1; }
done
for tool in strace perf; do
  command -v "$tool" >/dev/null || { echo "profile: $tool is missing (apt-get install strace linux-perf)" >&2; exit 1; }
done
(($# > 0)) || set -- W1 W2 W3

work=$(mktemp -d "$data_root/tarnwick-profile.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$results"

archive() { # archive <workload>: the archive's path, made on first use
  local file=$work/$1.xb
  if [[ ! -f $file ]]; then
    case $1 in
      w1) "$xbgen" --files 16 --size 1G --payload 10M --interleave 16 --seed 1 -o "$file" ;;
      w2) "$xbgen" --files 20000 --dirs 100 --min-file 1K --max-file 16K --payload 16K --seed 2 -o "$file" ;;
    esac
  fi
  echo "$file"
}

# run <workload> <wrapper>...: tarnwick under the wrapper, into a fresh
# directory.
run() {
  local w=$1
  shift
  rm -rf "$work/out"
  case $w in
    W1) "$@" "$tarnwick" -file "$(archive w1)" -dir "$work/out" ;;
    W2) "$@" "$tarnwick" -file "$(archive w2)" -dir "$work/out" ;;
    W3) "$@" "$tarnwick" -dir "$work/out" <"$(archive w1)" ;;
  esac >/dev/null 2>&1
  rm -rf "$work/out"
}

# For W3 the input must be a pipe, not a redirected file.
piped() { cat "$work/w1.xb" | "$@"; }

kernel_entries='ksys_read|ksys_write|do_sys_openat2|__x64_sys_close|__x64_sys_mkdir|do_mkdirat|__do_sys_newfstatat|ksys_lseek|asm_exc_page_fault|__x64_sys_mprotect|__x64_sys_munmap|__x64_sys_mmap|__x64_sys_brk|__x64_sys_futex|__x64_sys_sched_yield|mutex_spin_on_owner'

for w in "$@"; do
  case $w in W1 | W2 | W3) ;; *) echo "profile: unknown workload $w" >&2; exit 1 ;; esac
  archive w1 >/dev/null
  [[ $w == W2 ]] && archive w2 >/dev/null
  wrap=()
  [[ $w == W3 ]] && wrap=(piped)
  run "$w" "${wrap[@]}" strace -c -f -o "$results/$w.strace"
  run "$w" "${wrap[@]}" perf record -q -g -F 4000 -o "$results/$w.perf.data"
  {
    echo "=== $w: system calls (strace -c -f; times inflated by tracing)"
    awk 'NR > 2 && $4 ~ /^[0-9]+$/ { e = ($5 ~ /^[0-9]+$/) ? $5 : 0; name = (e ? $6 : $5)
           printf "%10d %-16s %s\n", $4, name, (e ? e " errors" : "") }' "$results/$w.strace" |
      sort -rn | head -16
    echo "=== $w: samples by code (perf, cpu-clock)"
    perf report -i "$results/$w.perf.data" --no-children --sort dso --stdio -g none 2>/dev/null |
      grep -E '^ +[0-9]' | head -8
    echo "=== $w: samples below kernel entry points (with children)"
    perf report -i "$results/$w.perf.data" --children --sort sym --stdio -g none 2>/dev/null |
      grep -E "\[k\] ($kernel_entries)\$" | awk '{ print $1, $4 }'
    echo "=== $w: hottest user-space symbols (self)"
    perf report -i "$results/$w.perf.data" --no-children --sort dso,sym --stdio -g none 2>/dev/null |
      grep -E '^ +[0-9]' | grep -v kernel.kallsyms | head -12 | cut -c1-120
    echo
  } | tee "$results/$w.txt"
done
