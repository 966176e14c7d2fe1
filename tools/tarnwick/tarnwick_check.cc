// tarnwick-check: tests an xbstream archive without restoring it, lists
// it, and compares a restored tree with it. Writes nothing anywhere.
//
// The main thread parses the command line and opens the input; one worker
// thread reads the whole archive (check/examine.h) while the main thread
// feeds the reader's position to the progress display once a second, as
// the unpacker does. Then the report goes to standard output: a line per
// problem and a summary line, the files first with -list, or one JSON
// document with -json. Exit status: 0 when the archive is sound, 1 when
// problems were found, 2 on trouble (a usage error, an input that cannot
// be opened, a terminal as input).
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>

#include "tarnwick/check/against.h"
#include "tarnwick/check/examine.h"
#include "tarnwick/check/report_json.h"
#include "tarnwick/check/report_text.h"
#include "tarnwick/check/texts.h"
#include "tarnwick/files/io.h"
#include "tarnwick/format/scanner.h"
#include "tarnwick/frontend/check_cli.h"
#include "tarnwick/frontend/clock.h"
#include "tarnwick/frontend/start.h"
#include "tarnwick/frontend/progress.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

constexpr std::chrono::seconds kMonitorInterval{1};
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

[[noreturn]] void run(const CheckOptions& options) {
  platform::FileHandle input = platform::StandardInput();
  std::int64_t size = -1;
  if (options.file.empty()) {
    if (platform::IsTerminal(input)) trouble(heads::kNoArchiveOnTerminal);
  } else {
    if (Error err = files::OpenInput(options.file, input)) {
      trouble(check::texts::kOpenArchive + err.Text());
    }
    if (files::FileSize(input, options.file, size)) size = -1;
  }

  std::unique_ptr<check::Comparison> comparison;
  if (!options.against.empty()) {
    if (Error err = check::Comparison::Open(options.against, comparison)) {
      trouble(check::texts::kOpenTree + err.Text());
    }
  }

  platform::WidenPipe(input);
  platform::InputStream stream(input);
  BufferedSource buffered(stream);
  // A regular file is looked at where the system keeps it, not copied.
  std::unique_ptr<ByteSource> mapped = platform::MapInput(input);
  ChunkScanner scanner(mapped ? *mapped : static_cast<ByteSource&>(buffered),
                       platform::AvailableMemory);
  ProgressDisplay display(size > 0 ? size : -1, SystemClock(),
                          platform::StderrConsole());
  display.SetDescription(check::texts::kProgress);

  check::Machine machine = check::ThisMachine();
  ReportOutput output;
  auto write = [&output](std::string_view text) { output.Write(text); };
  check::TextWriter text(options.list, write);
  check::JsonWriter json(write);
  check::ReportWriter* writer = &text;
  if (options.json) writer = &json;
  check::Report report;
  std::atomic<bool> done{false};
  std::binary_semaphore wake{0};
  std::thread worker([&] {
    report = check::Examine(scanner, options.platforms, machine, *writer,
                            comparison.get());
    if (comparison) comparison->Finish(report);
    done.store(true, std::memory_order_release);
    wake.release();
  });
  while (!done.load(std::memory_order_acquire)) {
    display.SetPosition(scanner.Pos());
    wake.try_acquire_for(kMonitorInterval);
  }
  worker.join();
  display.FinishAt(scanner.Pos());

  if (options.json) {
    json.End(report, comparison.get());
  } else {
    text.End(report, comparison.get());
  }
  output.Flush();
  bool sound = report.problems == 0 && (!comparison || comparison->Problems() == 0);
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
  run(parsed.options);
}
