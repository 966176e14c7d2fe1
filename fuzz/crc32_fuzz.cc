// Fuzz target: every CRC-32 implementation in the build on arbitrary bytes.
// The build's Crc32Update and each form of our own code that the processor
// runs must agree with the slicing-by-8 tables, from any starting value
// (the first four bytes) and with the buffer cut in two anywhere (at the
// offset the next two bytes name): chained parts give the CRC of the whole.
#include <cstdint>
#include <cstring>

#include "fuzz/process_posix.h"
#include "tarnwick/checksum/crc32.h"
#include "tarnwick/checksum/crc32_own.h"

namespace {

using Crc32Function = std::uint32_t (*)(std::uint32_t, const void*,
                                        std::size_t);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::KeepDiagnosticsVisible();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  namespace own = tarnwick::crc32_own;
  if (size < 6) return 0;
  std::uint32_t start;
  std::memcpy(&start, data, sizeof start);
  const std::size_t cutAt = data[4] | std::size_t{data[5]} << 8;
  data += 6;
  size -= 6;
  const std::size_t cut = size == 0 ? 0 : cutAt % (size + 1);

  const std::uint32_t expected = own::UpdateTable(start, data, size);
  Crc32Function forms[3] = {tarnwick::Crc32Update, nullptr, nullptr};
  if (own::HasClmul()) forms[1] = own::UpdateClmul;
  if (own::HasVpclmul()) forms[2] = own::UpdateVpclmul;
  for (Crc32Function update : forms) {
    if (update == nullptr) continue;
    fuzz::Check(update(start, data, size) == expected,
                "an implementation disagrees with the tables");
    fuzz::Check(update(update(start, data, cut), data + cut, size - cut) ==
                    expected,
                "a cut buffer does not chain to the CRC of the whole");
  }
  return 0;
}
