// deny_call CALL PROGRAM [ARGUMENT]...: runs PROGRAM in a sandbox that
// fails one system call, or one kind of call, CALL, every time:
// - openat2 with EPERM, as the seccomp filters of older container runtimes
//   answer for calls they do not know;
// - close with EIO, as a network file system reports at the close a write
//   that it could not store (the descriptor then stays open); only for
//   descriptors from 4 on, since the loader reads each library through
//   descriptor 3 and fails when it cannot close it, and the program's
//   input, opened first, is never closed. Descriptors beyond the standard
//   streams are closed before PROGRAM starts, so that these numbers hold;
// - write, for the same descriptors, with no error and no byte stored, as
//   a system may answer a write that it stored short without saying why;
// - pread64 with EIO, for the same descriptors, as a disk answers a read
//   of a sector it cannot read;
// - search, any call that enters a directory its mode does not let the
//   caller search, with EACCES, as for a user who neither owns it nor may
//   override its mode: the capabilities that override a mode are taken
//   from a privileged user before PROGRAM starts (a user without them
//   keeps what it has).
// Every other call is let through. Exits with status 126 when the sandbox
// cannot be set up or CALL is none of these, 127 when PROGRAM cannot be
// started.
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
// cppcheck, which is not told the compiler's own macros, reads this
// branch too.
// cppcheck-suppress preprocessorErrorDirective
#error "no audit architecture known for this processor"
#endif

namespace {

struct Denial {
  std::string_view call;
  unsigned number;
  unsigned err;
  unsigned fromDescriptor;  // the least first argument that is failed
};

constexpr Denial kDenials[] = {{"openat2", SYS_openat2, EPERM, 0},
                               {"close", SYS_close, EIO, 4},
                               {"write", SYS_write, 0, 4},
                               {"pread64", SYS_pread64, EIO, 4}};

// Takes the capabilities that override a directory's or file's mode out of
// the bounding set, so that PROGRAM starts without them; false when they
// are there and cannot be taken.
bool dropOverrides() {
  for (unsigned long cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) != 1) continue;
    // A user who may not change the bounding set gains nothing from it
    // when PROGRAM starts.
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 &&
        (errno != EPERM || ::geteuid() == 0)) {
      return false;
    }
  }
  return true;
}

// Becomes PROGRAM; returns only when it cannot be started.
int start(char** argv) {
  ::execv(argv[2], argv + 2);
  std::fprintf(stderr, "deny_call: %s: %s\n", argv[2], std::strerror(errno));
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "search") {
    if (!dropOverrides()) {
      std::fprintf(stderr, "deny_call: %s\n", std::strerror(errno));
      return 126;
    }
    return start(argv);
  }
  const Denial* denial = nullptr;
  for (const Denial& d : kDenials) {
    if (argc >= 3 && d.call == argv[1]) denial = &d;
  }
  if (denial == nullptr) {
    std::fprintf(stderr,
                 "usage: %s openat2|close|write|pread64|search PROGRAM [ARGUMENT]...\n",
                 argv[0]);
    return 126;
  }
  sock_filter filter[] = {
      // A call of another architecture than this program's is refused
      // whatever it is, so that its numbers cannot pass for others.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, denial->number, 0, 3),
      // The low half of the first argument (a little-endian word).
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, denial->fromDescriptor, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | denial->err),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    std::fprintf(stderr, "deny_call: close_range: %s\n", std::strerror(errno));
    return 126;
  }
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                     filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "deny_call: %s\n", std::strerror(errno));
    return 126;
  }
  return start(argv);
}
