#include "kernel/service_wiring.h"

#include <cstdint>
#include <memory>
#include <string>

#include "dosapi/dos_codes.h"
#include "kernel/files/file_services.h"
#include "output/print_job.h"
#include "ui/fields.h"
#include "ui/keys.h"
#include "ui/menu_bar.h"
#include "ui/menus.h"
#include "ui/numbers.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace kv {
namespace {

using pc::Regs;
namespace s = service;

// Item strings of a pick list can run past the 255 of an ordinary text.
constexpr size_t kItemTextLimit = 2048;
constexpr size_t kHelpNameLimit = 16;
// A command line longer than this is refused, never cut.
constexpr size_t kCommandLineLimit = 256;
constexpr uint16_t kErrInvalidData = dosapi::kErrorInvalidData;

// Column/row pairs travel as high byte/low byte of one field.
int Hi(uint16_t v) { return v >> 8; }
// For example, 1B01h splits into column 27 and row 1.
int Lo(uint16_t v) { return v & 0xFF; }
// P1 is DS:DI. The offset comes first in a FarPtr, hence DI before DS.
pc::FarPtr P1(const Regs& r) { return {r.Di(), r.ds}; }
// P2 is ES:SI, built the same way.
pc::FarPtr P2(const Regs& r) { return {r.Si(), r.es}; }
// CX is the high half: CX = 0001h and DX = 86A0h give 100000. The cast comes before the shift
// because a 16-bit value would otherwise be promoted to a signed int, which the shift could
// overflow.
uint32_t CxDx(const Regs& r) { return uint32_t(r.Cx()) << 16 | r.Dx(); }
// Results use another pair than arguments do: the high half goes to AX and the low half to BX, so
// 100000 comes back as AX = 0001h, BX = 86A0h.
void SetHighLow(Regs& r, uint32_t size) {
  r.SetAx(uint16_t(size >> 16));
  r.SetBx(uint16_t(size));
}
// A null address gives an empty text without reading memory, so a caller can leave a text out.
// Anything longer than the limit is cut.
std::string Text(ServiceContext& c, pc::FarPtr at, size_t limit = 255) {
  return at.IsNull() ? std::string() : ReadText(c.memory, at, limit);
}

}  // namespace

// The Put services take their position from BX, column in BH and row in BL, and their value from
// CL, CX or the pair CX:DX, depending on its width.
void WireNumbers(ServiceTable& t, Screen& screen, Questions& questions) {
  Screen* sc = &screen;
  t.Set(s::SetDisplayFormat, [sc](Regs& r, ServiceContext&) { SetDisplayFormat(*sc, r.Al()); });
  t.Set(s::GetDisplayFormat, [sc](Regs& r, ServiceContext&) { r.SetAl(GetDisplayFormat(*sc)); });
  t.Set(s::PutHex16, [sc](Regs& r, ServiceContext&) { PutHex16(*sc, Hi(r.Bx()), Lo(r.Bx()), r.Cx()); });
  t.Set(s::PutHex32, [sc](Regs& r, ServiceContext&) { PutHex32(*sc, Hi(r.Bx()), Lo(r.Bx()), CxDx(r)); });
  // All 32 bits of CX:DX are handed on; the top byte is not masked off here.
  t.Set(s::PutHex24, [sc](Regs& r, ServiceContext&) { PutHex24(*sc, Hi(r.Bx()), Lo(r.Bx()), CxDx(r)); });
  t.Set(s::PutHex8, [sc](Regs& r, ServiceContext&) { PutHex8(*sc, Hi(r.Bx()), Lo(r.Bx()), r.Cl()); });
  // CX and DX stay two separate 16-bit values here instead of being joined by CxDx.
  t.Set(s::PutSegOff, [sc](Regs& r, ServiceContext&) {
    PutSegOff(*sc, Hi(r.Bx()), Lo(r.Bx()), r.Cx(), r.Dx());
  });
  t.Set(s::PutBinary8, [sc](Regs& r, ServiceContext&) { PutBinary8(*sc, Hi(r.Bx()), Lo(r.Bx()), r.Cx()); });
  Questions* q = &questions;
  t.Set(s::ChooseDisplayFormat, [q](Regs& r, ServiceContext&) { q->ChooseDisplayFormat(r.Bx()); });
}

// Yes/no results become 1 or 0 in AX. Other results are narrowed to 16 bits, so a negative one
// would reach the caller in two's complement, -1 as FFFFh.
void WireInput(ServiceTable& t, KeyReader& keys, FieldEditor& fields, Questions& questions) {
  KeyReader* k = &keys;
  FieldEditor* f = &fields;
  Questions* q = &questions;
  t.Set(s::PeekKey, [k](Regs& r, ServiceContext&) { r.SetAx(uint16_t(k->PeekKey())); });
  t.Set(s::GetKey, [k](Regs& r, ServiceContext&) { r.SetAx(uint16_t(k->GetKey())); });
  t.Set(s::GetKeyUpper, [k](Regs& r, ServiceContext&) { r.SetAx(uint16_t(k->GetKeyUpper())); });
  t.Set(s::FlushKeys, [k](Regs&, ServiceContext&) { k->FlushKeys(); });
  t.Set(s::CheckEscape, [k](Regs& r, ServiceContext&) { r.SetAx(k->CheckEscape() ? 1 : 0); });
  t.Set(s::ResetMouse, [k](Regs& r, ServiceContext&) { r.SetAx(k->ResetMouse() ? 1 : 0); });
  t.Set(s::HideMouse, [k](Regs&, ServiceContext&) { k->HideMouse(); });
  t.Set(s::GetMouseCell, [k](Regs& r, ServiceContext&) {
    const MouseCell cell = k->GetMouseCell();
    // AX is 1 on every call, whatever the cell is.
    r.SetAx(1);
    r.SetBx(uint16_t(cell.column));
    r.SetCx(uint16_t(cell.row));
  });

  // The editor gets the far address itself, not a copy of the text. With a null address the
  // handler leaves AX as the request had it.
  t.Set(s::EditText, [f](Regs& r, ServiceContext&) {
    if (P1(r).IsNull()) return;  // no buffer to edit
    r.SetAx(uint16_t(f->EditText(Hi(r.Bx()), Lo(r.Bx()), r.Cx(), P1(r))));
  });
  // The value enters through CX:DX and is written back to the same pair whatever code AX carries,
  // so a caller has to look at AX to learn how the edit ended.
  t.Set(s::EditHex32, [f](Regs& r, ServiceContext&) {
    uint32_t value = CxDx(r);
    r.SetAx(uint16_t(f->EditHex32(Hi(r.Bx()), Lo(r.Bx()), value)));
    r.SetCx(uint16_t(value >> 16));
    r.SetDx(uint16_t(value));
  });
  t.Set(s::EditHex16, [f](Regs& r, ServiceContext&) {
    uint16_t value = r.Cx();
    r.SetAx(uint16_t(f->EditHex16(Hi(r.Bx()), Lo(r.Bx()), value)));
    r.SetCx(value);
  });
  t.Set(s::EditHex8, [f](Regs& r, ServiceContext&) {
    // CX = -1 is "none"; any other value is a byte.
    int value = r.Cx() == 0xFFFF ? -1 : r.Cx() & 0xFF;
    r.SetAx(uint16_t(f->EditHex8(Hi(r.Bx()), Lo(r.Bx()), value)));
    // The cast turns -1 back into FFFFh, so "none" survives the round trip. A request of 0141h
    // enters the editor as 41h, because the high byte is dropped on the way in.
    r.SetCx(uint16_t(value));
  });

  t.Set(s::MessageBox, [q](Regs& r, ServiceContext& c) { q->MessageBox(Text(c, P1(r))); });
  t.Set(s::AskYesNo, [q](Regs& r, ServiceContext& c) {
    r.SetAx(uint16_t(q->AskYesNo(Hi(r.Bx()), Lo(r.Bx()), Text(c, P1(r)))));
  });
  // Only a BX of exactly 1 counts as true; any other value, not just 0, is false.
  t.Set(s::WaitDone, [q](Regs& r, ServiceContext&) { r.SetAx(uint16_t(q->WaitDone(r.Bx() == 1))); });
  t.Set(s::ShowErrorLine, [q](Regs& r, ServiceContext& c) { q->ShowErrorLine(Text(c, P1(r))); });
}

// Questions is needed here for one service only: the format prompt is set through it, not through
// the prompt line.
void WirePromptLine(ServiceTable& t, PromptLine& prompt, Questions& questions) {
  PromptLine* p = &prompt;
  Questions* q = &questions;
  t.Set(s::SetPromptLine, [p](Regs& r, ServiceContext& c) { p->SetPromptLine(Text(c, P1(r))); });
  t.Set(s::SetPickListPrompt, [p](Regs&, ServiceContext&) { p->SetPickListPrompt(); });
  t.Set(s::SetCancelPrompt, [p](Regs&, ServiceContext&) { p->SetCancelPrompt(); });
  t.Set(s::IsPromptFree, [p](Regs& r, ServiceContext&) { r.SetAx(p->IsPromptFree() ? 1 : 0); });
  t.Set(s::HoldPrompt, [p](Regs& r, ServiceContext&) { p->HoldPrompt(r.Bx()); });
  t.Set(s::SetFormatPrompt, [q](Regs& r, ServiceContext&) { q->SetFormatPrompt(r.Bx()); });
}

void WireMenus(ServiceTable& t, PickLists& lists, MenuSystem& menus, OverlayFields& block) {
  PickLists* l = &lists;
  MenuSystem* m = &menus;
  OverlayFields* b = &block;
  t.Set(s::HighlightRow, [l](Regs& r, ServiceContext&) { l->HighlightRow(r.Bx()); });
  t.Set(s::UnhighlightRow, [l](Regs& r, ServiceContext&) { l->UnhighlightRow(r.Bx()); });
  t.Set(s::SelectRow, [l](Regs& r, ServiceContext&) { r.SetAx(uint16_t(l->SelectRow(r.Bx()))); });
  // The items arrive as one string in P1, read with the larger limit because 255 characters could
  // cut off the last items.
  t.Set(s::DrawPickList, [l](Regs& r, ServiceContext& c) {
    r.SetAx(uint16_t(l->DrawPickList(Hi(r.Bx()), Lo(r.Bx()), Text(c, P1(r), kItemTextLimit))));
  });
  // CX is the row the list starts on. P2 is the help name and P1 the item string, each with its
  // own limit.
  t.Set(s::PickList, [l](Regs& r, ServiceContext& c) {
    r.SetAx(uint16_t(l->PickList(Hi(r.Bx()), Lo(r.Bx()), r.Cx(), Text(c, P2(r), kHelpNameLimit),
                                 Text(c, P1(r), kItemTextLimit))));
  });
  t.Set(s::ForceListReturn, [l](Regs&, ServiceContext&) { l->ForceListReturn(); });
  // The list services keep their cursor and first item in the DS and DI
  // fields as plain values.
  t.Set(s::ScrollList, [l](Regs& r, ServiceContext&) {
    int cursor = r.ds;
    int top = r.Di();
    // BX is read as signed, so FFFFh means -1, while CX, DX, the cursor and the first item are
    // taken as 0 to 65535. The cursor and first item pass through int locals and are stored back
    // after the call, narrowed to 16 bits.
    r.SetAx(uint16_t(l->ScrollList(int16_t(r.Bx()), r.Cx(), r.Dx(), cursor, top)));
    r.ds = uint16_t(cursor);
    r.SetDi(uint16_t(top));
  });
  // The argument order differs from ScrollList: the cursor comes first, then CX before BX, and
  // here DX is the signed one. Only the cursor goes back, in DS; DI is not used.
  t.Set(s::ScrollBarSelect, [l](Regs& r, ServiceContext&) {
    int cursor = r.ds;
    r.SetAx(uint16_t(l->ScrollBarSelect(cursor, r.Cx(), r.Bx(), int16_t(r.Dx()))));
    r.ds = uint16_t(cursor);
  });
  t.Set(s::SetHelpTopic, [b](Regs& r, ServiceContext& c) {
    SetHelpTopic(*b, Text(c, P1(r), kHelpNameLimit), r.Bx());
  });
  t.Set(s::DrawMenuScreen, [m](Regs&, ServiceContext&) { m->DrawMenuScreen(); });
  t.Set(s::DrawMenuBar, [m](Regs&, ServiceContext&) { m->DrawMenuBar(); });
  t.Set(s::RedrawMenus, [m](Regs&, ServiceContext&) { m->RedrawMenus(); });
  t.Set(s::PullDownMenu, [m](Regs& r, ServiceContext&) { r.SetAx(uint16_t(m->PullDownMenu())); });
  // BX is signed here too, so a caller can pass a negative number.
  t.Set(s::MenuBar, [m](Regs& r, ServiceContext&) { r.SetAx(uint16_t(m->MenuBar(int16_t(r.Bx())))); });
  // Only a DL of 1 enables the item; any other value disables it. DH is ignored.
  t.Set(s::EnableMenuItem, [m](Regs& r, ServiceContext&) {
    m->EnableMenuItem(r.Bx(), r.Cx(), r.Dl() == 1);
  });
  t.Set(s::GetMenuJump, [m](Regs& r, ServiceContext&) { r.SetAx(m->GetMenuJump() ? 1 : 0); });
}

// FileServices gets the far addresses themselves, not texts read through Text, so a null address
// reaches it as null and data moves directly between it and the caller's buffers.
void WireFiles(ServiceTable& t, FileServices& files) {
  FileServices* f = &files;
  t.Set(s::CheckDirectory, [f](Regs& r, ServiceContext&) { r.SetAx(f->CheckDirectory(P1(r))); });
  // The result is 32 bits wide and needs both AX and BX, so BX does not keep its request value for
  // the find and size services.
  t.Set(s::FindFirstFile, [f](Regs& r, ServiceContext&) { SetHighLow(r, f->FindFirstFile(P1(r), P2(r))); });
  t.Set(s::FindNextFile, [f](Regs& r, ServiceContext&) { SetHighLow(r, f->FindNextFile(P1(r))); });
  t.Set(s::GetCurrentDirectory, [f](Regs& r, ServiceContext&) {
    r.SetAx(f->GetCurrentDirectory(P1(r), P2(r)));
  });
  t.Set(s::CreateFile, [f](Regs& r, ServiceContext&) { r.SetAx(f->CreateFile(P1(r))); });
  t.Set(s::OpenFileRead, [f](Regs& r, ServiceContext&) { r.SetAx(f->OpenFileRead(P1(r))); });
  t.Set(s::OpenFileAppend, [f](Regs& r, ServiceContext&) { r.SetAx(f->OpenFileAppend(P1(r))); });
  t.Set(s::CloseFile, [f](Regs& r, ServiceContext&) { r.SetAx(f->CloseFile(r.Bx())); });
  t.Set(s::ReadFile, [f](Regs& r, ServiceContext&) { r.SetAx(f->ReadFile(r.Bx(), P1(r), r.Cx())); });
  t.Set(s::WriteFile, [f](Regs& r, ServiceContext&) { r.SetAx(f->WriteFile(r.Bx(), P1(r), r.Cx())); });
  // The position is the full 32-bit CX:DX, but the answer is only the 16-bit value in AX.
  t.Set(s::SeekFile, [f](Regs& r, ServiceContext&) { r.SetAx(f->SeekFile(r.Bx(), CxDx(r))); });
  t.Set(s::ReadByte, [f](Regs& r, ServiceContext&) { r.SetAx(uint16_t(f->ReadByte(r.Bx()))); });
  t.Set(s::WriteByte, [f](Regs& r, ServiceContext&) { r.SetAx(uint16_t(f->WriteByte(r.Bx(), r.Cl()))); });
  t.Set(s::ReadLine, [f](Regs& r, ServiceContext&) {
    r.SetAx(uint16_t(f->ReadLine(r.Bx(), P1(r), r.Cx())));
  });
  t.Set(s::WriteLine, [f](Regs& r, ServiceContext&) { r.SetAx(f->WriteLine(r.Bx(), P1(r))); });
  t.Set(s::WriteEndOfFile, [f](Regs& r, ServiceContext&) {
    r.SetAx(uint16_t(f->WriteEndOfFile(r.Bx())));
  });
  t.Set(s::FileExists, [f](Regs& r, ServiceContext&) { r.SetAx(f->FileExists(P1(r))); });
  t.Set(s::GetFileSize, [f](Regs& r, ServiceContext&) { SetHighLow(r, f->GetFileSize(P1(r))); });
  t.Set(s::GetDiskErrorFlag, [f](Regs& r, ServiceContext&) { r.SetAx(f->GetDiskErrorFlag()); });
}

void WirePrinting(ServiceTable& t, PrintJob& job) {
  PrintJob* j = &job;
  t.Set(s::PrintEchoOn, [j](Regs&, ServiceContext&) { j->PrintEchoOn(); });
  t.Set(s::PrintEchoOff, [j](Regs&, ServiceContext&) { j->PrintEchoOff(); });
  // The flag is BL alone; BH is not looked at.
  t.Set(s::BeginPrint, [j](Regs& r, ServiceContext& c) {
    r.SetAx(uint16_t(j->BeginPrint(Text(c, P1(r)), Text(c, P2(r)), r.Bl() == 1)));
  });
  t.Set(s::EndPrint, [j](Regs& r, ServiceContext&) { r.SetAx(uint16_t(j->EndPrint())); });
  t.Set(s::PrintWindow, [j](Regs& r, ServiceContext& c) {
    r.SetAx(uint16_t(j->PrintWindow(Text(c, P1(r)), r.Bl() == 1)));
  });
  t.Set(s::PrintLine, [j](Regs& r, ServiceContext& c) {
    // BX carries two things here: BH is a number and BL a flag that is true only at 1. The second
    // flag takes the whole of CX, so 0101h there is false.
    r.SetAx(uint16_t(j->PrintLine(Hi(r.Bx()), Lo(r.Bx()) == 1, Text(c, P1(r)), r.Cx() == 1,
                                  Text(c, P2(r)))));
  });
}

void WireChildren(ServiceTable& t, ChildServices children) {
  auto ch = std::make_shared<ChildServices>(std::move(children));
  t.Set(s::EndSessionForReboot, [ch](Regs&, ServiceContext&) {
    if (ch->endSessionForReboot) ch->endSessionForReboot();
  });
  t.Set(s::ShowHelp, [ch](Regs&, ServiceContext&) {
    if (ch->showHelp) ch->showHelp();
  });
  // AX stays as it was: the caller learns nothing of how the run went.
  t.Set(s::RunOverlay, [ch](Regs& r, ServiceContext&) {
    if (ch->runOverlay && r.Bl() < 5) ch->runOverlay(r.Bl());
  });
  t.Set(s::ExecProgram, [ch](Regs& r, ServiceContext& c) {
    const std::string line = Text(c, P1(r), kCommandLineLimit);
    if (line.size() >= kCommandLineLimit - 1 || !ch->execProgram) return r.SetAx(kErrInvalidData);
    r.SetAx(ch->execProgram(line));
  });
  t.Set(s::SetRemoteRefresh, [ch](Regs& r, ServiceContext&) {
    r.SetAx(ch->setRemoteRefresh && ch->setRemoteRefresh(r.Bx() == 1) ? 1 : 0);
  });
}

}  // namespace kv
