/*
 * Checks the CMOS editor and its store routine against a fake machine whose ports 70h and 71h lead
 * to an array of registers. The store tests call StoreCmosSettings directly and read the registers
 * back. The editor tests queue keys and answers in `rig`, call Run, and then look at the
 * registers, the live block, the screen and the reboot count. The fixture seeds both the block and
 * the registers, so expected values mix seeded bytes with those a test changes.
 */
#include "sysinfo/cmos_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dosapi/io_ports.h"
#include "overlay/records/record_io.h"
#include "probe/fake_machine.h"
#include "sysinfo/fake_main_program.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

// 64 CMOS registers behind ports 70h and 71h.
struct FakeCmos {
  // The handlers capture `this`, so the object must stay where it was built for as long as the
  // machine's ports are used.
  explicit FakeCmos(FakeMachine& m) {
    // Only six bits select a register; bit 7 of port 70h is the NMI mask on an AT and must not
    // reach the array index.
    m.OnPortWrite(cmos::kIndex, [this](uint8_t v) { index = v & 0x3F; });
    m.OnPortWrite(cmos::kData, [this](uint8_t v) {
      reg[index] = v;
      ++writes[index];
    });
    m.OnPortRead(cmos::kData, [this] { return reg[index]; });
  }
  std::array<uint8_t, 64> reg{};
  // Counts writes per register, which tells "left alone" from "written with the value it already
  // had".
  std::array<int, 64> writes{};
  uint8_t index = 0;
};

constexpr pc::FarPtr kBlock{0, 0x2400};

// `cmos` is declared after `machine` because its constructor installs port handlers there; members
// are built in declaration order.
class CmosEditorTest : public ::testing::Test {
 protected:
  CmosEditorTest() : client(rig.cpu, rig.mem, {0, 0x2000}), cmos(machine) {
    OverlayBlock b{};
    b.cmosKind = 1;
    b.cmosDiskette[0] = 2;
    b.cmosBaseMemKb = 640;
    b.cmosExtMemCfgKb = 384;
    b.driveType[4] = 1;
    b.cmosFixedDisk[0] = 2;
    WriteRecord(rig.mem, kBlock, b);
    cmos.reg[cmos::kEquipment] = 0x02;  // a coprocessor
    // A leftover value, so the store test can see 1Ah actually being cleared.
    cmos.reg[0x1A] = 0x5A;
  }
  OverlayBlock Block() { return ReadRecord<OverlayBlock>(rig.mem, kBlock); }
  FakeMainProgram rig;
  ServiceClient client;
  FakeMachine machine;
  FakeCmos cmos;
  int reboots = 0;
  // The reboot callback only counts, so the test goes on after the editor has asked for a reset.
  void Run() { RunCmosEditor(client, kBlock, machine, [this] { ++reboots; }); }
};

TEST_F(CmosEditorTest, StoreWritesTheSetupBytesAndTheChecksum) {
  SilentProbeServices quiet;
  Probe probe(machine, quiet);
  OverlayBlock b = Block();
  CmosSettings s = SettingsFromInventory(b);
  s.value[kCmosDiskette1] = 4;
  s.value[kCmosFixed0] = 20;
  s.value[kCmosExtended] = 15360;
  s.value[kCmosMonitor] = 2;
  StoreCmosSettings(probe, s, b);
  // Diskette 0 takes the high nibble and diskette 1 the low one: types 2 and 4 give 24h.
  EXPECT_EQ(cmos.reg[0x10], 0x24);
  EXPECT_EQ(cmos.reg[0x12], 0xF0);  // type 20: nibble 15 and the type in 19h
  EXPECT_EQ(cmos.reg[0x19], 20);
  EXPECT_EQ(cmos.reg[0x1A], 0);
  // 40h stands for two diskette drives, 20h for monitor value 2, 02h is the coprocessor bit seeded
  // by the fixture and 01h says diskettes are present. The coprocessor bit is not a setting of the
  // editor, so the store has to carry it over.
  EXPECT_EQ(cmos.reg[0x14], 0x40 + 0x20 + 0x02 + 0x01);
  // Memory sizes are stored low byte first: 640 is 0280h, so 15h holds 80h and 16h holds 02h.
  EXPECT_EQ(cmos.reg[0x15] | cmos.reg[0x16] << 8, 640);
  EXPECT_EQ(cmos.reg[0x17] | cmos.reg[0x18] << 8, 15360);
  EXPECT_EQ(cmos.reg[0x30] | cmos.reg[0x31] << 8, 15360);
  EXPECT_EQ(cmos.reg[0x33], 0x80);
  int sum = 0;
  for (int r = 0x10; r <= 0x2D; ++r) sum += cmos.reg[size_t(r)];
  // The checksum is the plain 16-bit sum of 10h to 2Dh, and unlike the memory sizes its high byte
  // comes first, in 2Eh. 30h, 31h and 33h lie outside the sum.
  EXPECT_EQ(cmos.reg[0x2E] << 8 | cmos.reg[0x2F], sum & 0xFFFF);
  EXPECT_EQ(b.cmosFixedDisk[0], 20);
  EXPECT_EQ(b.cmosExtMemCfgKb, 15360);
  EXPECT_EQ(b.cmosDisplay, 2);

  // 512 KB of base memory: 33h is cleared.
  s.value[kCmosBase] = 512;
  StoreCmosSettings(probe, s, b);
  EXPECT_EQ(cmos.reg[0x33], 0x00);
}

// Type 30 does not fit a nibble and would go into 19h on an AT. The write counts must stay 0,
// since comparing values alone would miss a rewrite of the same id.
TEST_F(CmosEditorTest, MicroChannelKeepsItsPosIdsIn19hAnd1Ah) {
  SilentProbeServices quiet;
  Probe probe(machine, quiet);
  cmos.reg[0x19] = 0xFF;
  cmos.reg[0x1A] = 0xDD;
  OverlayBlock b = Block();
  b.mcaBus = 1;
  CmosSettings s = SettingsFromInventory(b);
  s.value[kCmosFixed0] = 30;
  StoreCmosSettings(probe, s, b);
  EXPECT_EQ(cmos.writes[0x19], 0);
  EXPECT_EQ(cmos.writes[0x1A], 0);
  EXPECT_EQ(cmos.reg[0x19], 0xFF);
  EXPECT_EQ(cmos.reg[0x1A], 0xDD);
}

TEST_F(CmosEditorTest, EndWithoutChangesAsksNothing) {
  rig.keys = {viewkey::kEnd};
  Run();
  EXPECT_TRUE(rig.questions.empty());
  EXPECT_EQ(reboots, 0);
  EXPECT_EQ(cmos.writes[0x2E], 0);
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].width, 34);
  // The window line equals the CmosRow number: 2 for diskette 0, 4 for fixed disk 0, 6 for base
  // memory. Labels end in the same column, and the values are the ones seeded in the block.
  EXPECT_EQ(rig.At(4 + 1, 5 + 2, 30), "  Diskette Drive 0: 1.2M      ");
  EXPECT_EQ(rig.At(4 + 1, 5 + 4, 30), "Fixed Disk Drive 0: Type 2    ");
  EXPECT_EQ(rig.At(4 + 1, 5 + 6, 30), "       Base Memory:   640     ");
}

// The cursor starts on diskette 0, row 2, so five Downs reach row 7. 70000 exceeds the 65535 that
// two registers can hold; the refusal leaves the cursor on the row, where the backspaces clear the
// entry.
TEST_F(CmosEditorTest, ExtendedMemoryAboveSixteenBitsIsRefused) {
  // Down to the extended memory row, 70000 (refused with a beep), then
  // 15360, End, and yes to the question.
  rig.keys = {viewkey::kDown, viewkey::kDown, viewkey::kDown, viewkey::kDown, viewkey::kDown,
              '7', '0', '0', '0', '0', viewkey::kEnter,
              viewkey::kBackspace, viewkey::kBackspace, viewkey::kBackspace, viewkey::kBackspace,
              viewkey::kBackspace, '1', '5', '3', '6', '0', viewkey::kEnd};
  // 1 answers yes to the store question; 0 answers no.
  rig.answers = {1};
  Run();
  EXPECT_EQ(rig.beeps, 3);  // the refusal, the warning and the reboot notice
  ASSERT_EQ(rig.questions.size(), 1u);
  EXPECT_EQ(rig.questions[0], "Store new configuration and reboot");
  EXPECT_TRUE(rig.ScreenHas("Configuration record stored,"));
  EXPECT_TRUE(rig.ScreenHas("Rebooting the system..."));
  EXPECT_EQ(cmos.reg[0x17] | cmos.reg[0x18] << 8, 15360);
  EXPECT_EQ(Block().cmosExtMemCfgKb, 15360);
  EXPECT_EQ(reboots, 1);
}

TEST_F(CmosEditorTest, AnsweringNoStoresNothing) {
  rig.keys = {viewkey::kRight, viewkey::kEnd};
  rig.answers = {0};
  Run();
  EXPECT_EQ(rig.questions.size(), 1u);
  EXPECT_TRUE(rig.ScreenHas("WARNING: Some computers do not use standard"));
  EXPECT_TRUE(rig.ScreenHas("configured using their own setup diskette."));
  EXPECT_EQ(cmos.writes[0x10], 0);
  EXPECT_EQ(reboots, 0);
  // The changed type lives only in the editor's own settings until the store, so the live block
  // still has type 2.
  EXPECT_EQ(Block().cmosDiskette[0], 2);
}

TEST_F(CmosEditorTest, ArrowsStepTheTypesAround) {
  // Diskette 0: 1.2M, Left to 360K; diskette 1: Left wraps to 1.44M;
  // fixed disk 0: Right to type 3.
  rig.keys = {viewkey::kLeft, viewkey::kDown, viewkey::kLeft, viewkey::kDown, viewkey::kRight, viewkey::kEnd};
  rig.answers = {1};
  Run();
  // Diskette types 1 and 4 give 14h; fixed disk type 3 in the high nibble of 12h gives 30h.
  EXPECT_EQ(cmos.reg[0x10], 0x14);
  EXPECT_EQ(cmos.reg[0x12], 0x30);
}

TEST_F(CmosEditorTest, F9ShowsTheBiosTypeTableFromTheInt41Vector) {
  // Type 2 in use; the vector points at its entry, type 3 follows a
  // paragraph later.
  cmos.reg[0x12] = 0x20;
  // Vector 41h lies at 41h * 4 = 104h, offset first. F000:E421 is linear F0000h + E421h = FE421h.
  machine.Poke16(0x104, 0xE421);
  machine.Poke16(0x106, 0xF000);
  const uint32_t type2 = 0xFE421;
  auto entry = [&](uint32_t at, uint16_t cylinders, uint8_t heads, uint16_t wpc, uint8_t control,
                   uint16_t landing, uint8_t sectors) {
    machine.Poke16(at, cylinders);
    machine.Fill(at + 2, heads, 1);
    machine.Poke16(at + 5, wpc);
    machine.Fill(at + 8, control, 1);
    machine.Poke16(at + 12, landing);
    machine.Fill(at + 14, sectors, 1);
  };
  // Entries are 16 bytes long, so with type 2 at the vector's target, type 1 lies 16 bytes below
  // it and type 3 16 above.
  entry(type2 - 16, 306, 4, 128, 0x00, 305, 17);
  entry(type2, 615, 4, 300, 0x00, 615, 17);
  entry(type2 + 16, 615, 6, 0xFFFF, 0x20, 615, 17);
  rig.keys = {viewkey::kF9, viewkey::kEsc};
  rig.scrollKeys = {viewkey::kF10, viewkey::kEsc};
  Run();
  ASSERT_EQ(rig.windows.size(), 2u);
  EXPECT_EQ(rig.windows[1].title, "BIOS Drive Type Table");
  ASSERT_EQ(rig.printed.size(), 256u);
  EXPECT_EQ(rig.printed[0], "0        - No fixed disk drive installed -");
  EXPECT_EQ(rig.printed[1], "1        306        4       128         305            No         17");
  // A precompensation word of FFFFh prints as (None), and control byte 20h turns the next-to-last
  // column to Yes.
  EXPECT_EQ(rig.printed[3], "3        615        6       (None)      615            Yes        17");
  EXPECT_EQ(rig.printed[15], "15       - Reserved -");
  EXPECT_EQ(rig.printSubtitles[0].substr(0, 17), "Type   Cylinders ");

  // No type in use: the table is not shown.
  cmos.reg[0x12] = 0x00;
  rig.windows.clear();
  rig.keys = {viewkey::kF9, viewkey::kEsc};
  Run();
  EXPECT_EQ(rig.windows.size(), 1u);
}

TEST(CmosNames, TypesByNumber) {
  EXPECT_EQ(DisketteTypeName(4), "1.44M");
  EXPECT_EQ(DisketteTypeName(7), "error");
  EXPECT_EQ(FixedDiskTypeName(0, false), "Not Installed");
  // Type 0 reads as "Not Installed" only while no disk is present; a disk that is there keeps its
  // number.
  EXPECT_EQ(FixedDiskTypeName(0, true), "Type 0");
  EXPECT_EQ(FixedDiskTypeName(47, false), "Type 47");
  EXPECT_EQ(MonitorTypeName(3), "MDA");
  EXPECT_EQ(MonitorTypeName(9), "ERROR");
}

}  // namespace
}  // namespace kv
