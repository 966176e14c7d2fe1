// The fuzz harnesses' dealings with the process's file descriptors: their
// own diagnostics stream, and closing descriptors that the code under test
// left open.
//
// Single-threaded: libFuzzer runs one input at a time on one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Duplicates standard error as the harness's diagnostics stream and points
// the sanitizers' reports at it, so that neither is lost while standard
// error is closed by libFuzzer (-close_fd_mask=2). Call once,
// from LLVMFuzzerInitialize, before libFuzzer touches standard error.
void KeepDiagnosticsVisible();

// Prints "check failed: <what>" on the diagnostics stream and aborts; the
// input at hand is then saved by libFuzzer as a crash.
[[noreturn]] void Fail(std::string_view what);

inline void Check(bool ok, std::string_view what) {
  if (!ok) Fail(what);
}

// The file descriptors open at this moment, in ascending order.
std::vector<int> OpenDescriptors();

// Closes every descriptor open now that is not in `before`; returns how
// many it closed.
int CloseDescriptorsOpenedSince(const std::vector<int>& before);

}  // namespace fuzz
