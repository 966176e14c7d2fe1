// CRC-32: every implementation in the tree (the build's choice behind
// Crc32Update, and each form of our own code that this processor runs)
// against published values and against zlib's crc32, on every length up to
// a few hundred bytes at every alignment, on large buffers, and chained.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tarnwick/checksum/crc32.h"
#include "tarnwick/checksum/crc32_own.h"
#include "tests/crc32_known.h"

namespace tarnwick {
namespace {

using Crc32Function = std::uint32_t (*)(std::uint32_t, const void*,
                                        std::size_t);

// cppcheck does not follow GetParam() into the test bodies that use these.
struct Implementation {
  const char* name;
  // cppcheck-suppress unusedStructMember
  Crc32Function update;
  // cppcheck-suppress unusedStructMember
  bool (*available)();
};

// Test names and failure messages show the implementation by its name.
void PrintTo(const Implementation& implementation, std::ostream* out) {
  *out << implementation.name;
}

bool Always() { return true; }

const Implementation kImplementations[] = {
    {"Crc32Update", Crc32Update, Always},
    {"OwnBest", crc32_own::Update, Always},
    {"OwnTable", crc32_own::UpdateTable, Always},
    {"OwnClmul", crc32_own::UpdateClmul, crc32_own::HasClmul},
    {"OwnVpclmul", crc32_own::UpdateVpclmul, crc32_own::HasVpclmul},
};

std::uint32_t ZlibCrc(std::uint32_t crc, const unsigned char* data,
                      std::size_t n) {
  return static_cast<std::uint32_t>(
      ::crc32(crc, data, static_cast<uInt>(n)));
}

std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(n);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

class Crc32Test : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) {
      GTEST_SKIP() << GetParam().name << " needs instructions this processor"
                   << " lacks";
    }
  }
  std::uint32_t Update(std::uint32_t crc, const unsigned char* data,
                       std::size_t n) const {
    return GetParam().update(crc, data, n);
  }
};

TEST_P(Crc32Test, PublishedValues) {
  for (const auto& known : testing::kCrc32KnownAnswers) {
    EXPECT_EQ(Update(0, reinterpret_cast<const unsigned char*>(
                            known.bytes.data()),
                     known.bytes.size()),
              known.crc)
        << '"' << known.bytes << '"';
  }
}

// The CRC of a buffer split in two at any point, the second part started
// from the CRC of the first, is the CRC of the whole: on the nine digits and
// on a buffer long enough for every folding stride.
TEST_P(Crc32Test, SplitAtEveryPointChains) {
  const std::string digits = "123456789";
  const auto* d = reinterpret_cast<const unsigned char*>(digits.data());
  for (std::size_t cut = 0; cut <= digits.size(); ++cut) {
    EXPECT_EQ(Update(Update(0, d, cut), d + cut, digits.size() - cut),
              0xCBF43926u)
        << "cut at " << cut;
  }
  const std::vector<unsigned char> bytes = RandomBytes(1100, 1);
  const std::uint32_t whole = ZlibCrc(0, bytes.data(), bytes.size());
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    ASSERT_EQ(Update(Update(0, bytes.data(), cut), bytes.data() + cut,
                     bytes.size() - cut),
              whole)
        << "cut at " << cut;
  }
}

// Every length from 0 to 600 bytes at every alignment from 0 to 63, each
// started from an arbitrary CRC value: short buffers take the table, the
// lengths around 16, 64, 128, 256 and 512 bytes cross into each folding
// loop and into its second round.
TEST_P(Crc32Test, EveryLengthAtEveryAlignmentMatchesZlib) {
  constexpr std::size_t kMaxLength = 600;
  constexpr std::size_t kAlignments = 64;
  const std::vector<unsigned char> bytes =
      RandomBytes(kMaxLength + kAlignments, 2);
  std::mt19937 random(3);
  for (std::size_t align = 0; align < kAlignments; ++align) {
    for (std::size_t n = 0; n <= kMaxLength; ++n) {
      const auto start = static_cast<std::uint32_t>(random());
      ASSERT_EQ(Update(start, bytes.data() + align, n),
                ZlibCrc(start, bytes.data() + align, n))
          << "length " << n << ", alignment " << align << ", from " << start;
    }
  }
}

// Buffers far beyond the strides, with lengths that leave every kind of
// remainder, and one of all ones and one of zeros.
TEST_P(Crc32Test, LargeBuffersMatchZlib) {
  const std::vector<unsigned char> bytes = RandomBytes((10 << 20) + 77, 4);
  for (std::size_t n : {std::size_t{4096}, std::size_t{65536 + 15},
                        std::size_t{(1 << 20) + 255}, bytes.size()}) {
    EXPECT_EQ(Update(0, bytes.data() + 1, n - 1),
              ZlibCrc(0, bytes.data() + 1, n - 1))
        << "length " << n - 1;
  }
  for (unsigned char fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    const std::vector<unsigned char> same((1 << 20) + 3, fill);
    EXPECT_EQ(Update(0, same.data(), same.size()),
              ZlibCrc(0, same.data(), same.size()))
        << "all bytes " << int{fill};
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, Crc32Test, ::testing::ValuesIn(kImplementations),
    [](const ::testing::TestParamInfo<Implementation>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace tarnwick
