/*
 * Runs the chunk routines on simulated memory, with one faulty byte and then with none, and fixes
 * the error-line text and the block arithmetic. The fixture owns the simulated parts; a
 * ChunkMachine refers to them and is built afresh for each routine. Routine 3 is left out of both
 * memory tests.
 */
#include "tests/memory_diag.h"

#include <gtest/gtest.h>

#include "pc/core/clock.h"

namespace kv {
namespace {

// Members are built in declaration order, so clock_ and memory_ exist before ports_ and cpu_ take
// them; keep that order when adding parts.
class ChunkRoutineTest : public ::testing::Test {
 protected:
  ChunkRoutineTest() : memory_(640, 1024), ports_(clock_), cpu_(memory_, clock_, pc::CpuType::k80386) {}
  ChunkMachine Machine() { return ChunkMachine{memory_, ports_, cpu_, true}; }
  pc::Clock clock_;
  pc::Memory memory_;
  pc::Ports ports_;
  pc::Cpu cpu_;
};

// The error bits each routine leaves for one faulty byte; with the failing
// bit, not the failing pattern, for Walking 1s and 0s.
TEST_F(ChunkRoutineTest, EachRoutineNamesTheFailingBits) {
  const struct {
    const char* what;
    pc::ByteFault fault;
    uint8_t bits[9];  // per test 1..8 (index 0 unused)
  } cases[] = {
      {"stuck1 bit 0", {.stuck1 = 0x01}, {0, 0x01, 0x01, 0, 0x01, 0x01, 0x01, 0x00, 0x01}},
      {"stuck0 bit 3", {.stuck0 = 0x08}, {0, 0x08, 0x08, 0, 0x08, 0x08, 0x08, 0x00, 0x08}},
      {"dead", {.dead = true}, {0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0x55, 0xAA, 0xFF}},
      {"no-rise bit 7", {.noRise = 0x80}, {0, 0x80, 0x80, 0, 0x80, 0x80, 0x80, 0x00, 0x80}},
  };
  const uint32_t chunk = 0x9C000, faulty = chunk + 0x21;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory_.ClearFaults();
    // The previous case's fault is cleared before this write and the new one set after it, so each
    // case starts from a stored 00h.
    memory_.WritePhys(faulty, 0x00);
    memory_.SetFault(faulty, c.fault);
    for (int test = 1; test <= 8; ++test) {
      if (test == 3) continue;  // parity needs the system board
      ChunkMachine m = Machine();
      ErrorMap errors{};
      // Prefilled with a value no case expects, so an entry the routine never writes cannot pass
      // as a leftover 0.
      errors.fill(0x5A);
      RunChunkRoutine(test, m, chunk, errors);
      EXPECT_EQ(errors[0x21], c.bits[test]) << "test " << test;
      EXPECT_EQ(errors[0x20], 0) << "test " << test;
      EXPECT_EQ(errors[0x3FF], 0) << "test " << test;
    }
  }
}

TEST_F(ChunkRoutineTest, HealthyMemoryKeepsItsContentsAboveOneMegabyte) {
  // The product is cut to 8 bits, so k = 37 stores 259 - 256 = 3. As 7 is odd, each run of 256
  // bytes holds every value once.
  for (uint32_t k = 0; k < kChunkBytes; ++k) memory_.WritePhys(0x100000 + k, uint8_t(k * 7));
  for (int test : {1, 2, 4, 5, 6, 7, 8}) {
    ChunkMachine m = Machine();
    ErrorMap errors{};
    RunChunkRoutine(test, m, 0x100000, errors);
    for (uint32_t k = 0; k < kChunkBytes; ++k) ASSERT_EQ(errors[k], 0) << test << " " << k;
  }
  for (uint32_t k = 0; k < kChunkBytes; ++k) ASSERT_EQ(memory_.ReadPhys(0x100000 + k), uint8_t(k * 7));
}

TEST(ChunkErrorLineTest, AddressAndBitField) {
  EXPECT_EQ(ChunkErrorLine(ChunkErrorType::kMemory, 0x9C401, 0x01),
            "Memory error        Address 0009C401, Error bits 7654321*p");
  EXPECT_EQ(ChunkErrorLine(ChunkErrorType::kMemory, 0x9C400, 0x08),
            "Memory error        Address 0009C400, Error bits 7654*210p");
  // For parity the p is starred and the digits stay, even with all eight bits passed in.
  EXPECT_EQ(ChunkErrorLine(ChunkErrorType::kParity, 0x12345, 0xFF),
            "Parity error        Address 00012345, Error bits 76543210*");
  EXPECT_EQ(ChunkErrorLine(ChunkErrorType::kAddressing, 0x1000000, 0x03),
            "Addressing error    Address 01000000, Error bits 765432**p");
}

TEST(BlockCountTest, NoBlocksUnlessTheEndIsAboveTheStart) {
  EXPECT_EQ(BlockCount(0, 640), 40u);
  EXPECT_EQ(BlockCount(0, 656), 41u);
  EXPECT_EQ(BlockCount(640, 512), 0u);
  EXPECT_EQ(BlockCount(512, 512), 0u);
  // 15 KB is less than one 16 KB block, and the count rounds down.
  EXPECT_EQ(BlockCount(512, 527), 0u);
  EXPECT_EQ(BlockCount(1024, 17408), 1024u);
}

}  // namespace
}  // namespace kv
