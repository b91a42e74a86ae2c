#pragma once
// OptionsRecord: the display options, the four Other-menu programs and the
// modem and site settings. It is also, byte for byte, the options file.
#include <cstddef>
#include <cstdint>

namespace kv {

// A record (and an options file) is valid only with this exact version text.
inline constexpr char kVersionText[] = "2.00";

#pragma pack(push, 1)
struct OptionsRecord {
  char versionText[6];          // NUL-terminated
  // Colours are IBM text colours: foregrounds 0..15, backgrounds 0..7.
  uint8_t optionKeyColor;
  uint8_t infoColor1;
  uint8_t infoColor2;
  uint8_t headingColor;
  uint8_t backdropColor;
  uint8_t frameColor;
  uint8_t windowBackground;
  uint8_t backdropBackground;
  uint8_t highlightColor;       // background of the selection bar
  uint8_t promptColor1;
  uint8_t promptColor2;
  uint8_t promptBackground;
  uint8_t inactiveForeground;
  uint8_t inactiveBackground;
  uint8_t explodingWindows;     // 0/1
  uint8_t sound;                // 0/1
  uint8_t frameStyle;           // 0 single, 1 double, 2 solid, 3 none
  uint8_t shadow3d;             // 0/1
  uint8_t reserved24[16];
  char reserved40[61];          // a directory text nothing reads
  char userTitle[4][26];
  char userProgram[4][26];
  char userParameters[4][26];
  uint16_t modemMode;           // 0 automatic, 1 manual
  uint16_t modemIrq;
  uint16_t dialType;            // 0 tone, 1 pulse
  uint16_t reserved419[3];      // written as 1, 1, 6; read by nobody
  uint16_t modemPort;           // 0 = COM1
  uint32_t modemBaud;
  char modemInit[41];
  char siteName[61];
  char supportPhone[21];
};
#pragma pack(pop)

static_assert(sizeof(OptionsRecord) == 554);
static_assert(offsetof(OptionsRecord, versionText) == 0);
static_assert(offsetof(OptionsRecord, optionKeyColor) == 6);
static_assert(offsetof(OptionsRecord, infoColor1) == 7);
static_assert(offsetof(OptionsRecord, infoColor2) == 8);
static_assert(offsetof(OptionsRecord, headingColor) == 9);
static_assert(offsetof(OptionsRecord, backdropColor) == 10);
static_assert(offsetof(OptionsRecord, frameColor) == 11);
static_assert(offsetof(OptionsRecord, windowBackground) == 12);
static_assert(offsetof(OptionsRecord, backdropBackground) == 13);
static_assert(offsetof(OptionsRecord, highlightColor) == 14);
static_assert(offsetof(OptionsRecord, promptColor1) == 15);
static_assert(offsetof(OptionsRecord, promptColor2) == 16);
static_assert(offsetof(OptionsRecord, promptBackground) == 17);
static_assert(offsetof(OptionsRecord, inactiveForeground) == 18);
static_assert(offsetof(OptionsRecord, inactiveBackground) == 19);
static_assert(offsetof(OptionsRecord, explodingWindows) == 20);
static_assert(offsetof(OptionsRecord, sound) == 21);
static_assert(offsetof(OptionsRecord, frameStyle) == 22);
static_assert(offsetof(OptionsRecord, shadow3d) == 23);
static_assert(offsetof(OptionsRecord, reserved24) == 24);
static_assert(offsetof(OptionsRecord, reserved40) == 40);
static_assert(offsetof(OptionsRecord, userTitle) == 101);
static_assert(offsetof(OptionsRecord, userProgram) == 205);
static_assert(offsetof(OptionsRecord, userParameters) == 309);
static_assert(offsetof(OptionsRecord, modemMode) == 413);
static_assert(offsetof(OptionsRecord, modemIrq) == 415);
static_assert(offsetof(OptionsRecord, dialType) == 417);
static_assert(offsetof(OptionsRecord, reserved419) == 419);
static_assert(offsetof(OptionsRecord, modemPort) == 425);
static_assert(offsetof(OptionsRecord, modemBaud) == 427);
static_assert(offsetof(OptionsRecord, modemInit) == 431);
static_assert(offsetof(OptionsRecord, siteName) == 472);
static_assert(offsetof(OptionsRecord, supportPhone) == 533);

}  // namespace kv
