#include "pc/dos/memory_arena.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc::dos {
namespace {

constexpr uint16_t kFirst = 0x0100;
constexpr uint16_t kTop = 0xA000;  // 640 KB
constexpr uint16_t kAll = kTop - kFirst - 1;

struct Block {
  char sig;
  uint16_t owner;
  uint16_t paras;
  friend bool operator==(const Block&, const Block&) = default;
};

void PrintTo(const Block& b, std::ostream* os) {
  *os << b.sig << "/" << std::hex << b.owner << "/" << b.paras;
}

class ArenaTest : public ::testing::Test {
 protected:
  ArenaTest() {
    mem.Write8(kFirst, 0, 'Z');
    mem.Write16(kFirst, 1, 0);
    mem.Write16(kFirst, 3, kAll);
  }
  std::vector<Block> Chain() {
    std::vector<Mcb> blocks;
    EXPECT_EQ(arena.Walk(&blocks), kErrNone);
    std::vector<Block> out;
    for (const Mcb& b : blocks) out.push_back({char(b.signature), b.owner, b.paras});
    return out;
  }
  uint16_t Alloc(uint16_t paras, uint16_t owner = 0x50) {
    uint16_t seg = 0, largest = 0;
    EXPECT_EQ(arena.Allocate(paras, owner, &seg, &largest), kErrNone);
    return seg;
  }
  std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> bytes(0x20000);
    mem.ReadBlock(kFirst * 16u, bytes.data(), bytes.size());
    return bytes;
  }

  Memory mem{640, 0};
  MemoryArena arena{mem, kFirst};
};

TEST_F(ArenaTest, AllocateSplitsTheFirstFitAndReportsLargestOnFailure) {
  EXPECT_EQ(Alloc(0x100, 0x50), kFirst + 1);
  EXPECT_EQ(Alloc(0x20, 0x60), kFirst + 0x102);
  const uint16_t rest = kAll - 0x100 - 1 - 0x20 - 1;
  EXPECT_EQ(Chain(), (std::vector<Block>{{'M', 0x50, 0x100}, {'M', 0x60, 0x20}, {'Z', 0, rest}}));

  uint16_t seg = 0xAAAA, largest = 0;
  EXPECT_EQ(arena.Allocate(rest + 1, 0x50, &seg, &largest), kErrInsufficientMemory);
  EXPECT_EQ(largest, rest);
  EXPECT_EQ(seg, 0xAAAA);
  // An exact fit takes the block whole: no zero-size remainder.
  EXPECT_NE(Alloc(rest), 0);
  EXPECT_EQ(Chain().size(), 3u);
  EXPECT_EQ(arena.LargestFree(), 0);
}

TEST_F(ArenaTest, FitStrategiesPickDifferentHoles) {
  // Holes of 50h, 20h and 30h paragraphs between used blocks, then the tail.
  uint16_t a = Alloc(0x50), b = Alloc(1), c = Alloc(0x20), d = Alloc(1), e = Alloc(0x30);
  Alloc(1);
  (void)b, (void)d;
  ASSERT_EQ(arena.Free(a), kErrNone);
  ASSERT_EQ(arena.Free(c), kErrNone);
  ASSERT_EQ(arena.Free(e), kErrNone);
  struct Case {
    uint16_t strategy;
    uint16_t expect;  // segment the 20h-paragraph request lands at
  } cases[] = {
      {MemoryArena::kFirstFit, a},
      {MemoryArena::kBestFit, c},
      {MemoryArena::kLastFit, uint16_t(kTop - 0x20)},  // top of the tail block
  };
  const auto before = Snapshot();
  for (const Case& k : cases) {
    mem.WriteBlock(kFirst * 16u, before.data(), before.size());
    ASSERT_EQ(arena.SetStrategy(k.strategy), kErrNone);
    EXPECT_EQ(Alloc(0x20), k.expect) << "strategy " << k.strategy;
  }
  EXPECT_EQ(arena.SetStrategy(3), kErrInvalidFunction);
  EXPECT_EQ(arena.strategy(), MemoryArena::kLastFit);
}

TEST_F(ArenaTest, FreedNeighboursJoinOnTheNextAllocation) {
  uint16_t a = Alloc(0x10), b = Alloc(0x10);
  Alloc(0x10);
  ASSERT_EQ(arena.Free(a), kErrNone);
  ASSERT_EQ(arena.Free(b), kErrNone);
  // Freeing does not join; both free blocks are still in the chain.
  EXPECT_EQ(Chain()[0], (Block{'M', 0, 0x10}));
  EXPECT_EQ(Chain()[1], (Block{'M', 0, 0x10}));
  // The search joins them, so 21h paragraphs fit where two 10h blocks were.
  EXPECT_EQ(Alloc(0x21, 0x70), a);
  EXPECT_EQ(Chain()[0], (Block{'M', 0x70, 0x21}));
}

TEST_F(ArenaTest, FreeAndResizeRejectSegmentsThatStartNoBlock) {
  uint16_t a = Alloc(0x10);
  uint16_t largest = 0;
  for (uint16_t seg : {uint16_t(a + 1), uint16_t(kFirst), uint16_t(0x9000), uint16_t(0)}) {
    EXPECT_EQ(arena.Free(seg), kErrInvalidBlock) << std::hex << seg;
    EXPECT_EQ(arena.Resize(seg, 1, &largest), kErrInvalidBlock) << std::hex << seg;
  }
}

TEST_F(ArenaTest, ResizeShrinksGrowsAndReportsTheMostItCouldReach) {
  uint16_t a = Alloc(0x100), b = Alloc(0x40);
  Alloc(0x10);
  uint16_t largest = 0;
  // Shrink: the rest becomes a free block after it.
  ASSERT_EQ(arena.Resize(b, 0x10, &largest), kErrNone);
  EXPECT_EQ(Chain()[1], (Block{'M', 0x50, 0x10}));
  EXPECT_EQ(Chain()[2], (Block{'M', 0, 0x2F}));
  // Grow back into it, and beyond what is there: error 8, block unchanged.
  ASSERT_EQ(arena.Resize(b, 0x30, &largest), kErrNone);
  EXPECT_EQ(Chain()[1].paras, 0x30);
  EXPECT_EQ(arena.Resize(b, 0x41, &largest), kErrInsufficientMemory);
  EXPECT_EQ(largest, 0x40);
  EXPECT_EQ(Chain()[1].paras, 0x30);
  // Growing takes a run of several free blocks.
  ASSERT_EQ(arena.Free(b), kErrNone);
  ASSERT_EQ(arena.Resize(a, 0x141, &largest), kErrNone);
  EXPECT_EQ(Chain()[0], (Block{'M', 0x50, 0x141}));
  EXPECT_EQ(Chain()[1], (Block{'M', 0x50, 0x10}));
  // The last block grows to the top of memory and keeps its 'Z'.
  uint16_t last = Alloc(0x10);
  const uint16_t free = arena.LargestFree();
  ASSERT_EQ(arena.Resize(last, uint16_t(0x10 + free + 1), &largest), kErrNone);
  EXPECT_EQ(Chain().back().sig, 'Z');
  EXPECT_EQ(arena.LargestFree(), 0);
}

TEST_F(ArenaTest, BrokenChainsAreReportedAndNeverWritten) {
  uint16_t a = Alloc(0x10);
  Alloc(0x10);
  struct Case {
    const char* what;
    uint16_t mcb;
    uint8_t sig;
    uint16_t paras;
  } cases[] = {
      {"bad signature", uint16_t(a + 0x10), 'X', 0x10},
      // 'M' whose next header would be at 1 MB, i.e. wrap to 0000h.
      {"runs to 1 MB", kFirst, 'M', uint16_t(0x10000 - kFirst - 1)},
      // Size FFFFh: the next header lands on this one again.
      {"points at itself", kFirst, 'M', 0xFFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    mem.Write8(k.mcb, 0, k.sig);
    mem.Write16(k.mcb, 3, k.paras);
    const auto before = Snapshot();
    uint16_t seg = 0, largest = 0;
    std::vector<Mcb> blocks;
    EXPECT_EQ(arena.Walk(&blocks), kErrMcbDestroyed);
    EXPECT_EQ(arena.Allocate(1, 0x50, &seg, &largest), kErrMcbDestroyed);
    EXPECT_EQ(arena.Free(a), kErrMcbDestroyed);
    EXPECT_EQ(arena.Resize(a, 1, &largest), kErrMcbDestroyed);
    EXPECT_EQ(arena.Reserve(0), kErrMcbDestroyed);
    arena.FreeOwnedBy(0x50);
    EXPECT_EQ(arena.LargestFree(), 0);
    EXPECT_EQ(Snapshot(), before);
    // Put the good header back for the next case.
    mem.Write8(k.mcb, 0, 'M');
    mem.Write16(k.mcb, 3, 0x10);
  }
}

TEST_F(ArenaTest, ReserveLeavesExactlyTheAskedBytesFree) {
  uint16_t a = Alloc(0x10);
  Alloc(0x10, 0x60);
  ASSERT_EQ(arena.Free(a), kErrNone);
  ASSERT_EQ(arena.Reserve(600), kErrNone);
  EXPECT_EQ(arena.LargestFree(), 600 / 16);
  uint32_t freeParas = 0;
  for (const Block& b : Chain())
    if (b.owner == 0) freeParas += b.paras;
  EXPECT_EQ(freeParas, 600u / 16);
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(arena.Allocate(600 / 16 + 1, 0x50, &seg, &largest), kErrInsufficientMemory);
  EXPECT_EQ(largest, 600 / 16);
  // The program's own block is left alone.
  EXPECT_EQ(Chain()[1], (Block{'M', 0x60, 0x10}));
}

TEST_F(ArenaTest, CapLimitsAllocationAndGrowthFromTheMomentItIsSet) {
  uint16_t a = Alloc(0x200);
  arena.SetCap(0x100);
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(arena.Allocate(0x101, 0x50, &seg, &largest), kErrInsufficientMemory);
  EXPECT_EQ(largest, 0x100);
  EXPECT_EQ(arena.LargestFree(), 0x100);
  EXPECT_EQ(arena.Allocate(0x100, 0x50, &seg, &largest), kErrNone);
  // A block already bigger than the cap may shrink but not grow.
  ASSERT_EQ(arena.Free(seg), kErrNone);
  EXPECT_EQ(arena.Resize(a, 0x201, &largest), kErrInsufficientMemory);
  EXPECT_EQ(arena.Resize(a, 0x180, &largest), kErrNone);
  arena.SetCap(std::nullopt);
  EXPECT_EQ(arena.Allocate(0x1000, 0x50, &seg, &largest), kErrNone);
}

TEST_F(ArenaTest, FreeOwnedByOwnerAndNames) {
  uint16_t a = Alloc(0x10, 0x50), b = Alloc(0x10, 0x60), c = Alloc(0x10, 0x50);
  arena.SetName(b, "COMMAND");
  arena.SetName(c, "VERYLONGNAME");
  arena.FreeOwnedBy(0x50);
  auto chain = Chain();
  EXPECT_EQ(chain[0].owner, 0);
  EXPECT_EQ(chain[1].owner, 0x60);
  EXPECT_EQ(chain[2].owner, 0);
  char name[8];
  mem.ReadFar(uint16_t(b - 1), 8, name, 8);
  EXPECT_EQ(std::string(name, 8), std::string("COMMAND\0", 8));
  mem.ReadFar(uint16_t(c - 1), 8, name, 8);
  EXPECT_EQ(std::string(name, 8), "VERYLONG");
  EXPECT_EQ(arena.SetOwner(a, 0x70), kErrNone);
  EXPECT_EQ(Chain()[0].owner, 0x70);
}

}  // namespace
}  // namespace pc::dos
