/*
 * Drives the dispatcher through INT FEh on an emulated PC, with raw register blocks and through
 * the overlay's client. The fixture joins a ServiceContext, a ServiceDispatcher and a ServiceHook
 * to one machine, so vector FEh is live when a test body starts. The raw tests send a block from
 * Distinct and compare it whole with ExpectSameFields, so a field changed by mistake shows up too.
 * The client tests call the overlay's wrappers and look at the screen, memory or context behind
 * them. Tests may rewire the table or move the live block, because gtest builds a new fixture for
 * each test.
 */
#include "kernel/service_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "overlay/client/service_client.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

using pc::FarPtr;
using pc::Regs;
namespace s = service;

// The main program's data at 4000h, the overlay's at 5000h.
constexpr FarPtr kStub{0x0000, 0x4000};
// The 128 bytes of the text buffer end at 0090h and the 32 bytes of the fixed texts at 0120h, so
// neither runs into the region after it.
constexpr FarPtr kTextBuffer{0x0010, 0x4000};
constexpr FarPtr kFixedTexts{0x0100, 0x4000};
constexpr FarPtr kLiveBlock{0x0200, 0x4000};
constexpr FarPtr kOverlayTexts{0x0000, 0x5000};
constexpr FarPtr kOverlayBlockCopy{0x1000, 0x5000};

// A booted PC with the dispatcher on vector FEh, as while a child runs, and
// an overlay's client.
class ServiceDispatcherTest : public ::testing::Test {
 protected:
  ServiceDispatcherTest()
      : context{m.machine.memory(), m.machine.cpu(), &m.screen, &m.windows, &m.sound, false,
                kTextBuffer, kFixedTexts, kLiveBlock},
        dispatcher(m.machine.cpu(), context, kStub),
        client(m.machine.cpu(), m.machine.memory(), kOverlayTexts) {
    // Hooking comes last, when the dispatcher has its entry point to put in the vector.
    hook.emplace(dispatcher);
  }

  // A request with every field set to a value of its own.
  Regs Distinct(uint8_t ah) {
    Regs r;
    // AH carries the service number and AL a filler, so a service that returns nothing must bring
    // 5Ah back in AL.
    r.SetAx(uint16_t(ah << 8 | 0x5A));
    r.SetBx(0x1B1B);
    r.SetCx(0x2C2C);
    r.SetDx(0x3D3D);
    r.SetBp(0x4E4E);
    r.SetSi(0x5151);
    r.SetDi(0x6262);
    r.ds = 0x7373;
    r.es = 0x8484;
    r.flags = 0x0CD7;  // status flags set; IF as the processor has it
    // The flags are compared as a whole later, so IF has to start out equal to the processor's own
    // state.
    r.SetFlag(pc::kFlagIf, m.machine.cpu().InterruptsEnabled());
    return r;
  }
  std::string Text(FarPtr p) { return ReadText(m.machine.memory(), p); }

  // Declaration order matters here: the context refers to the machine and the dispatcher to the
  // context. Destruction runs backwards, so the hook puts the old vector back before the
  // dispatcher removes its stub's owner.
  testkit::UiMachine m;
  ServiceContext context;
  ServiceDispatcher dispatcher;
  std::optional<ServiceHook> hook;
  ServiceClient client;
};

// Compares the ten fields of the block.
void ExpectSameFields(const Regs& got, const Regs& want) {
  // EXPECT rather than ASSERT lets one run report each field that differs.
  EXPECT_EQ(got.Ax(), want.Ax());
  EXPECT_EQ(got.Bx(), want.Bx());
  EXPECT_EQ(got.Cx(), want.Cx());
  EXPECT_EQ(got.Dx(), want.Dx());
  EXPECT_EQ(got.Bp(), want.Bp());
  EXPECT_EQ(got.Si(), want.Si());
  EXPECT_EQ(got.Di(), want.Di());
  EXPECT_EQ(got.ds, want.ds);
  EXPECT_EQ(got.es, want.es);
  EXPECT_EQ(got.flags, want.flags);
}

TEST_F(ServiceDispatcherTest, NumbersFrom133UpReturnEveryFieldUnchanged) {
  int calls = 0;
  // With a counting handler in each slot, a number that was wrongly mapped into the table would
  // show in the count even if no register changed.
  for (int n = 0; n < kServiceCount; ++n)
    dispatcher.table().Set(uint8_t(n), [&](Regs&, ServiceContext&) { ++calls; });
  // 133 is the first number past the table and 255 the highest AH can hold.
  for (int ah : {133, 134, 200, 255}) {
    SCOPED_TRACE(ah);
    const Regs sent = Distinct(uint8_t(ah));
    Regs r = sent;
    m.machine.cpu().Int(kServiceVector, r);
    ExpectSameFields(r, sent);
  }
  EXPECT_EQ(calls, 0);
}

// Whatever a service does with the registers, only its result fields come
// back: a service that scribbles over all of them shows each rule.
TEST_F(ServiceDispatcherTest, OnlyTheResultFieldsOfTheServiceComeBack) {
  auto scribble = [](Regs& r, ServiceContext&) {
    r.SetAx(0xA1A2);
    r.SetBx(0xB1B2);
    r.SetCx(0xC1C2);
    r.SetDx(0xD1D2);
    r.SetBp(0xE1E2);
    r.SetSi(0xF1F2);
    r.SetDi(0x9192);
    r.ds = 0x8182;
    r.es = 0x7172;
    // PlaceResults has no bit for the flags, BP, SI or ES, so these values must not come back for
    // any service.
    r.flags = 0x0003;
  };
  struct Case {
    uint8_t number;
    // The fields are int so that -1 stays apart from the 16-bit results, which run from 0 to
    // FFFFh.
    int ax = -1, bx = -1, cx = -1, dx = -1, ds = -1, di = -1;  // -1: unchanged
  };
  // Left-out trailing values keep -1. The last three rows expect no change at all although their
  // handler does run: Set marks even Unused45 as wired, and ResultsOf then names no field for it.
  const Case cases[] = {
      {s::GetKey, 0xA1A2},
      {s::GetCursorColumn, 0x00A2},  // 8-bit result: AL, AH = 0
      {s::IsOnline, 0x00A2},
      {s::FindFirstFile, 0xA1A2, 0xB1B2},
      {s::GetFileSize, 0xA1A2, 0xB1B2},
      {s::EditHex32, 0xA1A2, -1, 0xC1C2, 0xD1D2},
      {s::EditHex16, 0xA1A2, -1, 0xC1C2},
      {s::ScrollList, 0xA1A2, -1, -1, -1, 0x8182, 0x9192},
      {s::ScrollBarSelect, 0xA1A2, -1, -1, -1, 0x8182},
      {s::SaveScreen, -1, 0xB1B2},
      {s::GetMouseCell, 0xA1A2, 0xB1B2, 0xC1C2},
      {s::GetDateText, -1, -1, -1, -1, 0x8182, 0x9192},
      {s::RunOverlay},
      {s::PutText},
      {s::Unused45},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(ServiceName(tc.number));
    dispatcher.table().Set(tc.number, scribble);
    const Regs sent = Distinct(tc.number);
    // The expectation starts as the sent block and takes over the listed fields. For ScrollList
    // that gives AX = A1A2h, DS = 8182h and DI = 9192h, with the rest as sent.
    Regs want = sent;
    if (tc.ax >= 0) want.SetAx(uint16_t(tc.ax));
    if (tc.bx >= 0) want.SetBx(uint16_t(tc.bx));
    if (tc.cx >= 0) want.SetCx(uint16_t(tc.cx));
    if (tc.dx >= 0) want.SetDx(uint16_t(tc.dx));
    if (tc.ds >= 0) want.ds = uint16_t(tc.ds);
    if (tc.di >= 0) want.SetDi(uint16_t(tc.di));
    Regs r = sent;
    m.machine.cpu().Int(kServiceVector, r);
    ExpectSameFields(r, want);
  }
}

TEST_F(ServiceDispatcherTest, GetKeyLeavesEveryOtherFieldOfTheClientsBlock) {
  dispatcher.table().Set(s::GetKey, [](Regs& r, ServiceContext& c) {
    // A key reader that talks to the BIOS with the same registers.
    r.SetAx(0x0100);
    // INT 16h function 01h answers in ZF and AX. Both land on the dispatcher's scratch copy, so
    // the changed flag must not reach the client.
    c.cpu.Int(0x16, r);
    r.SetAx(0x13B);  // F1
  });
  // Filling the client's own block first gives the fields that GetKey does not use a known value
  // to be compared with afterwards.
  client.block() = Distinct(0);
  const Regs before = client.block();
  EXPECT_EQ(GetKey(client), 0x13B);
  Regs want = before;
  want.SetAx(0x13B);
  ExpectSameFields(client.block(), want);
}

TEST_F(ServiceDispatcherTest, ServicesAwaitingTheirSubsystemReturnEveryFieldUnchanged) {
  // Dispatch returns before Run for these numbers, since their state is not kWired. A number that
  // gets a handler but stays on the list would be run here.
  for (uint8_t n : ServiceTable::AwaitingSubsystem()) {
    SCOPED_TRACE(ServiceName(n));
    const Regs sent = Distinct(n);
    Regs r = sent;
    m.machine.cpu().Int(kServiceVector, r);
    ExpectSameFields(r, sent);
  }
}

TEST_F(ServiceDispatcherTest, TheVectorPointsAtTheDispatcherOnlyWhileHooked) {
  pc::Cpu& cpu = m.machine.cpu();
  // The fixture's hook has to go first, or the vector read next would already be the dispatcher's
  // entry.
  hook.reset();
  const FarPtr original = cpu.GetVector(kServiceVector);
  EXPECT_NE(original, dispatcher.entry());
  {
    ServiceHook child(dispatcher);
    EXPECT_EQ(cpu.GetVector(kServiceVector), dispatcher.entry());
    {
      // A child started by a service: hooked again, and still ours after.
      ServiceHook grandchild(dispatcher);
      EXPECT_EQ(cpu.GetVector(kServiceVector), dispatcher.entry());
    }
    // The inner hook saved the dispatcher's own entry, so ending it changes nothing. Only the
    // outer one brings the original vector back.
    EXPECT_EQ(cpu.GetVector(kServiceVector), dispatcher.entry());
  }
  EXPECT_EQ(cpu.GetVector(kServiceVector), original);
}

TEST_F(ServiceDispatcherTest, ScreenOutputRoundTrips) {
  SetAttribute(client, 0x1E);
  EXPECT_EQ(GetAttribute(client), 0x1E);
  PutText(client, 2, 3, client.Text("Hello"));
  EXPECT_EQ(m.Text(2, 3, 5), "Hello");
  EXPECT_EQ(m.Attr(2, 3), 0x1E);

  RepeatCharAcross(client, 0, 5, 'x', 3);
  // A fourth cell is read to show that the run stops after three.
  EXPECT_EQ(m.Text(0, 5, 4), "xxx ");
  RepeatCharDown(client, 9, 6, 'y', 2);
  EXPECT_EQ(m.Char(9, 6), 'y');
  EXPECT_EQ(m.Char(9, 7), 'y');
  ClearToEndOfRow(client, 3, 3);
  // Clearing from column 3 leaves the H in column 2 standing.
  EXPECT_EQ(m.Text(2, 3, 3), "H  ");

  // A cell value has its character in the high byte and its attribute in the low byte.
  WriteCell(client, 10, 20, uint16_t('Q' << 8 | 0x4F));
  EXPECT_EQ(m.Char(10, 20), 'Q');
  EXPECT_EQ(m.Attr(10, 20), 0x4F);
  EXPECT_EQ(ReadCell(client, 10, 20), 'Q' << 8 | 0x4F);

  SetCursor(client, 7, 4);
  EXPECT_EQ(GetCursorColumn(client), 7);
  EXPECT_EQ(client.block().Ax(), 7);  // AH = 0
  EXPECT_EQ(GetCursorRow(client), 4);

  SetForeground(client, 14);
  SetBackground(client, 1);
  // Foreground 14 is Eh in the low digit and background 1 is the high digit, which makes 1Eh.
  EXPECT_EQ(GetAttribute(client), 0x1E);
}

TEST_F(ServiceDispatcherTest, ColourRoleServicesSetTheRolesAttribute) {
  const struct {
    void (*call)(ServiceClient&);
    ColourRole role;
  } cases[] = {
      {UseOptionKeyColor, ColourRole::kOptionKey}, {UseInfoColor1, ColourRole::kInfo1},
      {UseInfoColor2, ColourRole::kInfo2},         {UseHeadingColor, ColourRole::kHeading},
      {UseBackdropColor, ColourRole::kBackdrop},   {UseFrameColor, ColourRole::kFrame},
      {UseHighlightColor, ColourRole::kHighlight}, {UsePromptColor1, ColourRole::kPrompt1},
      {UsePromptColor2, ColourRole::kPrompt2},     {UseInactiveColor, ColourRole::kInactive},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(int(tc.role));
    m.screen.SetAttribute(0x00);
    m.screen.UseRole(tc.role);
    const uint8_t want = m.screen.GetAttribute();
    // The attribute goes back to 00h after the expected value is taken, so the value read below
    // has to come from the service and not from the direct UseRole call.
    m.screen.SetAttribute(0x00);
    tc.call(client);
    EXPECT_EQ(GetAttribute(client), want);
  }
}

TEST_F(ServiceDispatcherTest, WindowsAndSavedScreensRoundTrip) {
  m.Paint('.', 0x07);
  const uint16_t handle = SaveScreen(client);
  EXPECT_NE(handle, 0);

  OpenWindow(client, 10, 5, 20, 6, client.Text("Title"), true);
  const WindowRect want = WindowGeometry(10, 5, 20, 6, 5);
  EXPECT_EQ((WindowRect{m.screen.left(), m.screen.top(), m.screen.right(), m.screen.bottom()}),
            want);
  PutText(client, 0, 0, client.Text("in"));
  EXPECT_EQ(m.Text(want.left, want.top, 2), "in");
  SetCursor(client, 1, 1);
  EXPECT_EQ(GetCursorColumn(client), 1);  // window-relative
  // The client sees column 1 while the hardware cursor stands one cell right of the window's left
  // edge.
  EXPECT_EQ(m.screen.HardwareCursor().column, want.left + 1);

  EnterFullScreen(client);
  PutText(client, 0, 0, client.Text("top"));
  // In full-screen mode 0,0 is the corner of the whole screen; leaving it brings the window's
  // bounds back.
  EXPECT_EQ(m.Text(0, 0, 3), "top");
  LeaveFullScreen(client);
  EXPECT_EQ(m.screen.left(), want.left);

  DrawFrame(client, 1, 1, 4, 3, 0);
  // Frame positions count from the window as well, so both corners are looked for relative to
  // want.
  EXPECT_EQ(m.Char(want.left + 1, want.top + 1), kFrameChars[0][7]);
  EXPECT_EQ(m.Char(want.left + 4, want.top + 3), kFrameChars[0][5]);

  RestoreScreen(client, handle);
  // The dots painted before SaveScreen are back in both places that were overwritten, and one DOS
  // block has been freed.
  EXPECT_EQ(m.Text(0, 0, 3), "...");
  EXPECT_EQ(m.Char(want.left, want.top), '.');
  EXPECT_EQ(m.dos.freed.size(), 1u);
}

TEST_F(ServiceDispatcherTest, ANullTitleIsNoTitle) {
  // The vector table at 0000:0000 holds bytes a title would show.
  m.machine.memory().Write8(0, 0, 'S');
  OpenWindow(client, 30, 5, 20, 6, FarPtr{}, false);
  const WindowRect w = WindowGeometry(30, 5, 20, 6, 5);
  // With no title, each border cell checked must look like the one at left + 1.
  for (int x = w.left; x < w.right - 4; ++x)
    EXPECT_EQ(m.Char(x, w.top - 1), m.Char(w.left + 1, w.top - 1)) << x;
}

TEST_F(ServiceDispatcherTest, FixedTextsComeFromTheMainProgram) {
  const FarPtr product = GetProductName(client);
  EXPECT_EQ(Text(product), "Dozuva VI Vodoza Dozoda");
  EXPECT_EQ(product.seg, kFixedTexts.seg);
  EXPECT_EQ(Text(GetIdString(client)), "RKV");
  EXPECT_EQ(Text(GetVersionText(client)), "2.00");
  // GetVersionText wrote to the text buffer in between, and the product name is still intact
  // because it has an area of its own.
  EXPECT_EQ(Text(product), "Dozuva VI Vodoza Dozoda");
}

TEST_F(ServiceDispatcherTest, DateAndTimeTextsShareOneBuffer) {
  pc::Cpu& cpu = m.machine.cpu();
  Regs set;
  // INT 1Ah function 05h sets the clock's date from BCD: century and year in CX, month and day in
  // DX. Function 03h below sets the time, with hours and minutes in CX and seconds in DH.
  set.SetAh(0x05);
  set.SetCx(0x1991);
  set.SetDx(0x1221);
  cpu.Int(0x1A, set);
  set = Regs{};
  set.SetAh(0x03);
  set.SetCx(0x1345);
  set.SetDh(0x07);
  cpu.Int(0x1A, set);

  const FarPtr version = GetVersionText(client);
  const FarPtr date = GetDateText(client);
  // The version text is overwritten by the date here, so a caller has to use or copy one text
  // before asking for the next.
  EXPECT_EQ(date, version);
  EXPECT_EQ(Text(date), "12-21-1991");
  EXPECT_EQ(GetDateText(client), date);
  const FarPtr time = GetTimeText(client);
  EXPECT_EQ(time, date);
  EXPECT_EQ(Text(time).substr(0, 6), "13:45:");
  // The seconds are checked by length alone: two digits after "13:45:" make eight characters.
  EXPECT_EQ(Text(time).size(), 8u);
}

TEST_F(ServiceDispatcherTest, MoveOverlayBlockServesFromTheNewCopy) {
  OverlayBlock block{};
  block.keyResult = 42;
  block.currentMenu = 3;
  WriteRecord(m.machine.memory(), kLiveBlock, block);

  MoveOverlayBlock(client, kOverlayBlockCopy);
  const auto copy = ReadRecord<OverlayBlock>(m.machine.memory(), kOverlayBlockCopy);
  EXPECT_EQ(+copy.keyResult, 42);
  EXPECT_EQ(+copy.currentMenu, 3);
  // The dispatcher holds this context by reference, so the move made by the service is visible
  // here.
  EXPECT_EQ(context.overlayBlock, kOverlayBlockCopy);

  // And back: the overlay's changes reach the main program's block.
  auto changed = copy;
  changed.keyResult = 27;
  WriteRecord(m.machine.memory(), kOverlayBlockCopy, changed);
  // The service reads from the current live address, which is the overlay's copy by now, so the 27
  // written there is what travels back.
  MoveOverlayBlock(client, kLiveBlock);
  EXPECT_EQ(+ReadRecord<OverlayBlock>(m.machine.memory(), kLiveBlock).keyResult, 27);
  EXPECT_EQ(context.overlayBlock, kLiveBlock);
}

TEST_F(ServiceDispatcherTest, ServicesWithoutTheirSubsystemDoNothing) {
  ServiceContext bare{m.machine.memory(), m.machine.cpu()};
  ServiceDispatcher alone(m.machine.cpu(), bare, FarPtr{0x0400, 0x4000});
  // This hook covers the fixture's one and is declared after its dispatcher, so it lets go of the
  // vector first.
  ServiceHook other(alone);
  m.Paint('.', 0x07);
  PutText(client, 0, 0, client.Text("no"));
  EXPECT_EQ(m.Char(0, 0), '.');
  const FarPtr before = client.P1();
  // P1 is still a result field of the service, but the handler returned before setting it, so the
  // value sent is copied back onto itself.
  EXPECT_EQ(GetDateText(client), before);  // no text buffer: P1 unchanged
}

}  // namespace
}  // namespace kv
