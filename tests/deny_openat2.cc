// deny_openat2 PROGRAM [ARGUMENT]...: runs PROGRAM in a sandbox that
// refuses the system call openat2 with EPERM, as the seccomp filters of
// older container runtimes answer for calls they do not know. Every other
// call is let through. Exits with status 126 when the sandbox cannot be
// set up, 127 when PROGRAM cannot be started.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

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

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT]...\n", argv[0]);
    return 126;
  }
  sock_filter filter[] = {
      // A call of another architecture than this program's is refused
      // whatever it is, so that its numbers cannot pass for others.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                     filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "deny_openat2: %s\n", std::strerror(errno));
    return 126;
  }
  ::execv(argv[1], argv + 1);
  std::fprintf(stderr, "deny_openat2: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
