/*
 * Draws the System Configuration window on a fake main program's screen and compares the text
 * found at given columns and rows. AtRecords supplies one set of records; the first test checks
 * its layout, and the table of edge cases changes a few fields of a fresh copy and looks only at
 * the text they affect. WrapText and ProcessorModeText are called directly, and the last test
 * feeds keys to the complete view.
 */
#include "sysinfo/system_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "overlay/records/record_io.h"
#include "probe/fake_machine.h"
#include "sysinfo/fake_main_program.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

// An AT as the inventory reports it.
SystemConfigRecords AtRecords() {
  SystemConfigRecords r{};
  OverlayBlock& b = r.block;
  b.cpuType = 7;
  b.fpuType = 3;
  b.cmosKind = 1;
  SetFieldText(b.computerType, "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
  SetFieldText(b.biosDate, "06/10/85");
  SetFieldText(b.biosCopyright, "COPR. VEXA 1984");
  b.serialPort[0] = 0x3F8;
  b.serialPort[1] = 0x2F8;
  b.parallelPort[0] = 0x378;
  // Slots 0 to 3 hold diskettes and fixed disks start at slot 4. Type 4 is shown as 1.2 MB and
  // type 3 as 360 KB.
  b.driveType[0] = 4;
  b.driveBiosNumber[0] = 0;
  b.driveType[1] = 3;
  b.driveBiosNumber[1] = 1;
  b.driveType[4] = 1;
  b.driveBiosNumber[4] = 0x80;
  // 614 cylinders x 4 heads x 17 sectors x 512 bytes is 21,377,024 bytes, shown as 21.3 MB.
  b.driveHeads[4] = 4;
  b.driveCylinders[4] = 614;
  b.driveSectors[4] = 17;
  b.driveSectorBytes[4] = 512;
  b.videoType[0] = 4;
  b.videoRamKb[0] = 256;
  SetFieldText(b.videoName[0], "EGA");
  b.mouseType = 0xFF;
  b.cmosExtMemKb = 384;
  // The end address is inclusive: 9FFFFh + 1 is 640K. tpaFree is in bytes, and 8D000h is the 564K
  // shown as available.
  r.memoryMap.areaEnd[kAreaProgram] = 0x9FFFF;
  r.memoryMap.tpaFree = 0x8D000;
  return r;
}

class SystemConfigTest : public ::testing::Test {
 protected:
  SystemConfigTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {}
  // Draws into the window the view opens: interior from (1, 2).
  void Draw(const SystemConfigRecords& r, std::string_view mode = "") {
    // Cleared so that a case cannot match text left by the one before; the window is opened here
    // because DrawSystemConfiguration draws into an open one.
    rig.Clear();
    OpenWindow(client, 0, 1, 78, 21, client.Text(kSystemConfigurationTitle), true);
    DrawSystemConfiguration(client, r, mode);
  }
  // Window-relative text.
  std::string At(int column, int row, size_t n) { return rig.At(column + 1, row + 2, n); }
  // Screen column 0 is dropped, so positions in the result are window columns, as in At.
  std::string Row(int row) { return rig.Row(row + 2).substr(1); }
  // Declared before client, which is constructed from its cpu and mem.
  FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(SystemConfigTest, AtShowsItsInventoryAtTheirColumns) {
  Draw(AtRecords());
  EXPECT_EQ(At(6, 0, 41), "Type: AT COMPATIBLE (M=FCH, S=01H, R=00H)");
  EXPECT_EQ(At(57, 0, 19), "BIOS Date: 06/10/85");
  EXPECT_EQ(At(1, 1, 26), "Copyright: COPR. VEXA 1984");
  EXPECT_EQ(At(3, 3, 16), "Processor: 80286");
  EXPECT_EQ(At(1, 4, 18), "Coprocessor: 80287");
  EXPECT_EQ(At(39, 3, 17), "Keyboard: Regular");
  EXPECT_EQ(At(39, 4, 13), "Bus type: ISA");
  // The label and its value differ in colour: "Keyboard: " takes ten columns from 39, so the value
  // begins at 49.
  EXPECT_EQ(rig.AttrAt(1 + 39, 2 + 3), testkit::kColourHeading);
  EXPECT_EQ(rig.AttrAt(1 + 49, 2 + 3), testkit::kColourInfo1);
  EXPECT_EQ(At(3, 6, 12), "Primary: EGA");
  EXPECT_EQ(At(22, 6, 15), "VRAM Size: 256K");
  EXPECT_EQ(Row(6).find("Secondary"), std::string::npos);
  EXPECT_EQ(At(1, 7, 48), "Copyright:     None (Video BIOS on system board)");
  EXPECT_EQ(At(3, 9, 19), "Main memory:   640K");
  EXPECT_EQ(At(5, 10, 17), "Available:   564K");
  EXPECT_EQ(At(24, 9, 23), "Expanded memory:     0K");
  EXPECT_EQ(At(49, 9, 23), "Extended memory:   384K");
  EXPECT_EQ(At(0, 5, 9), " VIDEO \304\304");
  EXPECT_EQ(At(0, 16, 10), " DEVICES \304");
  EXPECT_EQ(At(76, 16, 2), "\304 ");  // 77 characters wide
  EXPECT_EQ(At(3, 12, 24), "Diskette 0:     1.2 MB  ");
  EXPECT_EQ(At(3, 13, 24), "Diskette 1:     360 KB  ");
  EXPECT_EQ(At(1, 14, 64), "Fixed disk 0:    21.3 MB   4 heads,   614 cylinders,  17 sectors");
  EXPECT_EQ(At(3, 17, 42), "Serial Ports: COM1: at 03F8  COM2: at 02F8");
  EXPECT_EQ(At(1, 18, 29), "Parallel Ports: LPT1: at 0378");
  EXPECT_EQ(At(5, 19, 16), "Game Ports: None");
  EXPECT_EQ(At(10, 20, 11), "Mouse: None");
}

// In each case column and row say where want begins, and only its own length is compared. A
// trailing blank in want therefore checks that nothing follows directly.
TEST_F(SystemConfigTest, EdgeCasesOfTheLayout) {
  const struct {
    const char* what;
    std::function<void(SystemConfigRecords&)> change;
    int column, row;
    std::string want;
  } cases[] = {
      {"no serial ports", [](auto& r) { r.block.serialPort[0] = r.block.serialPort[1] = 0; }, 3, 17,
       "Serial Ports: None "},
      {"COM2 only moves to the first place", [](auto& r) { r.block.serialPort[0] = 0; }, 17, 17, "COM2: at 02F8"},
      {"40 MB disk", [](auto& r) {
         r.block.driveCylinders[4] = 820;
         r.block.driveHeads[4] = 6;
       }, 1, 14, "Fixed disk 0:    42.8 MB   6 heads,   820 cylinders,"},
      // 8422.6 MB: the integer part grows leftwards, the point stays at 20.
      // (Three-digit heads run into their word, as the layout has it.)
      {"disk of 1000 MB and more", [](auto& r) {
         // 1024 x 255 x 63 x 512 is 8,422,686,720 bytes, more than 32 bits can hold.
         r.block.driveCylinders[4] = 1024;
         r.block.driveHeads[4] = 255;
         r.block.driveSectors[4] = 63;
       }, 13, 14, ":  8422.6 MB  255heads,  1024 cylinders,  63 sectors"},
      {"second fixed disk on row 15", [](auto& r) {
         r.block.driveType[5] = 1;
         r.block.driveBiosNumber[5] = 0x81;
         // 306 x 4 x 17 x 512 is 10,653,696 bytes; the decimal is cut, not rounded, so 10.6 and
         // not 10.7.
         r.block.driveCylinders[5] = 306;
         r.block.driveHeads[5] = 4;
         r.block.driveSectors[5] = 17;
         r.block.driveSectorBytes[5] = 512;
       }, 1, 15, "Fixed disk 1:    10.6 MB"},
      {"diskettes 2 and 3 in the second column", [](auto& r) {
         r.block.driveType[2] = 6;
         r.block.driveBiosNumber[2] = 2;
         r.block.driveType[3] = 5;
         r.block.driveBiosNumber[3] = 3;
       }, 38, 12, "Diskette 2:    1.44 MB"},
      {"unknown diskette type shows as 320 KB", [](auto& r) { r.block.driveType[1] = 2; }, 3, 13,
       "Diskette 1:     320 KB"},
      {"secondary display", [](auto& r) {
         r.block.videoType[1] = 1;
         r.block.videoRamKb[1] = 4;
         SetFieldText(r.block.videoName[1], "MDA");
       }, 38, 6, "Secondary: MDA       VRAM Size:   4K"},
      {"serial PS/2 mouse driver 6.01", [](auto& r) {
         r.block.mouseType = 4;
         r.block.mouseButtons = 2;
         r.block.mouseDriverVersion = 0x0601;
       }, 10, 20, "Mouse: 2 button PS/2 Mouse, driver version  6.01"},
      {"serial mouse 8.20", [](auto& r) {
         r.block.mouseType = 2;
         r.block.mouseButtons = 2;
         // The version's hex digits are printed as they stand, high byte before the point: 0820h
         // is 8.20, not 8.32.
         r.block.mouseDriverVersion = 0x0820;
       }, 26, 20, "Serial Mouse, driver version  8.20"},
      {"Micro Channel", [](auto& r) {
         r.block.mcaBus = 1;
         r.block.mcaSlotCount = 8;
       }, 39, 4, "Bus type: Micro Channel,  8 Slots"},
      {"game port", [](auto& r) { r.block.gameAxes = 4; }, 5, 19, "Game Ports: 4 at 0201"},
      {"no BIOS date: no label", [](auto& r) { r.block.biosDate[0] = 0; }, 56, 0, "                    "},
      {"video copyright", [](auto& r) { SetFieldText(r.block.videoCopyright, "(C) Copyright Vexa Graphics Inc. 1984"); },
       1, 7, "Copyright: (C) Copyright Vexa Graphics Inc. 1984"},
      {"empty BIOS copyright", [](auto& r) { r.block.biosCopyright[0] = 0; }, 1, 1,
       "Copyright: No copyright information found."},
      {"EMS and XMS totals", [](auto& r) {
         r.ems.totalKb = 2048;
         r.ems.freeKb = 1920;
         r.xms.freeKb = 896;
       }, 30, 10, "Available:  1920K        Available:   896K"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    SystemConfigRecords r = AtRecords();
    tc.change(r);
    Draw(r);
    EXPECT_EQ(At(tc.column, tc.row, tc.want.size()), tc.want);
  }
}

TEST(WrapTextTest, CutsAtTheLastBlankWithinTheWidth) {
  const struct {
    const char* text;
    int width, rows;
    std::vector<std::string> want;
  } cases[] = {
      {"COPR. VEXA 1984", 64, 2, {"COPR. VEXA 1984"}},
      {"aaa bbb ccc", 7, 2, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 6, 3, {"aaa", "bbb", "ccc"}},
      {"aaa bbb ccc ddd", 7, 1, {"aaa bbb"}},
      // No blank within the width: cut hard.
      {"abcdefghij", 4, 3, {"abcd", "efgh", "ij"}},
      {"", 40, 2, {"No copyright information found."}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    EXPECT_EQ(WrapText(tc.text, tc.width, tc.rows), tc.want);
  }
}

// Bit 0 of the machine status word is protection enable and 20000h in EFLAGS is the V86 flag. With
// both set the expected text is protected mode. The last two rows set bits the processor does not
// have, and these must be ignored.
TEST(ProcessorModeTest, AsksOnlyWhatTheProcessorHas) {
  const struct {
    uint8_t cpu;
    uint16_t msw;
    uint32_t eflags;
    const char* want;
  } cases[] = {
      {7, 0xFFF0, 0, ""},
      {7, 0xFFF1, 0, "(Protected mode)"},
      {8, 0xFFF1, 0x20202, "(Protected mode)"},
      {8, 0xFFF0, 0x20202, "(V86 mode)"},
      {7, 0xFFF0, 0x20202, ""},  // a 286 has no EFLAGS
      {1, 0xFFFF, 0x20202, ""},  // nor an 8088 a machine status word
  };
  for (const auto& tc : cases) {
    FakeMachine m;
    m.msw = tc.msw;
    m.eflags = tc.eflags;
    EXPECT_EQ(ProcessorModeText(tc.cpu, m), tc.want) << int(tc.cpu) << " " << tc.msw;
  }
}

TEST_F(SystemConfigTest, KeysFormatPrintAndLeave) {
  FakeMachine m;
  m.msw = 0xFFF1;
  // X does nothing, F2 asks for the format once and redraws, F10 prints and Esc leaves. The single
  // window afterwards shows that the redraw does not open another.
  rig.keys = {'X', viewkey::kF2, viewkey::kF10, viewkey::kEsc};
  ShowSystemConfiguration(client, AtRecords(), m);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].title, "System Configuration");
  EXPECT_TRUE(rig.windows[0].f10);
  EXPECT_EQ(rig.displayFormatChoices, 1);
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"System Configuration"});
  EXPECT_EQ(rig.prompts.front(), "\263F2 Format\263");
  EXPECT_EQ(At(3, 3, 33), "Processor: 80286 (Protected mode)");
  EXPECT_TRUE(rig.keys.empty());
}

}  // namespace
}  // namespace kv
