// The start-up inventory on each built-in machine: RKV boots, KVOVL0
// gathers the inventory and the memory map, and at the Offline menu the
// main program's OverlayBlock, EmsInfo and XmsInfo hold what the machine
// is; the Config items that do not apply are the ones ruled out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/rkv_main.h"
#include "kernel/startup.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "pc/dos/dos.h"
#include "pc/host/front_end.h"
#include "pc/host/script.h"
#include "pc/machine/machine.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

struct Records {
  kv::OverlayBlock block{};
  kv::MemoryMap map{};
  kv::EmsInfo ems{};
  kv::XmsInfo xms{};
};

// Takes RKV's records the first time the Offline menu shows its highlight:
// RKV is then the running program, its data segment right after its PSP.
class OfflineMenuSnapshot : public FrontEnd {
 public:
  explicit OfflineMenuSnapshot(Machine& m) : m_(m) {}
  void Frame(MachineView& view) override {
    if (taken_ || !Shows(view.Screen(), "\x10" "Dial Controller")) return;
    using L = kv::RkvLayout;
    const uint16_t data = uint16_t(m_.dos()->state().currentPsp + 0x10);
    Records r;
    r.block = kv::ReadRecord<kv::OverlayBlock>(m_.memory(), {L::kBlock, data});
    r.map = kv::ReadRecord<kv::MemoryMap>(m_.memory(), {L::kMemoryMap, data});
    r.ems = kv::ReadRecord<kv::EmsInfo>(m_.memory(), {L::kEmsInfo, data});
    r.xms = kv::ReadRecord<kv::XmsInfo>(m_.memory(), {L::kXmsInfo, data});
    records_ = r;
    taken_ = true;
  }
  const std::optional<Records>& records() const { return records_; }

 private:
  static bool Shows(const ScreenView& s, const std::string& text) {
    if (!s.text) return false;
    for (int row = 0; row < s.rows; ++row) {
      std::string line;
      for (int c = 0; c < s.cols; ++c) line.push_back(char(s.cells[size_t(row * s.cols + c)] & 0xFF));
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  Machine& m_;
  bool taken_ = false;
  std::optional<Records> records_;
};

struct ProfileCase {
  const char* profile;
  std::vector<int> disabledConfigItems;
  std::function<void(const Records&, const Profile&)> check;
};

std::string Text(const char* field) { return std::string(field); }

// What a failure report shows of the records.
std::string Describe(const Records& r) {
  const kv::OverlayBlock& b = r.block;
  std::ostringstream s;
  s << std::hex << "cpu " << +b.cpuType << " fpu " << +b.fpuType << " cmos " << +b.cmosKind << " mca "
    << +b.mcaBus << " slots " << +b.mcaSlotCount << " kbd " << +b.keyboardEnhanced << " irq "
    << +b.irqLines << " dma " << +b.dmaChannels << "\ncom";
  for (int i = 0; i < 4; ++i) s << " " << +b.serialPort[i];
  s << " lpt";
  for (int i = 0; i < 4; ++i) s << " " << +b.parallelPort[i];
  s << "\ndrives";
  for (int i = 0; i < 6; ++i)
    s << " [" << b.driveLetter[i] << " t" << +b.driveType[i] << " n" << +b.driveBiosNumber[i] << " "
      << std::dec << +b.driveCylinders[i] << "/" << +b.driveHeads[i] << "/" << +b.driveSectors[i]
      << std::hex << "]";
  s << "\nvideo " << std::dec << +b.videoType[0] << "," << +b.videoType[1] << " " << b.videoName[0] << ","
    << b.videoName[1] << " " << +b.videoRamKb[0] << "," << +b.videoRamKb[1] << " '" << b.videoCopyright
    << "'\nmouse t" << +b.mouseType << " irq " << +b.mouseIrq << " b" << +b.mouseButtons << " v" << std::hex
    << +b.mouseDriverVersion << "\ndate '" << b.biosDate << "' type '" << b.computerType << "'\nbios '"
    << b.biosCopyright << "'\nnet " << +b.networkKind << " nb " << +b.netbiosPresent << " ext "
    << std::dec << +b.cmosExtMemKb << " cmosdisk " << +b.cmosDiskette[0] << "," << +b.cmosDiskette[1]
    << " fixed " << +b.cmosFixedDisk[0] << "," << +b.cmosFixedDisk[1] << " game " << +b.gameAxes
    << "\nems state " << +r.ems.state << " xms " << std::hex << +r.xms.version << " map entries "
    << std::dec << +r.map.entryCount;
  return s.str();
}

class InventoryScenarioTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(InventoryScenarioTest, InventoryAtTheOfflineMenu) {
  const ProfileCase& c = GetParam();
  const auto& names = BuiltinProfileNames();
  if (std::find(names.begin(), names.end(), c.profile) == names.end())
    GTEST_SKIP() << "no built-in profile " << c.profile;
  const auto dir = scenario::FreshDir("rkv-inventory-test", c.profile);
  std::filesystem::create_directories(dir / "C");
  MachineOptions o;
  o.machineDir = dir.string();
  o.lines.modemListen = "127.0.0.1:0";
  Machine m(scenario::Builtin(c.profile), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  auto script = ParseScript(
      "wait \"Press any key to begin\" 30000\n"
      "key Space\n"
      "wait \"\\x10Dial Controller\" 5000\n",
      "inventory.rkv", &err);
  ASSERT_TRUE(script) << err;
  OfflineMenuSnapshot snapshot(m);
  ScriptRunner runner(std::move(*script), snapshot, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  m.Run(runner);
  ASSERT_TRUE(errs.str().empty()) << errs.str();
  ASSERT_TRUE(snapshot.records()) << "the Offline menu never showed";
  const Records& r = *snapshot.records();
  SCOPED_TRACE(Describe(r));
  if (std::getenv("RKV_INVENTORY_DUMP")) std::printf("%s: %s\n", c.profile, Describe(r).c_str());
  EXPECT_EQ(kv::ConfigItemsToDisable(r.block, r.ems, r.xms), c.disabledConfigItems);
  c.check(r, m.profile());
}

const ProfileCase kCases[] = {
    {"xt", {1, 5, 6, 7, 8},
     [](const Records& r, const Profile&) {
       const kv::OverlayBlock& b = r.block;
       EXPECT_EQ(Text(b.computerType), "PC Compatible");
       EXPECT_EQ(+b.cpuType, 1);
       EXPECT_EQ(+b.cmosKind, 0);
       EXPECT_EQ(+b.irqLines, 8);
       EXPECT_EQ(+b.dmaChannels, 4);
       EXPECT_EQ(+b.serialPort[0], 0x3F8);
       EXPECT_EQ(+b.parallelPort[0], 0x378);
       EXPECT_EQ(Text(b.driveLetter[4]), "C");
     }},
    {"at", {5, 6, 7, 8},
     [](const Records& r, const Profile&) {
       const kv::OverlayBlock& b = r.block;
       EXPECT_EQ(Text(b.computerType), "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
       EXPECT_EQ(Text(b.biosDate).size(), 8u);
       EXPECT_EQ(+b.cpuType, 7);
       EXPECT_EQ(+b.fpuType, 3);
       EXPECT_EQ(+b.cmosKind, 1);
       EXPECT_EQ(+b.mcaBus, 0);
       EXPECT_EQ(+b.irqLines, 16);
       EXPECT_EQ(+b.dmaChannels, 8);
       EXPECT_EQ(+b.serialPort[0], 0x3F8);
       EXPECT_EQ(+b.serialPort[1], 0x2F8);
       EXPECT_EQ(+b.driveType[4], 1);
       EXPECT_EQ(Text(b.driveLetter[4]), "C");
       // The map came back beside the block.
       EXPECT_NE(+r.map.entryCount, 0);
     }},
    {"ps2", {5, 6, 7},
     [](const Records& r, const Profile& p) {
       const kv::OverlayBlock& b = r.block;
       EXPECT_EQ(+b.mcaBus, 1);
       EXPECT_EQ(+b.cmosKind, 2);
       ASSERT_EQ(+b.mcaSlotCount, int(std::min<size_t>(p.mcaSlots.size(), 20)));
       for (size_t i = 0; i < p.mcaSlots.size() && i < 20; ++i)
         EXPECT_EQ(+b.mcaAdapterId[i], p.mcaSlots[i].adapterId) << i;
       char type[64];
       std::snprintf(type, sizeof type, "PS/2 COMPATIBLE (M=%02XH, S=%02XH, R=%02XH)", p.bios.model,
                     p.bios.submodel, p.bios.revision);
       EXPECT_EQ(Text(b.computerType), type);
     }},
    {"386", {7, 8},
     [](const Records& r, const Profile&) {
       EXPECT_EQ(+r.block.cpuType, 8);
       EXPECT_EQ(Text(r.block.computerType), "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
     }},
    {"xt-dual", {1, 5, 6, 7, 8},
     [](const Records& r, const Profile&) { EXPECT_EQ(Text(r.block.computerType), "PC Compatible"); }},
    {"net", {5, 6, 8},
     [](const Records& r, const Profile&) {
       EXPECT_NE(+r.block.networkKind, 0);
       EXPECT_EQ(Text(r.block.computerType), "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
     }},
};

INSTANTIATE_TEST_SUITE_P(Profiles, InventoryScenarioTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.profile;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace pc
