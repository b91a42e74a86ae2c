/*
 * Compares the machine profiles compiled into the binary with tables of expected values. The
 * parameterised test takes one row of kExpected per run and adds the facts that testkit holds for
 * the same name; the other tests loop over smaller tables or look at the set as a whole. Profiles
 * are fetched by name through BuiltinProfile, and the optional is asserted before it is
 * dereferenced, so a failed load prints its error instead of being read. The order of
 * BuiltinProfileNames() matters as well: the name list, the shared facts, the error text and the
 * description rows are all checked against it.
 */
#include <algorithm>
#include "pc/profile/builtin_profiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/profile/fault_spec.h"
#include "pc/profile/profile_loader.h"
#include "testkit/profile_facts.h"

namespace pc {
namespace {

// What each built-in machine is documented to be, beyond the facts the
// machine and inventory tests share (testkit/profile_facts.h).
struct Expected {
  const char* name;
  uint64_t hz;
  Bus bus;
  VideoKind video;
  std::vector<DisketteKind> diskettes;
  std::vector<uint16_t> disk;  // first fixed disk: cylinders, heads, sectors, CMOS type
  KeyboardKind keyboard;
  uint8_t model;
  bool configTable;
  MouseKind mouse;
  // Counts the slots whether or not they hold an adapter: ps2 has 8 here, while a later test finds
  // 2 of them populated.
  size_t mcaSlots;
};

// Rows are looked up by name, so their order is free, but a machine enters this suite only through
// its row here.
const Expected kExpected[] = {
    {"xt", 4'772'727, Bus::kIsa8, VideoKind::kCga, {DisketteKind::k360, DisketteKind::k360}, {306, 4, 17, 1},
     KeyboardKind::kXt, 0xFE, false, MouseKind::kNone, 0},
    {"at", 8'000'000, Bus::kIsa16, VideoKind::kEga, {DisketteKind::k1200, DisketteKind::k360}, {615, 4, 17, 2},
     KeyboardKind::kAt, 0xFC, true, MouseKind::kNone, 0},
    {"ps2", 16'000'000, Bus::kMca, VideoKind::kVga, {DisketteKind::k1440}, {583, 7, 36, 32}, KeyboardKind::kAt,
     0xF8, true, MouseKind::kPs2, 8},
    {"386", 33'000'000, Bus::kIsa16, VideoKind::kSvga, {DisketteKind::k1440, DisketteKind::k1200},
     {776, 8, 33, 47}, KeyboardKind::kAt, 0xFC, true, MouseKind::kSerial, 0},
    {"xt-dual", 4'772'727, Bus::kIsa8, VideoKind::kCga, {DisketteKind::k360, DisketteKind::k360},
     {306, 4, 17, 1}, KeyboardKind::kXt, 0xFE, false, MouseKind::kNone, 0},
    {"net", 33'000'000, Bus::kIsa16, VideoKind::kVga, {DisketteKind::k1440}, {1024, 16, 63, 47},
     KeyboardKind::kAt, 0xFC, true, MouseKind::kNone, 0},
};

class BuiltinProfileTest : public testing::TestWithParam<Expected> {};

TEST_P(BuiltinProfileTest, HasTheDocumentedHardware) {
  const Expected& e = GetParam();
  std::string error;
  auto p = BuiltinProfile(e.name, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->name, e.name);
  EXPECT_FALSE(p->description.empty());
  // Processor, memory sizes, port bases, CMOS and the second PIC and DMA come from the shared
  // table, so changing a value there affects the other tests that use it too.
  const testkit::ProfileFacts& f = testkit::FactsOf(e.name);
  EXPECT_EQ(p->cpu, f.cpu);
  EXPECT_EQ(p->fpu, f.fpu);
  EXPECT_EQ(p->cpuHz, e.hz);
  EXPECT_EQ(p->bus, e.bus);
  EXPECT_EQ(p->video.kind, e.video);
  EXPECT_EQ(p->baseKb, f.baseKb);
  EXPECT_EQ(p->extendedKb, f.extendedKb);
  EXPECT_EQ(p->diskettes, e.diskettes);
  // Has to be an ASSERT, because the next line indexes element 0.
  ASSERT_EQ(p->fixedDisks.size(), 1u);
  const FixedDiskProfile& d = p->fixedDisks[0];
  // Packing the geometry into one vector makes a mismatch print all four values together, for
  // example {306, 4, 17, 1} for xt. The braces reject narrowing, so these fields can be no wider
  // than 16 bits.
  EXPECT_EQ((std::vector<uint16_t>{d.cylinders, d.heads, d.sectors, d.cmosType}), e.disk);
  std::vector<uint16_t> serial, parallel;
  // The bases are compared as whole lists, so a missing port, an extra one or a changed order
  // fails as well as a wrong address.
  for (const auto& s : p->serial) serial.push_back(s.base);
  for (const auto& l : p->parallel) parallel.push_back(l.base);
  EXPECT_EQ(serial, f.serial);
  EXPECT_EQ(parallel, f.parallel);
  EXPECT_EQ(p->cmos, f.cmos);
  EXPECT_EQ(p->keyboard, e.keyboard);
  EXPECT_EQ(p->slavePic, f.slavePic);
  EXPECT_EQ(p->secondDma, f.secondDma);
  EXPECT_EQ(p->bios.model, e.model);
  EXPECT_EQ(p->bios.configTable, e.configTable);
  // Bit 1 of the feature byte says the machine has a Micro Channel bus. ps2 must have it set; at,
  // 386 and net have a configuration table but must leave it clear. The two XTs have no table, so
  // their side is false without the byte being looked at.
  EXPECT_EQ(p->bios.configTable && (p->bios.featureByte & 0x02), e.bus == Bus::kMca);
  EXPECT_EQ(p->mouse, e.mouse);
  EXPECT_EQ(p->mcaSlots.size(), e.mcaSlots);
  EXPECT_TRUE(p->faults.empty());
  // The inventory accepts a ROM date when the third and sixth characters are "/".
  ASSERT_EQ(p->bios.date.size(), 8u);
  EXPECT_EQ(p->bios.date[2], '/');
  EXPECT_EQ(p->bios.date[5], '/');
}

INSTANTIATE_TEST_SUITE_P(Machines, BuiltinProfileTest, testing::ValuesIn(kExpected),
                         [](const auto& info) {
                           // GoogleTest does not accept a hyphen in a parameter name: "xt-dual"
                           // becomes "mxt_dual" and "386" becomes "m386". The results must stay
                           // distinct, so two machines must not differ only by "-" against "_".
                           std::string n = std::string("m") + info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(BuiltinProfilesTest, EachMachineRunsTheDosItWasSoldWith) {
  struct Case {
    const char* name;
    DosVersion version;
    uint16_t files, buffers;
    bool high, umb, v86;
    std::vector<std::string> devices;
  } cases[] = {
      {"xt", DosVersion::k330, 20, 15, false, false, false, {}},
      {"at", DosVersion::k330, 20, 20, false, false, false, {}},
      {"ps2", DosVersion::k401, 20, 20, false, false, false, {}},
      {"386", DosVersion::k500, 30, 20, true, true, true, {"HIMEM.SYS", "EMM386.EXE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto p = BuiltinProfile(c.name, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->dos.version, c.version);
    EXPECT_EQ(p->dos.files, c.files);
    EXPECT_EQ(p->dos.buffers, c.buffers);
    EXPECT_EQ(p->dos.dosHigh, c.high);
    EXPECT_EQ(p->dos.umb, c.umb);
    // This flag sits on the profile itself, not under dos, and has to agree with EMM386.EXE in the
    // device list.
    EXPECT_EQ(p->v86, c.v86) << "EMM386 puts DOS in V86 mode";
    EXPECT_EQ(p->dos.devices, c.devices);
    EXPECT_EQ(p->dos.comspec, "C:\\COMMAND.COM");
    EXPECT_TRUE(p->dos.drives.empty());
    EXPECT_TRUE(p->dos.printers.empty());
  }
}

TEST(BuiltinProfilesTest, EachMachineHasTheUartsOfItsDay) {
  struct Case {
    const char* name;
    std::vector<UartKind> uarts;
  } cases[] = {
      {"xt", {UartKind::k8250}},
      {"at", {UartKind::k16450, UartKind::k16450}},
      {"ps2", {UartKind::k16550}},
      {"386", {UartKind::k16550, UartKind::k16550}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto p = BuiltinProfile(c.name, &error);
    ASSERT_TRUE(p) << error;
    std::vector<UartKind> uarts;
    for (const auto& s : p->serial) uarts.push_back(s.uart);
    // Comparing lists also fixes the number of ports: xt and ps2 have one, at and 386 two.
    EXPECT_EQ(uarts, c.uarts);
  }
}

TEST(BuiltinProfilesTest, TheSharedFactsNameEveryMachine) {
  std::vector<std::string> named;
  for (const auto& f : testkit::BuiltinProfileFacts()) named.push_back(f.name);
  // An ordered comparison, so the shared facts must list the machines in the same sequence as the
  // built-ins.
  EXPECT_EQ(named, BuiltinProfileNames());
}

TEST(BuiltinProfilesTest, NamesListEveryMachineOnceWithTheDefaultAmongThem) {
  const auto& names = BuiltinProfileNames();
  EXPECT_EQ(names, (std::vector<std::string>{"xt", "at", "ps2", "386", "xt-dual", "net"}));
  EXPECT_NE(std::find(names.begin(), names.end(), kDefaultProfileName), names.end());
}

TEST(BuiltinProfilesTest, MicroChannelMachineHasAdaptersInItsSlots) {
  std::string error;
  auto p = BuiltinProfile("ps2", &error);
  ASSERT_TRUE(p) << error;
  int populated = 0;
  // An adapterId of zero marks an empty slot, whose POS bytes are not checked.
  for (const auto& s : p->mcaSlots)
    if (s.adapterId) {
      ++populated;
      // pos[0] holds POS register 2, the first one kept, and its bit 0 is the card enable.
      EXPECT_EQ(s.pos[0] & 1, 1) << "an installed adapter is enabled in POS 2";
    }
  EXPECT_EQ(populated, 2);
}

TEST(BuiltinProfilesTest, UnknownNameListsTheChoices) {
  std::string error;
  EXPECT_FALSE(BuiltinProfile("486", &error));
  EXPECT_NE(error.find("unknown built-in profile \"486\" (expected one of xt, at, ps2, 386, xt-dual, net)"), std::string::npos)
      << error;
  EXPECT_FALSE(BuiltinProfileText("486"));
}

// The files in profiles/ are the source; the binary must carry exactly them.
TEST(BuiltinProfilesTest, EmbeddedTextsMatchTheProfileFiles) {
  const char* root = std::getenv("RKV_SOURCE_DIR");
  if (!root) GTEST_SKIP() << "RKV_SOURCE_DIR not set (run through CTest)";
  namespace fs = std::filesystem;
  size_t files = 0;
  // The iterator throws if the directory is missing, which fails the test rather than passing with
  // no files seen.
  for (const auto& entry : fs::directory_iterator(fs::path(root) / "profiles")) {
    if (entry.path().extension() != ".toml") continue;
    ++files;
    std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    // Binary mode keeps line endings untranslated, since the comparison below is byte for byte.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto text = BuiltinProfileText(name);
    ASSERT_TRUE(text) << "profiles/" << name << ".toml is not compiled in";
    EXPECT_EQ(*text, ss.str());
    std::string error;
    EXPECT_TRUE(LoadProfileFile(entry.path().string(), &error)) << error;
  }
  // The loop shows that each file is compiled in; equal counts then rule out a built-in with no
  // file behind it.
  EXPECT_EQ(files, BuiltinProfileNames().size());
}

TEST(BuiltinProfilesTest, DescriptionHasOneLinePerMachine) {
  std::string text = DescribeProfiles();
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Six machines give eight lines. Asserted because the rows below index into the list.
  ASSERT_EQ(lines.size(), BuiltinProfileNames().size() + 2);  // heading and footnote
  struct Row {
    // The space after the name matters: "xt " cannot match the line for xt-dual.
    const char* start;
    std::vector<const char*> facts;
  } rows[] = {
      {"xt ", {"8088 4.77 MHz", "cga 16 KB", "640 KB"}},
      {"at ", {"80286 8 MHz + 80287", "ega 256 KB", "640 KB + 384 KB"}},
      {"ps2 ", {"80386 16 MHz", "vga 256 KB", "640 KB + 1408 KB"}},
      {"386 *", {"80386 33 MHz + 80387", "svga 1024 KB", "640 KB + 3072 KB"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Skips the heading. Rows follow the built-in order, so 386 at index 3 is read from lines[4].
    const std::string& l = lines[i + 1];
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    EXPECT_EQ(l.rfind(rows[i].start, 0), 0u) << l;
    for (const char* f : rows[i].facts) EXPECT_NE(l.find(f), std::string::npos) << f << " in: " << l;
  }
}

}  // namespace
}  // namespace pc
