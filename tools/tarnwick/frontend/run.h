// Run: how every program of the family opens its input and runs its work
// beside the progress display, written once.
//
// A program that reads an archive calls, in this order:
//   1. OpenArchive: standard input when no file is named (refused when it
//      is a terminal, which holds no archive), otherwise the named file;
//      either is refused when its handle holds a directory. The size is asked
//      of a named input; it counts as the end of the input only for a
//      regular file (a pipe or a device reports 0 and has no known end).
//   2. RunArchive: reads the input through one buffered source (blocks of
//      a regular file, a read-ahead ring for anything else), hands it to
//      the work, and runs the work as RunBesideMonitor does.
// A program that reads something else (a directory tree) calls
// RunBesideMonitor with work of its own.
//
// RunBesideMonitor runs Work::Run on one worker thread while the calling
// thread, the monitor, hands Work::Pos to a progress display on standard
// error once a second, and at once when the worker is done. The worker's
// result is handed over with the completion flag (release on the worker,
// acquire on the monitor); no lock is taken. Whatever is thrown on either
// thread (memory that runs out, a thread that cannot start) ends the work
// like a failure: Caught writes its cause and it comes back as the error.
// The display is finished at the final position when the work succeeded,
// and left as last drawn otherwise; nothing it meets changes the run.
// Without a display the monitor only waits for the worker.
//
// What a program prints, and its exit status, stay the program's own: the
// calls report, they neither print (but Caught's line) nor end the
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tarnwick/input/source.h"
#include "tarnwick/messages/error_value.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick::frontend {

// The input of a program that reads an archive.
struct Archive {
  // Standard input, or the named file opened for reading.
  platform::FileHandle handle = -1;
  // The file named; empty for standard input.
  std::string path;
  // A named input: the size the system reports (0 for a pipe or a
  // character device), or `sizeError` when it cannot be learnt. -1 for
  // standard input.
  std::int64_t reportedSize = -1;
  Error sizeError;
  // Where the input ends, when that is known: the size of a regular file;
  // -1 for anything else (standard input, a pipe, a device).
  std::int64_t size = -1;
};

enum class Opening { kOpened, kTerminal, kCannotOpen };

// Opens `file`, or standard input when it is empty. kTerminal: standard
// input is a terminal (the message is heads::kNoArchiveOnTerminal).
// kCannotOpen: `error` is "open <file>: <reason>", the reason "is a
// directory" for a directory; "standard input: is a directory" for
// standard input.
Opening OpenArchive(const std::string& file, Archive& archive, Error& error);

// The end of a run by an exception: "<head><cause><tail>" on standard
// error, the cause "out of memory" for a failed allocation. Made before
// the run, while memory is there, so that reporting that memory has run
// out allocates nothing.
class Caught {
 public:
  Caught(const std::string& head, const std::string& tail);
  // Inside a catch block: writes the cause of the exception being handled
  // and returns it as an error.
  Error Report() const noexcept;

 private:
  // Writes the line of `cause` and returns it as an error; no error when
  // memory runs out on the way.
  Error describe(const char* cause) const noexcept;

  std::string head_;
  std::string tail_;
  Error outOfMemory_;
  std::string outOfMemoryLine_;
};

// Runs `run(caught)`, which does not return, with a Caught of
// "<program>: " and a line end made first; whatever it throws ends the
// process with `status` once its cause is written ("<program>: out of
// memory" for a failed allocation, a bare "out of memory" when memory
// runs out before the Caught is made). For the programs whose every
// failure is trouble: the checker and the packer.
template <typename Run>
[[noreturn]] void RunOrTrouble(const char* program, int status, Run run) {
  std::optional<Caught> caught;
  try {
    caught.emplace(std::string(program) + ": ", "\n");
    run(*caught);
  } catch (...) {
    if (caught) {
      static_cast<void>(caught->Report());
    } else {
      platform::WriteStderr(reasons::kOutOfMemory);
    }
  }
  platform::ExitProcess(status);
}

// What the monitor shows.
struct Monitor {
  const char* description;  // the display's description
  std::int64_t total;       // its total; -1 for none (spinner mode)
  bool shown = true;        // false: no display at all, the work alone
};

// The work on the worker thread.
class Work {
 public:
  virtual ~Work() = default;
  // Runs once, on the worker thread.
  virtual Error Run() = 0;
  // How far the work has got, in bytes; called from the monitor while Run
  // runs and once after it (an atomic read).
  virtual std::int64_t Pos() const = 0;
};

// Runs `work` beside the monitor. Returns what Run returned, or the cause
// of what was thrown; `position` is Pos once the worker has ended.
Error RunBesideMonitor(const Monitor& monitor, Work& work, const Caught& caught,
                       std::int64_t& position);

// Work that reads an archive.
class ArchiveWork : public Work {
 public:
  // On the calling thread, before Run: the archive's bytes, valid until
  // RunArchive returns.
  virtual void Start(ByteSource& archive) = 0;
};

struct ArchiveRun {
  Error work;   // what Run returned, or the cause of what was thrown
  Error input;  // the system's reason for a read of the input that failed
  std::int64_t position = 0;  // Pos once the worker has ended
};

ArchiveRun RunArchive(const Archive& archive, const Monitor& monitor,
                      ArchiveWork& work, const Caught& caught);

}  // namespace tarnwick::frontend
