// The start-up inventory on each built-in machine: RKV boots, KVOVL0
// gathers the inventory and the memory map, and at the Offline menu the
// main program's OverlayBlock, EmsInfo and XmsInfo hold what the machine
// is; the Config items that do not apply are the ones ruled out, and in a
// session the Config pull-down draws exactly those as disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "kernel/rkv_main.h"
#include "kernel/startup.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "pc/dos/dos.h"
#include "host/front_end.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"
#include "testkit/profile_facts.h"

namespace pc {
namespace {

// One moment's copy of RKV's four inventory records, held on the host side. It stays valid after
// the machine has gone on running or has been destroyed, so the tests can judge it at leisure.
struct Records {
  kv::OverlayBlock block{};
  kv::MemoryMap map{};
  kv::EmsInfo ems{};
  kv::XmsInfo xms{};
};

// Takes RKV's records the first time the Offline menu shows its highlight:
// RKV is then the running program, its data segment right after its PSP.
class OfflineMenuSnapshot : public host::FrontEnd {
 public:
  explicit OfflineMenuSnapshot(Machine& m) : m_(m) {}
  // Looks at each frame until the highlight first appears, then copies all four records in one go
  // and sets taken_, so later frames cost one test and cannot replace the snapshot.
  void Frame(host::View& view) override {
    // The literal is split because a hex escape takes every hex digit that follows: written as one
    // string, the D of Dial would be swallowed into the escape.
    if (taken_ || !Shows(view.Screen(), "\x10" "Dial Controller")) return;
    using L = kv::RkvLayout;
    // A PSP is 256 bytes, which is 10h paragraphs, so the data segment is the PSP's segment plus
    // 10h: a PSP at 1234h puts the data at 1244h. This holds only while RKV is the current
    // process.
    const uint16_t data = uint16_t(m_.dos()->state().currentPsp + 0x10);
    Records r;
    r.block = kv::ReadRecord<kv::OverlayBlock>(m_.memory(), {L::kBlock, data});
    r.map = kv::ReadRecord<kv::MemoryMap>(m_.memory(), {L::kMemoryMap, data});
    r.ems = kv::ReadRecord<kv::EmsInfo>(m_.memory(), {L::kEmsInfo, data});
    r.xms = kv::ReadRecord<kv::XmsInfo>(m_.memory(), {L::kXmsInfo, data});
    records_ = r;
    taken_ = true;
  }
  // Empty until the highlight has been seen; callers must test it before reading.
  const std::optional<Records>& records() const { return records_; }

 private:
  // Searches row by row, taking the low byte of each cell as its character, so the attribute does
  // not matter. Text that runs over a row's end is not found, and a graphics screen never matches.
  static bool Shows(const host::ScreenView& s, const std::string& text) {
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

// One machine and what its inventory must give. The item numbers are positions in the Config
// pull-down counted from 0, and the list is compared as a vector, so it must be in ascending
// order. The check adds what is particular to this profile.
struct ProfileCase {
  const char* profile;
  std::vector<int> disabledConfigItems;
  std::function<void(const Records&, const Profile&)> check;
};

// Turns a zero-terminated field into a string, so that EXPECT_EQ compares the characters and not
// two addresses.
std::string Text(const char* field) { return std::string(field); }

// What a failure report shows of the records.
std::string Describe(const Records& r) {
  const kv::OverlayBlock& b = r.block;
  std::ostringstream s;
  // The unary plus promotes byte fields to int; without it the stream would print them as
  // characters. The hex setting sticks, so every later switch to decimal has to be undone where
  // hex is wanted again.
  s << std::hex << "cpu " << +b.cpuType << " fpu " << +b.fpuType << " cmos " << +b.cmosKind << " mca "
    << +b.mcaBus << " slots " << +b.mcaSlotCount << " kbd " << +b.keyboardEnhanced << " irq "
    << +b.irqLines << " dma " << +b.dmaChannels << "\ncom";
  for (int i = 0; i < 4; ++i) s << " " << +b.serialPort[i];
  s << " lpt";
  for (int i = 0; i < 4; ++i) s << " " << +b.parallelPort[i];
  s << "\ndrives";
  // Cylinders, heads and sectors are printed in decimal and the stream is put back to hex before
  // the next drive's type and BIOS number, which would otherwise change base after the first
  // drive.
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

// The memory map as the detail windows list it, for RKV_INVENTORY_DUMP.
std::string DescribeMap(const kv::MemoryMap& m) {
  std::ostringstream s;
  s << std::hex << std::uppercase << "dosKind " << +m.dosKind << " programMcb " << m.programMcb
    << " tpaFree " << m.tpaFree << " masterEnv " << m.masterEnvSegment << " umbTotal " << m.umbTotal
    << " umbFree " << m.umbFree << "\n";
  // The count comes out of the guest's memory, so the second bound keeps the walk within the first
  // 64 entries whatever it says.
  for (int i = 0; i < m.entryCount && i < 64; ++i) {
    // A width applies to the next value only and is set again for each column. The name is read to
    // at most 20 characters, so one that fills them without a closing zero is still printed
    // correctly.
    const kv::MemoryMapEntry& e = m.entries[i];
    s << "  " << +e.area << " " << std::setw(2) << +e.type << " " << std::setw(6) << e.start << " "
      << std::setw(6) << e.size << " " << std::setw(4) << e.owner << " " << std::string(e.name, strnlen(e.name, 20))
      << "\n";
  }
  return s.str();
}

// Boots the machine and runs RKV to its Offline menu; the records as RKV
// holds them then.
std::optional<Records> BootToOfflineMenu(Profile profile, const std::string& tag) {
  // The tag gives each case a directory of its own, so files from one boot cannot colour another.
  const auto dir = scenario::FreshDir("rkv-inventory-test", tag);
  std::filesystem::create_directories(dir / "C");
  MachineOptions o;
  o.machineDir = dir.string();
  // Port 0 lets the host system pick a free port, so runs side by side do not collide.
  o.lines.modemListen = "127.0.0.1:0";
  Machine m(std::move(profile), o);
  std::string err;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void. A script that does not parse returns no records, which the calling tests turn into their
  // own fatal failure.
  EXPECT_TRUE(m.Prepare(&err)) << err;
  auto script = host::ParseScript(
      std::string(scenario::kScriptToOfflineMenu),
      "inventory.rkv", &err);
  EXPECT_TRUE(script) << err;
  if (!script) return std::nullopt;
  OfflineMenuSnapshot snapshot(m);
  // The machine is given only the runner; the snapshot sits behind it and receives its frames from
  // there.
  host::ScriptRunner runner(std::move(*script), snapshot, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  m.Run(runner);
  EXPECT_TRUE(errs.str().empty()) << errs.str();
  return snapshot.records();
}

class InventoryScenarioTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(InventoryScenarioTest, InventoryAtTheOfflineMenu) {
  const ProfileCase& c = GetParam();
  const auto& names = BuiltinProfileNames();
  // A profile that is not built in skips the case here, before Builtin is asked for it.
  if (std::find(names.begin(), names.end(), c.profile) == names.end())
    GTEST_SKIP() << "no built-in profile " << c.profile;
  const std::optional<Records> taken = BootToOfflineMenu(scenario::Builtin(c.profile), c.profile);
  ASSERT_TRUE(taken) << "the Offline menu never showed";
  const Records& r = *taken;
  SCOPED_TRACE(Describe(r));
  // The variable only has to exist; even an empty value turns the dump on.
  if (std::getenv("RKV_INVENTORY_DUMP"))
    std::printf("%s: %s\n%s", c.profile, Describe(r).c_str(), DescribeMap(r.map).c_str());
  // The rule is applied here to the copied records. ConfigPullDownTest checks the drawn menu
  // against the same kind of list, so a change to the rule has to agree with both tables.
  EXPECT_EQ(kv::ConfigItemsToDisable(r.block, r.ems, r.xms), c.disabledConfigItems);
  // RKV runs under the resident command interpreter, whose environment is
  // the master environment.
  const kv::MemoryMapEntry* master = nullptr;
  // There is no break, so if several entries had type 9 the last one would be used.
  for (int i = 0; i < r.map.entryCount && i < 64; ++i)
    if (r.map.entries[i].type == 9) master = &r.map.entries[i];
  ASSERT_NE(master, nullptr);
  const uint32_t masterStart = master->start;
  // The entry starts at the memory control block, one paragraph below the environment itself. An
  // environment at segment 0F51h has its block at 0F50h, which is linear address F500h.
  EXPECT_EQ(masterStart, uint32_t(r.map.masterEnvSegment - 1) * 16);
  EXPECT_EQ(std::string(master->name), "COMMAND");
  // What every machine's inventory must show of the machine it is.
  const testkit::ProfileFacts& f = testkit::FactsOf(c.profile);
  const kv::OverlayBlock& b = r.block;
  EXPECT_EQ(+b.cpuType, int(f.cpu));
  EXPECT_EQ(+b.fpuType, int(f.fpu));
  EXPECT_EQ(+b.cmosKind, int(f.cmos));
  EXPECT_EQ(+b.irqLines, f.irqLines());
  EXPECT_EQ(+b.dmaChannels, f.dmaChannels());
  // Ports the machine lacks must read as zero: with two serial ports in the facts, COM3 and COM4
  // are expected to be 0.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(+b.serialPort[i], i < f.serial.size() ? f.serial[i] : 0) << "COM" << i + 1;
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(+b.parallelPort[i], i < f.parallel.size() ? f.parallel[i] : 0) << "LPT" << i + 1;
  // An ASSERT inside a check leaves only that lambda, so anything added after this call would
  // still run.
  c.check(r, scenario::Builtin(c.profile));
}

// Item 1, CMOS edit, is ruled out only on the two XT machines. Items 5 and 6, EMM and XMM, can be
// chosen only on the 386, item 7, the network, only on net, and item 8, the POS adapters, only on
// the PS/2.
const ProfileCase kCases[] = {
    {"xt", {1, 5, 6, 7, 8},
     [](const Records& r, const Profile&) {
       const kv::OverlayBlock& b = r.block;
       EXPECT_EQ(Text(b.computerType), "PC Compatible");
       EXPECT_EQ(Text(b.driveLetter[4]), "C");
     }},
    {"at", {5, 6, 7, 8},
     [](const Records& r, const Profile&) {
       const kv::OverlayBlock& b = r.block;
       EXPECT_EQ(Text(b.computerType), "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
       EXPECT_EQ(Text(b.biosDate).size(), 8u);
       EXPECT_EQ(+b.mcaBus, 0);
       EXPECT_EQ(+b.driveType[4], 1);
       EXPECT_EQ(Text(b.driveLetter[4]), "C");
       // The map came back beside the block.
       EXPECT_NE(+r.map.entryCount, 0);
     }},
    {"ps2", {5, 6, 7},
     [](const Records& r, const Profile& p) {
       const kv::OverlayBlock& b = r.block;
       EXPECT_EQ(+b.mcaBus, 1);
       // Fatal, so adapter numbers are compared only once the slot counts agree. Both the count
       // and the loop stop at 20 slots.
       ASSERT_EQ(+b.mcaSlotCount, int(std::min<size_t>(p.mcaSlots.size(), 20)));
       for (size_t i = 0; i < p.mcaSlots.size() && i < 20; ++i)
         EXPECT_EQ(+b.mcaAdapterId[i], p.mcaSlots[i].adapterId) << i;
       char type[64];
       // The expected text is built from the profile's own BIOS bytes, each as two upper-case hex
       // digits, so a revision of 5 must appear as 05H.
       std::snprintf(type, sizeof type, "PS/2 COMPATIBLE (M=%02XH, S=%02XH, R=%02XH)", p.bios.model,
                     p.bios.submodel, p.bios.revision);
       EXPECT_EQ(Text(b.computerType), type);
     }},
    {"386", {7, 8},
     [](const Records& r, const Profile&) {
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

// The Config pull-down in a session: an item ruled out is drawn all in
// one colour, an item that can be chosen has its hot letter in another.
std::vector<int> DisabledConfigItemsOnScreen(Machine& m) {
  // The index in this table is the item number that is reported, so the order must follow the
  // numbering used in the case tables.
  static constexpr const char* kItems[] = {
      "System configuration", "CMOS edit",           "Interrupts and DMA",
      "Memory map",           "DOS information",     "EMM information",
      "XMM information",      "Network information", "POS adapter information",
  };
  // A text page is 80 by 25 cells of two bytes, character first and attribute second: 4000 bytes.
  std::vector<uint8_t> video(4000);
  m.memory().ReadFar(0xB800, 0, video.data(), video.size());
  std::vector<int> disabled;
  // Item 0, System configuration, is not examined and so can never appear in the result.
  for (int item = 1; item < 9; ++item) {
    const std::string name = kItems[item];
    // The screen is searched as one run of 2000 cells, and the bound keeps the whole name inside
    // it. The first match decides; a name that is not on the screen adds nothing to the list.
    for (int cell = 0; cell + int(name.size()) <= 2000; ++cell) {
      bool same = true;
      for (size_t k = 0; k < name.size() && same; ++k) same = char(video[size_t(2 * (cell + int(k)))] & 0x7F) == name[k];
      if (!same) continue;
      // Compares the attributes of the name's first two letters. For a name at cell 100 these are
      // bytes 201 and 203; equal means one colour, hence disabled. A hot letter further along the
      // name would not be noticed.
      if (video[size_t(2 * cell + 1)] == video[size_t(2 * cell + 3)]) disabled.push_back(item);
      break;
    }
  }
  return disabled;
}

struct SessionCase {
  const char* profile;
  std::vector<int> disabledConfigItems;
};

class ConfigPullDownTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ConfigPullDownTest, DisablesWhatDoesNotApply) {
  const SessionCase& c = GetParam();
  const auto& names = BuiltinProfileNames();
  if (std::find(names.begin(), names.end(), c.profile) == names.end())
    GTEST_SKIP() << "no built-in profile " << c.profile;
  const auto dir = scenario::FreshDir("rkv-inventory-session", c.profile);
  std::filesystem::create_directories(dir / "C");
  // The machine and the controller meet on this network, and the machine's options hold a pointer
  // to it, so it is declared before both and outlives them.
  host::FakeNetwork net;
  MachineOptions o;
  o.machineDir = dir.string();
  o.lines.network = &net;
  o.lines.paced = false;
  o.lines.modemListen = "127.0.0.1:" + std::to_string(scenario::kModemPort);
  Machine m(scenario::Builtin(c.profile), o);
  ctl::EngineOptions eo;
  eo.hello.siteName = "Support Centre";
  scenario::ControllerSide controller(net, eo);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  controller.Call();
  std::optional<std::vector<int>> seen;
  // While the pull-down is open each pump reads it again and overwrites seen, so the last reading
  // counts and one taken in the middle of drawing does no harm.
  controller.EachPump([&] {
    std::vector<uint8_t> row(160);
    bool open = false;
    // Row 0 is left out. Each row is 160 bytes, so row 3 starts at offset 480.
    for (int r = 1; r < 24 && !open; ++r) {
      m.memory().ReadFar(0xB800, uint16_t(r * 160), row.data(), row.size());
      std::string text;
      for (int k = 0; k < 80; ++k) text.push_back(char(row[size_t(2 * k)] & 0x7F));
      open = text.find("OS adapter information") != std::string::npos;
    }
    if (open) seen = DisabledConfigItemsOnScreen(m);
  });
  // The doubled backslashes pass the escapes on to the script's own parser. The closing advance
  // keeps the machine running after the text appears, which gives the pump callback a finished
  // menu to read.
  auto script = host::ParseScript(
      std::string(scenario::kScriptToOfflineMenu) + scenario::kScriptAnswerByHand +
      "wait \"\\x10Diagnostics Main Menu\" 30000\n"
      "key Enter\n"
      "wait \"\\x10Config\\x11\" 20000\n"
      "key Enter\n"
      "wait \"OS adapter information\" 5000\n"
      "advance 500\n",
      "config.rkv", &err);
  ASSERT_TRUE(script) << err;
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  m.Run(runner);
  // Checked before seen, so a wait that failed is reported by the script's own message and not
  // just as a missing pull-down.
  ASSERT_TRUE(errs.str().empty()) << errs.str();
  ASSERT_TRUE(seen) << "the Config pull-down never showed";
  EXPECT_EQ(*seen, c.disabledConfigItems);
}

INSTANTIATE_TEST_SUITE_P(Profiles, InventoryScenarioTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so xt-dual
                           // becomes xt_dual.
                           std::string n = info.param.profile;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// Between them every item that can be ruled out is seen both ways.
const SessionCase kSessionCases[] = {
    {"xt", {1, 5, 6, 7, 8}},
    {"386", {7, 8}},
    {"net", {5, 6, 8}},
    {"ps2", {5, 6, 7}},
};

INSTANTIATE_TEST_SUITE_P(Profiles, ConfigPullDownTest, ::testing::ValuesIn(kSessionCases),
                         [](const auto& info) { return std::string(info.param.profile); });


// The memory analysis on every DOS the virtual PC offers, as it lays its
// structures out: the kind, the areas in order, the tables found.
struct DosCase {
  // The name serves as test name and directory tag. The minor number is the decimal one DOS
  // reports: 2.11 is 2 and 11, 3.10 is 3 and 10.
  const char* name;
  DosVersion version;
  uint8_t kind, major, minor;
  bool driveTable;
};

class MemoryMapDosTest : public ::testing::TestWithParam<DosCase> {};

TEST_P(MemoryMapDosTest, AnalysisFollowsTheDosLayout) {
  const DosCase& c = GetParam();
  // Every case uses the same AT and changes only the DOS, so a difference in the map comes from
  // the DOS layout.
  Profile p = scenario::Builtin("at");
  p.dos.version = c.version;
  const std::optional<Records> taken = BootToOfflineMenu(p, std::string("dos-") + c.name);
  ASSERT_TRUE(taken) << "the Offline menu never showed";
  const kv::MemoryMap& m = taken->map;
  SCOPED_TRACE(DescribeMap(m));
  EXPECT_EQ(+m.dosKind, +c.kind);
  EXPECT_EQ(+m.dosMajor, +c.major);
  EXPECT_EQ(+m.dosMinor, +c.minor);
  // Areas are numbered from 1, and an area's end is its last byte, not the one after. With the
  // program's block at segment 0A00h, area 2 starts at A000h and area 1 must end at 9FFFh.
  const uint32_t programStart = m.areaStart[2], systemEnd = m.areaEnd[1];
  EXPECT_EQ(programStart, uint32_t(m.programMcb) * 16);
  EXPECT_EQ(systemEnd + 1, programStart);
  EXPECT_GT(m.tpaFree, 500u * 1024);
  bool master = false, drivePaths = false;
  uint32_t end = 0;
  for (int i = 0; i < m.entryCount && i < 64; ++i) {
    const kv::MemoryMapEntry& e = m.entries[i];
    const uint32_t start = e.start, size = e.size;
    // Carried across all three areas, so the whole table must ascend. Gaps are allowed: after an
    // entry at 400h of size 100h the next may start at 500h or later, but not at 4FFh.
    EXPECT_GE(start, end) << i;  // sorted, no overlap
    end = start + size;
    EXPECT_TRUE(e.area >= 1 && e.area <= 3) << i;
    master = master || e.type == 9;
    drivePaths = drivePaths || std::string(e.name) == "Drive Path Table";
  }
  EXPECT_TRUE(master);
  EXPECT_EQ(drivePaths, c.driveTable);
}

// DR DOS reports itself as 3.31, so it is the kind, 4, that sets it apart. 3.10 and 3.30 share
// kind 3, and only 2.11 has no Drive Path Table.
INSTANTIATE_TEST_SUITE_P(
    Versions, MemoryMapDosTest,
    ::testing::Values(DosCase{"211", DosVersion::k211, 1, 2, 11, false},
                      DosCase{"300", DosVersion::k300, 2, 3, 0, true},
                      DosCase{"310", DosVersion::k310, 3, 3, 10, true},
                      DosCase{"330", DosVersion::k330, 3, 3, 30, true},
                      DosCase{"401", DosVersion::k401, 5, 4, 1, true},
                      DosCase{"500", DosVersion::k500, 7, 5, 0, true},
                      DosCase{"drdos", DosVersion::kDrDos341, 4, 3, 31, true}),
    [](const auto& info) { return std::string(info.param.name); });


// Damaged DOS tables: the inventory's walks end, RKV reaches its menu and
// the map stays within its table.
struct DamagedCase {
  // The faults are handed to the profile as they are. The DOS version is not set here: it is the
  // one the built-in profile carries, whatever the case's name says.
  const char* name;
  const char* profile;
  std::vector<std::string> faults;
};

class DamagedDosTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDosTest, InventoryEndsOnLoopingTables) {
  const DamagedCase& c = GetParam();
  Profile p = scenario::Builtin(c.profile);
  p.faults = c.faults;
  const std::optional<Records> taken = BootToOfflineMenu(p, std::string("damaged-") + c.name);
  // This is the real test that the walks end: one that went round for ever would keep RKV from its
  // menu and leave no records.
  ASSERT_TRUE(taken) << "the Offline menu never showed";
  const kv::MemoryMap& m = taken->map;
  SCOPED_TRACE(DescribeMap(m));
  // The limits hold the counts a looping chain would otherwise drive up: at most 63 map entries
  // and 40 devices. The free memory must still come out plausible, at over 400 KB.
  EXPECT_LE(+m.entryCount, 63);
  EXPECT_GT(m.tpaFree, 400u * 1024);
  EXPECT_LE(+m.deviceCount, 40);
  EXPECT_EQ(std::string(taken->block.computerType).empty(), false);
}

// A looped chain leads back into itself, while the open one is tried alone, on the XT.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedDosTest,
    ::testing::Values(
        DamagedCase{"dos330", "at", {"dos:device-chain-loop", "dos:sft-loop", "dos:buffer-loop", "dos:mcb-after-z"}},
        DamagedCase{"dos330open", "xt", {"dos:device-chain-open"}},
        DamagedCase{"dos500", "386", {"dos:device-chain-loop", "dos:sft-loop", "dos:mcb-after-z"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pc
