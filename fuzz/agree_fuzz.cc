// Fuzz target: the check's verdict against the unpacker's outcome.
//
// Per input: the check examines the bytes as a restore on this system
// would meet them (check/examine.h), and UnStreamToDir restores them into
// a fresh target inside the fence of ScratchTree. The check must find a
// problem exactly when the restore fails, unless its notes say that the
// outcome depends on the machine (a file larger than the common file
// systems hold, a payload larger than the memory free, more files open at
// once than allowed). Files that the restore leaves open are closed
// afterwards and the target is removed, so that every input starts from
// the same state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/process_posix.h"
#include "fuzz/scratch_tree.h"
#include "tarnwick/check/examine.h"
#include "tarnwick/extract/extract.h"
#include "tarnwick/format/reader.h"
#include "tarnwick/format/scanner.h"
#include "tests/memory_source.h"
#include "tests/message_log.h"

namespace {

using fuzz::Check;

// Made at start-up and removed at exit.
std::unique_ptr<fuzz::ScratchTree> tree;

// Whether the check's findings say that the restore depends on the
// machine.
struct MachineNotes : tarnwick::check::ReportWriter {
  bool found = false;
  void Finding(const tarnwick::check::Report&,
               const tarnwick::check::Problem& p) override {
    found |= p.kind == tarnwick::check::Kind::kLargeFile ||
             p.kind == tarnwick::check::Kind::kMemory ||
             p.kind == tarnwick::check::Kind::kDescriptors;
  }
  void FileDone(const tarnwick::check::Report&,
                const tarnwick::check::FileRecord&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::KeepDiagnosticsVisible();
  tree = std::make_unique<fuzz::ScratchTree>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tarnwick::testing::MemorySource checked(bytes);
  tarnwick::ChunkScanner scanner(checked);
  MachineNotes notes;
  tarnwick::check::Report report = tarnwick::check::Examine(
      scanner, tarnwick::check::kHere, tarnwick::check::ThisMachine(), notes);

  std::vector<int> open = fuzz::OpenDescriptors();
  tarnwick::testing::MemorySource restored(bytes);
  tarnwick::XbReader reader = tarnwick::NewXbReader(restored);
  tarnwick::testing::MessageLog log;
  tarnwick::Error err = tarnwick::UnStreamToDir(reader, tree->Target(), log);
  fuzz::CloseDescriptorsOpenedSince(open);

  if (!notes.found) {
    Check((report.problems == 0) == !err,
          "the check's verdict differs from the restore's outcome");
  }
  tree->CheckFence();
  tree->Clear();
  return 0;
}
