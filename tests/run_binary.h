// The one way the tests run a built program: an argument vector handed to
// the system without a command interpreter, standard input from nothing, a
// file or a pipe fed from here, standard output and standard error
// collected (or sent into a pipe that nobody reads), and the exit status.
//
// A process ended by a signal has no exit status: the run reports the
// signal, gives the status -1 (which no test expects) and fails the test by
// itself, so that a crash never reads as success; only a probe that asks
// whether a program can run at all takes a signal as its answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace tarnwick::testing {

// The path of a built program named by an environment variable (set for
// every test by the build), or "" when it is not set.
inline std::string BinaryUnderTest(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr ? path : "";
}

// The program `name` (tarnwick-check, tarnwick-pack) built beside the
// unpacker, with the unpacker's extension.
inline std::string Companion(const std::string& name) {
  std::filesystem::path unpacker = BinaryUnderTest("TARNWICK_BIN");
  return (unpacker.parent_path() / (name + unpacker.extension().string()))
      .string();
}

struct RunResult {
  std::string out;
  std::string err;
  // The exit status: its low eight bits on POSIX, the whole 32-bit code
  // (read as signed) on Windows; -1 when a signal ended the process.
  int status = -1;
  int signal = 0;  // the signal that ended the process, or 0
  // False when the process was still running after RunOptions::limit and
  // was ended by force (Windows).
  bool ended = true;
};

// Standard input of the program.
struct Stdin {
  enum Kind {
    kNone,
    kFile,
    kPipe,
#ifndef _WIN32
    // A pseudo-terminal, as when the program is started at a keyboard.
    // Its end of input (Ctrl-D) is typed at once, so that a program that
    // reads it ends instead of waiting for keystrokes.
    kTerminal,
#endif
  } kind = kNone;
  std::string path;  // kFile: the file redirected to it
  // kPipe: written to the pipe one after the other, with `pause` between
  // two of them, after which `step`, when set, is called with the number
  // of the next piece; then the pipe is closed. The program may stop
  // reading early; what it leaves is dropped.
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};
  std::function<void(std::size_t next)> step;

  static Stdin File(std::string path) {
    Stdin in;
    in.kind = kFile;
    in.path = std::move(path);
    return in;
  }
  static Stdin Pipe(std::vector<std::string> pieces,
                    std::chrono::milliseconds pause = {}) {
    Stdin in;
    in.kind = kPipe;
    in.pieces = std::move(pieces);
    in.pause = pause;
    return in;
  }
#ifndef _WIN32
  static Stdin Terminal() {
    Stdin in;
    in.kind = kTerminal;
    return in;
  }
#endif
  static Stdin Steps(std::vector<std::string> pieces,
                     std::function<void(std::size_t next)> step) {
    Stdin in = Pipe(std::move(pieces));
    in.step = std::move(step);
    return in;
  }
};

// A resource limit set in the child before the program starts (POSIX).
struct Limit {
  int resource;
  std::uint64_t soft;
  std::uint64_t hard;
};

struct RunOptions {
  Stdin in;
  // The stream goes into a pipe whose reading end is already closed, as
  // when the reader of a pipeline has gone: every write to it fails.
  bool closedStdout = false;
  bool closedStderr = false;
  // POSIX: standard output is the device that is always full (/dev/full):
  // every write to it fails with "no space left on device".
  bool fullStdout = false;
  // POSIX: when above 0, standard error is a pseudo-terminal this many
  // columns wide, in raw mode (no byte is translated), whose output is
  // collected as `err`.
  int stderrColumns = 0;
#ifndef _WIN32
  // Standard output is a pseudo-terminal, as at a keyboard; what the
  // program writes there is not collected.
  bool terminalStdout = false;
#endif
  std::vector<Limit> limits;
  // POSIX: the file mode creation mask that the program starts with; -1
  // leaves it as this process has it.
  int umask = -1;
  bool probe = false;  // a signal is an answer, not a failure of the test
  // POSIX: standard output goes into a pipe of one page with only
  // `stdoutRoom` bytes free. Once the program waits to write more,
  // `whileHeld` runs; then the pipe is read to its end.
  std::size_t stdoutRoom = 0;
  std::function<void()> whileHeld;
  // The program's current directory; by default the test's.
  std::string cwd;
  // Windows: standard error goes into a pipe of 64 KiB that is read only
  // once the process has ended, and a process still running after `limit`
  // (when it is not zero) is ended by force.
  bool unreadStderr = false;
  std::chrono::milliseconds limit{0};

  // Built step by step: RunOptions().Input(...).Limited(...).
  RunOptions Input(Stdin stdin_) const {
    RunOptions o = *this;
    o.in = std::move(stdin_);
    return o;
  }
  RunOptions Closed(bool stdout_, bool stderr_) const {
    RunOptions o = *this;
    o.closedStdout = stdout_;
    o.closedStderr = stderr_;
    return o;
  }
  RunOptions StderrTerminal(int columns) const {
    RunOptions o = *this;
    o.stderrColumns = columns;
    return o;
  }
  RunOptions Full() const {
    RunOptions o = *this;
    o.fullStdout = true;
    return o;
  }
#ifndef _WIN32
  RunOptions TerminalStdout() const {
    RunOptions o = *this;
    o.terminalStdout = true;
    return o;
  }
#endif
  RunOptions Limited(int resource, std::uint64_t soft,
                     std::uint64_t hard) const {
    RunOptions o = *this;
    o.limits.push_back({resource, soft, hard});
    return o;
  }
  RunOptions Masked(int mask) const {
    RunOptions o = *this;
    o.umask = mask;
    return o;
  }
  RunOptions Probe() const {
    RunOptions o = *this;
    o.probe = true;
    return o;
  }
  RunOptions In(std::string dir) const {
    RunOptions o = *this;
    o.cwd = std::move(dir);
    return o;
  }
  RunOptions UnreadStderr(std::chrono::milliseconds allowed) const {
    RunOptions o = *this;
    o.unreadStderr = true;
    o.limit = allowed;
    return o;
  }
  RunOptions HeldStdout(std::size_t room, std::function<void()> then) const {
    RunOptions o = *this;
    o.stdoutRoom = room;
    o.whileHeld = std::move(then);
    return o;
  }
};

// Two fresh paths for the standard output and standard error of one run.
inline std::pair<std::string, std::string> outputPaths() {
  static TempDir scratch;
  static int serial = 0;
  std::string tag = std::to_string(serial++);
  return {scratch / ("out" + tag), scratch / ("err" + tag)};
}

// What the program wrote to the files that collected its output.
inline void collectOutput(RunResult& result, const RunOptions& options,
                          const std::string& outPath,
                          const std::string& errPath) {
#ifndef _WIN32
  if (options.terminalStdout) {
    result.err = ReadFile(errPath);
    return;
  }
#endif
  if (!options.closedStdout && !options.whileHeld) {
    result.out = ReadFile(outPath);
  }
  if (!options.closedStderr && !options.unreadStderr) {
    result.err = ReadFile(errPath);
  }
}

#ifdef _WIN32

inline std::wstring widen(const std::string& text) {
  if (text.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                              static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

// One argument as CommandLineToArgvW and the C runtime split it again.
inline std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++slashes;
      ++i;
    }
    if (i == arg.size()) {
      quoted.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      quoted.append(slashes * 2 + 1, L'\\');
    } else {
      quoted.append(slashes, L'\\');
    }
    quoted.push_back(arg[i]);
  }
  quoted.push_back(L'"');
  return quoted;
}

inline RunResult RunBinary(const std::string& binary,
                           const std::vector<std::string>& args,
                           const RunOptions& options = {}) {
  auto [outPath, errPath] = outputPaths();

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  auto create = [&inherit](const std::string& path) {
    return CreateFileW(widen(path).c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  auto closedPipe = [&inherit] {
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    CreatePipe(&reading, &writing, &inherit, 0);
    CloseHandle(reading);
    return writing;
  };
  HANDLE in = nullptr;
  HANDLE feed = nullptr;
  switch (options.in.kind) {
    case Stdin::kNone:
      in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case Stdin::kFile:
      in = CreateFileW(widen(options.in.path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case Stdin::kPipe:
      CreatePipe(&in, &feed, &inherit, 0);
      SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
      break;
  }
  HANDLE errRead = nullptr;
  HANDLE out = options.closedStdout ? closedPipe() : create(outPath);
  HANDLE err = options.closedStderr ? closedPipe() : create(errPath);
  if (options.unreadStderr) {
    CloseHandle(err);
    CreatePipe(&errRead, &err, &inherit, 1 << 16);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  }

  std::wstring command = quoteArgument(widen(binary));
  for (const std::string& arg : args) command += L" " + quoteArgument(widen(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring cwd = widen(options.cwd);
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                0, nullptr,
                                options.cwd.empty() ? nullptr : cwd.c_str(),
                                &startup, &process);
  DWORD startError = started ? 0 : GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  RunResult result;
  if (!started) {
    if (feed != nullptr) CloseHandle(feed);
    if (errRead != nullptr) CloseHandle(errRead);
    ADD_FAILURE() << binary << " could not be started: error "
                  << startError;
    return result;
  }
  if (feed != nullptr) {
    for (std::size_t i = 0; i < options.in.pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(options.in.pause);
      if (i > 0 && options.in.step) options.in.step(i);
      const std::string& piece = options.in.pieces[i];
      DWORD put = 0;
      for (std::size_t done = 0; done < piece.size(); done += put) {
        if (!::WriteFile(feed, piece.data() + done,
                         static_cast<DWORD>(piece.size() - done), &put,
                         nullptr)) {
          break;
        }
      }
    }
    CloseHandle(feed);
  }
  DWORD limit = options.limit.count() > 0
                    ? static_cast<DWORD>(options.limit.count())
                    : INFINITE;
  if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
    result.ended = false;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  if (errRead != nullptr) {
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(errRead, buf, sizeof buf, &got, nullptr) && got > 0) {
      result.err.append(buf, got);
    }
    CloseHandle(errRead);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.status = static_cast<int>(code);
  collectOutput(result, options, outPath, errPath);
  return result;
}

#else

constexpr std::size_t kPage = 4096;

// The writing end of a pipe of one page that has only `room` bytes free
// (filled up with dots), and its reading end in `reading`; -1 when the
// system does not make one so.
inline int heldPipe(std::size_t room, int& reading) {
  int ends[2];
  if (room > kPage || ::pipe2(ends, O_CLOEXEC) != 0) return -1;
  std::string filler(kPage - room, '.');
  if (::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kPage)) !=
          static_cast<int>(kPage) ||
      ::write(ends[1], filler.data(), filler.size()) !=
          static_cast<ssize_t>(filler.size())) {
    ::close(ends[0]);
    ::close(ends[1]);
    return -1;
  }
  reading = ends[0];
  return ends[1];
}

// Waits until a thread of the process `pid` sits in a write to its
// standard output, as the system shows it; false when none does within ten
// seconds.
inline bool waitsToWriteStdout(pid_t pid) {
  std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::string want = std::to_string(SYS_write) + " 0x1 ";
  for (int i = 0; i < 1000; ++i) {
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
      if (ReadFile(task.path() / "syscall").rfind(want, 0) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline std::string readToEnd(int from) {
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

inline RunResult RunBinary(const std::string& binary,
                           const std::vector<std::string>& args,
                           const RunOptions& options = {}) {
  auto [outPath, errPath] = outputPaths();
  // A program that stops reading its input must not end the test.
  std::signal(SIGPIPE, SIG_IGN);

  auto create = [](const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0644);
  };
  auto closedPipe = [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    ::close(ends[0]);
    return ends[1];
  };
  int in = -1;
  int feed = -1;
  int keyboard = -1;  // kTerminal: the pseudo-terminal's other side
  switch (options.in.kind) {
    case Stdin::kNone:
      in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      break;
    case Stdin::kTerminal:
      if (::openpty(&keyboard, &in, nullptr, nullptr, nullptr) == 0) {
        ::fcntl(keyboard, F_SETFD, FD_CLOEXEC);
        ::fcntl(in, F_SETFD, FD_CLOEXEC);
      }
      break;
    case Stdin::kFile:
      in = ::open(options.in.path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case Stdin::kPipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) == 0) {
        in = ends[0];
        feed = ends[1];
      }
      break;
    }
  }
  int held = -1;
  int screen = -1;  // terminalStdout: the pseudo-terminal's other side
  int out = -1;
  if (options.terminalStdout) {
    if (::openpty(&screen, &out, nullptr, nullptr, nullptr) == 0) {
      ::fcntl(screen, F_SETFD, FD_CLOEXEC);
      ::fcntl(out, F_SETFD, FD_CLOEXEC);
    }
  } else {
    out = options.closedStdout ? closedPipe()
          : options.fullStdout
              ? ::open("/dev/full", O_WRONLY | O_CLOEXEC)
          : options.whileHeld ? heldPipe(options.stdoutRoom, held)
                              : create(outPath);
  }
  int err = options.closedStderr ? closedPipe() : create(errPath);
  int console = -1;  // stderrColumns: the pseudo-terminal's other side
  if (options.stderrColumns > 0) {
    ::close(err);
    err = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(options.stderrColumns);
    if (::openpty(&console, &err, nullptr, &raw, &size) == 0) {
      ::fcntl(console, F_SETFD, FD_CLOEXEC);
      ::fcntl(err, F_SETFD, FD_CLOEXEC);
    }
  }
  RunResult result;
  if (in < 0 || out < 0 || err < 0) {
    ADD_FAILURE() << "cannot set up the streams of " << binary << ": "
                  << std::strerror(errno);
    return result;
  }

  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    for (const Limit& limit : options.limits) {
      rlimit value{static_cast<rlim_t>(limit.soft),
                   static_cast<rlim_t>(limit.hard)};
      if (::setrlimit(limit.resource, &value) != 0) ::_exit(126);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  if (pid < 0) {
    if (feed >= 0) ::close(feed);
    if (keyboard >= 0) ::close(keyboard);
    if (screen >= 0) ::close(screen);
    ADD_FAILURE() << "cannot start " << binary << ": " << std::strerror(errno);
    return result;
  }
  // What the program draws on the terminal, read while it runs; the read
  // fails once the program, the last holder of the other side, has ended.
  std::string drawn;
  std::thread drawing;
  if (console >= 0) drawing = std::thread([&] { drawn = readToEnd(console); });
  if (keyboard >= 0 && ::write(keyboard, "\x04", 1) != 1) {
    ADD_FAILURE() << "cannot type at the terminal: " << std::strerror(errno);
  }
  if (feed >= 0) {
    for (std::size_t i = 0; i < options.in.pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(options.in.pause);
      if (i > 0 && options.in.step) options.in.step(i);
      std::string_view piece = options.in.pieces[i];
      while (!piece.empty()) {
        ssize_t put = ::write(feed, piece.data(), piece.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;  // the program closed its input
        piece.remove_prefix(static_cast<std::size_t>(put));
      }
    }
    ::close(feed);
  }
  if (held >= 0) {
    if (waitsToWriteStdout(pid)) {
      options.whileHeld();
    } else {
      ADD_FAILURE() << binary << " never waited to write standard output";
    }
    result.out = readToEnd(held).substr(kPage - options.stdoutRoom);
    ::close(held);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (keyboard >= 0) ::close(keyboard);
  if (screen >= 0) ::close(screen);
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    if (!options.probe) ADD_FAILURE() << binary << " was ended by signal " << result.signal
                  << " (" << strsignal(result.signal) << ")";
  } else {
    result.status = WEXITSTATUS(status);
  }
  collectOutput(result, options, outPath, errPath);
  if (drawing.joinable()) {
    drawing.join();
    ::close(console);
    result.err = drawn;
  }
  return result;
}

#endif

// A test of the built program (TARNWICK_BIN), with a scratch directory of
// its own.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = BinaryUnderTest("TARNWICK_BIN");
    ASSERT_NE(bin_, "") << "TARNWICK_BIN names the binary under test";
  }

  RunResult run(const std::vector<std::string>& args,
                const RunOptions& options = {}) {
    return RunBinary(bin_, args, options);
  }

  std::string bin_;
  TempDir dir_;
};

}  // namespace tarnwick::testing
