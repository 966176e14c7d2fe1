// tarnwick: unpacks an xbstream archive from a file or standard input into
// a directory tree.
//
// The main thread parses the command line, announces the options on
// standard output, opens the input and starts one worker thread that runs
// the extraction. While the worker runs, the main thread feeds the reader's
// position to the progress display at most once a second; it wakes at once
// when the worker is done, waits for the worker's thread to end, then
// prints the outcome and ends the process: status 0 on success, -1 when the
// input cannot be opened or the extraction fails, 2 on an option error.
// Standard input that is a terminal is refused before anything is made.
//
// The worker and the main thread share the reader's position (an atomic
// counter), the result (written before the completion flag is raised with
// release ordering, read after it is seen with acquire ordering) and the
// flag.
//
// Whatever is thrown (an allocation that fails outside the reader's guarded
// buffer, a worker thread that cannot start) ends the run like any other
// failure: its cause as a message of its own ("unpackage xb: out of
// memory"), the failure message and status -1. Running out of memory is
// reported without allocating: both texts are made before the run starts.
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>

#include "tarnwick/extract/extract.h"
#include "tarnwick/files/io.h"
#include "tarnwick/format/reader.h"
#include "tarnwick/frontend/cli.h"
#include "tarnwick/frontend/clock.h"
#include "tarnwick/frontend/start.h"
#include "tarnwick/frontend/progress.h"
#include "tarnwick/input/read_ahead.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

constexpr std::chrono::seconds kMonitorInterval{1};

// What the worker hands to the monitor.
struct RunState {
  Error result;
  std::atomic<bool> done{false};
  std::binary_semaphore wake{0};
};

// Names from the command line reach the terminal with their control
// characters escaped, in status lines and messages alike.
void statusLine(const std::string& head, const std::string& operand) {
  platform::WriteStdout(head + " " + EscapeControls(operand) + "\n");
}

void message(const std::string& text) {
  platform::WriteStderr(EscapeControls(text));
}

// The extraction's messages, written to standard error as they come.
class StderrSink : public MessageSink {
 public:
  void Report(std::string_view text) override { platform::WriteStderr(text); }
};

// The display is shown on a best-effort basis: nothing it meets, not even
// a failed allocation, changes the run or leaves the monitor early.
template <typename Step>
void showProgress(Step step) {
  try {
    step();
  } catch (...) {
  }
}

// The messages of a run's end by an exception, made while memory is there.
struct Failure {
  explicit Failure(const Options& options)
      : line(EscapeControls(heads::kXbUnpackage + options.file +
                            heads::kFailed)) {}
  // The failure message.
  std::string line;
  // What the worker hands over and prints when it runs out of memory: a
  // copy of an error, or a write of a text, that exists allocates nothing.
  Error outOfMemory = Error::New(reasons::kOutOfMemory);
  std::string outOfMemoryLine =
      heads::kUnpackageXb + std::string(reasons::kOutOfMemory);
};

[[noreturn]] void fail(const Failure& failure) {
  platform::WriteStderr(failure.line);
  platform::ExitProcess(-1);
}

// Prints "unpackage xb: <cause>" and returns an error with that cause; no
// error when memory runs out on the way.
Error describe(const char* cause) noexcept {
  try {
    Error err = Error::New(cause);
    message(heads::kUnpackageXb + std::string(cause));
    return err;
  } catch (...) {
    return Error();
  }
}

// Prints the cause of the exception being handled and returns it as an
// error. Out of memory, it allocates nothing.
Error reportCaught(const Failure& failure) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::exception& e) {
    if (Error err = describe(e.what())) return err;
  } catch (...) {
    if (Error err = describe(reasons::kUnknownException)) return err;
  }
  platform::WriteStderr(failure.outOfMemoryLine);
  return failure.outOfMemory;
}

[[noreturn]] void run(const Options& options, const Failure& failure) {
  statusLine(heads::kXbfile, options.file);
  statusLine(heads::kDir, options.dir);

  platform::FileHandle input = platform::StandardInput();
  std::int64_t size = -1;
  // A terminal holds no archive: reading one would wait for keystrokes
  // and, at the end of input, succeed with nothing restored.
  if (options.file.empty() && platform::IsTerminal(input)) {
    platform::WriteStderr(heads::kNoArchiveOnTerminal);
    platform::ExitProcess(-1);
  }
  if (!options.file.empty()) {
    if (Error err = files::OpenInput(options.file, input)) {
      message(heads::kOpenXbfile + options.file + heads::kOpenXbfileError +
              err.Text());
      platform::ExitProcess(-1);
    }
    if (Error err = files::FileSize(input, options.file, size)) {
      message(heads::kGetFileSizeErr + err.Text());
      size = -1;
    } else {
      statusLine(heads::kFileSizeIs, std::to_string(size));
    }
  }

  // The archive, when it is a file, is one the extraction must not write.
  platform::FileId archiveId;
  bool identified = platform::Identify(input, archiveId);

  ProgressDisplay display(size, SystemClock(),
                          platform::StderrConsole());
  display.SetDescription(heads::kUnpackageProgress);

  platform::WidenPipe(input);
  platform::InputStream stream(input);
  // Pipes and devices report the size 0: their end is not known. A file
  // may still be growing: its size is asked again before a length counts
  // as running past its end.
  std::optional<SizedSource> sized;
  if (size > 0) {
    sized.emplace(stream, static_cast<std::uint64_t>(size),
                  [input, &options]() -> std::optional<std::uint64_t> {
                    std::int64_t now = -1;
                    if (files::FileSize(input, options.file, now) ||
                        now < 0) {
                      return std::nullopt;
                    }
                    return static_cast<std::uint64_t>(now);
                  });
  }
  // A file is read in blocks; a pipe is read ahead into a ring while
  // payloads are written, so that its writer keeps going.
  std::optional<BufferedSource> buffered;
  std::optional<ReadAheadSource> readAhead;
  if (sized) {
    buffered.emplace(*sized);
  } else {
    readAhead.emplace(stream, platform::MirroredMemory,
                      platform::AvailableMemory);
  }
  XbReader reader = NewXbReader(
      sized ? static_cast<ByteSource&>(*buffered) : *readAhead,
      platform::AvailableMemory);

  RunState state;
  StderrSink messages;
  std::thread worker([&] {
    try {
      state.result = UnStreamToDir(reader, options.dir, messages,
                                   identified ? &archiveId : nullptr);
    } catch (...) {
      state.result = reportCaught(failure);
    }
    state.done.store(true, std::memory_order_release);
    state.wake.release();
  });

  while (!state.done.load(std::memory_order_acquire)) {
    showProgress([&] { display.SetPosition(reader.Pos()); });
    state.wake.try_acquire_for(kMonitorInterval);
  }
  // The worker has nothing left to do once the flag is up; waiting for its
  // end keeps the process from exiting under a thread that is still
  // returning.
  worker.join();

  if (state.result) fail(failure);
  // The last pass of the monitor may be up to a second old, or may not
  // have come at all: the final line shows where the reader ended.
  showProgress([&] { display.FinishAt(reader.Pos()); });
  statusLine(heads::kXbUnpackageEnd, std::to_string(reader.Pos()));
  platform::ExitProcess(0);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  CommandLine line = StartProgram(argc, argv, "tarnwick");
  ParsedCommandLine parsed = ParseCommandLine(line.args);
  AnswerRequest(parsed, Usage(line.program));
  std::optional<Failure> failure;
  try {
    failure.emplace(parsed.options);
    run(parsed.options, *failure);
  } catch (...) {
    if (!failure) {
      // Out of memory before anything could be made; no other thread runs
      // yet, so the two writes make one message.
      platform::WriteStderr(heads::kUnpackageXb);
      platform::WriteStderr(reasons::kOutOfMemory);
      platform::ExitProcess(-1);
    }
    // The cause is printed; the run ends with the failure whatever it was.
    static_cast<void>(reportCaught(*failure));
    fail(*failure);
  }
}
