// tarnwick-check: tests an xbstream archive without restoring it, lists
// it, and compares a restored tree with it. Writes nothing anywhere.
//
// The main thread parses the command line and opens the input; one worker
// thread reads the whole archive (check/examine.h) beside the monitor, as
// the unpacker does (frontend/run.h). Then the report goes to standard
// output: a line per problem and a summary line, the files first with
// -list, or one JSON document with -json. Exit status: 0 when the archive
// is sound, 1 when problems were found, 2 on trouble (a usage error, an
// input that cannot be opened or read, a directory or a terminal as
// input, a report that could not be written, memory that ran out).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/check/against.h"
#include "tarnwick/check/examine.h"
#include "tarnwick/check/report_json.h"
#include "tarnwick/check/report_text.h"
#include "tarnwick/check/texts.h"
#include "tarnwick/format/scanner.h"
#include "tarnwick/frontend/check_cli.h"
#include "tarnwick/frontend/run.h"
#include "tarnwick/frontend/start.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/messages/reasons.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kTrouble = 2;

[[noreturn]] void trouble(const std::string& text) {
  platform::WriteStderr(EscapeControls(text) + "\n");
  platform::ExitProcess(kTrouble);
}

// Standard output in pieces: the report goes out as it is made, when
// kOutputPiece bytes have gathered or kOutputWait has passed since the
// last piece, so that a reader of a pipe sees each line soon and the
// memory of the report stays one piece.
constexpr std::size_t kOutputPiece = std::size_t{64} << 10;
constexpr std::chrono::milliseconds kOutputWait{200};

class ReportOutput {
 public:
  void Write(std::string_view text) {
    held_.append(text);
    auto now = std::chrono::steady_clock::now();
    if (held_.size() >= kOutputPiece || now - last_ >= kOutputWait) {
      Flush();
      last_ = now;
    }
  }
  void Flush() {
    if (!held_.empty()) platform::WriteStdout(held_);
    held_.clear();
  }

 private:
  std::string held_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The test of the archive, on the worker thread: the report goes to
// `writer` as it is made.
class Check : public frontend::ArchiveWork {
 public:
  Check(unsigned judged, check::ReportWriter& writer,
        check::Comparison* comparison)
      : judged_(judged), writer_(writer), comparison_(comparison) {}
  void Start(ByteSource& archive) override {
    scanner_.emplace(archive, platform::AvailableMemory);
  }
  Error Run() override {
    report = check::Examine(*scanner_, judged_, check::ThisMachine(), writer_,
                            comparison_);
    if (comparison_ != nullptr) comparison_->Finish(report);
    return Error();
  }
  std::int64_t Pos() const override { return scanner_ ? scanner_->Pos() : 0; }

  check::Report report;

 private:
  unsigned judged_;
  check::ReportWriter& writer_;
  check::Comparison* comparison_;
  std::optional<ChunkScanner> scanner_;
};

[[noreturn]] void run(const CheckOptions& options,
                      const frontend::Caught& caught) {
  frontend::Archive archive;
  Error err;
  switch (frontend::OpenArchive(options.file, archive, err)) {
    case frontend::Opening::kTerminal:
      trouble(heads::kNoArchiveOnTerminal);
    case frontend::Opening::kCannotOpen:
      trouble(check::texts::kOpenArchive + err.Text());
    case frontend::Opening::kOpened:
      break;
  }

  std::unique_ptr<check::Comparison> comparison;
  if (!options.against.empty()) {
    if (Error opened = check::Comparison::Open(options.against, comparison)) {
      trouble(check::texts::kOpenTree + opened.Text());
    }
  }

  ReportOutput output;
  auto write = [&output](std::string_view text) { output.Write(text); };
  check::TextWriter text(options.list, write);
  check::JsonWriter json(write);
  check::ReportWriter* writer = &text;
  if (options.json) writer = &json;
  Check work(options.platforms, *writer, comparison.get());
  // An empty file has nothing to count against.
  frontend::ArchiveRun ran = frontend::RunArchive(
      archive, {check::texts::kProgress, archive.size > 0 ? archive.size : -1},
      work, caught);
  // The cause is written already.
  if (ran.work) platform::ExitProcess(kTrouble);
  // An input the system would not read is no archive to judge.
  if (ran.input) trouble(check::texts::kReadArchive + ran.input.Text());

  if (options.json) {
    json.End(work.report, comparison.get());
  } else {
    text.End(work.report, comparison.get());
  }
  output.Flush();
  // A report that did not reach its reader answers nothing.
  if (platform::StdoutFailed()) {
    trouble(check::texts::kWriteReport + std::string(reasons::kStdoutNotWritten));
  }
  bool sound = work.report.problems == 0 &&
               (!comparison || comparison->Problems() == 0);
  platform::ExitProcess(sound ? kSound : kProblems);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  CommandLine line = StartProgram(argc, argv, "tarnwick-check");
  ParsedCheckLine parsed = ParseCheckLine(line.args);
  AnswerRequest(parsed, CheckUsage(line.program),
                "tarnwick-check " TARNWICK_VERSION "\n");
  frontend::RunOrTrouble(
      "tarnwick-check", kTrouble,
      [&parsed](const frontend::Caught& caught) { run(parsed.options, caught); });
}
