#include "overlay/client/service_client.h"

#include "overlay/service_numbers.h"

namespace kv {

namespace s = service;
using pc::FarPtr;

uint16_t ServiceClient::Request(uint8_t number) {
  // AH is set last, after the wrapper's arguments, so a byte placed in AL survives while the rest
  // of AX is replaced.
  block_.SetAh(number);
  cpu_.Int(kVector, block_);
  // The service writes its results into the block itself. AX is returned for convenience, and the
  // other registers stay readable there until the next request.
  return block_.Ax();
}

// Copies the text into emulated memory with a closing zero and returns its address. Any nonzero
// slot means the second one, so two strings can be alive at once; a later call with the same slot
// overwrites the earlier text.
FarPtr ServiceClient::Text(std::string_view text, int slot) {
  if (textArea_.IsNull()) return {};  // never into the vector table
  const FarPtr at{uint16_t(textArea_.off + (slot ? kTextSlotSize : 0)), textArea_.seg};
  // One byte is kept for the terminator, so a longer text is cut to kTextSlotSize - 1 characters
  // and stays inside its slot.
  const size_t n = text.size() < kTextSlotSize - 1u ? text.size() : kTextSlotSize - 1u;
  for (size_t i = 0; i < n; ++i) memory_.Write8(at.seg, uint16_t(at.off + i), uint8_t(text[i]));
  memory_.Write8(at.seg, uint16_t(at.off + n), 0);
  return at;
}

// Packs two bytes into the low word and leaves the upper half of the 32-bit register alone: column
// 10, row 2 becomes 0x0A02. Values are masked to 8 bits, so 300 would arrive as 44 and -1 as 255.
void ServiceClient::SetPair(uint32_t& field, int high, int low) {
  field = (field & 0xFFFF0000u) | uint16_t((high & 0xFF) << 8 | (low & 0xFF));
}

// The first pointer goes in DS:DI and the second in ES:SI, which crosses the usual x86 pairing of
// DS with SI and ES with DI.
void ServiceClient::SetP1(FarPtr p) {
  block_.ds = p.seg;
  block_.SetDi(p.off);
}

void ServiceClient::SetP2(FarPtr p) {
  block_.es = p.seg;
  block_.SetSi(p.off);
}

namespace {

// Requests with no arguments, and with a column/row pair in BX.
uint16_t Plain(ServiceClient& c, uint8_t number) { return c.Request(number); }
// The pair replaces all of BX, so a wrapper that goes through here must pass its other arguments
// in CX, DX or the pointer registers.
uint16_t At(ServiceClient& c, uint8_t number, int column, int row) {
  c.SetPair(c.block().ebx, column, row);
  return c.Request(number);
}
// The cast comes before the shift because a uint16_t would be promoted to signed int and could
// overflow. High 1 and low 0x86A0 give 100000.
uint32_t HighLow(uint16_t high, uint16_t low) { return uint32_t(high) << 16 | low; }
// High word in CX, low word in DX: 0x12345678 is sent as 0x1234 and 0x5678.
void SetCxDx(ServiceClient& c, uint32_t value) {
  c.block().SetCx(uint16_t(value >> 16));
  c.block().SetDx(uint16_t(value));
}

}  // namespace

// The byte argument of these two is the whole AX; AH then takes the number.
void SetVideoMode(ServiceClient& c, uint8_t mode) {
  c.block().SetAx(mode);
  c.Request(s::SetVideoMode);
}
void SetDisplayFormat(ServiceClient& c, uint8_t format) {
  c.block().SetAx(format);
  c.Request(s::SetDisplayFormat);
}

void Beep(ServiceClient& c) { Plain(c, s::Beep); }
void ScrollWindowUp(ServiceClient& c) { Plain(c, s::ScrollWindowUp); }
void ScrollWindowDown(ServiceClient& c) { Plain(c, s::ScrollWindowDown); }
void UseOptionKeyColor(ServiceClient& c) { Plain(c, s::UseOptionKeyColor); }
void UseInfoColor1(ServiceClient& c) { Plain(c, s::UseInfoColor1); }
void UseInfoColor2(ServiceClient& c) { Plain(c, s::UseInfoColor2); }
void UseHeadingColor(ServiceClient& c) { Plain(c, s::UseHeadingColor); }
void UseBackdropColor(ServiceClient& c) { Plain(c, s::UseBackdropColor); }
void UseFrameColor(ServiceClient& c) { Plain(c, s::UseFrameColor); }
void UseHighlightColor(ServiceClient& c) { Plain(c, s::UseHighlightColor); }

void PutText(ServiceClient& c, int column, int row, FarPtr text) {
  c.SetP1(text);
  At(c, s::PutText, column, row);
}
void RepeatCharAcross(ServiceClient& c, int column, int row, uint8_t ch, uint16_t count) {
  // The character is widened to the whole of CX, so CH is zero and keeps nothing from an earlier
  // call.
  c.block().SetCx(ch);
  c.block().SetDx(count);
  At(c, s::RepeatCharAcross, column, row);
}
void RepeatCharDown(ServiceClient& c, int column, int row, uint8_t ch, uint16_t count) {
  c.block().SetCx(ch);
  c.block().SetDx(count);
  At(c, s::RepeatCharDown, column, row);
}
void ClearToEndOfRow(ServiceClient& c, int column, int row) {
  At(c, s::ClearToEndOfRow, column, row);
}
void PutHex16(ServiceClient& c, int column, int row, uint16_t value) {
  c.block().SetCx(value);
  At(c, s::PutHex16, column, row);
}
void PutHex32(ServiceClient& c, int column, int row, uint32_t value) {
  SetCxDx(c, value);
  At(c, s::PutHex32, column, row);
}
void PutHex24(ServiceClient& c, int column, int row, uint32_t value) {
  // The value is split just as for PutHex32, so bits 24 to 31 are sent too, in CH.
  SetCxDx(c, value);
  At(c, s::PutHex24, column, row);
}
void PutHex8(ServiceClient& c, int column, int row, uint8_t value) {
  c.block().SetCx(value);
  At(c, s::PutHex8, column, row);
}
void PutSegOff(ServiceClient& c, int column, int row, uint16_t segment, uint16_t offset) {
  c.block().SetCx(segment);
  c.block().SetDx(offset);
  At(c, s::PutSegOff, column, row);
}
void PutBinary8(ServiceClient& c, int column, int row, uint16_t value) {
  c.block().SetCx(value);
  At(c, s::PutBinary8, column, row);
}
void EnterFullScreen(ServiceClient& c) { Plain(c, s::EnterFullScreen); }
void LeaveFullScreen(ServiceClient& c) { Plain(c, s::LeaveFullScreen); }
void OpenWindow(ServiceClient& c, int x, int y, int width, int height, FarPtr title,
                bool f10Print) {
  // The size takes CX as a byte pair since the position already fills BX, so width and height are
  // limited to 255 each.
  c.SetPair(c.block().ecx, width, height);
  c.block().SetDx(f10Print ? 1 : 0);
  c.SetP1(title);
  At(c, s::OpenWindow, x, y);
}
void MessageBox(ServiceClient& c, FarPtr text) {
  c.SetP1(text);
  Plain(c, s::MessageBox);
}

uint16_t PeekKey(ServiceClient& c) { return Plain(c, s::PeekKey); }
uint16_t GetKey(ServiceClient& c) { return Plain(c, s::GetKey); }
uint16_t GetKeyUpper(ServiceClient& c) { return Plain(c, s::GetKeyUpper); }
void FlushKeys(ServiceClient& c) { Plain(c, s::FlushKeys); }
// Only an answer of exactly 1 counts as true, here and in the other yes/no wrappers that compare
// AX; another nonzero value reads as false.
bool CheckEscape(ServiceClient& c) { return Plain(c, s::CheckEscape) == 1; }
uint16_t EditText(ServiceClient& c, int column, int row, uint16_t width, FarPtr buffer) {
  c.block().SetCx(width);
  c.SetP1(buffer);
  return At(c, s::EditText, column, row);
}
// The value goes in and comes back through CX and DX, while AX brings the key. It is stored
// whatever the key was, so a caller that wants to drop an edit must keep its own copy.
uint16_t EditHex32(ServiceClient& c, int column, int row, uint32_t* value) {
  SetCxDx(c, *value);
  const uint16_t key = At(c, s::EditHex32, column, row);
  *value = HighLow(c.block().Cx(), c.block().Dx());
  return key;
}
uint16_t EditHex16(ServiceClient& c, int column, int row, uint16_t* value) {
  c.block().SetCx(*value);
  // The key is kept in a local so that the edited value can be taken from CX before returning.
  const uint16_t key = At(c, s::EditHex16, column, row);
  *value = c.block().Cx();
  return key;
}
uint16_t AskYesNo(ServiceClient& c, int column, int row, FarPtr question) {
  c.SetP1(question);
  return At(c, s::AskYesNo, column, row);
}

void HighlightRow(ServiceClient& c, uint16_t row) {
  // The row is a plain 16-bit number in BX, not a column/row pair.
  c.block().SetBx(row);
  Plain(c, s::HighlightRow);
}
void UnhighlightRow(ServiceClient& c, uint16_t row) {
  c.block().SetBx(row);
  Plain(c, s::UnhighlightRow);
}
uint16_t SelectRow(ServiceClient& c, uint16_t row) {
  c.block().SetBx(row);
  return Plain(c, s::SelectRow);
}
void SetPromptLine(ServiceClient& c, FarPtr prompt) {
  c.SetP1(prompt);
  Plain(c, s::SetPromptLine);
}
void SetPickListPrompt(ServiceClient& c) { Plain(c, s::SetPickListPrompt); }
uint16_t DrawPickList(ServiceClient& c, int x, int y, FarPtr items) {
  c.SetP1(items);
  return At(c, s::DrawPickList, x, y);
}
uint16_t PickList(ServiceClient& c, int x, int y, uint16_t initial, FarPtr helpName,
                  FarPtr items) {
  // The three arguments use CX, ES:SI and DS:DI, leaving BX free for the position that At stores.
  c.block().SetCx(initial);
  c.SetP2(helpName);
  c.SetP1(items);
  return At(c, s::PickList, x, y);
}
void ForceListReturn(ServiceClient& c) { Plain(c, s::ForceListReturn); }
// The cursor row and first item travel in the DS and DI fields as numbers.
uint16_t ScrollList(ServiceClient& c, uint16_t formatOwner, uint16_t visibleRows,
                    uint16_t totalItems, uint16_t* cursorRow, uint16_t* firstItem) {
  // A reference, not a copy: after the request the same b shows what the service left in the
  // registers.
  auto& b = c.block();
  b.SetBx(formatOwner);
  b.SetCx(visibleRows);
  b.SetDx(totalItems);
  // DS holds a row number here, not a segment, so the block has no usable first pointer after this
  // call until SetP1 is called again.
  b.ds = *cursorRow;
  b.SetDi(*firstItem);
  const uint16_t key = Plain(c, s::ScrollList);
  *cursorRow = b.ds;
  *firstItem = b.Di();
  return key;
}

bool CheckDirectory(ServiceClient& c, FarPtr path) {
  c.SetP1(path);
  return Plain(c, s::CheckDirectory) == 1;
}
// Sizes come back with the high word in AX and the low word in BX.
uint32_t FindFirstFile(ServiceClient& c, FarPtr nameOut, FarPtr pattern) {
  c.SetP1(nameOut);
  c.SetP2(pattern);
  // The request is made in a statement of its own because the order in which function arguments
  // are evaluated is not fixed; BX could otherwise be read before the service had filled it.
  const uint16_t high = Plain(c, s::FindFirstFile);
  return HighLow(high, c.block().Bx());
}
uint32_t FindNextFile(ServiceClient& c, FarPtr nameOut) {
  // Only the name buffer is passed; the pattern given to FindFirstFile is not sent again.
  c.SetP1(nameOut);
  const uint16_t high = Plain(c, s::FindNextFile);
  return HighLow(high, c.block().Bx());
}
bool GetCurrentDirectory(ServiceClient& c, FarPtr driveSpec, FarPtr out) {
  c.SetP1(driveSpec);
  c.SetP2(out);
  return Plain(c, s::GetCurrentDirectory) == 1;
}
uint16_t CreateFile(ServiceClient& c, FarPtr name) {
  c.SetP1(name);
  // The handle is passed on as it came in AX. WriteWholeFile takes 0 as failure, and ReadWholeFile
  // does the same for OpenFileRead.
  return Plain(c, s::CreateFile);
}
uint16_t OpenFileRead(ServiceClient& c, FarPtr name) {
  c.SetP1(name);
  return Plain(c, s::OpenFileRead);
}
uint16_t OpenFileAppend(ServiceClient& c, FarPtr name) {
  c.SetP1(name);
  return Plain(c, s::OpenFileAppend);
}
bool CloseFile(ServiceClient& c, uint16_t handle) {
  c.block().SetBx(handle);
  return Plain(c, s::CloseFile) == 1;
}
bool ReadFile(ServiceClient& c, uint16_t handle, FarPtr buffer, uint16_t count) {
  c.block().SetBx(handle);
  c.SetP1(buffer);
  c.block().SetCx(count);
  // The caller learns only success or failure, not how many bytes arrived.
  return Plain(c, s::ReadFile) == 1;
}
bool WriteFile(ServiceClient& c, uint16_t handle, FarPtr buffer, uint16_t count) {
  c.block().SetBx(handle);
  c.SetP1(buffer);
  c.block().SetCx(count);
  return Plain(c, s::WriteFile) == 1;
}
bool SeekFile(ServiceClient& c, uint16_t handle, uint32_t position) {
  c.block().SetBx(handle);
  // The position is an unsigned 32-bit value, high word in CX and low word in DX.
  SetCxDx(c, position);
  return Plain(c, s::SeekFile) == 1;
}
int16_t ReadByte(ServiceClient& c, uint16_t handle) {
  c.block().SetBx(handle);
  // AX is read as signed, so 0xFFFF comes back as -1 and stays distinct from the byte 0xFF, which
  // is 255.
  return int16_t(Plain(c, s::ReadByte));
}
int16_t WriteByte(ServiceClient& c, uint16_t handle, uint8_t byte) {
  c.block().SetBx(handle);
  c.block().SetCx(byte);
  return int16_t(Plain(c, s::WriteByte));
}
int16_t ReadLine(ServiceClient& c, uint16_t handle, FarPtr buffer, uint16_t maxChars) {
  c.block().SetBx(handle);
  c.SetP1(buffer);
  c.block().SetCx(maxChars);
  return int16_t(Plain(c, s::ReadLine));
}
bool WriteLine(ServiceClient& c, uint16_t handle, FarPtr text) {
  c.block().SetBx(handle);
  c.SetP1(text);
  return Plain(c, s::WriteLine) == 1;
}
int16_t WriteEndOfFile(ServiceClient& c, uint16_t handle) {
  c.block().SetBx(handle);
  return int16_t(Plain(c, s::WriteEndOfFile));
}
bool FileExists(ServiceClient& c, FarPtr name) {
  c.SetP1(name);
  return Plain(c, s::FileExists) == 1;
}
uint32_t GetFileSize(ServiceClient& c, FarPtr name) {
  c.SetP1(name);
  const uint16_t high = Plain(c, s::GetFileSize);
  return HighLow(high, c.block().Bx());
}
bool GetDiskErrorFlag(ServiceClient& c) { return Plain(c, s::GetDiskErrorFlag) == 1; }

void SetHelpTopic(ServiceClient& c, FarPtr topic, uint16_t index) {
  c.SetP1(topic);
  c.block().SetBx(index);
  Plain(c, s::SetHelpTopic);
}
void ShowHelp(ServiceClient& c) { Plain(c, s::ShowHelp); }
void DrawMenuScreen(ServiceClient& c) { Plain(c, s::DrawMenuScreen); }
void DrawMenuBar(ServiceClient& c) { Plain(c, s::DrawMenuBar); }
void SetDumpPrompt(ServiceClient& c) { Plain(c, s::SetDumpPrompt); }
void SetFormatPrompt(ServiceClient& c, bool showFormat) {
  // Flags are sent as a full word of 1 or 0, which also clears whatever BX held before.
  c.block().SetBx(showFormat ? 1 : 0);
  Plain(c, s::SetFormatPrompt);
}
uint16_t WaitDone(ServiceClient& c, bool acceptF10) {
  c.block().SetBx(acceptF10 ? 1 : 0);
  return Plain(c, s::WaitDone);
}
void ChooseDisplayFormat(ServiceClient& c, uint16_t which) {
  c.block().SetBx(which);
  Plain(c, s::ChooseDisplayFormat);
}
void ShowErrorLine(ServiceClient& c, FarPtr text) {
  c.SetP1(text);
  Plain(c, s::ShowErrorLine);
}

void PrintEchoOn(ServiceClient& c) { Plain(c, s::PrintEchoOn); }
void PrintEchoOff(ServiceClient& c) { Plain(c, s::PrintEchoOff); }
bool BeginPrint(ServiceClient& c, FarPtr title, FarPtr subtitle, bool askDevice) {
  c.SetP1(title);
  c.SetP2(subtitle);
  c.block().SetBx(askDevice ? 1 : 0);
  return Plain(c, s::BeginPrint) == 1;
}
uint16_t EndPrint(ServiceClient& c) { return Plain(c, s::EndPrint); }
uint16_t PrintWindow(ServiceClient& c, FarPtr title, bool ask) {
  c.SetP1(title);
  c.block().SetBx(ask ? 1 : 0);
  return Plain(c, s::PrintWindow);
}

void SetCursor(ServiceClient& c, int column, int row) { At(c, s::SetCursor, column, row); }
FarPtr GetDateText(ServiceClient& c) {
  Plain(c, s::GetDateText);
  return c.P1();
}
FarPtr GetTimeText(ServiceClient& c) {
  Plain(c, s::GetTimeText);
  return c.P1();
}
void SetForeground(ServiceClient& c, uint8_t colour) {
  c.block().SetBx(colour);
  Plain(c, s::SetForeground);
}
void SetBackground(ServiceClient& c, uint8_t colour) {
  c.block().SetBx(colour);
  Plain(c, s::SetBackground);
}
void RedrawMenus(ServiceClient& c) { Plain(c, s::RedrawMenus); }
uint16_t PullDownMenu(ServiceClient& c) { return Plain(c, s::PullDownMenu); }
uint16_t EditHex8(ServiceClient& c, int column, int row, int16_t* value) {
  c.block().SetCx(uint16_t(*value));
  const uint16_t key = At(c, s::EditHex8, column, row);
  *value = int16_t(c.block().Cx());
  return key;
}
uint8_t GetAttribute(ServiceClient& c) { return uint8_t(Plain(c, s::GetAttribute)); }
bool ResetMouse(ServiceClient& c) { return Plain(c, s::ResetMouse) == 1; }
uint8_t GetCursorColumn(ServiceClient& c) { return uint8_t(Plain(c, s::GetCursorColumn)); }
uint8_t GetCursorRow(ServiceClient& c) { return uint8_t(Plain(c, s::GetCursorRow)); }
uint16_t SaveScreen(ServiceClient& c) {
  Plain(c, s::SaveScreen);
  return c.block().Bx();
}
void RestoreScreen(ServiceClient& c, uint16_t handle) {
  c.block().SetBx(handle);
  Plain(c, s::RestoreScreen);
}
void UsePromptColor2(ServiceClient& c) { Plain(c, s::UsePromptColor2); }
void UsePromptColor1(ServiceClient& c) { Plain(c, s::UsePromptColor1); }
uint16_t ReadCell(ServiceClient& c, int column, int row) {
  c.SetPair(c.block().ecx, column, row);
  return Plain(c, s::ReadCell);
}
void WriteCell(ServiceClient& c, int column, int row, uint16_t cell) {
  c.SetPair(c.block().ecx, column, row);
  c.block().SetBx(cell);
  Plain(c, s::WriteCell);
}
void HideMouse(ServiceClient& c) { Plain(c, s::HideMouse); }
void SetAttribute(ServiceClient& c, uint8_t attribute) {
  c.block().SetBx(attribute);
  Plain(c, s::SetAttribute);
}
void OpenItemWindow(ServiceClient& c, uint16_t width, uint16_t height, FarPtr title) {
  c.block().SetBx(width);
  c.block().SetCx(height);
  c.SetP1(title);
  Plain(c, s::OpenItemWindow);
}
FarPtr GetProductName(ServiceClient& c) {
  Plain(c, s::GetProductName);
  return c.P1();
}
FarPtr GetIdString(ServiceClient& c) {
  Plain(c, s::GetIdString);
  return c.P1();
}
FarPtr GetVersionText(ServiceClient& c) {
  Plain(c, s::GetVersionText);
  return c.P1();
}
void UseInactiveColor(ServiceClient& c) { Plain(c, s::UseInactiveColor); }
uint16_t ScrollBarSelect(ServiceClient& c, uint16_t visibleRows, uint16_t firstRow,
                         int16_t thumb, uint16_t* cursor) {
  auto& b = c.block();
  b.SetCx(visibleRows);
  b.SetBx(firstRow);
  b.SetDx(uint16_t(thumb));
  b.ds = *cursor;
  const uint16_t key = Plain(c, s::ScrollBarSelect);
  *cursor = b.ds;
  return key;
}
void SetCancelPrompt(ServiceClient& c) { Plain(c, s::SetCancelPrompt); }
uint8_t GetDisplayFormat(ServiceClient& c) { return uint8_t(Plain(c, s::GetDisplayFormat)); }
bool IsPromptFree(ServiceClient& c) { return Plain(c, s::IsPromptFree) == 1; }
void HoldPrompt(ServiceClient& c, bool release) {
  c.block().SetBx(release ? 1 : 0);
  Plain(c, s::HoldPrompt);
}
uint16_t MenuBar(ServiceClient& c, int16_t mode) {
  c.block().SetBx(uint16_t(mode));
  return Plain(c, s::MenuBar);
}
void RunOverlay(ServiceClient& c, uint8_t overlay) {
  c.block().SetBx(overlay);
  Plain(c, s::RunOverlay);
}
bool PrintLine(ServiceClient& c, uint8_t device, bool asHeading, FarPtr fileName,
               bool atController, FarPtr text) {
  c.SetP1(fileName);
  c.block().SetCx(atController ? 1 : 0);
  c.SetP2(text);
  return At(c, s::PrintLine, device, asHeading ? 1 : 0) == 1;
}
uint16_t ExecProgram(ServiceClient& c, FarPtr commandLine) {
  c.SetP1(commandLine);
  return Plain(c, s::ExecProgram);
}
void EnableMenuItem(ServiceClient& c, uint16_t menu, uint16_t item, bool enable) {
  c.block().SetBx(menu);
  c.block().SetCx(item);
  c.block().SetDx(enable ? 1 : 0);
  Plain(c, s::EnableMenuItem);
}
void MoveOverlayBlock(ServiceClient& c, FarPtr block) {
  c.SetP1(block);
  Plain(c, s::MoveOverlayBlock);
}
bool GetMenuJump(ServiceClient& c) { return Plain(c, s::GetMenuJump) == 1; }
uint16_t GetMouseCell(ServiceClient& c, uint16_t* column, uint16_t* row) {
  const uint16_t ax = Plain(c, s::GetMouseCell);
  *column = c.block().Bx();
  *row = c.block().Cx();
  return ax;
}
void DrawFrame(ServiceClient& c, int left, int top, int right, int bottom, uint16_t style) {
  c.SetPair(c.block().ecx, right, bottom);
  c.block().SetDx(style);
  At(c, s::DrawFrame, left, top);
}
void EndSessionForReboot(ServiceClient& c) { Plain(c, s::EndSessionForReboot); }
uint16_t SetRemoteRefresh(ServiceClient& c, bool atConfiguredRate) {
  c.block().SetBx(atConfiguredRate ? 1 : 0);
  return Plain(c, s::SetRemoteRefresh);
}
bool IsOnline(ServiceClient& c) { return (Plain(c, s::IsOnline) & 0xFF) == 1; }

}  // namespace kv
