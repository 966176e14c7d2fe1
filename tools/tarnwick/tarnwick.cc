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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/extract/extract.h"
#include "tarnwick/format/reader.h"
#include "tarnwick/frontend/cli.h"
#include "tarnwick/frontend/run.h"
#include "tarnwick/frontend/start.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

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

// The messages of a run's end, made while memory is there.
struct Failure {
  explicit Failure(const Options& options)
      : line(EscapeControls(heads::kXbUnpackage + options.file +
                            heads::kFailed)) {}
  // The failure message.
  std::string line;
  // The cause of an exception, before it.
  frontend::Caught caught{heads::kUnpackageXb, ""};
};

[[noreturn]] void fail(const Failure& failure) {
  platform::WriteStderr(failure.line);
  platform::ExitProcess(-1);
}

// The extraction over the archive, on the worker thread.
class Unpack : public frontend::ArchiveWork {
 public:
  Unpack(const Options& options, const platform::FileId* archiveId)
      : options_(options), archiveId_(archiveId) {}
  void Start(ByteSource& archive) override {
    reader_.emplace(archive, platform::AvailableMemory);
  }
  Error Run() override {
    return UnStreamToDir(*reader_, options_.dir, messages_, archiveId_);
  }
  std::int64_t Pos() const override { return reader_ ? reader_->Pos() : 0; }

 private:
  const Options& options_;
  const platform::FileId* archiveId_;
  StderrSink messages_;
  std::optional<XbReader> reader_;
};

[[noreturn]] void run(const Options& options, const Failure& failure) {
  statusLine(heads::kXbfile, options.file);
  statusLine(heads::kDir, options.dir);

  frontend::Archive archive;
  Error err;
  switch (frontend::OpenArchive(options.file, archive, err)) {
    case frontend::Opening::kTerminal:
      platform::WriteStderr(heads::kNoArchiveOnTerminal);
      platform::ExitProcess(-1);
    case frontend::Opening::kCannotOpen:
      message(heads::kOpenXbfile + options.file + heads::kOpenXbfileError +
              err.Text());
      platform::ExitProcess(-1);
    case frontend::Opening::kOpened:
      break;
  }
  if (!options.file.empty()) {
    if (archive.sizeError) {
      message(heads::kGetFileSizeErr + archive.sizeError.Text());
    } else {
      statusLine(heads::kFileSizeIs, std::to_string(archive.reportedSize));
    }
  }

  // The archive, when it is a file, is one the extraction must not write.
  platform::FileId archiveId;
  bool identified = platform::Identify(archive.handle, archiveId);

  Unpack unpack(options, identified ? &archiveId : nullptr);
  // Only a regular file's size is a total: a pipe or a device, which
  // reports 0, is shown as standard input is, with a live count.
  frontend::ArchiveRun ran = frontend::RunArchive(
      archive, {heads::kUnpackageProgress, archive.size}, unpack,
      failure.caught);
  if (ran.work) fail(failure);
  statusLine(heads::kXbUnpackageEnd, std::to_string(ran.position));
  // The status lines are the run's account: one that could not be
  // written makes the run a failure, however well the files were made.
  if (platform::StdoutFailed()) {
    message(heads::kUnpackageXb + std::string(reasons::kStdoutNotWritten));
    fail(failure);
  }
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
    static_cast<void>(failure->caught.Report());
    fail(*failure);
  }
}
