/*
 * Exercises a VideoAdapter from the outside, as a running program would: port writes program its
 * registers, memory writes go through the address space, and results come back through ports,
 * memory or the adapter's own views. Each test builds a fresh Bus and puts one or more adapters on
 * it, so no register or memory state carries over between tests. Parameterised suites repeat the
 * CRTC and timing checks across adapter kinds. The rest set up one mode at a time and compare
 * bytes or pixels worked out by hand.
 */
#include "pc/devices/video_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "pc/core/machine_events.h"
#include "pc/profile/profile_loader.h"

namespace pc {
namespace {

// Holds what an adapter keeps references to, so a Bus must outlive its adapters. The tests declare
// the Bus first, which makes the adapters go away before it. Clock comes before ports because
// ports is constructed from it.
struct Bus {
  Clock clock;
  Ports ports{clock};
  Memory mem{640, 0};
  std::unique_ptr<VideoAdapter> Add(VideoKind kind, uint32_t kb = 0) {
    VideoProfile p;
    p.kind = kind;
    p.memoryKb = kb;
    return std::make_unique<VideoAdapter>(mem, ports, clock, p);
  }
  // Index goes to the base port and data to the one above. The cast is there because base + 1 is
  // computed as int.
  void Crtc(uint16_t base, uint8_t i, uint8_t v) {
    ports.Out(base, i);
    ports.Out(uint16_t(base + 1), v);
  }
  // Selects the register again before reading, because reads and writes share one index.
  uint8_t CrtcRead(uint16_t base, uint8_t i) {
    ports.Out(base, i);
    return ports.In(uint16_t(base + 1));
  }
  // The comma operator guarantees that the index is written before the data.
  void Seq(uint8_t i, uint8_t v) { ports.Out(0x3C4, i), ports.Out(0x3C5, v); }
  void Gc(uint8_t i, uint8_t v) { ports.Out(0x3CE, i), ports.Out(0x3CF, v); }
  // Planar 16-colour set-up at A000h (64 KB window, no odd/even).
  void Planar() {
    // Bit 2 set turns odd/even addressing off, and bit 3 clear keeps chain 4 off, so a CPU offset
    // is also the offset within each plane.
    Seq(0x04, 0x06);
    Seq(0x02, 0x0F);
    // Write mode 0 and read mode 0; tests that need another mode change this register afterwards.
    Gc(0x05, 0x00);
    // Bit 0 selects graphics, and bits 2-3 = 01 put the 64 KB window at A000h.
    Gc(0x06, 0x05);
  }
};

// writeOnlyReads counts only when writeOnlyEchoes is false; rows that echo leave it 0.
struct CrtcCase {
  VideoKind kind;
  uint16_t port;
  uint8_t writeOnlyReads;  // what a write-only register (01h) reads back as
  bool writeOnlyEchoes;    // or: it reads back what was written
};

class CrtcReadBack : public ::testing::TestWithParam<CrtcCase> {};

TEST_P(CrtcReadBack, CursorRegistersReadBackOthersFollowTheChip) {
  const CrtcCase& c = GetParam();
  Bus bus;
  auto a = bus.Add(c.kind);
  EXPECT_EQ(a->crtcPort(), c.port);
  for (uint8_t reg : {0x0E, 0x0F}) {
    for (uint8_t v : {0x00, 0x15, 0x2A}) {
      bus.Crtc(c.port, reg, v);
      EXPECT_EQ(bus.CrtcRead(c.port, reg), v) << "reg " << int(reg);
    }
  }
  // The probe value: 64h must stick in the cursor-low register.
  bus.Crtc(c.port, 0x0F, 0x64);
  EXPECT_EQ(bus.CrtcRead(c.port, 0x0F), 0x64);
  bus.Crtc(c.port, 0x01, 0x4F);
  EXPECT_EQ(bus.CrtcRead(c.port, 0x01), c.writeOnlyEchoes ? 0x4F : c.writeOnlyReads);
  // The index wraps at the chip's width: 2Fh is 0Fh again.
  bus.Crtc(c.port, 0x2F, 0x33);
  // 2Fh masked to five bits is 0Fh. The value differs from the 64h stored earlier, so a dropped
  // write would show.
  EXPECT_EQ(bus.CrtcRead(c.port, 0x0F), 0x33);
}

INSTANTIATE_TEST_SUITE_P(Adapters, CrtcReadBack,
                         ::testing::Values(CrtcCase{VideoKind::kMda, 0x3B4, 0x00, false},
                                           CrtcCase{VideoKind::kCga, 0x3D4, 0x00, false},
                                           CrtcCase{VideoKind::kEga, 0x3D4, 0xFF, false},
                                           CrtcCase{VideoKind::kEgaMono, 0x3B4, 0xFF, false},
                                           CrtcCase{VideoKind::kVga, 0x3D4, 0, true},
                                           CrtcCase{VideoKind::kVgaMono, 0x3B4, 0, true},
                                           CrtcCase{VideoKind::kMcga, 0x3D4, 0, true},
                                           CrtcCase{VideoKind::kSvga, 0x3D4, 0, true}),
                         [](const auto& info) {
                           std::string n(VideoKindName(info.param.kind));
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so hyphens have to be replaced.
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(VideoAdapter, MdaCrtcMirrorsAndMode3B8FromProfile) {
  Bus bus;
  VideoProfile p;
  p.kind = VideoKind::kMda;
  p.port3B8 = 0x01;
  VideoAdapter mda(bus.mem, bus.ports, bus.clock, p);
  bus.Crtc(0x3B0, 0x0F, 0x21);  // 3B0h/3B1h mirror 3B4h/3B5h
  EXPECT_EQ(bus.CrtcRead(0x3B4, 0x0F), 0x21);
  EXPECT_EQ(bus.ports.In(0x3B8), 0x01);
  EXPECT_EQ(bus.ports.In(0x3D4), 0xFF);  // nothing colour here
}

TEST(VideoAdapter, DisplayPairsShareNoPorts) {
  {
    Bus bus;
    auto mda = bus.Add(VideoKind::kMda);
    auto cga = bus.Add(VideoKind::kCga);
    bus.Crtc(0x3B4, 0x0F, 0x11);
    bus.Crtc(0x3D4, 0x0F, 0x22);
    EXPECT_EQ(bus.CrtcRead(0x3B4, 0x0F), 0x11);
    EXPECT_EQ(bus.CrtcRead(0x3D4, 0x0F), 0x22);
  }
  {
    Bus bus;
    auto vga = bus.Add(VideoKind::kVga);
    auto mda = bus.Add(VideoKind::kMda);
    EXPECT_EQ(vga->crtcPort(), 0x3D4);
    // Switching the VGA to mono addressing while the MDA holds 3B4h leaves
    // the MDA in charge there.
    bus.ports.Out(0x3C2, 0x66);
    // 66h has misc bit 0 clear, which asks for the CRTC at 3B4h. The MDA already owns that range,
    // so this write must reach the MDA alone.
    bus.Crtc(0x3B4, 0x0F, 0x5A);
    EXPECT_EQ(bus.CrtcRead(0x3B4, 0x0F), 0x5A);
    EXPECT_EQ(bus.ports.In(0x3D5), 0xFF);  // the VGA left 3D4h
  }
  {
    Bus bus;
    auto a = bus.Add(VideoKind::kCga);
    EXPECT_THROW(bus.Add(VideoKind::kMcga), MachineFault);  // two colour adapters: a wiring error
  }
}

TEST(VideoAdapter, BankLatchOnlyOnSvga) {
  for (VideoKind k : {VideoKind::kVga, VideoKind::kSvga}) {
    Bus bus;
    auto a = bus.Add(k);
    for (uint8_t v : {0x55, 0xAA}) {
      // 55h and AAh are complements, so each bit of the latch is seen both set and clear. Without
      // the latch the port reads FFh.
      bus.ports.Out(0x3CD, v);
      EXPECT_EQ(bus.ports.In(0x3CD), k == VideoKind::kSvga ? v : 0xFF);
    }
  }
}

struct TimingCase {
  VideoKind kind;
  uint16_t status;
  int frameHz;
};

class RetraceTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(RetraceTiming, BitsToggleInVirtualTime) {
  const TimingCase& c = GetParam();
  Bus bus;
  auto a = bus.Add(c.kind);
  // Sample a second of virtual time every 100 ticks (about 7 us).
  constexpr Ticks kStep = 100;
  int hEdges = 0, vStarts = 0, vSamples = 0, samples = 0;
  uint8_t last = bus.ports.Peek(c.status);
  for (Ticks t = 0; t < kOscHz; t += kStep, ++samples) {
    bus.clock.Advance(kStep);
    uint8_t s = bus.ports.Peek(c.status);
    // Counts rising edges, not samples, so a blanking period that spans several samples counts
    // once. Bit 0 marks the display as off and bit 3 marks vertical retrace.
    hEdges += (s & 1) && !(last & 1);
    vStarts += (s & 8) && !(last & 8);
    vSamples += (s & 8) != 0;
    last = s;
  }
  // One frame of slack, because the sampled second need not start or end on a frame boundary.
  EXPECT_NEAR(vStarts, c.frameHz, 1);
  // Display enable drops at least once per line outside vertical blank.
  EXPECT_GT(hEdges, c.frameHz * 150);
  double duty = double(vSamples) / samples;
  EXPECT_GT(duty, 0.02);
  EXPECT_LT(duty, 0.2);

  a->SetRetraceStuck(true);
  for (int i = 0; i < 2000; ++i) {
    bus.clock.Advance(kStep);
    // 09h covers both the display and the vertical retrace bit. The 2000 samples span about 14 ms,
    // or a couple of hundred lines, so a live bit 0 would have toggled many times.
    EXPECT_EQ(bus.ports.Peek(c.status) & 0x09, 0) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, RetraceTiming,
                         ::testing::Values(TimingCase{VideoKind::kCga, 0x3DA, 60},
                                           TimingCase{VideoKind::kEga, 0x3DA, 60},
                                           TimingCase{VideoKind::kVga, 0x3DA, 70},
                                           TimingCase{VideoKind::kMda, 0x3BA, 50}),
                         [](const auto& info) {
                           std::string n(VideoKindName(info.param.kind));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(VideoAdapter, CgaMemoryMirrorsAndMdaRepeats) {
  Bus bus;
  auto cga = bus.Add(VideoKind::kCga);
  auto mda = bus.Add(VideoKind::kMda);
  // Segment BC00h starts 4000h bytes above B800h, so equal offsets are exactly 16 KB apart.
  bus.mem.Write8(0xB800, 0x0123, 0x5C);
  EXPECT_EQ(bus.mem.Read8(0xBC00, 0x0123), 0x5C);  // 16 KB shows again at BC00h
  bus.mem.Write8(0xBC00, 0x3FFF, 0x77);
  EXPECT_EQ(bus.mem.Read8(0xB800, 0x3FFF), 0x77);
  bus.mem.Write8(0xB000, 0x0010, 0xA1);
  EXPECT_EQ(bus.mem.Read8(0xB100, 0x0010), 0xA1);  // 4 KB repeats
  EXPECT_EQ(bus.mem.Read8(0xA000, 0), 0xFF);       // nobody decodes A000h
}

TEST(VideoAdapter, EgaReadsFFBeyondInstalledMemory) {
  Bus bus;
  auto ega = bus.Add(VideoKind::kEga, 64);  // 16 KB a plane
  bus.Planar();
  EXPECT_EQ(ega->windowBase(), 0xA0000u);
  // 64 KB over four planes is 4000h bytes each: 3FFFh is the last offset present and 4000h the
  // first one beyond it.
  bus.mem.Write8(0xA000, 0x3FFF, 0x12);
  EXPECT_EQ(bus.mem.Read8(0xA000, 0x3FFF), 0x12);
  bus.mem.Write8(0xA000, 0x4000, 0x34);
  EXPECT_EQ(bus.mem.Read8(0xA000, 0x4000), 0xFF);
  // The text window it left now reads as open bus.
  EXPECT_EQ(bus.mem.Read8(0xB800, 0), 0xFF);
}

TEST(VideoAdapter, PlanesThroughMapMaskAndReadMapSelect) {
  Bus bus;
  auto ega = bus.Add(VideoKind::kEga);
  bus.Planar();
  const uint8_t values[4] = {0x11, 0x22, 0x44, 0x88};
  for (int p = 0; p < 4; ++p) {
    // The map mask has one bit per plane, so each pass writes a single plane and leaves the others
    // alone.
    bus.Seq(0x02, uint8_t(1 << p));
    bus.mem.Write8(0xA000, 0x0100, values[p]);
  }
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(ega->PlaneByte(p, 0x100), values[p]);
    // Read map select takes a plane number, not a mask, and applies in read mode 0, which Planar()
    // set.
    bus.Gc(0x04, uint8_t(p));
    EXPECT_EQ(bus.mem.Read8(0xA000, 0x0100), values[p]);
  }
  // Map mask 0Fh writes all four at once.
  bus.Seq(0x02, 0x0F);
  bus.mem.Write8(0xA000, 0x0200, 0x5A);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(ega->PlaneByte(p, 0x200), 0x5A);
}

struct WriteCase {
  const char* name;
  uint8_t mode, setReset, enable, func, bitMask, data;
  uint8_t latchFill;               // each plane's byte before the write
  std::array<uint8_t, 4> planes;   // after
};

TEST(VideoAdapter, WriteModesAndLogic) {
  // Traced by hand: with bit mask 0Fh, data FFh over latch A0h gives 0Fh | A0h = AFh. Function 18h
  // is XOR, so FFh ^ 0Fh = F0h. In mode 2, data 09h sets planes 0 and 3, and mask 81h limits them
  // to 81h. In mode 3 the data is ANDed with the bit mask, FFh & F0h = F0h, and that selects where
  // set/reset 03h lands in planes 0 and 1.
  const WriteCase cases[] = {
      {"mode 0 plain", 0, 0x00, 0x00, 0x00, 0xFF, 0xC3, 0x00, {0xC3, 0xC3, 0xC3, 0xC3}},
      {"mode 0 set/reset", 0, 0x05, 0x0F, 0x00, 0xFF, 0x00, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
      {"mode 0 bit mask", 0, 0x00, 0x00, 0x00, 0x0F, 0xFF, 0xA0, {0xAF, 0xAF, 0xAF, 0xAF}},
      {"mode 0 xor", 0, 0x00, 0x00, 0x18, 0xFF, 0xFF, 0x0F, {0xF0, 0xF0, 0xF0, 0xF0}},
      {"mode 0 and", 0, 0x00, 0x00, 0x08, 0xFF, 0x3C, 0x0F, {0x0C, 0x0C, 0x0C, 0x0C}},
      {"mode 1 latches", 1, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x66, {0x66, 0x66, 0x66, 0x66}},
      {"mode 2 colour", 2, 0x00, 0x00, 0x00, 0x81, 0x09, 0x00, {0x81, 0x00, 0x00, 0x81}},
      {"mode 3 masked set/reset", 3, 0x03, 0x00, 0x00, 0xF0, 0xFF, 0x00, {0xF0, 0xF0, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    Bus bus;
    auto vga = bus.Add(VideoKind::kVga);
    bus.Planar();
    // The fill comes before the case's registers are programmed, since they would change what it
    // stores.
    bus.mem.Write8(0xA000, 0x0040, c.latchFill);  // fill all planes
    // The value is discarded; the read matters because it loads all four latches, which the
    // masked, logical and mode 1 cases combine with or copy.
    bus.mem.Read8(0xA000, 0x0040);                // and load the latches
    bus.Gc(0x00, c.setReset);
    bus.Gc(0x01, c.enable);
    bus.Gc(0x03, c.func);
    bus.Gc(0x08, c.bitMask);
    bus.Gc(0x05, c.mode);
    bus.mem.Write8(0xA000, 0x0040, c.data);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga->PlaneByte(p, 0x40), c.planes[p]) << c.name << " plane " << p;
  }
}

TEST(VideoAdapter, ReadModeOneComparesColours) {
  Bus bus;
  auto vga = bus.Add(VideoKind::kVga);
  bus.Planar();
  // Pixels 0-3 colour 5 (planes 0 and 2), pixels 4-7 colour 0.
  bus.Seq(0x02, 0x05);
  // Only planes 0 and 2 are written; the checks below rely on planes 1 and 3 still being zero
  // here.
  bus.mem.Write8(0xA000, 0, 0xF0);
  bus.Seq(0x02, 0x0F);
  // Bit 3 selects read mode 1, where a result bit is 1 if that pixel matches the compare colour in
  // every plane enabled by register 07h.
  bus.Gc(0x05, 0x08);
  bus.Gc(0x07, 0x0F);
  bus.Gc(0x02, 0x05);
  EXPECT_EQ(bus.mem.Read8(0xA000, 0), 0xF0);
  bus.Gc(0x02, 0x00);
  EXPECT_EQ(bus.mem.Read8(0xA000, 0), 0x0F);
  // The compare colour is still 00h from the step above.
  bus.Gc(0x07, 0x02);  // only plane 1 matters: all pixels have it clear
  EXPECT_EQ(bus.mem.Read8(0xA000, 0), 0xFF);
}

TEST(VideoAdapter, OddEvenTextIsLinearAndGenerationMoves) {
  Bus bus;
  auto vga = bus.Add(VideoKind::kVga);
  EXPECT_EQ(vga->windowBase(), 0xB8000u);
  uint64_t g0 = vga->generation();
  EXPECT_EQ(vga->generation(), g0);
  // The word is stored low byte first: 41h goes to the even address and 1F1h's place is not
  // involved, so plane 0 gets 41h and plane 1 gets 1Fh, both at plane offset 0.
  bus.mem.Write16(0xB800, 0, 0x1F41);
  EXPECT_NE(vga->generation(), g0);
  EXPECT_EQ(vga->PlaneByte(0, 0), 0x41);  // characters in plane 0
  EXPECT_EQ(vga->PlaneByte(1, 0), 0x1F);  // attributes in plane 1
  TextView t = vga->Text();
  EXPECT_EQ(t.cols, 80);
  EXPECT_EQ(t.rows, 25);
  EXPECT_EQ(t.cells[0], 0x1F41);
}

TEST(VideoAdapter, TextViewFollowsStartAndCursor) {
  Bus bus;
  auto cga = bus.Add(VideoKind::kCga);
  // Byte offset 160 is cell 80, as a cell takes two bytes.
  bus.mem.Write16(0xB800, 2 * 80, 0x0742);  // row 1, column 0
  bus.Crtc(0x3D4, 0x0C, 0x00);
  bus.Crtc(0x3D4, 0x0D, 80);  // display starts at row 1
  bus.Crtc(0x3D4, 0x0E, 0x00);
  // CRTC addresses count cells from the start of memory, not of the screen: 245 less the start of
  // 80 is 165, which is 2 * 80 + 5.
  bus.Crtc(0x3D4, 0x0F, 80 + 2 * 80 + 5);  // cursor at screen row 2, column 5
  TextView t = cga->Text();
  EXPECT_EQ(t.cells[0], 0x0742);
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.cursorRow, 2);
  EXPECT_EQ(t.cursorCol, 5);
  bus.Crtc(0x3D4, 0x0A, 0x26);  // cursor-start bit 5: no cursor
  EXPECT_FALSE(cga->Text().cursorVisible);
  bus.Crtc(0x3D4, 0x0A, 0x06);
  // The cursor address becomes 08F5h = 2293, or 2213 past the start, beyond the 2000 cells on
  // screen.
  bus.Crtc(0x3D4, 0x0E, 0x08);  // far past the last cell
  EXPECT_FALSE(cga->Text().cursorVisible);
  // Bit 5 enables blinking and is clear in 09h; bits 0 and 3 keep 80 columns and the picture on.
  bus.ports.Out(0x3D8, 0x09);  // blink off
  EXPECT_FALSE(cga->Text().blinkEnabled);
}

TEST(VideoAdapter, AttributeFlipFlopResetByStatusRead) {
  Bus bus;
  auto vga = bus.Add(VideoKind::kVga);
  // Puts the flip-flop in its index state, so that the next write to 3C0h is taken as an index.
  bus.ports.In(0x3DA);
  bus.ports.Out(0x3C0, 0x01);
  bus.ports.Out(0x3C0, 0x3A);
  EXPECT_EQ(vga->attr(1), 0x3A);
  bus.ports.Out(0x3C0, 0x02);  // index written, data pending
  bus.ports.In(0x3DA);         // back to index
  bus.ports.Out(0x3C0, 0x03);
  bus.ports.Out(0x3C0, 0x15);
  // Had the status read not reset the flip-flop, 03h would have been stored here as data and 15h
  // taken as an index.
  EXPECT_EQ(vga->attr(2), 0x02);  // untouched
  EXPECT_EQ(vga->attr(3), 0x15);
}

TEST(VideoAdapter, DacAutoIncrementsAfterThreeAccesses) {
  Bus bus;
  auto vga = bus.Add(VideoKind::kVga);
  bus.ports.Out(0x3C8, 0x10);
  // Six writes fill entries 10h and 11h with three components each, so the write index ends at
  // 12h.
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) bus.ports.Out(0x3C9, v);
  EXPECT_EQ(bus.ports.In(0x3C8), 0x12);
  bus.ports.Out(0x3C7, 0x11);
  EXPECT_EQ(bus.ports.In(0x3C9), 4);
  EXPECT_EQ(bus.ports.In(0x3C9), 5);
  EXPECT_EQ(bus.ports.In(0x3C9), 6);
  EXPECT_EQ(bus.ports.In(0x3C7) & 3, 3);  // in read mode
  auto d = vga->dac(0x10);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[2], 3);
}

TEST(VideoAdapter, ChainFourGraphicsView) {
  Bus bus;
  auto vga = bus.Add(VideoKind::kVga);
  // Mode 13h essentials: chain 4, 256-colour attribute mode, A000h window.
  bus.Seq(0x04, 0x0E);
  bus.Gc(0x05, 0x40);
  bus.Gc(0x06, 0x05);
  bus.ports.In(0x3DA);
  bus.ports.Out(0x3C0, 0x10);
  // Bit 0 selects graphics and bit 6 the 256-colour mode.
  bus.ports.Out(0x3C0, 0x41);
  // The low five bits hold 1, so each row covers two scan lines and 400 lines show 200 rows.
  bus.Crtc(0x3D4, 0x09, 0x41);
  // An offset of 28h = 40 with doubleword addressing (bit 6 of register 14h) advances 40 * 8 = 320
  // pixels a row.
  bus.Crtc(0x3D4, 0x13, 0x28);
  bus.Crtc(0x3D4, 0x14, 0x40);
  ASSERT_FALSE(vga->IsTextMode());
  // The address is 2249. Chain 4 uses its low two bits as the plane, 1, and the rest gives plane
  // offset 562.
  bus.mem.Write8(0xA000, 7 * 320 + 9, 0xC8);
  EXPECT_EQ(vga->PlaneByte(1, (7 * 320 + 9) / 4), 0xC8);  // pixel 9 is in plane 1
  bus.ports.Out(0x3C8, 0xC8);
  for (uint8_t v : {63, 0, 32}) bus.ports.Out(0x3C9, v);
  GraphicsView g = vga->Graphics();
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.height, 200);
  EXPECT_EQ(g.pixels[7 * 320 + 9], 0xC8);
  // Six-bit DAC levels widen to eight by repeating their top bits: 63 becomes FFh, and 32 becomes
  // 80h | 02h = 82h.
  EXPECT_EQ(g.rgb[0xC8], 0xFF0082u);
}

TEST(VideoAdapter, CgaGraphicsViewInterleavesBanks) {
  Bus bus;
  auto cga = bus.Add(VideoKind::kCga);
  bus.ports.Out(0x3D8, 0x0A);  // 320x200 graphics
  bus.ports.Out(0x3D9, 0x20);  // palette 1: cyan, magenta, white
  bus.mem.Write8(0xB800, 0x2000 + 80, 0xE4);  // line 3: pixels 3, 2, 1, 0
  GraphicsView g = cga->Graphics();
  // Fatal on mismatch, because the pointer below assumes rows of 320 pixels.
  ASSERT_EQ(g.width, 320);
  const uint8_t* line3 = &g.pixels[3 * 320];
  EXPECT_EQ(line3[0], 3);
  EXPECT_EQ(line3[1], 2);
  EXPECT_EQ(line3[2], 1);
  EXPECT_EQ(line3[3], 0);
  EXPECT_EQ(g.rgb[3], 0xAAAAAAu);  // white
  EXPECT_EQ(g.rgb[1], 0x00AAAAu);  // cyan
}

}  // namespace
}  // namespace pc
