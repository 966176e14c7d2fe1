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
#include <memory>
#include <optional>
#include <string>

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

// The report as text: the listing, the problems, the comparison with a
// tree, the summary.
std::string textReport(const check::Report& report, bool list,
                       const check::Comparison* comparison) {
  std::string out;
  if (list) {
    for (const check::FileRecord& file : report.files) out += check::ListLine(report, file);
  }
  for (const check::Problem& problem : report.problems) {
    out += check::ProblemLine(problem);
  }
  if (comparison != nullptr) out += check::ComparisonLines(report, *comparison);
  return out + check::SummaryLine(report);
}

// The test of the archive, on the worker thread.
class Check : public frontend::ArchiveWork {
 public:
  explicit Check(check::Comparison* comparison) : comparison_(comparison) {}
  void Start(ByteSource& archive) override {
    scanner_.emplace(archive, platform::AvailableMemory);
  }
  Error Run() override {
    report = check::Examine(*scanner_, comparison_);
    if (comparison_ != nullptr) comparison_->Finish(report);
    return Error();
  }
  std::int64_t Pos() const override { return scanner_ ? scanner_->Pos() : 0; }

  check::Report report;

 private:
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

  Check work(comparison.get());
  // An empty file has nothing to count against.
  frontend::ArchiveRun ran = frontend::RunArchive(
      archive, {check::texts::kProgress, archive.size > 0 ? archive.size : -1},
      work, caught);
  // The cause is written already.
  if (ran.work) platform::ExitProcess(kTrouble);
  // An input the system would not read is no archive to judge.
  if (ran.input) trouble(check::texts::kReadArchive + ran.input.Text());

  platform::WriteStdout(
      options.json ? check::JsonReport(work.report, comparison.get())
                   : textReport(work.report, options.list, comparison.get()));
  // A report that did not reach its reader answers nothing.
  if (platform::StdoutFailed()) {
    trouble(check::texts::kWriteReport + std::string(reasons::kStdoutNotWritten));
  }
  bool sound = work.report.ProblemCount() == 0 &&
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
  std::optional<frontend::Caught> caught;
  try {
    caught.emplace("tarnwick-check: ", "\n");
    run(parsed.options, *caught);
  } catch (...) {
    if (caught) static_cast<void>(caught->Report());
    // Out of memory before anything could be made.
    if (!caught) platform::WriteStderr(reasons::kOutOfMemory);
    platform::ExitProcess(kTrouble);
  }
}
