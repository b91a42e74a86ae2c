#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "pc/core/machine_events.h"

namespace pc {
namespace {

// Logs device accesses; reads answer a pattern of the offset.
class FakeDevice : public MemoryDevice {
 public:
  uint8_t MemRead(uint32_t offset) override {
    reads.push_back(offset);
    return uint8_t(offset ^ 0x5A);
  }
  void MemWrite(uint32_t offset, uint8_t value) override { writes.push_back({offset, value}); }
  std::vector<uint32_t> reads;
  std::vector<std::pair<uint32_t, uint8_t>> writes;
};

TEST(MemoryTest, FarWordWrapsInsideTheSegment) {
  Memory mem(640, 0);
  mem.Write8(0x2000, 0xFFFF, 0x34);
  mem.Write8(0x2000, 0x0000, 0x12);
  mem.Write8(0x3000, 0x0000, 0xEE);  // the next linear byte: must not be used
  EXPECT_EQ(mem.Read16(0x2000, 0xFFFF), 0x1234);
  mem.Write32(0x2000, 0xFFFE, 0xAABBCCDD);
  EXPECT_EQ(mem.Read8(0x2000, 0xFFFE), 0xDD);
  EXPECT_EQ(mem.Read8(0x2000, 0xFFFF), 0xCC);
  EXPECT_EQ(mem.Read8(0x2000, 0x0000), 0xBB);
  EXPECT_EQ(mem.Read8(0x2000, 0x0001), 0xAA);
  EXPECT_EQ(mem.Read8(0x3000, 0x0000), 0xEE);
}

// Every page kind side by side, with marker bytes at both ends of each page.
struct MixedMap {
  MixedMap() : mem(640, 64), buf(4096, 0x3C) {
    mem.MapBuffer(0xA0000, 0x1000, buf.data(), 4096, true);
    mem.MapDevice(0xA1000, 0x1000, &dev);
    mem.MapRom(0xF0000, 0x1000);
    mem.MapRam(0xF1000, 0xF000);
    mem.SetFault(0xF1000, {.stuck1 = 0x80});
    mem.SetFault(0xF1002, {.dead = true});
    for (uint32_t a = 0; a < mem.limit(); a += 0x1000) {
      const std::array<uint8_t, 2> edge = {uint8_t(a >> 12), uint8_t(a >> 20 | 0x40)};
      mem.Load(a, edge);
      mem.Load(a + 0xFFE, edge);
    }
  }
  Memory mem;
  std::vector<uint8_t> buf;
  FakeDevice dev;
};

TEST(MemoryTest, WordAccessAgreesWithByteAccessAtEveryBoundary) {
  // Words take a fast path inside plain pages; at every edge they must give
  // what two byte accesses give.
  struct Case {
    uint16_t seg, off;
    bool a20;
  };
  const Case cases[] = {
      {0x1000, 0x0FFE, false},  // inside a RAM page
      {0x1000, 0x0FFF, false},  // RAM page into RAM page
      {0x1000, 0xFFFF, false},  // segment wrap
      {0x9000, 0xFFFF, false},  // segment wrap at the top of base RAM
      {0x9FFF, 0x000F, false},  // last RAM byte, then the video buffer
      {0xA000, 0x0FFF, false},  // buffer page into device page
      {0xF000, 0x0FFF, false},  // ROM into faulty RAM
      {0xF000, 0x1001, false},  // inside the faulty page
      {0xFFFF, 0x000F, false},  // 1 MB wrap
      {0xFFFF, 0x000F, true},   // into the HMA
      {0xFFFF, 0xFFFE, true},   // top of the HMA
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.seg << ":" << c.off << " a20=" << c.a20);
    const uint16_t next = uint16_t(c.off + 1);
    MixedMap words, bytes;
    words.mem.SetA20(c.a20);
    bytes.mem.SetA20(c.a20);
    EXPECT_EQ(words.mem.Read16(c.seg, c.off),
              bytes.mem.Read8(c.seg, c.off) | bytes.mem.Read8(c.seg, next) << 8);
    words.mem.Write16(c.seg, c.off, 0x6996);
    bytes.mem.Write8(c.seg, c.off, 0x96);
    bytes.mem.Write8(c.seg, next, 0x69);
    EXPECT_EQ(words.mem.Read8(c.seg, c.off), bytes.mem.Read8(c.seg, c.off));
    EXPECT_EQ(words.mem.Read8(c.seg, next), bytes.mem.Read8(c.seg, next));
    EXPECT_EQ(words.dev.writes, bytes.dev.writes);
    EXPECT_EQ(words.dev.reads, bytes.dev.reads);
  }
}

TEST(MemoryTest, A20GateDecidesWhetherTheHmaIsReached) {
  struct Case {
    const char* what;
    bool a20Allowed;
    bool a20On;
    uint32_t expectLinear;  // of FFFF:0010
  };
  const Case cases[] = {
      {"AT, gate closed", true, false, 0x000000},
      {"AT, gate open", true, true, 0x100000},
      {"XT asked to open", false, true, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Memory mem(640, 1024);
    mem.WritePhys(0x000000, 0x11);
    mem.WritePhys(0x100000, 0x22);
    mem.SetA20Allowed(c.a20Allowed);
    mem.SetA20(c.a20On);
    EXPECT_EQ(mem.A20(), c.a20On && c.a20Allowed);
    EXPECT_EQ(mem.Linear(0xFFFF, 0x0010), c.expectLinear);
    EXPECT_EQ(mem.Read8(0xFFFF, 0x0010), c.expectLinear ? 0x22 : 0x11);
    mem.Write8(0xFFFF, 0x0020, 0x33);
    EXPECT_EQ(mem.ReadPhys(c.expectLinear + 0x10), 0x33);
  }
}

TEST(MemoryTest, OpenBusReadsFfAndIgnoresWrites) {
  Memory mem(512, 1024);
  mem.MapRom(0xF0000, 0x10000);
  const uint32_t addrs[] = {
      0x80000,    // between installed base RAM and 640 KB
      0x9FFFF,    // just below 640 KB
      0xA0000,    // video hole, nothing mapped
      0x200000,   // above installed extended memory
      0x10000000, // far past the top of the address space
      0xFFFFFFFF,
  };
  for (uint32_t a : addrs) {
    SCOPED_TRACE(a);
    mem.WritePhys(a, 0x00);
    EXPECT_EQ(mem.ReadPhys(a), 0xFF);
    EXPECT_EQ(mem.KindAt(a), RegionKind::kOpenBus);
  }
  mem.WritePhys(0x7FFFF, 0x42);  // last byte of base RAM still works
  EXPECT_EQ(mem.ReadPhys(0x7FFFF), 0x42);
  mem.WritePhys(0x1FFFFF, 0x43);  // last byte of extended memory
  EXPECT_EQ(mem.ReadPhys(0x1FFFFF), 0x43);
}

TEST(MemoryTest, NoExtendedMemoryStillDecodesTheHmaAsOpenBus) {
  Memory mem(640, 0);
  mem.SetA20(true);
  EXPECT_EQ(mem.Read8(0xFFFF, 0xFFFF), 0xFF);
  EXPECT_EQ(mem.KindAt(0x10FFEF), RegionKind::kOpenBus);
}

TEST(MemoryTest, RomIgnoresWritesButLoadWrites) {
  Memory mem(640, 0);
  mem.MapRom(0xF0000, 0x10000);
  const std::array<uint8_t, 3> image = {0xEA, 0x5B, 0xE0};
  mem.Load(0xFFFF0, image);
  mem.Write8(0xF000, 0xFFF0, 0x00);
  mem.WriteBlock(0xFFFF1, std::array<uint8_t, 2>{0, 0}.data(), 2);
  EXPECT_EQ(mem.Read8(0xF000, 0xFFF0), 0xEA);
  EXPECT_EQ(mem.Read16(0xF000, 0xFFF1), 0xE05B);
  EXPECT_EQ(mem.KindAt(0xFFFF0), RegionKind::kRom);
}

TEST(MemoryTest, BufferMirrorsAcrossTheMappedRange) {
  Memory mem(640, 0);
  std::vector<uint8_t> cga(16 * 1024, 0);
  mem.MapBuffer(0xB8000, 0x8000, cga.data(), uint32_t(cga.size()), true);
  mem.Write8(0xB800, 0x0000, 'A');
  mem.Write8(0xB800, 0x3FFF, 'Z');
  EXPECT_EQ(cga[0], 'A');
  EXPECT_EQ(mem.Read8(0xBC00, 0x0000), 'A');  // the same byte, 16 KB up
  EXPECT_EQ(mem.Read8(0xBC00, 0x3FFF), 'Z');
  mem.Write8(0xBC00, 0x0001, 'B');
  EXPECT_EQ(cga[1], 'B');
  EXPECT_EQ(mem.KindAt(0xBC000), RegionKind::kDevice);

  std::vector<uint8_t> rom(4096, 0x77);
  mem.MapBuffer(0xC0000, 0x4000, rom.data(), uint32_t(rom.size()), false);
  mem.Write8(0xC000, 0x3000, 0x00);
  EXPECT_EQ(mem.Read8(0xC000, 0x3000), 0x77);
  EXPECT_EQ(rom[0], 0x77);
}

TEST(MemoryTest, DeviceSeesOffsetsInsideItsMapping) {
  Memory mem(640, 0);
  FakeDevice dev;
  mem.MapDevice(0xA0000, 0x10000, &dev);
  EXPECT_EQ(mem.Read8(0xA000, 0x1234), uint8_t(0x1234 ^ 0x5A));
  mem.Write8(0xA000, 0xFFFF, 0x99);
  std::array<uint8_t, 3> block{};
  mem.ReadBlock(0xA2FFF, block.data(), block.size());  // crosses a page
  EXPECT_EQ(dev.reads, (std::vector<uint32_t>{0x1234, 0x2FFF, 0x3000, 0x3001}));
  ASSERT_EQ(dev.writes.size(), 1u);
  EXPECT_EQ(dev.writes[0], std::make_pair(0xFFFFu, uint8_t(0x99)));
  EXPECT_EQ(block[1], uint8_t(0x3000 ^ 0x5A));
}

TEST(MemoryTest, MappingsMustBeWholePagesInsideTheSpace) {
  Memory mem(640, 0);
  std::vector<uint8_t> buf(4096);
  EXPECT_THROW(mem.MapRam(0xA0001, 0x1000), MachineFault);
  EXPECT_THROW(mem.MapRom(0xF0000, 0x800), MachineFault);
  EXPECT_THROW(mem.MapRam(0x100000, 0x100000), MachineFault);  // past the HMA
  EXPECT_THROW(mem.MapBuffer(0xB8000, 0x1000, buf.data(), 100, true), MachineFault);
}

struct FaultCase {
  const char* what;
  ByteFault fault;
  uint8_t written;
  uint8_t expectRead;
};

class MemoryFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MemoryFaultTest, OverlayChangesWhatTheByteReadsBack) {
  const FaultCase& c = GetParam();
  Memory mem(640, 0);
  const uint32_t addr = 0x12345;
  mem.SetFault(addr, c.fault);
  mem.WritePhys(addr, c.written);
  mem.WritePhys(addr + 1, c.written);  // a healthy neighbour on the same page
  EXPECT_EQ(mem.ReadPhys(addr), c.expectRead);
  EXPECT_EQ(mem.ReadPhys(addr + 1), c.written);
  uint8_t block[3] = {};
  mem.ReadBlock(addr - 1, block, 3);
  EXPECT_EQ(block[1], c.expectRead);
  EXPECT_EQ(block[2], c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MemoryFaultTest,
    ::testing::Values(FaultCase{"stuck0", {.stuck0 = 0x81}, 0xFF, 0x7E},
                      FaultCase{"stuck1", {.stuck1 = 0x10}, 0x00, 0x10},
                      FaultCase{"both", {.stuck0 = 0x0F, .stuck1 = 0xF0}, 0x0F, 0xF0},
                      FaultCase{"dead", {.dead = true}, 0x00, 0xFF}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(MemoryTest, DeadByteLosesWritesEvenAfterItHeals) {
  Memory mem(640, 0);
  mem.WritePhys(0x500, 0x11);
  mem.SetFault(0x500, {.dead = true});
  mem.WritePhys(0x500, 0x22);
  mem.WriteBlock(0x4FF, std::array<uint8_t, 2>{0x33, 0x44}.data(), 2);
  mem.ClearFault(0x500);
  EXPECT_EQ(mem.ReadPhys(0x500), 0x11);  // the cell kept its old contents
  EXPECT_EQ(mem.ReadPhys(0x4FF), 0x33);
}

TEST(MemoryTest, ParityHandlerGetsTheAddressOnRead) {
  Memory mem(640, 1024);
  std::vector<uint32_t> hits;
  mem.SetParityHandler([&](uint32_t a) { hits.push_back(a); });
  mem.SetFault(0x9FFFF, {.parity = true});
  mem.SetFault(0x100010, {.parity = true});
  mem.WritePhys(0x9FFFF, 0x5A);  // writing does not check parity
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(mem.Read8(0x9000, 0xFFFF), 0x5A);
  mem.SetA20(true);
  mem.Read8(0xFFFF, 0x0020);
  EXPECT_EQ(hits, (std::vector<uint32_t>{0x9FFFF, 0x100010}));
}

TEST(MemoryTest, FaultsLeaveTheFastPathAndClearingRestoresIt) {
  Memory mem(640, 0);
  mem.SetFault(0x2000, {.stuck1 = 0x01});
  mem.SetFault(0x2001, {.stuck1 = 0x02});
  mem.WriteBlock(0x2000, std::array<uint8_t, 2>{0, 0}.data(), 2);
  EXPECT_EQ(mem.ReadPhys(0x2000), 0x01);
  ASSERT_NE(mem.FaultAt(0x2001), nullptr);
  EXPECT_EQ(mem.FaultAt(0x2001)->stuck1, 0x02);
  mem.SetFault(0x2000, {.stuck1 = 0x04});  // replacing is not a second fault
  mem.ClearFault(0x2000);
  EXPECT_EQ(mem.ReadPhys(0x2000), 0x00);
  EXPECT_EQ(mem.ReadPhys(0x2001), 0x02);  // the page still has one fault
  mem.ClearFault(0x2001);
  EXPECT_EQ(mem.ReadPhys(0x2001), 0x00);
  EXPECT_EQ(mem.FaultAt(0x2001), nullptr);

  mem.SetFault(0x3000, {.dead = true});
  mem.SetFault(0x4000, {.stuck0 = 0xFF});
  mem.ClearFaults();
  mem.WritePhys(0x3000, 0x12);
  mem.WritePhys(0x4000, 0x34);
  EXPECT_EQ(mem.ReadPhys(0x3000), 0x12);
  EXPECT_EQ(mem.ReadPhys(0x4000), 0x34);
}

TEST(MemoryTest, FaultOnRomAppliesToReadsOnly) {
  Memory mem(640, 0);
  mem.MapRom(0xF0000, 0x10000);
  const std::array<uint8_t, 1> b = {0xA5};
  mem.Load(0xFE000, b);
  mem.SetFault(0xFE000, {.stuck0 = 0x01});
  EXPECT_EQ(mem.ReadPhys(0xFE000), 0xA4);
  mem.WritePhys(0xFE000, 0x00);  // still ROM on the slow path
  mem.ClearFault(0xFE000);
  EXPECT_EQ(mem.ReadPhys(0xFE000), 0xA5);
}

struct FarCase {
  const char* what;
  uint16_t seg, off;
  bool a20;
  size_t n;
  std::vector<uint32_t> expectLinear;  // the physical address of byte 0, 1, 2...
};

class MemoryFarTest : public ::testing::TestWithParam<FarCase> {};

TEST_P(MemoryFarTest, FarBlocksFollowTheRealModeWraps) {
  const FarCase& c = GetParam();
  Memory mem(640, 1024);
  mem.MapRam(0xF0000, 0x10000);  // shadow RAM, so the top of 1 MB is writable
  mem.SetA20(c.a20);
  std::vector<uint8_t> src(c.n);
  std::iota(src.begin(), src.end(), uint8_t(0x40));
  mem.WriteFar(c.seg, c.off, src.data(), src.size());
  for (size_t i = 0; i < c.expectLinear.size(); ++i)
    EXPECT_EQ(mem.ReadPhys(c.expectLinear[i]), src[i]) << "byte " << i;
  std::vector<uint8_t> back(c.n);
  mem.ReadFar(c.seg, c.off, back.data(), back.size());
  EXPECT_EQ(back, src);
  mem.FillFar(c.seg, c.off, 0xE5, c.n);
  for (uint32_t lin : c.expectLinear) EXPECT_EQ(mem.ReadPhys(lin), 0xE5);
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, MemoryFarTest,
    ::testing::Values(
        FarCase{"inside", 0x1234, 0x0010, false, 3, {0x12350, 0x12351, 0x12352}},
        FarCase{"offset wraps", 0x2000, 0xFFFE, false, 4, {0x2FFFE, 0x2FFFF, 0x20000, 0x20001}},
        FarCase{"1 MB wraps, A20 off", 0xFFFF, 0x000E, false, 4, {0xFFFFE, 0xFFFFF, 0x0, 0x1}},
        FarCase{"HMA, A20 on", 0xFFFF, 0x000E, true, 4, {0xFFFFE, 0xFFFFF, 0x100000, 0x100001}},
        FarCase{"top of HMA wraps its segment", 0xFFFF, 0xFFFF, true, 2, {0x10FFEF, 0xFFFF0}},
        FarCase{"both wraps, A20 off", 0xFFFF, 0xFFFF, false, 2, {0xFFEF, 0xFFFF0}}),
    [](const auto& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(MemoryTest, LongFarBlockWrapsTheSegmentMoreThanOnce) {
  Memory mem(640, 0);
  std::vector<uint8_t> src(0x20004);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i >> 16 ^ i);
  mem.WriteFar(0x3000, 0x0000, src.data(), src.size());
  // The last 4 bytes landed back at 3000:0000 over the first ones.
  EXPECT_EQ(mem.Read8(0x3000, 0x0003), src[0x20003]);
  EXPECT_EQ(mem.Read8(0x3000, 0xFFFF), src[0x1FFFF]);
  EXPECT_EQ(mem.ReadPhys(0x40000), 0x00);  // nothing escaped the segment
}

TEST(MemoryTest, BlockAccessAcrossPageKinds) {
  Memory mem(640, 0);
  std::vector<uint8_t> vram(4096, 0);
  FakeDevice dev;
  mem.MapBuffer(0x9F000, 0x1000, vram.data(), 4096, true);  // last base page: a buffer
  mem.MapDevice(0xA0000, 0x1000, &dev);
  mem.MapRom(0xA1000, 0x1000);
  mem.SetFault(0x9EFFF, {.stuck1 = 0x80});  // a faulty RAM byte before them
  // RAM (faulty page) | buffer | device | ROM | open bus
  const uint32_t start = 0x9EFFE;
  const size_t n = 2 + 0x1000 + 0x1000 + 0x1000 + 2;
  std::vector<uint8_t> src(n, 0x01);
  mem.WriteBlock(start, src.data(), n);
  std::vector<uint8_t> out(n, 0);
  mem.ReadBlock(start, out.data(), n);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0x81);  // stuck bit
  EXPECT_EQ(out[2], 0x01);  // buffer took the write
  EXPECT_EQ(vram[4095], 0x01);
  EXPECT_EQ(out[2 + 0x1000], uint8_t(0 ^ 0x5A));  // device answers its pattern
  EXPECT_EQ(dev.writes.size(), 0x1000u);
  EXPECT_EQ(out[2 + 0x2000], 0x00);  // ROM kept its zeros
  EXPECT_EQ(out[n - 1], 0xFF);       // open bus
  EXPECT_EQ(out[n - 2], 0xFF);
}

TEST(MemoryTest, BlockReadPastTheTopOfTheAddressSpaceStops) {
  Memory mem(640, 0);
  std::array<uint8_t, 8> out{};
  mem.ReadBlock(0xFFFFFFFC, out.data(), out.size());
  for (uint8_t b : out) EXPECT_EQ(b, 0xFF);
  mem.WriteBlock(0xFFFFFFFC, out.data(), out.size());  // wraps to 0? must not
  EXPECT_EQ(mem.ReadPhys(0), 0x00);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {
// Sizes that are not whole pages still build a machine; the partial page
// is decoded whole, as a RAM bank would be.
TEST(MemoryOddSizeTest, PartialPagesAreRam) {
  for (uint32_t kb : {639u, 638u, 1u}) {
    Memory m(kb, 383);
    uint32_t last = kb * 1024 - 1;
    m.WritePhys(last, 0x5A);
    EXPECT_EQ(m.ReadPhys(last), 0x5A) << kb;
    m.WritePhys(Memory::kOneMb + 383 * 1024 - 1, 0xA5);
    EXPECT_EQ(m.ReadPhys(Memory::kOneMb + 383 * 1024 - 1), 0xA5) << kb;
  }
}
}  // namespace
}  // namespace pc

namespace pc {
namespace {

// The classes a March test finds where a per-byte pattern test may not.
TEST(MemoryMarchFaultTest, TransitionFaultKeepsTheOldBit) {
  Memory mem(640, 1024);
  mem.WritePhys(0x3000, 0x00);
  mem.SetFault(0x3000, {.noRise = 0x04});
  mem.WritePhys(0x3000, 0xFF);
  EXPECT_EQ(mem.ReadPhys(0x3000), 0xFB);  // bit 2 could not rise
  mem.SetFault(0x3000, {.noFall = 0x80});
  mem.WritePhys(0x3000, 0x00);
  EXPECT_EQ(mem.ReadPhys(0x3000), 0x80);  // bit 7 could not fall
  mem.SetFault(0x100000, {.noRise = 0x01});
  mem.WritePhys(0x100000, 0x01);
  EXPECT_EQ(mem.ReadPhys(0x100000), 0x00);
}

TEST(MemoryMarchFaultTest, CouplingInvertsTheVictimOnEveryChange) {
  Memory mem(640, 0);
  mem.WritePhys(0x4000, 0x00);
  mem.WritePhys(0x5123, 0x10);
  mem.SetFault(0x4000, {.coupleMask = 0x11, .coupleVictim = 0x5123});
  mem.WritePhys(0x4000, 0x00);  // no change: no coupling
  EXPECT_EQ(mem.ReadPhys(0x5123), 0x10);
  mem.WritePhys(0x4000, 0x55);
  EXPECT_EQ(mem.ReadPhys(0x5123), 0x01);
  EXPECT_EQ(mem.ReadPhys(0x4000), 0x55);
  mem.WritePhys(0x4000, 0x00);  // a save-write-restore flips it back
  EXPECT_EQ(mem.ReadPhys(0x5123), 0x10);
}

TEST(MemoryMarchFaultTest, AliasedAddressReachesTheOtherCell) {
  Memory mem(640, 0);
  mem.WritePhys(0x6000, 0xAA);
  mem.SetFault(0x6001, {.alias = true, .aliasOf = 0x6000});
  EXPECT_EQ(mem.ReadPhys(0x6001), 0xAA);
  mem.WritePhys(0x6001, 0x33);
  EXPECT_EQ(mem.ReadPhys(0x6000), 0x33);
  uint8_t both[2] = {};
  mem.ReadBlock(0x6000, both, 2);
  EXPECT_EQ(both[1], 0x33);
  // A target past the end of memory decodes nothing.
  mem.SetFault(0x6002, {.alias = true, .aliasOf = 0xFFFFFFF0u});
  EXPECT_EQ(mem.ReadPhys(0x6002), 0xFF);
  mem.WritePhys(0x6002, 0x00);
}

}  // namespace
}  // namespace pc
