/*
 * Holds the handlers behind the service numbers and decides which registers each one may return. A
 * handler takes its arguments from the scratch Regs, reaches the screen, windows, sound or memory
 * through ServiceContext, and leaves its results in the same Regs. The dispatcher then passes the
 * mask from ResultsOf to PlaceResults, so a result that is not named there is lost. The
 * constructor wires the handlers it can and afterwards derives the state of each number; Set adds
 * the others later. Dispatch consults those states before it calls Run.
 */
#include "kernel/service_table.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/windows.h"

namespace kv {
namespace {

using pc::Regs;
namespace s = service;

// Numbers that have no service: they do nothing, now and later.
constexpr uint8_t kNoOperations[] = {
    s::Unused1,    s::Unused45,   s::Unused46,   s::Unused98,   s::Unused103,
    s::Unused109,  s::Unused110,  s::Reserved74, s::Reserved77,
    s::Reserved78, s::Reserved79, s::Reserved80,
};

// Services not wired yet. Each returns every field unchanged until its
// subsystem wires it with ServiceTable::Set; take a
// number off this list when its subsystem's Wire function (service_wiring.h)
// or the table itself gives it a handler.
constexpr uint8_t kAwaitingSubsystem[] = {
    // the memory and DOS views' prompt line
    s::SetDumpPrompt,
    // printing
    s::PrintEchoOn, s::PrintEchoOff, s::BeginPrint, s::EndPrint, s::PrintWindow, s::PrintLine,
    // children, the help viewer and the link's refresh mode
    s::ShowHelp, s::RunOverlay, s::ExecProgram, s::SetRemoteRefresh, s::EndSessionForReboot,
};

// Column/row pairs travel as high byte/low byte of one field.
int Hi(uint16_t v) { return v >> 8; }
// With BX = 0203h, Hi gives column 2 and Lo gives row 3.
int Lo(uint16_t v) { return v & 0xFF; }

// The request's far pointer has its offset in DI and its segment in DS; FarPtr takes the offset
// first.
pc::FarPtr P1(const Regs& r) { return {r.Di(), r.ds}; }
// The pointer reaches the caller only if ResultsOf gives kResultP1 for the service.
void SetP1(Regs& r, pc::FarPtr p) {
  r.ds = p.seg;
  r.SetDi(p.off);
}

// One packed BCD byte as a number: 45h gives 4 * 10 + 5 = 45. Digits above 9 are not rejected, so
// 1Ah gives 20.
int Bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

// A handler that needs the screen.
template <typename F>
ServiceHandler OnScreen(F f) {
  // The handler keeps its own copy of f and tests the pointer at each call, not at wiring time.
  // Without a screen it leaves the scratch registers alone.
  return [f](Regs& r, ServiceContext& c) {
    if (c.screen) f(r, *c.screen, c);
  };
}
template <typename F>
ServiceHandler OnWindows(F f) {
  // Works like OnScreen, but tests the window manager only; a handler that also needs sound or a
  // block has to check for it itself.
  return [f](Regs& r, ServiceContext& c) {
    if (c.windows) f(r, *c.windows, c);
  };
}

// The real-time clock's date or time as text in the shared buffer; a clock
// that does not answer leaves its fields at 0.
void ClockText(Regs& r, ServiceContext& c, bool date) {
  // Without a buffer there is nowhere to put the text, and P1 stays as it was sent.
  if (c.textBuffer.IsNull()) return;
  Regs q;
  // INT 1Ah function 04h reads the date and 02h the time, both in BCD, with CF set on failure.
  q.SetAh(date ? 0x04 : 0x02);
  c.cpu.Int(0x1A, q);
  // Starting over with fresh registers keeps leftovers of the failed call out of the text, which
  // then reads 00-00-0000 or 00:00:00.
  if (q.Cf()) q = Regs{};
  char text[16];
  if (date) {
    // CX = 1991h and DX = 1221h become 12-21-1991. Even FFh in each field, which Bcd turns into
    // 165, gives 14 characters and fits the array with its NUL.
    std::snprintf(text, sizeof text, "%02d-%02d-%02d%02d", Bcd(q.Dh()), Bcd(q.Dl()), Bcd(q.Ch()),
                  Bcd(q.Cl()));
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", Bcd(q.Ch()), Bcd(q.Cl()), Bcd(q.Dh()));
  }
  WriteText(c.memory, c.textBuffer, text, ServiceContext::kTextBufferSize);
  SetP1(r, c.textBuffer);
}

void FixedText(Regs& r, ServiceContext& c, uint16_t offset, std::string_view text) {
  // The text is written again at each request, so whatever the overlay did to it before does not
  // last.
  if (c.fixedTexts.IsNull()) return;
  const pc::FarPtr at{uint16_t(c.fixedTexts.off + offset), c.fixedTexts.seg};
  // The limit is what remains of the area: at offset 24 that is 8 bytes, NUL included. The offset
  // must not exceed kFixedTextsSize, since the difference becomes an unsigned size.
  WriteText(c.memory, at, text, ServiceContext::kFixedTextsSize - offset);
  SetP1(r, at);
}

}  // namespace

uint8_t ResultsOf(uint8_t number) {
  // The mask depends on the number alone, not on whether the service is wired; BeginPrint has its
  // entry while it still waits for a handler. A new service that returns something needs a case
  // here as well as a handler.
  switch (number) {
    case s::PeekKey: case s::GetKey: case s::GetKeyUpper: case s::CheckEscape:
    case s::EditText: case s::AskYesNo: case s::SelectRow: case s::DrawPickList:
    case s::PickList: case s::CheckDirectory: case s::GetCurrentDirectory:
    case s::CreateFile: case s::OpenFileRead: case s::OpenFileAppend: case s::CloseFile:
    case s::ReadFile: case s::WriteFile: case s::SeekFile: case s::ReadByte:
    case s::WriteByte: case s::ReadLine: case s::WriteLine: case s::WriteEndOfFile:
    case s::FileExists: case s::GetDiskErrorFlag: case s::WaitDone: case s::BeginPrint:
    case s::EndPrint: case s::PrintWindow: case s::PullDownMenu: case s::GetAttribute:
    case s::ResetMouse: case s::ReadCell: case s::IsPromptFree: case s::MenuBar:
    case s::PrintLine: case s::ExecProgram: case s::GetMenuJump: case s::SetRemoteRefresh:
      return kResultAx;
    case s::GetCursorColumn: case s::GetCursorRow: case s::GetDisplayFormat: case s::IsOnline:
      // These handlers need to care about AL only, as PlaceResults clears AH for them.
      return kResultAl;
    case s::EditHex32:
      return kResultAx | kResultCx | kResultDx;
    case s::EditHex16: case s::EditHex8:
      return kResultAx | kResultCx;
    // Sizes: high word in AX, low word in BX.
    case s::FindFirstFile: case s::FindNextFile: case s::GetFileSize:
      return kResultAx | kResultBx;
    case s::GetMouseCell:
      return kResultAx | kResultBx | kResultCx;
    // The list services keep their cursor (and first item) in the DS and
    // DI fields as plain values.
    case s::ScrollList:
      return kResultAx | kResultDs | kResultDi;
    case s::ScrollBarSelect:
      return kResultAx | kResultDs;
    case s::GetDateText: case s::GetTimeText: case s::GetProductName: case s::GetIdString:
    case s::GetVersionText:
      return kResultP1;
    case s::SaveScreen:
      return kResultBx;
    default:
      // Covers the services without a result as well as the numbers past the table.
      return kResultNone;
  }
}

void PlaceResults(uint8_t results, const Regs& from, Regs& to) {
  if (results & kResultAx) to.SetAx(from.Ax());
  // Al() is widened to 16 bits, so AX = A1A2h in the scratch copy arrives as 00A2h.
  if (results & kResultAl) to.SetAx(from.Al());
  if (results & kResultBx) to.SetBx(from.Bx());
  if (results & kResultCx) to.SetCx(from.Cx());
  if (results & kResultDx) to.SetDx(from.Dx());
  if (results & kResultDs) to.ds = from.ds;
  if (results & kResultDi) to.SetDi(from.Di());
}

std::string ReadText(pc::Memory& memory, pc::FarPtr at, size_t limit) {
  // 0000:0000 is the vector table, never a text: a null pointer is none.
  if (at.IsNull()) return {};
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    // The offset wraps within 16 bits and the segment stays, so a text near the end of a segment
    // goes on at its start.
    const uint8_t ch = memory.Read8(at.seg, uint16_t(at.off + i));
    if (ch == 0) break;
    text += char(ch);
  }
  return text;
}

void WriteText(pc::Memory& memory, pc::FarPtr at, std::string_view text, size_t size) {
  // Returning here also keeps size - 1 below from wrapping round to a huge limit.
  if (size == 0) return;
  // One byte is kept for the NUL, so a text that is too long is cut and still ends properly: with
  // size 8, ten characters become seven and a NUL. The address is not tested here; the callers in
  // this table check theirs first.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  for (size_t i = 0; i < n; ++i) memory.Write8(at.seg, uint16_t(at.off + i), uint8_t(text[i]));
  memory.Write8(at.seg, uint16_t(at.off + n), 0);
}

ServiceTable::ServiceTable() {
  auto& h = handlers_;
  h[s::SetVideoMode] = OnScreen([](Regs& r, Screen& sc, ServiceContext& c) {
    sc.SetVideoMode(r.Al(), c.noSnow);
  });
  h[s::Beep] = OnWindows([](Regs&, WindowManager& w, ServiceContext& c) {
    // The beep goes through OnWindows because the option that turns sound off is kept by the
    // window manager. Either a missing sound subsystem or the option is enough to keep it quiet.
    if (!c.sound || !w.options().sound) return;
    c.sound->Tone(1000, 175);
    c.sound->Silence();
  });
  h[s::ScrollWindowUp] = OnScreen([](Regs&, Screen& sc, ServiceContext&) { sc.ScrollWindowUp(); });
  h[s::ScrollWindowDown] =
      OnScreen([](Regs&, Screen& sc, ServiceContext&) { sc.ScrollWindowDown(); });

  struct RoleEntry {
    uint8_t number;
    ColourRole role;
  };
  for (auto [number, role] : std::initializer_list<RoleEntry>{
           {s::UseOptionKeyColor, ColourRole::kOptionKey},
           {s::UseInfoColor1, ColourRole::kInfo1},
           {s::UseInfoColor2, ColourRole::kInfo2},
           {s::UseHeadingColor, ColourRole::kHeading},
           {s::UseBackdropColor, ColourRole::kBackdrop},
           {s::UseFrameColor, ColourRole::kFrame},
           {s::UseHighlightColor, ColourRole::kHighlight},
           {s::UsePromptColor1, ColourRole::kPrompt1},
           {s::UsePromptColor2, ColourRole::kPrompt2},
           {s::UseInactiveColor, ColourRole::kInactive},
       }) {
    // The init capture gives each handler its own copy of the role, which outlives the loop
    // variable.
    h[number] = OnScreen([role = role](Regs&, Screen& sc, ServiceContext&) { sc.UseRole(role); });
  }

  h[s::PutText] = OnScreen([](Regs& r, Screen& sc, ServiceContext& c) {
    if (P1(r).IsNull()) return;  // no text: nothing to write
    // The length limit is passed explicitly; ReadText would otherwise stop at 255 characters.
    sc.PutText(Hi(r.Bx()), Lo(r.Bx()), ReadText(c.memory, P1(r), Screen::kMaxTextLength));
  });
  h[s::RepeatCharAcross] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    // BX holds column and row, CL the character and DX how many times it is written.
    sc.RepeatCharAcross(Hi(r.Bx()), Lo(r.Bx()), r.Cl(), r.Dx());
  });
  h[s::RepeatCharDown] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    sc.RepeatCharDown(Hi(r.Bx()), Lo(r.Bx()), r.Cl(), r.Dx());
  });
  h[s::ClearToEndOfRow] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    sc.ClearToEndOfRow(Hi(r.Bx()), Lo(r.Bx()));
  });
  h[s::EnterFullScreen] = OnScreen([](Regs&, Screen& sc, ServiceContext&) { sc.EnterFullScreen(); });
  h[s::LeaveFullScreen] = OnScreen([](Regs&, Screen& sc, ServiceContext&) { sc.LeaveFullScreen(); });
  h[s::SetCursor] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    sc.SetCursor(Hi(r.Bx()), Lo(r.Bx()));
  });
  h[s::SetForeground] =
      OnScreen([](Regs& r, Screen& sc, ServiceContext&) { sc.SetForeground(uint8_t(r.Bx())); });
  h[s::SetBackground] =
      OnScreen([](Regs& r, Screen& sc, ServiceContext&) { sc.SetBackground(uint8_t(r.Bx())); });
  h[s::SetAttribute] =
      OnScreen([](Regs& r, Screen& sc, ServiceContext&) { sc.SetAttribute(r.Bl()); });
  // The 8-bit attribute is widened into AX, so this service returns kResultAx with AH already 0.
  h[s::GetAttribute] =
      OnScreen([](Regs& r, Screen& sc, ServiceContext&) { r.SetAx(sc.GetAttribute()); });
  h[s::GetCursorColumn] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    r.SetAl(uint8_t(sc.GetCursorColumn()));
  });
  h[s::GetCursorRow] =
      OnScreen([](Regs& r, Screen& sc, ServiceContext&) { r.SetAl(uint8_t(sc.GetCursorRow())); });
  h[s::ReadCell] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    // The position is in CH and CL here, not in BX: WriteCell needs BX for the cell itself, and
    // both take the position alike.
    r.SetAx(sc.ReadCell(r.Ch(), r.Cl()));
  });
  h[s::WriteCell] = OnScreen([](Regs& r, Screen& sc, ServiceContext&) {
    sc.WriteCell(r.Ch(), r.Cl(), r.Bx());
  });

  h[s::OpenWindow] = OnWindows([](Regs& r, WindowManager& w, ServiceContext& c) {
    // A null P1 becomes an empty title through ReadText. Only DL = 1 turns the last argument on;
    // any other value counts as off.
    w.OpenWindow(Hi(r.Bx()), Lo(r.Bx()), r.Ch(), r.Cl(), ReadText(c.memory, P1(r)), r.Dl() == 1);
  });
  h[s::OpenInnerWindow] = OnWindows([](Regs& r, WindowManager& w, ServiceContext& c) {
    w.OpenInnerWindow(r.Bl(), r.Ch(), r.Cl(), ReadText(c.memory, P1(r)), r.Dl() == 1);
  });
  h[s::OpenItemWindow] = OnWindows([](Regs& r, WindowManager& w, ServiceContext& c) {
    int keyResult = 0;
    // The key result is read from the live block at each call, so it follows MoveOverlayBlock;
    // without a block it is 0.
    if (!c.overlayBlock.IsNull()) keyResult = ReadRecord<OverlayBlock>(c.memory, c.overlayBlock).keyResult;
    w.OpenItemWindow(r.Bx(), r.Cx(), ReadText(c.memory, P1(r)), keyResult);
  });
  h[s::DrawFrame] = OnWindows([](Regs& r, WindowManager& w, ServiceContext&) {
    w.DrawFrame(Hi(r.Bx()), Lo(r.Bx()), r.Ch(), r.Cl(), r.Dx());
  });
  // The handle goes out in BX, the same register in which RestoreScreen expects it.
  h[s::SaveScreen] =
      OnWindows([](Regs& r, WindowManager& w, ServiceContext&) { r.SetBx(w.SaveScreen()); });
  h[s::RestoreScreen] =
      OnWindows([](Regs& r, WindowManager& w, ServiceContext&) { w.RestoreScreen(r.Bx()); });

  h[s::GetDateText] = [](Regs& r, ServiceContext& c) { ClockText(r, c, true); };
  h[s::GetTimeText] = [](Regs& r, ServiceContext& c) { ClockText(r, c, false); };
  h[s::GetVersionText] = [](Regs& r, ServiceContext& c) {
    if (c.textBuffer.IsNull()) return;
    // This overwrites a date or time text returned earlier, since all three share the buffer.
    WriteText(c.memory, c.textBuffer, kVersionText, ServiceContext::kTextBufferSize);
    SetP1(r, c.textBuffer);
  };
  // The name's 23 characters and its NUL fill bytes 0 to 23, right up to kIdStringOffset. A longer
  // name would run into the id string, because FixedText limits it only by the end of the whole
  // area.
  h[s::GetProductName] = [](Regs& r, ServiceContext& c) { FixedText(r, c, 0, kProductName); };
  h[s::GetIdString] = [](Regs& r, ServiceContext& c) {
    FixedText(r, c, ServiceContext::kIdStringOffset, kIdString);
  };
  h[s::IsOnline] = [](Regs& r, ServiceContext& c) {
    // Without a live block the answer is 0, not the value the caller sent.
    if (c.overlayBlock.IsNull()) return r.SetAx(0);
    r.SetAx(c.memory.Read8(c.overlayBlock.seg,
                           uint16_t(c.overlayBlock.off + offsetof(OverlayBlock, linkActive))));
  };
  // The live block moves: copy it to the new place and serve from there.
  h[s::MoveOverlayBlock] = [](Regs& r, ServiceContext& c) {
    if (c.overlayBlock.IsNull()) return;
    const pc::FarPtr to = P1(r);
    if (to.IsNull()) return;
    // The copy has to come before the address changes, because it reads from the old place.
    WriteRecord(c.memory, to, ReadRecord<OverlayBlock>(c.memory, c.overlayBlock));
    // The context outlives the request, so later services such as IsOnline and OpenItemWindow read
    // the new copy. The old one is no longer kept up to date.
    c.overlayBlock = to;
  };

  // Runs after all the wiring above, as it judges by which entries hold a handler. Numbers that
  // are still empty count as waiting, including those not listed in kAwaitingSubsystem.
  for (uint8_t n = 0; n < kServiceCount; ++n)
    states_[n] = h[Entry(n)] ? ServiceState::kWired : ServiceState::kAwaitingSubsystem;
  // Has to follow the loop, which has just marked these empty entries as waiting.
  for (uint8_t n : kNoOperations) states_[n] = ServiceState::kNoOperation;
}

// The list is kept by hand and does not shrink when Set wires a service. The span stays valid
// because the array has static storage.
std::span<const uint8_t> ServiceTable::AwaitingSubsystem() { return kAwaitingSubsystem; }

// The shared handler sits in the HideMouse slot alone; the alias's own slot stays empty, so access
// to handlers_ has to go through here.
uint8_t ServiceTable::Entry(uint8_t number) {
  // 106 is a second number for HideMouse.
  return number == s::HideMouseAlias ? uint8_t(s::HideMouse) : number;
}

void ServiceTable::Set(uint8_t number, ServiceHandler handler) {
  // A number past the table is dropped without a sign to the caller.
  if (number >= kServiceCount) return;
  const uint8_t e = Entry(number);
  handlers_[e] = std::move(handler);
  states_[e] = ServiceState::kWired;
  // States are kept per number and Dispatch looks up the raw one, so without this line the alias
  // would still be turned away after HideMouse is wired.
  if (e == s::HideMouse) states_[s::HideMouseAlias] = ServiceState::kWired;
}

ServiceState ServiceTable::state(uint8_t number) const {
  // Numbers past the table read as having no service, so callers may ask about any value of AH.
  return number < kServiceCount ? states_[number] : ServiceState::kNoOperation;
}

void ServiceTable::Run(uint8_t number, Regs& r, ServiceContext& context) const {
  if (number >= kServiceCount) return;
  const auto& handler = handlers_[Entry(number)];
  // Run does not look at the state; an entry without a handler simply leaves the registers alone.
  if (handler) handler(r, context);
}

}  // namespace kv
