#include "kernel/service_table.h"

#include <gtest/gtest.h>

#include <set>

namespace kv {
namespace {

using pc::Regs;
namespace s = service;

// Masks are compared for equality, so a service that returns a field too many fails just like one
// that returns too few.
TEST(ServiceTableTest, ResultFieldsFollowThePlacementRules) {
  const struct {
    uint8_t number;
    uint8_t results;
  } cases[] = {
      {s::GetKey, kResultAx},
      {s::PeekKey, kResultAx},
      {s::GetCursorColumn, kResultAl},
      {s::GetCursorRow, kResultAl},
      {s::GetDisplayFormat, kResultAl},
      {s::IsOnline, kResultAl},
      {s::FindFirstFile, kResultAx | kResultBx},
      {s::FindNextFile, kResultAx | kResultBx},
      {s::GetFileSize, kResultAx | kResultBx},
      {s::EditHex32, kResultAx | kResultCx | kResultDx},
      {s::EditHex16, kResultAx | kResultCx},
      {s::EditHex8, kResultAx | kResultCx},
      {s::ScrollList, kResultAx | kResultDs | kResultDi},
      {s::ScrollBarSelect, kResultAx | kResultDs},
      {s::SaveScreen, kResultBx},
      {s::GetMouseCell, kResultAx | kResultBx | kResultCx},
      {s::GetDateText, kResultP1},
      {s::GetVersionText, kResultP1},
      {s::GetProductName, kResultP1},
      {s::RunOverlay, kResultNone},
      {s::PutText, kResultNone},
      {s::RestoreScreen, kResultNone},
      {s::ReadCell, kResultAx},
      {133, kResultNone},
      {255, kResultNone},
  };
  for (const auto& tc : cases) {
    // The cast matters: a uint8_t would be printed as a character, not as a number.
    SCOPED_TRACE(int(tc.number));
    EXPECT_EQ(ResultsOf(tc.number), tc.results);
  }
}

// Caller and service hold different values in every field set here, so a field copied by mistake
// shows up at once.
TEST(ServiceTableTest, PlacingResultsTouchesOnlyTheNamedFields) {
  Regs caller;
  caller.eax = 0xAAAA1234;
  caller.ebx = 0xBBBB2222;
  caller.ecx = 0x3333;
  caller.edx = 0x4444;
  caller.esi = 0x5555;
  caller.edi = 0x6666;
  caller.ds = 0x7777;
  caller.es = 0x8888;
  caller.flags = 0x0003;
  Regs service;
  service.eax = 0x99AB;
  service.ebx = 0x1111;
  service.ecx = 0x0101;
  service.edx = 0x0202;
  service.esi = 0x0303;
  service.edi = 0x0404;
  service.ds = 0x0505;
  service.es = 0x0606;
  service.flags = 0x0082;

  Regs r = caller;
  PlaceResults(kResultAl, service, r);
  EXPECT_EQ(r.eax, 0xAAAA00ABu);  // AH cleared, the upper half kept
  EXPECT_EQ(r.ebx, caller.ebx);

  r = caller;
  // DS is named without DI, which shows that the halves of P1 move separately. EBX goes from
  // BBBB2222h to BBBB1111h: only its low 16 bits are replaced.
  PlaceResults(kResultAx | kResultBx | kResultDs, service, r);
  EXPECT_EQ(r.Ax(), 0x99AB);
  EXPECT_EQ(r.ebx, 0xBBBB1111u);
  EXPECT_EQ(r.ds, 0x0505);
  EXPECT_EQ(r.Cx(), 0x3333);
  EXPECT_EQ(r.Dx(), 0x4444);
  EXPECT_EQ(r.Si(), 0x5555);
  EXPECT_EQ(r.Di(), 0x6666);
  EXPECT_EQ(r.es, 0x8888);
  EXPECT_EQ(r.flags, 0x0003);
}

// A bare table has the services that need no subsystem object; the rest
// come from the Wire functions (their test checks the whole table).
TEST(ServiceTableTest, EveryNumberIsANoOperationWiredOrAwaitingItsSubsystem) {
  ServiceTable table;
  const std::set<uint8_t> awaiting(ServiceTable::AwaitingSubsystem().begin(),
                                   ServiceTable::AwaitingSubsystem().end());
  EXPECT_EQ(awaiting.size(), ServiceTable::AwaitingSubsystem().size()) << "listed twice";
  const std::set<uint8_t> noOps = {1, 45, 46, 98, 103, 109, 110, 74, 77, 78, 79, 80};
  for (int n = 0; n < kServiceCount; ++n) {
    SCOPED_TRACE(n);
    const ServiceState st = table.state(uint8_t(n));
    if (noOps.count(uint8_t(n))) {
      EXPECT_EQ(st, ServiceState::kNoOperation);
    } else if (awaiting.count(uint8_t(n)) || n == s::HideMouseAlias) {
      EXPECT_EQ(st, ServiceState::kAwaitingSubsystem);
    } else {
      EXPECT_NE(st, ServiceState::kNoOperation) << "a service left as no operation";
    }
  }
}

TEST(ServiceTableTest, WiringHideMouseServesBothItsNumbers) {
  ServiceTable table;
  pc::Memory memory(640, 0);
  pc::Clock clock;
  pc::Cpu cpu(memory, clock, pc::CpuType::k8088);
  ServiceContext context{memory, cpu};
  int calls = 0;
  table.Set(s::HideMouse, [&](Regs&, ServiceContext&) { ++calls; });
  EXPECT_EQ(table.state(s::HideMouseAlias), ServiceState::kWired);
  Regs r;
  table.Run(s::HideMouseAlias, r, context);
  table.Run(s::HideMouse, r, context);
  EXPECT_EQ(calls, 2);
  // Neither Set nor Run may fail on such a number; the count staying at 2 shows that the handler
  // was not kept.
  table.Set(200, [&](Regs&, ServiceContext&) { ++calls; });  // outside the table: ignored
  table.Run(200, r, context);
  EXPECT_EQ(calls, 2);
}

TEST(ServiceTableTest, TextsAreBoundedAndTerminated) {
  pc::Memory memory(640, 0);
  // A FarPtr takes the offset first, then the segment: this is 2000h:0010h.
  const pc::FarPtr at{0x0010, 0x2000};
  // The size of 5 includes the NUL, so four characters fit and the NUL lands at offset 0014h.
  WriteText(memory, at, "ABCDEFGH", 5);
  EXPECT_EQ(ReadText(memory, at), "ABCD");
  EXPECT_EQ(memory.Read8(at.seg, uint16_t(at.off + 4)), 0);
  // A text without its NUL reads as at most the limit.
  for (uint16_t i = 0; i < 400; ++i) memory.Write8(0x3000, i, 'x');
  EXPECT_EQ(ReadText(memory, {0, 0x3000}, 300).size(), 300u);
}

}  // namespace
}  // namespace kv
