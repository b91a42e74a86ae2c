#pragma once
// The overlays' side of interrupt FEh: one call per service of the main
// program. Each call fills the fields it names in the overlay's register
// block, sets AH to the service number and raises the interrupt; fields a
// call does not set keep what the previous request left in them. Texts and
// buffers are far addresses in the overlay's own memory.
#include <cstdint>
#include <string_view>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

class ServiceClient {
 public:
  static constexpr uint8_t kVector = 0xFE;
  static constexpr uint16_t kTextSlotSize = 128;

  // `textArea`: optional room in the overlay's memory for Text(), two
  // slots of kTextSlotSize bytes.
  ServiceClient(pc::Cpu& cpu, pc::Memory& memory, pc::FarPtr textArea = {})
      : cpu_(cpu), memory_(memory), textArea_(textArea) {}

  pc::Cpu& cpu() { return cpu_; }
  pc::Memory& memory() { return memory_; }
  // The register block, kept between requests.
  pc::Regs& block() { return block_; }

  // AH := service, AL as it is, INT FEh with the whole block; returns AX.
  uint16_t Request(uint8_t service);

  // Puts `text` (cut to fit) in slot 0 or 1 of the text area and returns
  // its address: a literal for a P1 or P2 text argument. Without a text
  // area: a null address, and nothing written.
  pc::FarPtr Text(std::string_view text, int slot = 0);

  // Argument packing.
  void SetPair(uint32_t& field, int high, int low);
  void SetP1(pc::FarPtr p);
  void SetP2(pc::FarPtr p);
  pc::FarPtr P1() const { return {block_.Di(), block_.ds}; }

 private:
  pc::Cpu& cpu_;
  pc::Memory& memory_;
  pc::FarPtr textArea_;
  pc::Regs block_;
};

// Screen and colours. Columns and rows are window-relative unless said.
void SetVideoMode(ServiceClient& c, uint8_t mode);  // bit 7: adopt without setting
void Beep(ServiceClient& c);
void ScrollWindowUp(ServiceClient& c);
void ScrollWindowDown(ServiceClient& c);
void UseOptionKeyColor(ServiceClient& c);
void UseInfoColor1(ServiceClient& c);
void UseInfoColor2(ServiceClient& c);
void UseHeadingColor(ServiceClient& c);
void UseBackdropColor(ServiceClient& c);
void UseFrameColor(ServiceClient& c);
void UseHighlightColor(ServiceClient& c);
void SetDisplayFormat(ServiceClient& c, uint8_t format);  // 0 hex, 1 decimal, 2 ASCII
void PutText(ServiceClient& c, int column, int row, pc::FarPtr text);
void RepeatCharAcross(ServiceClient& c, int column, int row, uint8_t ch, uint16_t count);
void RepeatCharDown(ServiceClient& c, int column, int row, uint8_t ch, uint16_t count);
void ClearToEndOfRow(ServiceClient& c, int column, int row);
void PutHex16(ServiceClient& c, int column, int row, uint16_t value);
void PutHex32(ServiceClient& c, int column, int row, uint32_t value);
void PutHex24(ServiceClient& c, int column, int row, uint32_t value);
void PutHex8(ServiceClient& c, int column, int row, uint8_t value);
void PutSegOff(ServiceClient& c, int column, int row, uint16_t segment, uint16_t offset);
void PutBinary8(ServiceClient& c, int column, int row, uint16_t value);
void EnterFullScreen(ServiceClient& c);
void LeaveFullScreen(ServiceClient& c);
void OpenWindow(ServiceClient& c, int x, int y, int width, int height, pc::FarPtr title, bool f10Print);
void MessageBox(ServiceClient& c, pc::FarPtr text);

// Keys and editors.
uint16_t PeekKey(ServiceClient& c);
uint16_t GetKey(ServiceClient& c);
uint16_t GetKeyUpper(ServiceClient& c);
void FlushKeys(ServiceClient& c);
bool CheckEscape(ServiceClient& c);
uint16_t EditText(ServiceClient& c, int column, int row, uint16_t width, pc::FarPtr buffer);
uint16_t EditHex32(ServiceClient& c, int column, int row, uint32_t* value);
uint16_t EditHex16(ServiceClient& c, int column, int row, uint16_t* value);
uint16_t AskYesNo(ServiceClient& c, int column, int row, pc::FarPtr question);  // 1 yes, 0 no, 27 Esc

// Rows, pick lists and lists.
void HighlightRow(ServiceClient& c, uint16_t row);
void UnhighlightRow(ServiceClient& c, uint16_t row);
uint16_t SelectRow(ServiceClient& c, uint16_t row);
void SetPromptLine(ServiceClient& c, pc::FarPtr prompt);
void SetPickListPrompt(ServiceClient& c);
uint16_t DrawPickList(ServiceClient& c, int x, int y, pc::FarPtr items);
uint16_t PickList(ServiceClient& c, int x, int y, uint16_t initial, pc::FarPtr helpName, pc::FarPtr items);
void ForceListReturn(ServiceClient& c);
uint16_t ScrollList(ServiceClient& c, uint16_t formatOwner, uint16_t visibleRows, uint16_t totalItems,
                    uint16_t* cursorRow, uint16_t* firstItem);

// Files. Sizes are 32-bit; 0 means no file.
bool CheckDirectory(ServiceClient& c, pc::FarPtr path);
uint32_t FindFirstFile(ServiceClient& c, pc::FarPtr nameOut, pc::FarPtr pattern);
uint32_t FindNextFile(ServiceClient& c, pc::FarPtr nameOut);
bool GetCurrentDirectory(ServiceClient& c, pc::FarPtr driveSpec, pc::FarPtr out);
uint16_t CreateFile(ServiceClient& c, pc::FarPtr name);  // handle, or 0
uint16_t OpenFileRead(ServiceClient& c, pc::FarPtr name);
uint16_t OpenFileAppend(ServiceClient& c, pc::FarPtr name);
bool CloseFile(ServiceClient& c, uint16_t handle);
bool ReadFile(ServiceClient& c, uint16_t handle, pc::FarPtr buffer, uint16_t count);
bool WriteFile(ServiceClient& c, uint16_t handle, pc::FarPtr buffer, uint16_t count);
bool SeekFile(ServiceClient& c, uint16_t handle, uint32_t position);
int16_t ReadByte(ServiceClient& c, uint16_t handle);  // -1 at the end or on error
int16_t WriteByte(ServiceClient& c, uint16_t handle, uint8_t byte);  // 1 or -1
int16_t ReadLine(ServiceClient& c, uint16_t handle, pc::FarPtr buffer, uint16_t maxChars);
bool WriteLine(ServiceClient& c, uint16_t handle, pc::FarPtr text);
int16_t WriteEndOfFile(ServiceClient& c, uint16_t handle);
bool FileExists(ServiceClient& c, pc::FarPtr name);
uint32_t GetFileSize(ServiceClient& c, pc::FarPtr name);
bool GetDiskErrorFlag(ServiceClient& c);

// Help, menus and prompts.
void SetHelpTopic(ServiceClient& c, pc::FarPtr topic, uint16_t index);
void ShowHelp(ServiceClient& c);
void DrawMenuScreen(ServiceClient& c);
void DrawMenuBar(ServiceClient& c);
void SetDumpPrompt(ServiceClient& c);
void SetFormatPrompt(ServiceClient& c, bool showFormat);
uint16_t WaitDone(ServiceClient& c, bool acceptF10);
void ChooseDisplayFormat(ServiceClient& c, uint16_t which = 1);
void ShowErrorLine(ServiceClient& c, pc::FarPtr text);

// Printing.
void PrintEchoOn(ServiceClient& c);
void PrintEchoOff(ServiceClient& c);
bool BeginPrint(ServiceClient& c, pc::FarPtr title, pc::FarPtr subtitle, bool askDevice);
uint16_t EndPrint(ServiceClient& c);
uint16_t PrintWindow(ServiceClient& c, pc::FarPtr title, bool ask);

void SetCursor(ServiceClient& c, int column, int row);
pc::FarPtr GetDateText(ServiceClient& c);  // valid until the next text request
pc::FarPtr GetTimeText(ServiceClient& c);
void SetForeground(ServiceClient& c, uint8_t colour);
void SetBackground(ServiceClient& c, uint8_t colour);
void RedrawMenus(ServiceClient& c);
uint16_t PullDownMenu(ServiceClient& c);
uint16_t EditHex8(ServiceClient& c, int column, int row, int16_t* value);  // -1 = none
uint8_t GetAttribute(ServiceClient& c);
bool ResetMouse(ServiceClient& c);
uint8_t GetCursorColumn(ServiceClient& c);
uint8_t GetCursorRow(ServiceClient& c);
uint16_t SaveScreen(ServiceClient& c);  // handle, 0 = no memory
void RestoreScreen(ServiceClient& c, uint16_t handle);
void UsePromptColor2(ServiceClient& c);
void UsePromptColor1(ServiceClient& c);
uint16_t ReadCell(ServiceClient& c, int column, int row);  // whole screen; char * 256 + attribute
void WriteCell(ServiceClient& c, int column, int row, uint16_t cell);
void HideMouse(ServiceClient& c);
void SetAttribute(ServiceClient& c, uint8_t attribute);
void OpenItemWindow(ServiceClient& c, uint16_t width, uint16_t height, pc::FarPtr title);
pc::FarPtr GetProductName(ServiceClient& c);
pc::FarPtr GetIdString(ServiceClient& c);
pc::FarPtr GetVersionText(ServiceClient& c);
void UseInactiveColor(ServiceClient& c);
uint16_t ScrollBarSelect(ServiceClient& c, uint16_t visibleRows, uint16_t firstRow, int16_t thumb,
                         uint16_t* cursor);
void SetCancelPrompt(ServiceClient& c);
uint8_t GetDisplayFormat(ServiceClient& c);
bool IsPromptFree(ServiceClient& c);
void HoldPrompt(ServiceClient& c, bool release);
uint16_t MenuBar(ServiceClient& c, int16_t mode);  // 0 interactive, 1 next, -1 previous
void RunOverlay(ServiceClient& c, uint8_t overlay);
bool PrintLine(ServiceClient& c, uint8_t device, bool asHeading, pc::FarPtr fileName, bool atController,
               pc::FarPtr text);
uint16_t ExecProgram(ServiceClient& c, pc::FarPtr commandLine);  // DOS error or 0
void EnableMenuItem(ServiceClient& c, uint16_t menu, uint16_t item, bool enable);
void MoveOverlayBlock(ServiceClient& c, pc::FarPtr block);
bool GetMenuJump(ServiceClient& c);
uint16_t GetMouseCell(ServiceClient& c, uint16_t* column, uint16_t* row);
void DrawFrame(ServiceClient& c, int left, int top, int right, int bottom, uint16_t style);
uint16_t SetRemoteRefresh(ServiceClient& c, bool atConfiguredRate);
bool IsOnline(ServiceClient& c);
// Ends an open session before the caller resets the machine.
void EndSessionForReboot(ServiceClient& c);

}  // namespace kv
