#pragma once
// ScreenState: the unit SaveScreen and RestoreScreen move. The saved screen
// (mode, cursor and 2000 cells) comes first, then every piece of interface
// state, so restoring a block puts back the window, colours and prompt hold
// exactly as they were when it was saved.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kv {

inline constexpr size_t kScreenStateCells = 2000;
inline constexpr size_t kPickListHotLetters = 182;

#pragma pack(push, 1)
struct ScreenState {
  // The screen saved by the last SaveScreen (the DOS screen while none is
  // outstanding).
  uint8_t savedMode;
  uint8_t savedCursorColumn;
  uint8_t savedCursorRow;
  uint8_t savedCells[kScreenStateCells * 2];  // character, attribute
  // Interface state.
  uint8_t listReturn;
  uint8_t snowFree;
  uint8_t videoMode;
  uint8_t foreground;
  uint8_t background;
  uint8_t attribute;
  uint8_t cursorColumn;  // logical cursor, relative to the current window
  uint8_t cursorRow;
  uint8_t columns;
  uint8_t windowActive;
  uint8_t windowLeft;  // the current window's interior, whole-screen
  uint8_t windowTop;
  uint8_t windowRight;
  uint8_t windowBottom;
  // The one-level saved window of EnterFullScreen.
  uint8_t savedWindowCursorColumn;
  uint8_t savedWindowCursorRow;
  uint8_t savedWindowLeft;
  uint8_t savedWindowTop;
  uint8_t savedWindowRight;
  uint8_t savedWindowBottom;
  uint8_t savedWindowAttribute;
  uint8_t displayFormat;
  uint8_t mouseEnabled;
  uint8_t hotLetters[kPickListHotLetters];  // bit 7: item disabled
  uint16_t videoSegment;
  uint16_t promptHold;
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ScreenState) == 4212);
static_assert(offsetof(ScreenState, savedMode) == 0);
static_assert(offsetof(ScreenState, savedCursorColumn) == 1);
static_assert(offsetof(ScreenState, savedCells) == 3);
static_assert(offsetof(ScreenState, listReturn) == 4003);
static_assert(offsetof(ScreenState, snowFree) == 4004);
static_assert(offsetof(ScreenState, videoMode) == 4005);
static_assert(offsetof(ScreenState, attribute) == 4008);
static_assert(offsetof(ScreenState, cursorColumn) == 4009);
static_assert(offsetof(ScreenState, columns) == 4011);
static_assert(offsetof(ScreenState, windowActive) == 4012);
static_assert(offsetof(ScreenState, windowLeft) == 4013);
static_assert(offsetof(ScreenState, savedWindowCursorColumn) == 4017);
static_assert(offsetof(ScreenState, savedWindowAttribute) == 4023);
static_assert(offsetof(ScreenState, displayFormat) == 4024);
static_assert(offsetof(ScreenState, mouseEnabled) == 4025);
static_assert(offsetof(ScreenState, hotLetters) == 4026);
static_assert(offsetof(ScreenState, videoSegment) == 4208);
static_assert(offsetof(ScreenState, promptHold) == 4210);

}  // namespace kv
