#pragma once
// The service numbers of interrupt FEh (AH) and their names. The overlays'
// client operations bear the same names, so the numbers live in their own
// namespace: kv::service::OpenWindow is the number, kv::OpenWindow the call.
#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

// One row per service: enumerator, number, name. Numbers without a service
// of their own do nothing; 106 is a second number for HideMouse, and 70 is
// asked for as SetDumpPrompt by the memory and DOS views.
#define KV_SERVICE_TABLE(X) \
  X(SetVideoMode, 0, "SetVideoMode") \
  X(Unused1, 1, "(none)") \
  X(Beep, 2, "Beep") \
  X(ScrollWindowUp, 3, "ScrollWindowUp") \
  X(ScrollWindowDown, 4, "ScrollWindowDown") \
  X(UseOptionKeyColor, 5, "UseOptionKeyColor") \
  X(UseInfoColor1, 6, "UseInfoColor1") \
  X(UseInfoColor2, 7, "UseInfoColor2") \
  X(UseHeadingColor, 8, "UseHeadingColor") \
  X(UseBackdropColor, 9, "UseBackdropColor") \
  X(UseFrameColor, 10, "UseFrameColor") \
  X(UseHighlightColor, 11, "UseHighlightColor") \
  X(SetDisplayFormat, 12, "SetDisplayFormat") \
  X(PutText, 13, "PutText") \
  X(RepeatCharAcross, 14, "RepeatCharAcross") \
  X(RepeatCharDown, 15, "RepeatCharDown") \
  X(ClearToEndOfRow, 16, "ClearToEndOfRow") \
  X(PutHex16, 17, "PutHex16") \
  X(PutHex32, 18, "PutHex32") \
  X(PutHex24, 19, "PutHex24") \
  X(PutHex8, 20, "PutHex8") \
  X(PutSegOff, 21, "PutSegOff") \
  X(PutBinary8, 22, "PutBinary8") \
  X(EnterFullScreen, 23, "EnterFullScreen") \
  X(LeaveFullScreen, 24, "LeaveFullScreen") \
  X(OpenWindow, 25, "OpenWindow") \
  X(MessageBox, 26, "MessageBox") \
  X(PeekKey, 27, "PeekKey") \
  X(GetKey, 28, "GetKey") \
  X(GetKeyUpper, 29, "GetKeyUpper") \
  X(FlushKeys, 30, "FlushKeys") \
  X(CheckEscape, 31, "CheckEscape") \
  X(EditText, 32, "EditText") \
  X(EditHex32, 33, "EditHex32") \
  X(EditHex16, 34, "EditHex16") \
  X(AskYesNo, 35, "AskYesNo") \
  X(HighlightRow, 36, "HighlightRow") \
  X(UnhighlightRow, 37, "UnhighlightRow") \
  X(SelectRow, 38, "SelectRow") \
  X(SetPromptLine, 39, "SetPromptLine") \
  X(SetPickListPrompt, 40, "SetPickListPrompt") \
  X(DrawPickList, 41, "DrawPickList") \
  X(PickList, 42, "PickList") \
  X(ForceListReturn, 43, "ForceListReturn") \
  X(ScrollList, 44, "ScrollList") \
  X(Unused45, 45, "(none)") \
  X(Unused46, 46, "(none)") \
  X(CheckDirectory, 47, "CheckDirectory") \
  X(FindFirstFile, 48, "FindFirstFile") \
  X(FindNextFile, 49, "FindNextFile") \
  X(GetCurrentDirectory, 50, "GetCurrentDirectory") \
  X(CreateFile, 51, "CreateFile") \
  X(OpenFileRead, 52, "OpenFileRead") \
  X(OpenFileAppend, 53, "OpenFileAppend") \
  X(CloseFile, 54, "CloseFile") \
  X(ReadFile, 55, "ReadFile") \
  X(WriteFile, 56, "WriteFile") \
  X(SeekFile, 57, "SeekFile") \
  X(ReadByte, 58, "ReadByte") \
  X(WriteByte, 59, "WriteByte") \
  X(ReadLine, 60, "ReadLine") \
  X(WriteLine, 61, "WriteLine") \
  X(WriteEndOfFile, 62, "WriteEndOfFile") \
  X(FileExists, 63, "FileExists") \
  X(GetFileSize, 64, "GetFileSize") \
  X(GetDiskErrorFlag, 65, "GetDiskErrorFlag") \
  X(SetHelpTopic, 66, "SetHelpTopic") \
  X(ShowHelp, 67, "ShowHelp") \
  X(DrawMenuScreen, 68, "DrawMenuScreen") \
  X(DrawMenuBar, 69, "DrawMenuBar") \
  X(SetDumpPrompt, 70, "SetDumpPrompt") \
  X(SetFormatPrompt, 71, "SetFormatPrompt") \
  X(WaitDone, 72, "WaitDone") \
  X(EndSessionForReboot, 73, "EndSessionForReboot") \
  X(Reserved74, 74, "(reserved)") \
  X(ChooseDisplayFormat, 75, "ChooseDisplayFormat") \
  X(ShowErrorLine, 76, "ShowErrorLine") \
  X(Reserved77, 77, "(reserved)") \
  X(Reserved78, 78, "(reserved)") \
  X(Reserved79, 79, "(reserved)") \
  X(Reserved80, 80, "(reserved)") \
  X(PrintEchoOn, 81, "PrintEchoOn") \
  X(PrintEchoOff, 82, "PrintEchoOff") \
  X(BeginPrint, 83, "BeginPrint") \
  X(EndPrint, 84, "EndPrint") \
  X(PrintWindow, 85, "PrintWindow") \
  X(SetCursor, 86, "SetCursor") \
  X(GetDateText, 87, "GetDateText") \
  X(GetTimeText, 88, "GetTimeText") \
  X(SetForeground, 89, "SetForeground") \
  X(SetBackground, 90, "SetBackground") \
  X(RedrawMenus, 91, "RedrawMenus") \
  X(PullDownMenu, 92, "PullDownMenu") \
  X(EditHex8, 93, "EditHex8") \
  X(GetAttribute, 94, "GetAttribute") \
  X(ResetMouse, 95, "ResetMouse") \
  X(GetCursorColumn, 96, "GetCursorColumn") \
  X(GetCursorRow, 97, "GetCursorRow") \
  X(Unused98, 98, "(none)") \
  X(SaveScreen, 99, "SaveScreen") \
  X(RestoreScreen, 100, "RestoreScreen") \
  X(UsePromptColor2, 101, "UsePromptColor2") \
  X(UsePromptColor1, 102, "UsePromptColor1") \
  X(Unused103, 103, "(none)") \
  X(ReadCell, 104, "ReadCell") \
  X(WriteCell, 105, "WriteCell") \
  X(HideMouseAlias, 106, "HideMouse") \
  X(HideMouse, 107, "HideMouse") \
  X(SetAttribute, 108, "SetAttribute") \
  X(Unused109, 109, "(none)") \
  X(Unused110, 110, "(none)") \
  X(OpenItemWindow, 111, "OpenItemWindow") \
  X(GetProductName, 112, "GetProductName") \
  X(GetIdString, 113, "GetIdString") \
  X(GetVersionText, 114, "GetVersionText") \
  X(UseInactiveColor, 115, "UseInactiveColor") \
  X(ScrollBarSelect, 116, "ScrollBarSelect") \
  X(SetCancelPrompt, 117, "SetCancelPrompt") \
  X(OpenInnerWindow, 118, "OpenInnerWindow") \
  X(GetDisplayFormat, 119, "GetDisplayFormat") \
  X(IsPromptFree, 120, "IsPromptFree") \
  X(HoldPrompt, 121, "HoldPrompt") \
  X(MenuBar, 122, "MenuBar") \
  X(RunOverlay, 123, "RunOverlay") \
  X(PrintLine, 124, "PrintLine") \
  X(ExecProgram, 125, "ExecProgram") \
  X(EnableMenuItem, 126, "EnableMenuItem") \
  X(MoveOverlayBlock, 127, "MoveOverlayBlock") \
  X(GetMenuJump, 128, "GetMenuJump") \
  X(GetMouseCell, 129, "GetMouseCell") \
  X(DrawFrame, 130, "DrawFrame") \
  X(SetRemoteRefresh, 131, "SetRemoteRefresh") \
  X(IsOnline, 132, "IsOnline") \

namespace service {
// The enum is unscoped, so an enumerator converts to an integer without a cast, while the
// enclosing namespace still makes callers write service::. The uint8_t base matches the width of
// AH and makes a row numbered above 255 a compile error. Enumerator names must be unique, which is
// why the fillers carry their number, as in Unused45, and why the second HideMouse row is called
// HideMouseAlias. Two rows with the same number would still compile here, so the order of the
// table is left to the unit test.
enum Service : uint8_t {
// Takes the first two columns and drops the text: the row for PickList becomes PickList = 42, with
// its comma. The value is written out, so it doesn't depend on the row's position.
#define KV_SERVICE_ENUM(name, number, text) name = number,
  // The comma after the last enumerator is legal in an enum list, so the final row needs no
  // special form.
  KV_SERVICE_TABLE(KV_SERVICE_ENUM)
#undef KV_SERVICE_ENUM
};
}  // namespace service
using service::Service;

// AH values from here up return at once with every field unchanged.
inline constexpr int kServiceCount = 133;

// The table in the .cpp fills this with bare braces, number first and name second, so the order of
// the members matters.
struct ServiceInfo {
  // Filled from the enumerator rather than from the number column. The two agree because the enum
  // gave that enumerator the column's value.
  Service number;
  // Views a string literal from the table, so it stays valid for the whole run and copies of the
  // row are cheap. It is display text and not a key: 106 and 107 both read HideMouse, and several
  // numbers read (none), so a name may not lead back to one number.
  std::string_view name;
};

// Every row of the table, in number order.
std::span<const ServiceInfo> AllServices();

// The service's name; "(none)" or "(reserved)" for numbers without one;
// empty for numbers outside the table.
std::string_view ServiceName(uint8_t number);

}  // namespace kv
