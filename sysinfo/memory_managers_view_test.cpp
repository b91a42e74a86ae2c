/*
 * Runs the expanded and extended memory windows against a fake main program and compares the
 * characters they leave on its screen. The tests fill the records by hand, queue keys in the rig,
 * call a Show function and read the rows back through the fixture. Print titles, format choices
 * and window sizes come from what the rig has recorded.
 */
#include "sysinfo/memory_managers_view.h"

#include <gtest/gtest.h>

#include <string>

#include "overlay/records/record_io.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

class MemoryManagersViewTest : public ::testing::Test {
 protected:
  MemoryManagersViewTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {}
  // Reads from the newest window in rig.windows, so one must have been opened. The + 1 on each
  // axis steps over the frame.
  std::string Row(int row, size_t n = 42) {
    const auto& w = rig.windows.back();
    return rig.At(w.x + 1, w.y + 1 + row, n);
  }
  FakeMainProgram rig;
  ServiceClient client;
};

EmsInfo ActiveEms40() {
  EmsInfo e{};
  e.state = 2;
  e.version = 40;
  e.pageFrame = 0xD000;
  e.physicalPages = 4;
  e.totalPages = 128;
  e.freePages = 120;
  e.totalHandles = 64;
  e.freeHandles = 62;
  e.alternateSets = 7;
  e.rawPageSize = 1024;
  e.rawPages = 128;
  e.freeRawPages = 120;
  // 128 pages of 16 KB make 2048 KB and 120 free ones 1920 KB, so the page and kilobyte figures
  // agree.
  e.totalKb = 2048;
  e.freeKb = 1920;
  SetFieldText(e.managerText, "Kestrel Expanded Memory Manager 386 Version 4.20");
  return e;
}

TEST_F(MemoryManagersViewTest, ActiveEmsShowsEveryFigure) {
  MemoryMap map{};
  // 0x1C000 is 114688 bytes, shown as 112K; 0x800 is 2K.
  map.umbTotal = 0x1C000;
  map.umbFree = 0x800;
  map.umbProvider = 5;
  // The first two keys lead to the one format choice and the one print checked below; 27 is Esc
  // and ends the window.
  rig.keys = {316, 370, 27};
  ShowEmmInformation(client, ActiveEms40(), map);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].title, "EMM Information");
  EXPECT_EQ(rig.windows[0].width, 42);
  EXPECT_EQ(rig.windows[0].height, 17);
  EXPECT_EQ(Row(0), "    Kestrel Expanded Memory Manager 386   ");
  EXPECT_EQ(Row(4, 24), "      EMS Version: 4.0  ");
  EXPECT_EQ(Row(5, 24), "       Page Frame: D000 ");
  EXPECT_EQ(Row(7), "    Logical Pages:   128   Free:   120    ");
  EXPECT_EQ(Row(8), "          Handles:    64   Free:    62    ");
  EXPECT_EQ(Row(13), "  Expanded Memory:  2048K  Free:  1920K   ");
  EXPECT_EQ(Row(15), "     Upper Memory:   112K  Free:     2K   ");
  EXPECT_EQ(Row(16, 32), "  Allocation type: DOS 5.x UMBs ");
  EXPECT_EQ(rig.displayFormatChoices, 1);
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"EMS Overview"});
}

TEST_F(MemoryManagersViewTest, InactiveEmsAndUmbProviders) {
  EmsInfo e = ActiveEms40();
  e.state = 1;
  MemoryMap map{};
  map.umbProvider = 2;  // QEMM, but no upper memory blocks
  rig.keys = {27};
  ShowEmmInformation(client, e, map);
  EXPECT_EQ(Row(6, 42), "   EMS functions are currently inactive.  ");
  // The version row stays blank although the record still holds version 40: state 1 suppresses the
  // figures.
  EXPECT_EQ(Row(4, 42), std::string(42, ' '));
  EXPECT_EQ(Row(16, 24), "  Allocation type: None ");

  // A total of 0 gives "None" even for provider 3, which has a name once there is memory.
  EXPECT_EQ(UmbAllocationName(0, 3), "None");
  EXPECT_EQ(UmbAllocationName(16, 3), "386MAX UMBs");
  EXPECT_EQ(UmbAllocationName(16, 9), "Unknown");
  EXPECT_EQ(UmbAllocationName(16, 0), "None");
}

TEST_F(MemoryManagersViewTest, Ems32ReadsWithOneDecimal) {
  EmsInfo e = ActiveEms40();
  e.version = 32;
  e.eems = 1;
  // The Draw function needs an open window and reads no keys, so none are queued.
  OpenItemWindow(client, 42, 17, {});
  DrawEmmInformation(client, e, MemoryMap{});
  EXPECT_EQ(Row(4, 38), "      EMS Version: 3.2 (also EEMS 3.2)");
}

TEST_F(MemoryManagersViewTest, XmmWindowFromXmsInfo) {
  XmsInfo x{};
  // XMS versions count in hundredths, 300 being 3.00, where the EMS record's 40 means 4.0.
  x.version = 300;
  x.revision = 260;
  x.entrySegment = 0x0C42;
  x.entryOffset = 0x0010;
  x.hma = 2;
  x.a20 = 1;
  x.freeHandles = 31;
  x.freeKb = 1024;
  SetFieldText(x.driverText, "Kestrel XMS Driver");
  rig.keys = {370, 27};
  ShowXmmInformation(client, x, 3072);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].title, "");
  EXPECT_EQ(rig.windows[0].height, 12);
  EXPECT_EQ(Row(0), "            Kestrel XMS Driver            ");
  EXPECT_EQ(Row(4, 26), "        XMS Version:  3.00");
  EXPECT_EQ(Row(5, 26), "  Internal revision:  2.60");
  EXPECT_EQ(Row(6, 30), " Driver entry point: 0C42:0010");
  EXPECT_EQ(Row(7, 36), "   High Memory Area: Currently used ");
  EXPECT_EQ(Row(8, 30), "           A20 Line: Enabled  ");
  EXPECT_EQ(Row(9, 26), "  Handles available:    31");
  // The total is the CMOS figure passed as an argument; only the free part comes from the XMS
  // record.
  EXPECT_EQ(Row(11), "    Extended Memory:  3072K  Free:  1024K ");
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"XMS Overview"});

  x.hma = 0;
  // 7 is no known A20 state, so the value is expected blank.
  x.a20 = 7;
  x.version = 302;
  DrawXmmInformation(client, x, 0);
  EXPECT_EQ(Row(4, 26), "        XMS Version:  3.02");
  EXPECT_EQ(Row(7, 36), "   High Memory Area: Does not exist ");
  EXPECT_EQ(Row(8, 30), "           A20 Line:          ");
}

}  // namespace
}  // namespace kv
