#include "tarnwick/frontend/run.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <semaphore>
#include <thread>

#include "tarnwick/files/io.h"
#include "tarnwick/frontend/clock.h"
#include "tarnwick/frontend/progress.h"
#include "tarnwick/input/read_ahead.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick::frontend {
namespace {

constexpr std::chrono::seconds kMonitorInterval{1};

// The display is shown on a best-effort basis: nothing it meets, not even
// a failed allocation, changes the run or leaves the monitor early.
template <typename Step>
void showProgress(Step step) {
  try {
    step();
  } catch (...) {
  }
}

// What the worker hands to the monitor.
struct RunState {
  Error result;
  std::atomic<bool> done{false};
  std::binary_semaphore wake{0};
};

}  // namespace

Opening OpenArchive(const std::string& file, Archive& archive, Error& error) {
  archive = Archive();
  archive.path = file;
  if (file.empty()) {
    archive.handle = platform::StandardInput();
    // A terminal holds no archive: reading one would wait for keystrokes
    // and, at the end of input, succeed with nothing read.
    if (platform::IsTerminal(archive.handle)) return Opening::kTerminal;
    // Nor does a directory, which a shell redirects as readily as a file.
    platform::Description description;
    if (!platform::Describe(archive.handle, description) &&
        description.kind == platform::HandleKind::kDirectory) {
      error = Error::New(heads::kStandardInput + std::string(reasons::kIsADirectory));
      return Opening::kCannotOpen;
    }
    return Opening::kOpened;
  }
  platform::HandleKind kind = platform::HandleKind::kOther;
  if (Error err = files::OpenInput(file, archive.handle, &kind)) {
    error = err;
    return Opening::kCannotOpen;
  }
  archive.sizeError = files::FileSize(archive.handle, file, archive.reportedSize);
  if (archive.sizeError) archive.reportedSize = -1;
  // Only a regular file's size is where its bytes end.
  if (kind == platform::HandleKind::kRegular) archive.size = archive.reportedSize;
  return Opening::kOpened;
}

Caught::Caught(const std::string& head, const std::string& tail)
    : head_(head),
      tail_(tail),
      outOfMemory_(Error::New(reasons::kOutOfMemory)),
      outOfMemoryLine_(head + reasons::kOutOfMemory + tail) {}

Error Caught::describe(const char* cause) const noexcept {
  try {
    Error err = Error::New(cause);
    platform::WriteStderr(EscapeControls(head_ + cause) + tail_);
    return err;
  } catch (...) {
    return Error();
  }
}

Error Caught::Report() const noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::exception& e) {
    if (Error err = describe(e.what())) return err;
  } catch (...) {
    if (Error err = describe(reasons::kUnknownException)) return err;
  }
  // Out of memory, then or while the cause was described: a copy of an
  // error, or a write of a text, that exists allocates nothing.
  platform::WriteStderr(outOfMemoryLine_);
  return outOfMemory_;
}

Error RunBesideMonitor(const Monitor& monitor, Work& work, const Caught& caught,
                       std::int64_t& position) {
  try {
    std::optional<ProgressDisplay> display;
    if (monitor.shown) {
      display.emplace(monitor.total, SystemClock(), platform::StderrConsole());
      display->SetDescription(monitor.description);
    }
    RunState state;
    std::thread worker([&] {
      try {
        state.result = work.Run();
      } catch (...) {
        state.result = caught.Report();
      }
      state.done.store(true, std::memory_order_release);
      state.wake.release();
    });
    while (!state.done.load(std::memory_order_acquire)) {
      if (display) showProgress([&] { display->SetPosition(work.Pos()); });
      state.wake.try_acquire_for(kMonitorInterval);
    }
    // The worker has nothing left to do once the flag is up; waiting for
    // its end keeps the process from exiting under a thread that is still
    // returning.
    worker.join();
    position = work.Pos();
    // The last pass of the monitor may be up to a second old, or may not
    // have come at all: the final line shows where the work ended.
    if (display && !state.result) showProgress([&] { display->FinishAt(position); });
    return state.result;
  } catch (...) {
    // Only before the worker runs: the display or the thread could not be
    // made.
    position = work.Pos();
    return caught.Report();
  }
}

ArchiveRun RunArchive(const Archive& archive, const Monitor& monitor,
                      ArchiveWork& work, const Caught& caught) {
  ArchiveRun run;
  platform::WidenPipe(archive.handle);
  platform::InputStream stream(archive.handle);
  try {
    // A regular file is read in blocks against its size, asked again
    // before a length counts as running past its end, since the file may
    // still be growing. Anything else is read ahead into a ring while the
    // work is busy, so that the writer of a pipe keeps going.
    std::optional<SizedSource> sized;
    std::optional<BufferedSource> buffered;
    std::optional<ReadAheadSource> readAhead;
    if (archive.size > 0) {
      sized.emplace(stream, static_cast<std::uint64_t>(archive.size),
                    [&archive]() -> std::optional<std::uint64_t> {
                      std::int64_t now = -1;
                      if (files::FileSize(archive.handle, archive.path, now) ||
                          now < 0) {
                        return std::nullopt;
                      }
                      return static_cast<std::uint64_t>(now);
                    });
      buffered.emplace(*sized);
      work.Start(*buffered);
    } else {
      readAhead.emplace(stream, platform::MirroredMemory,
                        platform::AvailableMemory);
      work.Start(*readAhead);
    }
    run.work = RunBesideMonitor(monitor, work, caught, run.position);
  } catch (...) {
    // The sources could not be made: nothing was read.
    run.work = caught.Report();
  }
  run.input = stream.Failure();
  return run;
}

}  // namespace tarnwick::frontend
