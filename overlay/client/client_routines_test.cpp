#include "overlay/client/client_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/service_numbers.h"

namespace kv {
namespace {

using pc::FarPtr;
using pc::Regs;

// A main program that only draws: PutText and RepeatCharAcross into one
// 80-column row buffer per row, and DOS memory calls answered from a list.
class ClientRoutinesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so mem and clock must stay above cpu, and cpu above
  // client.
  ClientRoutinesTest() : cpu(mem, clock, pc::CpuType::k8088), client(cpu, mem, {0x0000, 0x3000}) {
    clock.SetCpuHz(pc::kOscHz, 3);
    rows.assign(25, std::string(80, '.'));
    const uint32_t owner = cpu.NewOwner();
    cpu.SetVector(0xFE, cpu.InstallStub({0x0050, 0x0000}, [this](Regs& r) { Serve(r); }, owner));
    cpu.SetVector(0x21, cpu.InstallStub({0x0060, 0x0000}, [this](Regs& r) { Dos(r); }, owner));
  }
  void Serve(Regs& r) {
    // Column in BH and row in BL, as SetPair packs them.
    const int column = r.Bh(), row = r.Bl();
    if (r.Ah() == service::UseHeadingColor) ++headingColours;
    if (r.Ah() == service::RepeatCharAcross)
      for (int i = 0; i < r.Dx(); ++i) Cell(column + i, row) = char(r.Cl());
    if (r.Ah() == service::PutText) {
      for (uint16_t i = 0; i < 80; ++i) {
        const char ch = char(mem.Read8(r.ds, uint16_t(r.Di() + i)));
        if (!ch) break;
        Cell(column + i, row) = ch;
      }
    }
  }
  void Dos(Regs& r) {
    if (r.Ah() == 0x48) {
      // Recorded before the answer is decided, so refused requests are listed as well.
      paragraphs.push_back(r.Bx());
      // Above 0x1000 paragraphs the stub sets carry and puts 8 in AX, which AllocateMemory must
      // turn into 0.
      r.SetCf(r.Bx() > 0x1000);
      r.SetAx(r.Cf() ? 8 : 0x2345);
    }
  }
  char& Cell(int column, int row) {
    // Writes off the screen land in a spare char, so a bad position cannot index past the rows.
    if (column < 0 || column >= 80 || row < 0 || row >= 25) return outside;
    return rows[row][column];
  }

  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu;
  ServiceClient client;
  std::vector<std::string> rows;
  std::vector<uint16_t> paragraphs;
  int headingColours = 0;
  char outside = 0;
};

TEST_F(ClientRoutinesTest, AlignedTextsAndLabels) {
  PutTextRight(client, 10, 0, "abc");
  EXPECT_EQ(rows[0].substr(5, 6), "..abc.");  // ends in column 9
  // 10 - 4 / 2 = 8, so the text covers columns 8 to 11.
  PutTextCentred(client, 10, 1, "abcd");
  EXPECT_EQ(rows[1].substr(7, 6), ".abcd.");
  PutLabel(client, 20, 2, "Size");
  EXPECT_EQ(rows[2].substr(14, 6), ".Size:");
  EXPECT_EQ(headingColours, 1);
  // An empty label writes only the colon.
  PutLabel(client, 20, 3, "");
  // The colon stands in column 19, with its neighbours untouched.
  EXPECT_EQ(rows[3].substr(17, 4), "..:.");
}

TEST_F(ClientRoutinesTest, NumbersRightAlignedInBlankedFields) {
  const struct {
    int which;  // 0 signed 16, 1 signed 32, 2 unsigned 32
    int64_t value;
    int width;
    const char* want;  // the field and one cell after it
  } cases[] = {
      {0, -42, 5, "  -42."},
      {1, -100000, 8, " -100000."},
      {2, 4000000000u, 10, "4000000000."},
      {2, 7, 1, "7."},
      {2, 123456, 3, "123456"},  // too long: starts at the field's first column
  };
  int row = 0;
  // Each case takes a fresh row, so the '.' after the field shows that the blanking stopped at its
  // width.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.want);
    if (tc.which == 0) PutInt16(client, 2, row, int16_t(tc.value), tc.width);
    if (tc.which == 1) PutInt32(client, 2, row, int32_t(tc.value), tc.width);
    if (tc.which == 2) PutUint32(client, 2, row, uint32_t(tc.value), tc.width);
    EXPECT_EQ(rows[row].substr(2, std::string(tc.want).size()), tc.want);
    ++row;
  }
}

TEST_F(ClientRoutinesTest, SizesInKWithTenths) {
  const struct {
    uint32_t bytes;
    const char* want;
  } cases[] = {
      {1536, "   1.4K."},  // 512 / 103 = 4 tenths
      {1024, "     1K."},
      {1023, "   0.9K."},
      {102, "     0K."},   // below one tenth
      {655360, "   640K."},
  };
  int row = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.bytes);
    // In 7 cells, 1023 bytes give 0 whole K and 1023 / 103 = 9 tenths.
    PutSizeK(client, 0, row, tc.bytes, 7);
    EXPECT_EQ(rows[row].substr(0, 8), tc.want);
    ++row;
  }
}

TEST_F(ClientRoutinesTest, MemoryBlocksAskForParagraphsPlusOne) {
  EXPECT_EQ(AllocateMemory(client, 100), 0x2345);
  EXPECT_EQ(AllocateMemory(client, 16), 0x2345);
  EXPECT_EQ(AllocateMemory(client, 0x20000), 0);  // DOS refuses
  EXPECT_EQ(AllocateMemory(client, 0x200000), 0);  // past a 16-bit count: not asked
  // 115 / 16 + 1 = 8, 31 / 16 + 1 = 2 and 0x2000 + 1 = 0x2001. The fourth request has no entry
  // because it fails before DOS is called.
  EXPECT_EQ(paragraphs, (std::vector<uint16_t>{8, 2, 0x2001}));
}

TEST(ClientTextRoutines, PathsTrimAndPad) {
  // The drive keeps its case while the other parts are upper-cased.
  EXPECT_EQ(MakePath("c:", "rkv", "log", ".txt"), "c:RKV\\LOG.TXT");
  EXPECT_EQ(MakePath("C:", "\\dos\\", "a", ""), "C:\\DOS\\A");
  EXPECT_EQ(MakePath("", "", "name", ".ext"), "NAME.EXT");
  EXPECT_EQ(TrimRight("abc \t\r\n\x01"), "abc");
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(PadTo("ab", 5, '0'), "ab000");
  EXPECT_EQ(PadTo("abcdef", 3, '0'), "abcdef");
}

}  // namespace
}  // namespace kv
