// measure: runs one command and reports its wall time and resource use, for
// the benchmark script.
//
//   measure REPORT COMMAND [ARG]...
//
// Starts COMMAND (looked up on PATH) with this process's standard streams,
// waits for it and writes one line to the file REPORT:
//
//   <wall ns> <peak RSS KiB> <minor faults> <major faults> <user us> <sys us>
//   <voluntary context switches> <involuntary context switches>
//
// The wall time is read on the monotonic clock just before the child is
// spawned and just after it has been reaped, so it holds the child's start
// and exit but none of this program's own. The other figures come from
// wait4: the child's own, its peak RSS being the largest of the child and
// the descendants it waited for (a shell pipeline counts its largest stage).
//
// Exit status: the child's (128 + the signal number if it was killed); 127
// when it cannot be started or the report cannot be written.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

std::int64_t nowNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::int64_t micros(const timeval& t) {
  return std::int64_t{t.tv_sec} * 1'000'000 + t.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure REPORT COMMAND [ARG]...\n");
    return 127;
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    std::fprintf(stderr, "measure: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
  }

  std::int64_t start = nowNanos();
  pid_t child;
  int err = posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ);
  if (err != 0) {
    std::fprintf(stderr, "measure: %s: %s\n", argv[2], std::strerror(err));
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "measure: wait4: %s\n", std::strerror(errno));
      return 127;
    }
  }
  std::int64_t wall = nowNanos() - start;

  std::fprintf(report, "%lld %ld %ld %ld %lld %lld %ld %ld\n",
               static_cast<long long>(wall), usage.ru_maxrss, usage.ru_minflt,
               usage.ru_majflt, static_cast<long long>(micros(usage.ru_utime)),
               static_cast<long long>(micros(usage.ru_stime)), usage.ru_nvcsw,
               usage.ru_nivcsw);
  if (std::fclose(report) != 0) return 127;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
