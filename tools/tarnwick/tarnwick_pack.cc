// tarnwick-pack: makes an archive of a directory tree, its regular files
// as payload chunks and end chunks (pack/packer.h), to a file or standard
// output.
//
// The main thread parses the command line, opens the source directory and
// the archive; the walk and the writing of the archive run as the other
// programs run their work (frontend/run.h: one worker thread beside the
// monitor), the display, when standard error is a terminal and -q is not
// given, showing the bytes read so far. Messages of names skipped come
// from the worker, one line each; the final line counts files, bytes,
// names skipped and problems. Memory that runs out is trouble too
// ("tarnwick-pack: out of memory").
//
// Exit status: 0 when every regular file was packed whole (names that the
// format cannot carry are skipped and named, which is no failure); 1 when
// a file or directory could not be read, or a file changed while it was
// read; 2 on trouble: an option error, a source that cannot be opened, an
// archive that cannot be made or written, a terminal as standard output.
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/files/io.h"
#include "tarnwick/frontend/pack_cli.h"
#include "tarnwick/frontend/run.h"
#include "tarnwick/frontend/start.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/pack/archive_writer.h"
#include "tarnwick/pack/packer.h"
#include "tarnwick/pack/texts.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {
namespace {

constexpr int kPacked = 0;
constexpr int kProblems = 1;
constexpr int kTrouble = 2;

[[noreturn]] void trouble(const std::string& text) {
  platform::WriteStderr(EscapeControls(text) + "\n");
  platform::ExitProcess(kTrouble);
}

// The packer's messages, a line each on standard error as they come, in
// one write each. Over the progress display each first covers the line
// that the display drew: a carriage return, and blanks after the text to
// the console's width (asked of the system, which any thread may do); the
// display draws its line again below at its next redraw.
class StderrLines : public MessageSink {
 public:
  explicit StderrLines(bool overDisplay) : overDisplay_(overDisplay) {}
  void Report(std::string_view text) override {
    std::string line(text);
    if (overDisplay_) {
      auto width = static_cast<std::size_t>(platform::StderrConsole().Width());
      if (line.size() + 1 < width) line.append(width - 1 - line.size(), ' ');
      line.insert(0, "\r");
    }
    platform::WriteStderr(line + "\n");
  }

 private:
  bool overDisplay_;
};

// The walk and the archive's writing, on the worker thread. A failed
// write of the archive is kept apart from what was thrown, whose cause the
// catch has written already.
class Pack : public frontend::Work {
 public:
  Pack(pack::Packer& packer, platform::FileHandle root)
      : packer_(packer), root_(root) {}
  Error Run() override {
    written = packer_.Pack(root_);
    return written;
  }
  std::int64_t Pos() const override { return packer_.Pos(); }

  Error written;

 private:
  pack::Packer& packer_;
  platform::FileHandle root_;
};

[[noreturn]] void run(const PackOptions& options,
                      const frontend::Caught& caught) {
  platform::FileHandle out = platform::StandardOutput();
  // An archive on a terminal would be bytes for nobody, and could steer it.
  if (options.file.empty() && platform::IsTerminal(out)) {
    trouble(pack::texts::kNoArchiveOnTerminal);
  }
  platform::FileHandle root = -1;
  if (Error err = files::OpenWalkRoot(options.dir, root)) {
    trouble(pack::texts::kOpenSource + err.Text());
  }
  std::string name = pack::texts::kStandardOutput;
  if (!options.file.empty()) {
    name = options.file;
    if (Error err = files::CreateOutput(options.file, out)) {
      trouble(pack::texts::kOpenArchive + err.Text());
    }
  }
  // The archive, when the system says what it is, is never packed into
  // itself, whatever name it has in the tree.
  std::optional<platform::FileId> archive;
  if (platform::FileId id; platform::Identify(out, id)) archive = id;

  auto payload = static_cast<std::size_t>(options.payload);
  pack::ArchiveWriter writer(out, name, payload);
  bool shown = !options.quiet && platform::IsTerminal(platform::StandardError());
  StderrLines messages(shown);
  pack::Packer packer(writer, messages, archive, payload);
  Pack work(packer, root);
  std::int64_t position = 0;
  Error result = frontend::RunBesideMonitor({pack::texts::kProgress, -1, shown},
                                            work, caught, position);
  if (work.written) trouble(pack::texts::kWriteArchive + work.written.Text());
  // The cause is written already.
  if (result) platform::ExitProcess(kTrouble);
  if (!options.file.empty()) {
    if (Error err = files::Close(out, name)) {
      trouble(pack::texts::kWriteArchive + err.Text());
    }
  }
  platform::WriteStderr(packer.Summary() + "\n");
  platform::ExitProcess(packer.Counts().problems == 0 ? kPacked : kProblems);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  CommandLine line = StartProgram(argc, argv, "tarnwick-pack");
  ParsedPackLine parsed = ParsePackLine(line.args);
  AnswerRequest(parsed, PackUsage(line.program),
                "tarnwick-pack " TARNWICK_VERSION "\n");
  frontend::RunOrTrouble(
      "tarnwick-pack", kTrouble,
      [&parsed](const frontend::Caught& caught) { run(parsed.options, caught); });
}
