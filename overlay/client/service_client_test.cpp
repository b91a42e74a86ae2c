/*
 * Checks how service calls pack their arguments into registers, raise the interrupt and read the
 * answers back. The fixture points vector FEh at a stub on a simulated CPU, so a call on the
 * client runs the real interrupt path and ends in a lambda. That lambda copies the incoming
 * registers to `seen` and then lets `reply` change them, which gives a test both sides of the
 * exchange. The client's register block outlives a request, so what one call or answer leaves
 * there is visible to the next.
 */
#include "overlay/client/service_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "overlay/service_numbers.h"

namespace kv {
namespace {

using pc::FarPtr;
using pc::Regs;

// A stand-in for the main program: records each request as it arrives and
// answers with whatever the test sets.
class ServiceClientTest : public ::testing::Test {
 protected:
  ServiceClientTest() : cpu(mem, clock, pc::CpuType::k8088), client(cpu, mem, kTextArea) {
    clock.SetCpuHz(pc::kOscHz, 3);
    cpu.SetVector(0xFE, cpu.InstallStub(FarPtr{0x0000, 0x0050}, [this](Regs& r) {
      // Copied before `reply` runs, so `seen` holds the request as sent and never the answer.
      seen = r;
      ++requests;
      // An empty `reply` leaves the registers as they came, which suits tests that only look at
      // the request.
      if (reply) reply(r);
    }, cpu.NewOwner()));
  }

  static constexpr FarPtr kTextArea{0x0000, 0x3000};
  // Members are built in declaration order: the CPU takes the memory and clock, and the client
  // takes the CPU, so these four must stay in this order.
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu;
  ServiceClient client;
  Regs seen;
  int requests = 0;
  std::function<void(Regs&)> reply;
};

// Offset first, then segment: kA is 2000:0010. The two addresses differ in both halves, so swapped
// arguments or a swapped segment and offset fail the comparison.
constexpr FarPtr kA{0x0010, 0x2000};
constexpr FarPtr kB{0x0020, 0x3000};

struct PackingCase {
  const char* name;
  std::function<void(ServiceClient&)> call;
  uint8_t service;
  // Fields expected at the interrupt; -1 = not checked.
  int ax = -1, bx = -1, cx = -1, dx = -1;
  // A null address means not checked, so a case cannot assert that a null pointer was passed.
  FarPtr p1{}, p2{};
};

TEST_F(ServiceClientTest, PacksArgumentsIntoTheFieldsOfEachService) {
  // Pairs go high byte first: OpenWindow at 10, 4 sized 30 by 8 gives BX 0A04h and CX 1E08h. A
  // negative argument is expected as its 16-bit pattern, 0xFFFF for MenuBar, because -1 here would
  // switch the check off.
  const PackingCase cases[] = {
      {"PutText", [](auto& c) { PutText(c, 5, 7, kA); }, service::PutText, -1, 0x0507, -1, -1, kA},
      {"OpenWindow", [](auto& c) { OpenWindow(c, 10, 4, 30, 8, kA, true); }, service::OpenWindow,
       -1, 0x0A04, 0x1E08, 1, kA},
      {"SetVideoMode byte is the whole AX", [](auto& c) { SetVideoMode(c, 0x83); },
       service::SetVideoMode, 0x0083},
      {"SetDisplayFormat", [](auto& c) { SetDisplayFormat(c, 2); }, service::SetDisplayFormat,
       0x0C02},
      {"PutHex32 high word in CX", [](auto& c) { PutHex32(c, 1, 2, 0x12345678); },
       service::PutHex32, -1, 0x0102, 0x1234, 0x5678},
      {"RepeatCharDown", [](auto& c) { RepeatCharDown(c, 0, 9, 0xB3, 12); },
       service::RepeatCharDown, -1, 0x0009, 0x00B3, 12},
      {"PickList", [](auto& c) { PickList(c, 3, 1, 2, kB, kA); }, service::PickList, -1, 0x0301,
       2, -1, kA, kB},
      {"ReadCell uses CH/CL", [](auto& c) { ReadCell(c, 79, 24); }, service::ReadCell, -1, -1,
       0x4F18},
      {"WriteCell", [](auto& c) { WriteCell(c, 1, 2, 0x4107); }, service::WriteCell, -1, 0x4107,
       0x0102},
      {"PrintLine", [](auto& c) { PrintLine(c, 2, true, kA, true, kB); }, service::PrintLine, -1,
       0x0201, 1, -1, kA, kB},
      {"DrawFrame", [](auto& c) { DrawFrame(c, 1, 2, 30, 10, 3); }, service::DrawFrame, -1,
       0x0102, 0x1E0A, 3},
      {"MenuBar previous", [](auto& c) { MenuBar(c, -1); }, service::MenuBar, -1, 0xFFFF},
      {"SeekFile", [](auto& c) { SeekFile(c, 5, 0x00012345); }, service::SeekFile, -1, 5, 0x0001,
       0x2345},
      {"SetHelpTopic", [](auto& c) { SetHelpTopic(c, kA, 3); }, service::SetHelpTopic, -1, 3, -1,
       -1, kA},
      {"EnableMenuItem", [](auto& c) { EnableMenuItem(c, 4, 6, false); }, service::EnableMenuItem,
       -1, 4, 6, 0},
      {"HideMouse uses 107", [](auto& c) { HideMouse(c); }, service::HideMouse},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Starts from a zeroed block; otherwise a field that a call forgot to set could pass on a
    // value left by the case before.
    client.block() = Regs{};
    tc.call(client);
    EXPECT_EQ(seen.Ah(), tc.service);
    if (tc.ax >= 0) {
      EXPECT_EQ(seen.Ax(), tc.ax);
    }
    if (tc.bx >= 0) {
      EXPECT_EQ(seen.Bx(), tc.bx);
    }
    if (tc.cx >= 0) {
      EXPECT_EQ(seen.Cx(), tc.cx);
    }
    if (tc.dx >= 0) {
      EXPECT_EQ(seen.Dx(), tc.dx);
    }
    // The first pointer travels in DS:DI, the second in ES:SI.
    if (!tc.p1.IsNull()) {
      EXPECT_EQ((FarPtr{seen.Di(), seen.ds}), tc.p1);
    }
    if (!tc.p2.IsNull()) {
      EXPECT_EQ((FarPtr{seen.Si(), seen.es}), tc.p2);
    }
  }
}

TEST_F(ServiceClientTest, FieldsACallDoesNotSetKeepThePreviousRequestsValues) {
  PutHex32(client, 4, 6, 0xCAFEF00D);
  // Stays in force for Beep too, but the 13 seen there comes from GetKey's answer, since `seen` is
  // taken before the reply.
  reply = [](Regs& r) { r.SetAx(13); };
  EXPECT_EQ(GetKey(client), 13);
  Beep(client);
  EXPECT_EQ(seen.Ah(), service::Beep);
  EXPECT_EQ(seen.Al(), 13);  // AL as the last answer left it
  EXPECT_EQ(seen.Bx(), 0x0406);
  EXPECT_EQ(seen.Cx(), 0xCAFE);
  EXPECT_EQ(seen.Dx(), 0xF00D);
}

TEST_F(ServiceClientTest, ReadsResultsBackFromTheirFields) {
  // Sizes: high word in AX, low in BX.
  reply = [](Regs& r) { r.SetAx(0x0001); r.SetBx(0x2345); };
  // 0001h in AX and 2345h in BX join to 12345h.
  EXPECT_EQ(FindFirstFile(client, kA, kB), 0x12345u);
  EXPECT_EQ(GetFileSize(client, kA), 0x12345u);

  // 32-bit in/out in CX:DX: 0001:2345 edited to 1FFFF.
  reply = [](Regs& r) { r.SetAx(13); r.SetCx(0x0001); r.SetDx(0xFFFF); };
  uint32_t value = 0x00012345;
  EXPECT_EQ(EditHex32(client, 0, 0, &value), 13);
  EXPECT_EQ(seen.Cx(), 0x0001);
  EXPECT_EQ(seen.Dx(), 0x2345);
  EXPECT_EQ(value, 0x1FFFFu);

  reply = [](Regs& r) { r.SetAx(27); r.SetCx(0xFFFF); };
  int16_t none = 0x12;
  EXPECT_EQ(EditHex8(client, 0, 0, &none), 27);
  // CX comes back as FFFFh and must be read as signed to give -1, not 65535.
  EXPECT_EQ(none, -1);

  // The list services keep their cursor and first item in DS and DI.
  reply = [](Regs& r) { r.SetAx(0x148); r.ds = 4; r.SetDi(9); };
  uint16_t cursor = 3, first = 7;
  EXPECT_EQ(ScrollList(client, 0, 10, 40, &cursor, &first), 0x148);
  EXPECT_EQ(seen.ds, 3);
  EXPECT_EQ(seen.Di(), 7);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(first, 9);
  cursor = 2;
  // The same reply still applies, so the cursor is again taken from DS; the thumb of -1 goes out
  // in DX as FFFFh.
  EXPECT_EQ(ScrollBarSelect(client, 10, 1, -1, &cursor), 0x148);
  EXPECT_EQ(seen.Dx(), 0xFFFF);
  EXPECT_EQ(cursor, 4);

  reply = [](Regs& r) { r.SetAx(1); r.SetBx(12); r.SetCx(255); };
  uint16_t column = 0, row = 0;
  EXPECT_EQ(GetMouseCell(client, &column, &row), 1);
  EXPECT_EQ(column, 12);
  EXPECT_EQ(row, 255);

  reply = [](Regs& r) { r.SetBx(0x2400); };
  // The handle is returned in BX, unlike the results that come in AX.
  EXPECT_EQ(SaveScreen(client), 0x2400);

  reply = [](Regs& r) { r.ds = 0x4000; r.SetDi(0x0080); };
  EXPECT_EQ(GetDateText(client), (FarPtr{0x0080, 0x4000}));

  reply = [](Regs& r) { r.SetAx(0xFFFF); };
  EXPECT_EQ(ReadByte(client, 5), -1);
}

TEST_F(ServiceClientTest, TextSlotsHoldTerminatedTextsInTheOverlaysMemory) {
  const FarPtr a = client.Text("Title");
  const FarPtr b = client.Text("Sub", 1);
  EXPECT_EQ(a, kTextArea);
  EXPECT_NE(a, b);
  auto read = [&](FarPtr p) {
    std::string s;
    // The bound exceeds both slots together (256 bytes), so a missing terminator shows up as a
    // wrong text instead of an endless loop.
    for (uint16_t i = 0; i < 300; ++i) {
      const uint8_t ch = mem.Read8(p.seg, uint16_t(p.off + i));
      if (!ch) break;
      s += char(ch);
    }
    return s;
  };
  EXPECT_EQ(read(a), "Title");
  EXPECT_EQ(read(b), "Sub");
  // A text longer than a slot is cut and still ends inside it.
  EXPECT_EQ(read(client.Text(std::string(200, 'x'))).size(), ServiceClient::kTextSlotSize - 1u);
  // Slot 1 is read again because it would be the first thing damaged if the 200-character text ran
  // past slot 0.
  EXPECT_EQ(read(b), "Sub");
}

}  // namespace
}  // namespace kv
