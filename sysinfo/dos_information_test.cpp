/*
 * Checks the DOS views at two levels: what ReadEnvironment, DeviceBitText and the drawing calls
 * give on their own, and what a whole view shows when scripted keys drive it. The fixture keeps
 * two separate machines. ServiceClient draws through the CPU in `rig`, while `image` builds the
 * driver chain, memory block and environment in `machine`, where the probe reads them. The views
 * take their keys from queues in `rig`, so a test fills those before the call and compares
 * windows, cells and printed lines after it.
 */
#include "sysinfo/dos_information.h"

#include <gtest/gtest.h>

#include <string>

#include "probe/fake_machine.h"
#include "probe/memory_table.h"
#include "probe/test_image_builder.h"
#include "sysinfo/fake_main_program.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;
using testkit::ImageBuilder;
using testkit::Lin;

class DosInformationTest : public ::testing::Test {
 protected:
  DosInformationTest() : client(rig.cpu, rig.mem, {0, 0x2000}), image(machine) {
    // NUL in DOS's segment, then CON, a block driver of two units in a
    // program's block, and the last one, CLOCK$.
    image.Device(0x0070, 0x0048, {0x0100, 0x1200}, 0x8004, "NUL     ");
    // Links are written offset first, then segment, so {0x0200, 0x1200} is 1200:0200 and has to
    // match the address given to the next Device call, or the chain breaks there.
    image.Device(0x1200, 0x0100, {0x0200, 0x1200}, 0x8013, "CON     ");
    // Bit 15 of 0x2000 is clear, which makes this a block driver: it has a unit count and no name,
    // and the views have to work out drive letters for it.
    image.Device(0x1200, 0x0200, {0x0300, 0x1200}, 0x2000, {}, 2);
    // A link of FFFF:FFFF ends the chain.
    image.Device(0x1200, 0x0300, {0xFFFF, 0xFFFF}, 0x8008, "CLOCK$  ");
    // This entry covers 0x700 to 0x116FF and the next one 0x12000 to 0x127FF. NUL at 0x748
    // therefore belongs to DOS, and the drivers at 0x12100, 0x12200 and 0x12300 to RAMDRIVE.
    addEntry(map, 1, kEntryDos, 0, 0x700, 0x11000, "DOS");
    addEntry(map, 1, kEntryDevice, 0x1200, 0x12000, 0x800, "RAMDRIVE");
  }
  // Text of one content row in the window opened last; the two +1 steps skip its frame. A window
  // has to be open, since back() on an empty list is undefined.
  std::string WindowRow(int row, size_t n = 56) {
    const auto& w = rig.windows.back();
    return rig.At(w.x + 1, w.y + 1 + row, n);
  }
  // Declaration order matters here: `client` is constructed from parts of `rig`, and `image` from
  // `machine`.
  FakeMainProgram rig;
  ServiceClient client;
  FakeMachine machine;
  ImageBuilder image;
  MemoryMap map{};
};

TEST_F(DosInformationTest, OverviewOfADosWithAndWithoutStacks) {
  map.dosMajor = 3;
  map.dosMinor = 30;
  map.bufferCount = 20;
  map.fileCount = 8;
  map.fcbCount = 4;
  map.protectedFcbs = 0;
  map.deviceCount = 12;
  map.lastDrive = 5;
  // 10880 / 1024 is 10.625, shown as 10.6K, while 0x1000 bytes give a plain 4K without a fraction.
  map.buffersSize = 10880;
  map.cdsSize = 0x1000;
  // 'X' must leave no trace, 370 prints once and 27 closes the view.
  rig.keys = {'X', 370, 27};
  ShowDosOverview(client, map);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].width, 45);
  EXPECT_EQ(rig.windows[0].height, 6);
  EXPECT_EQ(WindowRow(0, 41), "   DOS Version: 3.30                 Size");
  EXPECT_EQ(WindowRow(1, 41), "       Buffers: 20                  10.6K");
  EXPECT_EQ(WindowRow(3, 20), "          FCBs: 4, 0");
  EXPECT_EQ(WindowRow(5, 41), "    Last drive: E:                     4K");
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"DOS Overview"});

  map.dosMajor = 5;
  map.dosMinor = 0;
  map.dosKind = 4;
  map.stackCount = 9;
  map.stackSize = 256;
  map.stacksSize = 2304;
  rig.windows.clear();
  // The key queue is used up by now, so this call gets Esc at once. The stacks add a seventh row,
  // and their 2304 bytes, 2.25K, show as 2.2K.
  ShowDosOverview(client, map);
  EXPECT_EQ(rig.windows[0].height, 7);
  EXPECT_EQ(WindowRow(0, 32), "   DOS Version: 5.00 (DRDOS 5.0)");
  EXPECT_EQ(WindowRow(6, 41), "        Stacks: 9, 256               2.2K");
}

TEST_F(DosInformationTest, DeviceListWalksTheChainInOrder) {
  // The list reads its keys through ScrollList, so they go into `scrollKeys` and not into `keys`.
  rig.scrollKeys = {370, 27};
  ShowDeviceDrivers(client, map, machine, 1);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].title, "DOS Device Drivers");
  EXPECT_EQ(rig.windows[0].x, 1);
  EXPECT_EQ(rig.windows[0].y, 9);
  // One heading row and four drivers.
  EXPECT_EQ(rig.windows[0].height, 5);
  EXPECT_EQ(WindowRow(0), " Address  Name        Memory Area       Attr  Strat Intr");
  // 0070:0048 is 0x0070 * 16 + 0x48 = 0x748.
  EXPECT_EQ(WindowRow(1), " 000748   NUL         DOS               8004  0012  001D");
  EXPECT_EQ(WindowRow(2), " 012100   CON         RAMDRIVE          8013  0012  001D");
  // Two units after no other block device: the first two letters.
  EXPECT_EQ(WindowRow(3, 20), " 012200   A:, B:    ");
  EXPECT_EQ(WindowRow(4, 20), " 012300   CLOCK$    ");
  ASSERT_EQ(rig.printed.size(), 4u);
  EXPECT_EQ(rig.printSubtitles[0], kDeviceListHeading);
  // A printed row lacks the leading blank of the window row; the heading travels separately as the
  // print subtitle.
  EXPECT_EQ(rig.printed[3], "012300   CLOCK$      RAMDRIVE          8008  0012  001D");
}

TEST_F(DosInformationTest, DetailOfTheDeviceUnderTheCursor) {
  DeviceInfo d;
  SilentProbeServices quiet;
  Probe probe(machine, quiet);
  // Drivers are counted from 0 in chain order, so 2 is the block driver.
  ASSERT_TRUE(probe.deviceAt(2, d));
  OpenWindow(client, 1, 9, 57, 15, {}, true);
  DrawDeviceDetail(client, map, d);
  EXPECT_EQ(WindowRow(0), "     Name: A:, B:     Segment: 1200   Offset: 0200      ");
  EXPECT_EQ(WindowRow(1, 20), "     Size: 000800   ");
  EXPECT_EQ(WindowRow(2), "    Strategy offset: 0012   Interrupt offset: 001D      ");
  // This row and the next are read downwards as bit numbers: 1 over 5 is bit 15, above the
  // leftmost attribute digit. The single 1 of 0x2000 thus stands under 13.
  EXPECT_EQ(WindowRow(3, 30), "                     111111   ");
  EXPECT_EQ(WindowRow(4, 40), "                     5432109876543210   ");
  EXPECT_EQ(WindowRow(5, 40), "     Attribute bits: 0010000000000000   ");
  EXPECT_EQ(WindowRow(6, 57), "  0: Not Standard Input        8: Reserved               ");
  EXPECT_EQ(WindowRow(11, 57), "  5: Reserved                 13: Not IBM Format         ");
  EXPECT_EQ(WindowRow(13, 57), "  7: Reserved                 15: Block Device           ");
  EXPECT_EQ(WindowRow(14, 30), "     Next driver at: 1200:0300");

  ASSERT_TRUE(probe.deviceAt(3, d));
  // Drawn over the previous driver in the same window, so each field has to overwrite the old
  // text.
  DrawDeviceDetail(client, map, d);
  EXPECT_EQ(WindowRow(14, 36), "               Last in driver chain ");
  // NUL sits in DOS's own segment: no size of a block.
  ASSERT_TRUE(probe.deviceAt(0, d));
  // The Size field still holds text from the drawing before, so it has to be blanked and not just
  // skipped.
  DrawDeviceDetail(client, map, d);
  EXPECT_EQ(WindowRow(1, 20), std::string(20, ' '));

  // The list's F3 opens the detail of the row under the cursor and the
  // list again after it.
  rig.windows.clear();
  // The first list takes 317 and the reopened one 27. The 27 in `keys` closes the detail window
  // between them, which gives the three windows below.
  rig.scrollKeys = {317, 27};
  rig.keys = {27};
  ShowDeviceDrivers(client, map, machine, 1);
  ASSERT_EQ(rig.windows.size(), 3u);
  EXPECT_EQ(rig.windows[1].title, "DOS Device Driver Details");
  EXPECT_EQ(rig.windows[2].title, "DOS Device Drivers");
}

// Bit 15 picks the wording for the other bits: with bit 13 set, 0xA000 reads as OTB support, but
// 0x2000, a block device, as a non-IBM format. Bit 9 stays reserved even when set.
TEST(DeviceBitText, NotGoesWhereEachBitSaysIt) {
  const struct {
    int bit;
    uint16_t attribute;
    const char* text;
  } cases[] = {
      {0, 0x8001, "Standard Input"},      {0, 0x8000, "Not Standard Input"},
      {4, 0x8010, "INT 29H Output Supported"}, {4, 0x8000, "INT 29H Not Supported"},
      {6, 0x8000, "GIOCTL Not Supported"}, {11, 0x8800, "OCRM Supported"},
      {13, 0xA000, "OTB Supported"},      {13, 0x8000, "OTB Not Supported"},
      {13, 0x2000, "Not IBM Format"},     {13, 0x0000, "IBM Format"},
      {14, 0x0000, "IOCTL Not Supported"}, {15, 0x8000, "Character Device"},
      {15, 0x0000, "Block Device"},       {9, 0xFFFF, "Reserved"},
      {12, 0x1000, "Network Device"},
  };
  for (const auto& tc : cases) EXPECT_EQ(DeviceBitText(tc.bit, tc.attribute), tc.text) << tc.bit;
}

TEST_F(DosInformationTest, EnvironmentWindowAndSizes) {
  // The control block sits one paragraph below the environment, at 0x0FFF for segment 0x1000. Its
  // size of 0x10 paragraphs gives the 256 bytes expected below.
  image.Mcb(0x0FFF, 'M', 0x0800, 0x0010);
  image.Env(0x1000, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\;C:\\RKV",
                     "LONG=" + std::string(100, 'x')});
  map.masterEnvSegment = 0x1000;
  SilentProbeServices quiet;
  Probe probe(machine, quiet);
  EnvironmentFacts f = ReadEnvironment(probe, 0x1000);
  EXPECT_EQ(f.title, "Master Environment Table at 1000h");
  EXPECT_EQ(f.size, 256u);
  ASSERT_EQ(f.strings.size(), 3u);
  EXPECT_EQ(f.strings[2].size(), 105u);  // kept whole for sideways scrolling
  // Each string counts with its closing zero: 22 + 1, 15 + 1, and 105 + 1 with one more for the
  // zero that ends the table.
  EXPECT_EQ(f.used, 23u + 16u + 107u);   // the last one counts the terminator
  EXPECT_EQ(f.width, 76);                // 80 + 2 clamped

  // Short strings still open a 45-column window.
  image.Env(0x1000, {"A=1"});
  EXPECT_EQ(ReadEnvironment(probe, 0x1000).width, 45);

  // PATH= and 60 letters make 65 characters, and two more columns give the width of 67. Used is 23
  // + 65 + 2 = 90, which leaves 166 of 256.
  image.Env(0x1000, {"COMSPEC=C:\\COMMAND.COM", "PATH=" + std::string(60, 'p')});
  rig.scrollKeys = {336, 333, 333, 370, 27};
  ShowEnvironment(client, map, machine);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].width, 67);
  // The strings take rows 1 and 2, the rule row 3 and the sizes row 4.
  EXPECT_EQ(rig.windows[0].height, 5);
  EXPECT_EQ(WindowRow(1, 24), " COMSPEC=C:\\COMMAND.COM ");
  EXPECT_EQ(WindowRow(3, 3), std::string(3, '\xC4'));
  EXPECT_EQ(WindowRow(4, 45), "   Size:   256   Used:   90   Available:  166");
  EXPECT_EQ(rig.printTitles[0], "Master Environment Table at 1000h");
  EXPECT_EQ(rig.printed.size(), 2u);
}

}  // namespace
}  // namespace kv
