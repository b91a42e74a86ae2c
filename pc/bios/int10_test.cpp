/*
 * Drives the video BIOS through INT 10h on emulated machines and checks the result from outside:
 * data area bytes, video memory, adapter registers and rendered views. A test builds a Rig for one
 * or two cards, sets a mode, issues calls with packed register values, and reads back what
 * changed. Mode setting and graphics text run as parameter tables, so a new card or mode is a new
 * row. Most tests set a mode first, because cursor, scroll and character calls work on the mode
 * and page recorded in the data area.
 */
#include "pc/bios/int10.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "pc/bios/bda.h"
#include "pc/devices/video_adapter.h"
#include "pc/profile/profile_loader.h"

namespace pc {
namespace {

// FarPtr takes the offset first, so this is 0060:0000, physical 600h, above the BIOS data area at
// 400h-4FFh.
constexpr FarPtr kStub{0x0000, 0x0060};

// A small machine: clock, ports, memory, CPU, up to two adapters and the BIOS under test. The port
// handlers capture `this`, so a Rig has to stay where it was built.
struct Rig {
  explicit Rig(VideoKind primary, VideoKind secondary = VideoKind::kNone, uint32_t kb = 0,
               bool rom = false) {
    // Both cards get the same memory size and ROM flag; only the kind differs. kNone yields a null
    // pointer, which the BIOS receives as "no second display".
    auto make = [&](VideoKind k) -> std::unique_ptr<VideoAdapter> {
      if (k == VideoKind::kNone) return nullptr;
      VideoProfile p;
      p.kind = k;
      p.memoryKb = kb;
      p.romPresent = rom;
      p.romCopyright = "(C) VIDEO TEST ROM";
      return std::make_unique<VideoAdapter>(mem, ports, clock, p);
    };
    a = make(primary);
    b = make(secondary);
    // Bits 4-5 of the equipment word choose the active display: 30h gives 3, monochrome, and 20h
    // gives 2, colour. The mono VGA and MCGA kinds stay on 20h, and the tests run them in mode 3.
    bool mono = primary == VideoKind::kMda || primary == VideoKind::kEgaMono;
    mem.Write16(kBdaSeg, kBdaEquipment, mono ? 0x0030 : 0x0020);
    bios = std::make_unique<VideoBios>(mem, ports, cpu, clock, a.get(), b.get());
    bios->Install(kStub);
    // Stands in for the timer's ports 42h and 43h, logging writes in order so the beep can be
    // checked as a sequence.
    speaker = ports.Claim("test speaker timer", 0x42, 2, [](uint16_t) { return uint8_t(0); },
                          [this](uint16_t p, uint8_t v) { sound.push_back({p, v}); });
    // Port 61h reads back the last value written, so a caller that changes only the low bits keeps
    // the others. Its writes share the log with the timer's, which preserves the order between the
    // two.
    gate = ports.Claim("test port 61h", 0x61, 1, [this](uint16_t) { return port61; },
                       [this](uint16_t p, uint8_t v) { port61 = v, sound.push_back({p, v}); });
  }
  // Goes through the CPU's vector 10h rather than calling the BIOS object, so the installed stub
  // is exercised too. Registers start fresh on each call and the returned copy holds the results.
  Regs Int(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAx(ax), r.SetBx(bx), r.SetCx(cx), r.SetDx(dx);
    cpu.Int(0x10, r);
    return r;
  }
  // Valid for page 0 of an 80-column text mode only. Row 3, column 4 is cell 244, offset 1E8h; the
  // low byte is the character and the high byte the attribute.
  uint16_t Cell(int row, int col, uint16_t seg = 0xB800) { return mem.Read16(seg, uint16_t((row * 80 + col) * 2)); }
  uint8_t Bda(uint16_t off) { return mem.Read8(kBdaSeg, off); }
  uint16_t Bda16(uint16_t off) { return mem.Read16(kBdaSeg, off); }

  // Declaration order matters: ports, memory and CPU are built from members above them, and the
  // BIOS, which holds references and raw adapter pointers, is destroyed before what it points to.
  Clock clock;
  Ports ports{clock};
  Memory mem{640, 0};
  Cpu cpu{mem, clock, CpuType::k80286};
  std::unique_ptr<VideoAdapter> a, b;
  std::unique_ptr<VideoBios> bios;
  PortRange speaker, gate;
  // Nonzero upper bits make it visible if the beep overwrites the port instead of changing bits
  // 0-1.
  uint8_t port61 = 0x30;
  std::vector<std::pair<uint16_t, uint8_t>> sound;
};

// Expected results for one mode on one card. Graphics rows leave cols at 0 because it is not
// compared there, but rows still counts: it is checked against the data area on EGA-class cards.
struct ModeCase {
  VideoKind kind;
  uint8_t mode;
  bool text;
  int cols, rows;     // text view, or
  int width, height;  // graphics view
  uint16_t crtc;
  uint16_t pageSize;
};

class ModeSet : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeSet, ProgramsAdapterAndDataArea) {
  const ModeCase& c = GetParam();
  Rig rig(c.kind);
  const VideoModeInfo* m = FindVideoMode(c.mode, c.kind);
  ASSERT_NE(m, nullptr);
  // A marker in video memory before the mode set, so that the later reads show the clear took
  // place.
  rig.mem.Write16(m->segment, 0x0100, 0xBEEF);
  rig.Int(c.mode);
  EXPECT_EQ(rig.Bda(kBdaVideoMode), c.mode);
  // Compared with the mode table, not with the case, whose cols is 0 for graphics modes.
  EXPECT_EQ(rig.Bda16(kBdaVideoColumns), m->cols);
  EXPECT_EQ(rig.Bda16(kBdaVideoPageSize), c.pageSize);
  EXPECT_EQ(rig.Bda16(kBdaCrtcBase), c.crtc);
  EXPECT_EQ(rig.Bda(kBdaVideoPage), 0);
  ASSERT_EQ(rig.a->IsTextMode(), c.text);
  if (c.text) {
    TextView t = rig.a->Text();
    EXPECT_EQ(t.cols, c.cols);
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(rig.mem.Read16(m->segment, 0x0100), 0x0720);
    // An 80x25 page shows 4000 bytes, up to 0F9Fh, so this word lies past the visible cells: the
    // clear has to cover more than the screen.
    EXPECT_EQ(rig.mem.Read16(m->segment, 0x0FFE), 0x0720);
  } else {
    GraphicsView g = rig.a->Graphics();
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(rig.mem.Read16(m->segment, 0x0100), 0x0000);
  }
  if (rig.a->IsEgaClass()) {
    // The data area holds the number of the last row, not the count: 25 rows are stored as 24, and
    // the 30 rows of mode 12h (480 / 16) as 29.
    EXPECT_EQ(rig.Bda(kBdaVideoRows), c.rows - 1);
  }
}

// Page sizes are at least the bytes one screen takes, often rounded up: mode 10h needs 80 * 350 =
// 28000 per plane and gets 8000h, while mode 13h takes exactly 320 * 200 = FA00h.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeSet,
    ::testing::Values(ModeCase{VideoKind::kMda, 7, true, 80, 25, 0, 0, 0x3B4, 0x1000},
                      ModeCase{VideoKind::kCga, 3, true, 80, 25, 0, 0, 0x3D4, 0x1000},
                      ModeCase{VideoKind::kCga, 1, true, 40, 25, 0, 0, 0x3D4, 0x0800},
                      ModeCase{VideoKind::kCga, 4, false, 0, 25, 320, 200, 0x3D4, 0x4000},
                      ModeCase{VideoKind::kCga, 6, false, 0, 25, 640, 200, 0x3D4, 0x4000},
                      ModeCase{VideoKind::kEga, 3, true, 80, 25, 0, 0, 0x3D4, 0x1000},
                      ModeCase{VideoKind::kEga, 0x0D, false, 0, 25, 320, 200, 0x3D4, 0x2000},
                      ModeCase{VideoKind::kEga, 0x10, false, 0, 25, 640, 350, 0x3D4, 0x8000},
                      ModeCase{VideoKind::kEgaMono, 7, true, 80, 25, 0, 0, 0x3B4, 0x1000},
                      ModeCase{VideoKind::kVga, 0, true, 40, 25, 0, 0, 0x3D4, 0x0800},
                      ModeCase{VideoKind::kVga, 3, true, 80, 25, 0, 0, 0x3D4, 0x1000},
                      ModeCase{VideoKind::kVga, 7, true, 80, 25, 0, 0, 0x3B4, 0x1000},
                      ModeCase{VideoKind::kVga, 5, false, 0, 25, 320, 200, 0x3D4, 0x4000},
                      ModeCase{VideoKind::kVga, 6, false, 0, 25, 640, 200, 0x3D4, 0x4000},
                      ModeCase{VideoKind::kVga, 0x0E, false, 0, 25, 640, 200, 0x3D4, 0x4000},
                      ModeCase{VideoKind::kVga, 0x11, false, 0, 30, 640, 480, 0x3D4, 0xA000},
                      ModeCase{VideoKind::kVga, 0x12, false, 0, 30, 640, 480, 0x3D4, 0xA000},
                      ModeCase{VideoKind::kVga, 0x13, false, 0, 25, 320, 200, 0x3D4, 0xFA00},
                      ModeCase{VideoKind::kMcga, 0x13, false, 0, 25, 320, 200, 0x3D4, 0xFA00},
                      ModeCase{VideoKind::kMcga, 0x11, false, 0, 30, 640, 480, 0x3D4, 0xA000}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, hence the replaced hyphens. The
      // mode prints in decimal, so 13h appears as mode19.
      std::string n(VideoKindName(info.param.kind));
      std::replace(n.begin(), n.end(), '-', '_');
      return n + "_mode" + std::to_string(info.param.mode);
    });

TEST(VideoBios, ModeSetKeepsMemoryOnBit7AndRefusesUnknownModes) {
  Rig rig(VideoKind::kVga);
  rig.Int(0x0003);
  rig.mem.Write16(0xB800, 0, 0x1E41);
  // Mode 3 again with bit 7 set: the cell written above must survive.
  rig.Int(0x0083);
  EXPECT_EQ(rig.Cell(0, 0), 0x1E41);
  EXPECT_EQ(rig.Int(0x0F00).Al(), 0x83);  // 0Fh reports the kept-memory bit
  Rig cga(VideoKind::kCga);
  cga.Int(0x0003);
  cga.Int(0x0013);  // no such mode on a CGA
  EXPECT_EQ(cga.Bda(kBdaVideoMode), 3);
  Regs r = cga.Int(0x0F00);
  EXPECT_EQ(r.Al(), 3);
  EXPECT_EQ(r.Ah(), 80);
  EXPECT_EQ(r.Bh(), 0);
}

TEST(VideoBios, CursorPositionShapeAndHiding) {
  Rig rig(VideoKind::kVga);
  rig.Int(0x0003);
  EXPECT_EQ(rig.Bda16(kBdaCursorShape), 0x0607);
  EXPECT_EQ(rig.a->crtc(0x0A), 0x0D);  // emulated on 16-line cells
  EXPECT_EQ(rig.a->crtc(0x0B), 0x0E);
  rig.Int(0x0200, 0x0000, 0, 0x0A05);  // page 0 row 10 col 5
  EXPECT_EQ(rig.Bda16(kBdaCursorPos), 0x0A05);
  // The CRTC takes the cursor address in cells, not bytes: 10 * 80 + 5 = 805 = 0325h, so 03h in
  // register 0Eh and 25h in 0Fh.
  EXPECT_EQ(rig.a->crtc(0x0E) << 8 | rig.a->crtc(0x0F), 10 * 80 + 5);
  TextView t = rig.a->Text();
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.cursorRow, 10);
  EXPECT_EQ(t.cursorCol, 5);
  Regs r = rig.Int(0x0300);
  EXPECT_EQ(r.Dx(), 0x0A05);
  EXPECT_EQ(r.Cx(), 0x0607);
  // BH = 1 picks the page. Each page has its own position word, page 1 at kBdaCursorPos + 2, but
  // only the active page moves the hardware cursor.
  rig.Int(0x0200, 0x0100, 0, 0x0303);  // another page: the hardware cursor stays
  EXPECT_EQ(rig.Bda16(kBdaCursorPos + 2), 0x0303);
  EXPECT_EQ(rig.a->crtc(0x0E) << 8 | rig.a->crtc(0x0F), 10 * 80 + 5);
  // Row 25 gives cell 2000, one past the last visible cell, 1999. Programs hide the cursor this
  // way, so the row must not be clamped to 24.
  rig.Int(0x0200, 0x0000, 0, 0x1900);  // row 25: parked off screen
  EXPECT_FALSE(rig.a->Text().cursorVisible);
  // Bit 5 of the start line switches the cursor off, so it must reach the register without being
  // scaled like a line number.
  rig.Int(0x0100, 0, 0x2000);
  EXPECT_EQ(rig.a->crtc(0x0A), 0x20);
}

TEST(VideoBios, ActivePageMovesTheDisplayStart) {
  Rig rig(VideoKind::kCga);
  rig.Int(0x0003);
  // Pages are 1000h bytes apart in this mode, so page 2 starts at 2000h.
  rig.mem.Write16(0xB800, 0x2000, 0x4F50);  // page 2, first cell
  rig.Int(0x0502);
  EXPECT_EQ(rig.Bda(kBdaVideoPage), 2);
  EXPECT_EQ(rig.Bda16(kBdaVideoPageStart), 0x2000);
  EXPECT_EQ(rig.a->Text().cells[0], 0x4F50);
  // Page 4 would start at 4000h, just past the 16 KB, so the call must leave page 2 active.
  rig.Int(0x0504);  // a 16 KB CGA holds four pages
  EXPECT_EQ(rig.Bda(kBdaVideoPage), 2);
}

TEST(VideoBios, ScrollWindowUpDownAndClear) {
  Rig rig(VideoKind::kCga);
  rig.Int(0x0003);
  // Each row is filled with its own letter, 'A' for row 0, so a cell's letter tells which row it
  // came from.
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) rig.mem.Write16(0xB800, uint16_t((row * 80 + col) * 2), uint16_t(0x0700 | ('A' + row)));
  rig.Int(0x0602, 0x1E00, 0x0205, 0x0610);  // rows 2-6, cols 5-16, up 2
  // Row 2 now holds old row 4, 'E', and row 4 holds old row 6, 'G'. The two vacated rows, 5 and 6,
  // are blanks in the attribute from BH.
  EXPECT_EQ(rig.Cell(2, 5), 0x0700 | 'E');
  EXPECT_EQ(rig.Cell(4, 16), 0x0700 | 'G');
  EXPECT_EQ(rig.Cell(5, 5), 0x1E20);
  EXPECT_EQ(rig.Cell(6, 16), 0x1E20);
  EXPECT_EQ(rig.Cell(2, 4), 0x0700 | 'C');   // outside the window
  EXPECT_EQ(rig.Cell(7, 5), 0x0700 | 'H');
  // Scrolling down has to copy from the bottom: row 11 goes to 12 before row 10 goes to 11. The
  // other order would leave 'K' in row 12 instead of 'L'.
  rig.Int(0x0701, 0x7000, 0x0A00, 0x0C4F);  // rows 10-12 down 1
  EXPECT_EQ(rig.Cell(10, 0), 0x7020);
  EXPECT_EQ(rig.Cell(11, 0), 0x0700 | 'K');
  EXPECT_EQ(rig.Cell(12, 79), 0x0700 | 'L');
  EXPECT_EQ(rig.Cell(13, 0), 0x0700 | 'N');
  rig.Int(0x0600, 0x0100, 0x0000, 0x184F);  // AL=0: the whole screen
  EXPECT_EQ(rig.Cell(0, 0), 0x0120);
  EXPECT_EQ(rig.Cell(24, 79), 0x0120);
}

TEST(VideoBios, CharacterWritesAndReads) {
  Rig rig(VideoKind::kVga);
  rig.Int(0x0003);
  rig.Int(0x0200, 0, 0, 0x0304);
  // Fills columns 4, 5 and 6 of row 3; column 7 must keep the blank from the mode set.
  rig.Int(0x0958, 0x004F, 3);  // 'X' in 4Fh three times
  EXPECT_EQ(rig.Cell(3, 4), 0x4F58);
  EXPECT_EQ(rig.Cell(3, 6), 0x4F58);
  EXPECT_EQ(rig.Cell(3, 7), 0x0720);
  // A count of 2 rewrites columns 4 and 5 only, so column 6 still shows 'X'.
  rig.Int(0x0A59, 0x0000, 2);  // 'Y' keeping the attribute
  EXPECT_EQ(rig.Cell(3, 4), 0x4F59);
  EXPECT_EQ(rig.Cell(3, 6), 0x4F58);
  EXPECT_EQ(rig.Int(0x0800).Ax(), 0x4F59);
  EXPECT_EQ(rig.Bda16(kBdaCursorPos), 0x0304);  // 09h/0Ah leave the cursor
}

TEST(VideoBios, TeletypeWrapsScrollsAndBeeps) {
  Rig rig(VideoKind::kCga);
  rig.Int(0x0003);
  rig.mem.Write16(0xB800, 0, 0x0741);  // row 0 'A'
  rig.mem.Write16(0xB800, 160, 0x0742);  // row 1 'B'
  rig.Int(0x0200, 0, 0, 0x184F);  // last cell of the screen
  // Gives the last cell its own attribute. Teletype output in text mode writes only the character,
  // so 'Z' must appear as 1F5Ah, one row higher after the scroll.
  rig.mem.Write8(0xB800, uint16_t((24 * 80 + 79) * 2 + 1), 0x1F);
  rig.Int(0x0E5A);  // 'Z' there, then wrap: the screen scrolls
  EXPECT_EQ(rig.Cell(0, 0), 0x0742);
  EXPECT_EQ(rig.Cell(23, 79), 0x1F5A);
  EXPECT_EQ(rig.Bda16(kBdaCursorPos), 0x1800);
  rig.Int(0x0E08);  // backspace at column 0 stays
  EXPECT_EQ(rig.Bda16(kBdaCursorPos), 0x1800);
  // Two characters put the cursor in column 2 and the backspace returns it to column 1.
  rig.Int(0x0E41);
  rig.Int(0x0E41);
  rig.Int(0x0E08);
  EXPECT_EQ(rig.Bda16(kBdaCursorPos), 0x1801);
  rig.Int(0x0E0D);
  EXPECT_EQ(rig.Bda16(kBdaCursorPos), 0x1800);

  Ticks before = rig.clock.Now();
  rig.Int(0x0E07);
  // The beep must use up emulated time, since the clock is compared before and after the call.
  EXPECT_GE(rig.clock.Now() - before, Clock::FromMs(100));
  ASSERT_GE(rig.sound.size(), 5u);
  // Indexing from 0 relies on nothing having written to these ports earlier, mode sets and other
  // teletype calls included.
  EXPECT_EQ(rig.sound[0], std::make_pair(uint16_t(0x43), uint8_t(0xB6)));  // channel 2, square wave
  // The divisor goes to the timer low byte first. About 1193 gives 1000 Hz; the tolerance admits
  // roughly 1137 to 1255.
  uint16_t divisor = uint16_t(rig.sound[1].second | rig.sound[2].second << 8);
  EXPECT_NEAR(1193182.0 / divisor, 1000.0, 50.0);
  // 33h is the initial 30h with bits 0 and 1 added.
  EXPECT_EQ(rig.sound[3], std::make_pair(uint16_t(0x61), uint8_t(0x33)));  // gate and speaker on
  EXPECT_EQ(rig.port61 & 3, 0);  // and off again
  // This is the 'A' typed earlier. Its attribute 07h also shows that the scrolled-in line did not
  // inherit 1Fh from the previous last cell.
  EXPECT_EQ(rig.Cell(24, 0), 0x0741);  // BEL draws nothing
}

struct GfxCase {
  VideoKind kind;
  uint8_t mode;
  int cellHeight;
  uint8_t colour, pixel;  // colour given, palette index shown
};

class GraphicsText : public ::testing::TestWithParam<GfxCase> {};

TEST_P(GraphicsText, GlyphsDrawAndScroll) {
  const GfxCase& c = GetParam();
  Rig rig(c.kind);
  rig.Int(c.mode);
  rig.Int(0x0200, 0, 0, 0x0102);      // row 1, col 2
  rig.Int(0x09DB, c.colour, 1);       // a full block
  // A point inside the cell at row 1, column 2: x = 19 lies in 16-23, and with 14-line cells y =
  // 17 lies in 14-27. Adding 8 to x lands in column 3.
  const int x = 2 * 8 + 3, y = c.cellHeight + 3;
  GraphicsView g = rig.a->Graphics();
  ASSERT_GT(g.width, x);
  EXPECT_EQ(g.pixels[size_t(y) * g.width + x], c.pixel);
  EXPECT_EQ(g.pixels[size_t(y) * g.width + x + 8], 0);  // the next cell is untouched
  // The window's right edge is column 79 even in the 40-column modes, where the last column is 39,
  // so the scroll has to cope with an oversized window.
  rig.Int(0x0601, 0x0000, 0x0000, 0x184F);  // scroll everything up a line
  // The view is fetched again so that the checks do not rest on one taken before the scroll.
  g = rig.a->Graphics();
  EXPECT_EQ(g.pixels[size_t(y - c.cellHeight) * g.width + x], c.pixel);
  EXPECT_EQ(g.pixels[size_t(y) * g.width + x], 0);
}

// Cell heights follow the resolution: 8 for 200 lines, 14 for 350, 16 for 480. Colours stay within
// what each mode can store, such as 0-3 in mode 4.
INSTANTIATE_TEST_SUITE_P(Modes, GraphicsText,
                         ::testing::Values(GfxCase{VideoKind::kCga, 4, 8, 2, 2},
                                           GfxCase{VideoKind::kCga, 6, 8, 1, 1},
                                           GfxCase{VideoKind::kVga, 4, 8, 3, 3},
                                           GfxCase{VideoKind::kVga, 6, 8, 1, 1},
                                           GfxCase{VideoKind::kEga, 0x0D, 8, 0x0E, 0x0E},
                                           GfxCase{VideoKind::kEga, 0x10, 14, 0x09, 0x09},
                                           GfxCase{VideoKind::kVga, 0x12, 16, 0x0C, 0x0C},
                                           GfxCase{VideoKind::kVga, 0x13, 8, 0x2A, 0x2A},
                                           GfxCase{VideoKind::kMcga, 0x13, 8, 0x55, 0x55}),
                         [](const auto& info) {
                           std::string n(VideoKindName(info.param.kind));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n + "_mode" + std::to_string(info.param.mode);
                         });

// One machine and its answers to 1A00h and to 12h with BL = 10h. In the first, bl is the active
// display's code and bh the other's; in the second, egaBl counts memory in 64 KB steps from 0, so
// 256 KB is 3.
struct InfoCase {
  const char* name;
  VideoKind primary, secondary;
  uint32_t kb;
  bool dcc;  // 1A00h answers
  uint8_t bl, bh;
  bool ega;  // 12h BL=10h answers
  uint8_t egaBh, egaBl;
};

TEST(VideoBios, DisplayCombinationAndEgaInformation) {
  const InfoCase cases[] = {
      {"MDA", VideoKind::kMda, VideoKind::kNone, 0, false, 0, 0, false, 0, 0},
      {"CGA", VideoKind::kCga, VideoKind::kNone, 0, false, 0, 0, false, 0, 0},
      {"MDA+CGA", VideoKind::kMda, VideoKind::kCga, 0, false, 0, 0, false, 0, 0},
      {"EGA 256K", VideoKind::kEga, VideoKind::kNone, 256, false, 0, 0, true, 0, 3},
      {"EGA 64K", VideoKind::kEga, VideoKind::kNone, 64, false, 0, 0, true, 0, 0},
      {"EGA 128K+MDA", VideoKind::kEga, VideoKind::kMda, 128, false, 0, 0, true, 0, 1},
      {"mono EGA", VideoKind::kEgaMono, VideoKind::kNone, 256, false, 0, 0, true, 1, 3},
      {"VGA", VideoKind::kVga, VideoKind::kNone, 0, true, 8, 0, true, 0, 3},
      {"VGA+MDA", VideoKind::kVga, VideoKind::kMda, 0, true, 8, 1, true, 0, 3},
      {"mono VGA", VideoKind::kVgaMono, VideoKind::kNone, 0, true, 7, 0, true, 0, 3},
      {"MCGA", VideoKind::kMcga, VideoKind::kNone, 0, true, 0x0C, 0, false, 0, 0},
      {"mono MCGA", VideoKind::kMcgaMono, VideoKind::kNone, 0, true, 0x0B, 0, false, 0, 0},
      {"SVGA", VideoKind::kSvga, VideoKind::kNone, 0, true, 8, 0, true, 0, 3},
  };
  for (const auto& c : cases) {
    Rig rig(c.primary, c.secondary, c.kb);
    // The monochrome MDA and EGA need mode 7; the other kinds take mode 3.
    rig.bios->SetMode(c.primary == VideoKind::kMda || c.primary == VideoKind::kEgaMono ? 7 : 3);
    // BX starts as FFFFh so that an unsupported function can be recognised: BX comes back
    // untouched and AL stays 0 instead of becoming 1Ah.
    Regs r = rig.Int(0x1A00, 0xFFFF);
    if (c.dcc) {
      EXPECT_EQ(r.Al(), 0x1A) << c.name;
      EXPECT_EQ(r.Bl(), c.bl) << c.name;
      EXPECT_EQ(r.Bh(), c.bh) << c.name;
    } else {
      EXPECT_EQ(r.Ax(), 0x1A00) << c.name;
      EXPECT_EQ(r.Bx(), 0xFFFF) << c.name;
    }
    // The same idea: FFh in BH survives unless the adapter answers.
    r = rig.Int(0x1200, 0xFF10);
    if (c.ega) {
      EXPECT_EQ(r.Bh(), c.egaBh) << c.name;
      EXPECT_EQ(r.Bl(), c.egaBl) << c.name;
    } else {
      EXPECT_EQ(r.Bx(), 0xFF10) << c.name;
    }
  }
}

TEST(VideoBios, OptionRomHeaderChecksumAndInit) {
  Rig rig(VideoKind::kVga, VideoKind::kNone, 0, true);
  const uint32_t base = VideoBios::kOptionRomBase;
  EXPECT_EQ(rig.mem.ReadPhys(base), 0x55);
  EXPECT_EQ(rig.mem.ReadPhys(base + 1), 0xAA);
  // The header counts 512-byte blocks, so 8000h bytes are stored as 40h.
  uint32_t len = rig.mem.ReadPhys(base + 2) * 512u;
  ASSERT_EQ(len, VideoBios::kOptionRomSize);
  // The bytes must add up to 0 modulo 256, so any change to the image needs a new checksum byte.
  uint8_t sum = 0;
  for (uint32_t i = 0; i < len; ++i) sum = uint8_t(sum + rig.mem.ReadPhys(base + i));
  EXPECT_EQ(sum, 0);
  std::string text;
  for (uint32_t i = 0; i < 0x600; ++i) text += char(rig.mem.ReadPhys(base + i));
  EXPECT_NE(text.find("(C) VIDEO TEST ROM"), std::string::npos);
  rig.mem.Write8(0xC000, 0x0100, 0x00);  // ROM: writes are lost
  EXPECT_EQ(rig.mem.ReadPhys(base + 0x100), 0x00);
  EXPECT_EQ(rig.mem.ReadPhys(base + 0x20), '(');

  // POST's scan calls the init entry: the card's BIOS takes vector 10h.
  FarPtr init{0x0003, 0xC000};
  ASSERT_TRUE(rig.cpu.IsNativeStub(init));
  Regs r;
  // Building the Rig only installs the ROM; vector 10h still points at kStub until the init entry
  // runs. Afterwards it points at offset 8 in the ROM, and the old vector is kept at 42h.
  rig.cpu.CallFar(init, r);
  EXPECT_EQ(rig.cpu.GetVector(0x10), (FarPtr{0x0008, 0xC000}));
  EXPECT_EQ(rig.cpu.GetVector(0x42), kStub);
  EXPECT_EQ(rig.Int(0x1A00).Al(), 0x1A);

  Rig cga(VideoKind::kCga, VideoKind::kNone, 0, true);  // no ROM on a CGA
  EXPECT_EQ(cga.mem.ReadPhys(base), 0xFF);
}

TEST(VideoBios, PaletteAndDacFunctions) {
  Rig rig(VideoKind::kVga);
  rig.Int(0x0003);
  // Red travels in DH, green in CH and blue in CL; the read function returns them in the same
  // registers.
  rig.Int(0x1010, 0x0021, 0x2A15, 0x3F00);  // DAC 21h = 3Fh, 2Ah, 15h
  Regs r = rig.Int(0x1015, 0x0021);
  EXPECT_EQ(r.Dh(), 0x3F);
  EXPECT_EQ(r.Ch(), 0x2A);
  EXPECT_EQ(r.Cl(), 0x15);
  // BL is the palette register and BH its value; function 07h takes the register in BL and returns
  // the value in BH.
  rig.Int(0x1000, 0x3905);  // palette 5 = 39h
  EXPECT_EQ(rig.a->attr(5), 0x39);
  EXPECT_EQ(rig.Int(0x1007, 0x0005).Bh(), 0x39);
  rig.Int(0x1003, 0x0000);  // intensity instead of blink
  EXPECT_FALSE(rig.a->Text().blinkEnabled);

  Rig cga(VideoKind::kCga);
  cga.Int(0x0004);
  // BH = 1 selects the palette through bit 5 of the colour register, while BH = 0 below sets the
  // low four bits.
  cga.Int(0x0B00, 0x0101);  // palette 1
  EXPECT_EQ(cga.a->colorRegister() & 0x20, 0x20);
  cga.Int(0x0B00, 0x0004);  // background red
  EXPECT_EQ(cga.a->colorRegister() & 0x0F, 0x04);
  // The copy in the data area must follow the register after both calls.
  EXPECT_EQ(cga.Bda(kBdaCrtPalette), cga.a->colorRegister());
  // The rig passes DX as 0, so reading 0 back means the call left it alone.
  EXPECT_EQ(cga.Int(0x1015, 0x0021).Dx(), 0);  // no DAC here: unchanged
}

TEST(VideoBios, FontInformationGivesCellHeightAndRows) {
  Rig rig(VideoKind::kVga);
  rig.Int(0x0012);
  Regs r = rig.Int(0x1130, 0x0000);
  EXPECT_EQ(r.Cx(), 16);
  // DL is the last row's number, 480 / 16 - 1 = 29.
  EXPECT_EQ(r.Dl(), 29);
  Rig cga(VideoKind::kCga);
  cga.Int(0x0003);
  // 1234h in CX is a marker: getting it back shows that a CGA does not answer this function.
  EXPECT_EQ(cga.Int(0x1130, 0, 0x1234).Cx(), 0x1234);
}

TEST(VideoBios, EquipmentBitsChooseTheDisplay) {
  Rig rig(VideoKind::kCga, VideoKind::kMda);
  rig.Int(0x0003);
  EXPECT_EQ(rig.Bda16(kBdaCrtcBase), 0x3D4);
  // Setting both video bits hands the next mode set to the MDA, the secondary card here; without
  // this change the colour card would stay active.
  rig.mem.Write16(kBdaSeg, kBdaEquipment, 0x0030);
  rig.Int(0x0007);
  EXPECT_EQ(rig.Bda16(kBdaCrtcBase), 0x3B4);
  EXPECT_EQ(rig.mem.Read16(0xB000, 0), 0x0720);
  rig.Int(0x0E41);
  // The character must reach the second adapter, in its first cell, since the mode set put the
  // cursor at the top left.
  EXPECT_EQ(rig.b->Text().cells[0], 0x0741);
}

}  // namespace
}  // namespace pc
