#include "utilities/dos_drive.h"

#include <gtest/gtest.h>

#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

// The drive question against the equipment word INT 11h gives.
class SelectDosDriveTest : public ::testing::Test {
 protected:
  SelectDosDriveTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    rig.cpu.SetVector(0x11, rig.cpu.InstallStub({0x0000, 0x0070}, [this](pc::Regs& r) { r.SetAx(equipment); },
                                                rig.cpu.NewOwner()));
  }
  int Ask(std::initializer_list<uint16_t> keys, bool hardOnly = false) {
    rig.keys = keys;
    return SelectDosDrive(client, 3, 4, hardOnly);
  }
  FakeMainProgram rig;
  ServiceClient client;
  uint16_t equipment = 0;
};

TEST_F(SelectDosDriveTest, DisketteLettersNeedTheirDrives) {
  const struct {
    uint16_t equipment;
    bool hardOnly;
    uint16_t key;
    int want;  // -1: refused, and the following Esc ends the question
  } cases[] = {
      {0x0000, false, 'A', -1}, {0x0001, false, 'A', 0}, {0x0001, false, 'B', -1},
      {0x0041, false, 'B', 1},  {0x0041, true, 'A', -1}, {0x0000, false, 'C', 2},
      {0x0000, true, 'Z', 25},  {0x0000, false, '1', -1},
  };
  for (const auto& tc : cases) {
    equipment = tc.equipment;
    EXPECT_EQ(Ask({tc.key, FakeMainProgram::kEsc}, tc.hardOnly), tc.want) << char(tc.key) << tc.equipment;
  }
  ASSERT_FALSE(rig.windows.empty());
  EXPECT_EQ(rig.windows.back().title, "Select DOS Drive Letter");
  EXPECT_EQ(rig.windows.back().width, 26);
}

}  // namespace
}  // namespace kv
