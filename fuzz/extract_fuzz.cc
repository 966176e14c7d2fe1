// Fuzz target: the whole extraction of arbitrary bytes into a scratch
// directory.
//
// Per input: UnStreamToDir runs over the bytes into a fresh target inside
// the fence of ScratchTree. It must not crash or leak memory, must create
// nothing outside the target (and nothing but files and directories in
// it), and must print exactly one message, "<head><error text>" with its
// control characters escaped, when it fails and nothing when it succeeds. Files that the extraction leaves open
// (those without an end chunk) are closed by the harness afterwards, and
// the target is removed, so that every input starts from the same state.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/process_posix.h"
#include "fuzz/scratch_tree.h"
#include "tarnwick/extract/extract.h"
#include "tarnwick/format/reader.h"
#include "tarnwick/messages/heads.h"
#include "tarnwick/text/terminal_text.h"
#include "tests/memory_source.h"
#include "tests/message_log.h"

namespace {

using fuzz::Check;

// Made at start-up and removed at exit.
std::unique_ptr<fuzz::ScratchTree> tree;

// Whether `message` is the one message of a failure with `err`, with no
// control character left raw.
bool isMessageOf(const std::string& message, const tarnwick::Error& err) {
  if (tarnwick::EscapeControls(message) != message) return false;
  std::string text = tarnwick::EscapeControls(err.Text());
  if (message.size() < text.size() ||
      message.compare(message.size() - text.size(), text.size(), text) != 0) {
    return false;
  }
  std::string_view head(message.data(), message.size() - text.size());
  for (std::string_view known :
       {tarnwick::heads::kMkdirAll, tarnwick::heads::kGetNextChunk,
        tarnwick::heads::kOpenFile, tarnwick::heads::kUnpackageXb,
        tarnwick::heads::kCrc32HashSum, tarnwick::heads::kUnfinishedFiles}) {
    if (head.substr(0, known.size()) == known) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::KeepDiagnosticsVisible();
  tree = std::make_unique<fuzz::ScratchTree>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<int> open = fuzz::OpenDescriptors();
  tarnwick::testing::MemorySource source(
      std::string(reinterpret_cast<const char*>(data), size));
  tarnwick::XbReader reader = tarnwick::NewXbReader(source);

  tarnwick::testing::MessageLog log;
  tarnwick::Error err = tarnwick::UnStreamToDir(reader, tree->Target(), log);

  fuzz::CloseDescriptorsOpenedSince(open);
  Check(!err.IsEndOfStream(), "the end of the stream as a failure");
  Check(err ? log.messages.size() == 1 && isMessageOf(log.messages[0], err)
            : log.messages.empty(),
        "one message for a failure and none for success");
  Check(reader.Pos() >= 0 &&
            static_cast<std::uint64_t>(reader.Pos()) <= size,
        "Pos beyond the input");
  tree->CheckFence();
  tree->Clear();
  return 0;
}
