/*
 * Pins down the exact scan code bytes that the keymap gives for names, characters, curses codes
 * and batches of terminal input. Most tests walk a table of inputs and expected sequences; one
 * instead checks a property over the whole printable range. Curses codes are used as plain
 * constants and terminfo names are passed in directly, so no terminal has to be set up.
 */
#include "host/keymap.h"

#include <gtest/gtest.h>

#include <curses.h>

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

struct NameCase {
  const char* name;
  Bytes codes;
};

// Mixed case in the names covers case-insensitive lookup. "Ctrl+Alt+Del" and "CtrlAltDel" expect
// different bytes on purpose: the first uses the grey Del with E0, the second the keypad one
// without.
TEST(KeymapTest, NamesGiveCompleteSequences) {
  const NameCase kCases[] = {
      {"F1", {0x3B, 0xBB}},
      {"f10", {0x44, 0xC4}},
      {"F11", {0x57, 0xD7}},
      {"F12", {0x58, 0xD8}},
      {"Up", {0xE0, 0x48, 0xE0, 0xC8}},
      {"DOWN", {0xE0, 0x50, 0xE0, 0xD0}},
      {"Left", {0xE0, 0x4B, 0xE0, 0xCB}},
      {"Right", {0xE0, 0x4D, 0xE0, 0xCD}},
      {"Home", {0xE0, 0x47, 0xE0, 0xC7}},
      {"End", {0xE0, 0x4F, 0xE0, 0xCF}},
      {"PgUp", {0xE0, 0x49, 0xE0, 0xC9}},
      {"pgdn", {0xE0, 0x51, 0xE0, 0xD1}},
      {"Ins", {0xE0, 0x52, 0xE0, 0xD2}},
      {"Del", {0xE0, 0x53, 0xE0, 0xD3}},
      {"Enter", {0x1C, 0x9C}},
      {"esc", {0x01, 0x81}},
      {"Tab", {0x0F, 0x8F}},
      {"ShiftTab", {0x2A, 0x0F, 0x8F, 0xAA}},
      {"Backspace", {0x0E, 0x8E}},
      {"Space", {0x39, 0xB9}},
      {"Alt+X", {0x38, 0x2D, 0xAD, 0xB8}},
      {"alt+x", {0x38, 0x2D, 0xAD, 0xB8}},
      {"Ctrl+C", {0x1D, 0x2E, 0xAE, 0x9D}},
      {"Alt+F4", {0x38, 0x3E, 0xBE, 0xB8}},
      {"Shift+F1", {0x2A, 0x3B, 0xBB, 0xAA}},
      {"Ctrl+Left", {0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}},
      {"Ctrl+Alt+Del", {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D}},
      {"CtrlBreak", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
      {"CtrlAltDel", {0x1D, 0x38, 0x53, 0xD3, 0xB8, 0x9D}},
      {"a", {0x1E, 0x9E}},
      {"A", {0x2A, 0x1E, 0x9E, 0xAA}},
      {"+", {0x2A, 0x0D, 0x8D, 0xAA}},
      {"Alt+1", {0x38, 0x02, 0x82, 0xB8}},
      {"KP5", {0x4C, 0xCC}},
  };
  for (const NameCase& c : kCases) {
    std::optional<KeyStroke> k = KeyByName(c.name);
    // Stops here on a missing key, because the next line reads through the optional.
    ASSERT_TRUE(k.has_value()) << c.name;
    EXPECT_EQ(k->scanCodes, c.codes) << c.name;
  }
}

TEST(KeymapTest, UnknownNamesAreRejected) {
  // Each name fails at its own step: "F13" and "F0" are out of range, "Fx" has no digit, "Ctrl+"
  // leaves an empty name, and "Alt+F99" fails only after its prefix is gone.
  for (const char* name : {"", "F13", "F0", "Fx", "Hyper", "Ctrl+", "Ctrl+Nope", "Alt+F99", "ab"})
    EXPECT_FALSE(KeyByName(name).has_value()) << name;
}

TEST(KeymapTest, Characters) {
  const struct {
    char c;
    Bytes codes;
  } kCases[] = {
      {'q', {0x10, 0x90}},
      {'Q', {0x2A, 0x10, 0x90, 0xAA}},
      {'1', {0x02, 0x82}},
      {'!', {0x2A, 0x02, 0x82, 0xAA}},
      {'"', {0x2A, 0x28, 0xA8, 0xAA}},
      {'~', {0x2A, 0x29, 0xA9, 0xAA}},
      {'|', {0x2A, 0x2B, 0xAB, 0xAA}},
      {'/', {0x35, 0xB5}},
      {' ', {0x39, 0xB9}},
      {'\r', {0x1C, 0x9C}},
      {'\n', {0x1C, 0x9C}},
      {'\t', {0x0F, 0x8F}},
      {'\b', {0x0E, 0x8E}},
      {'\x1b', {0x01, 0x81}},
      {'\x03', {0x1D, 0x2E, 0xAE, 0x9D}},  // Ctrl+C
      {'\x1a', {0x1D, 0x2C, 0xAC, 0x9D}},  // Ctrl+Z
  };
  // Printed as a number, since many of these characters are control codes.
  for (const auto& c : kCases) EXPECT_EQ(KeyForChar(c.c).scanCodes, c.codes) << int(c.c);
  // 0x82 is negative where char is signed, so this also covers the conversion to unsigned.
  EXPECT_TRUE(KeyForChar(char(0x82)).scanCodes.empty());
}

TEST(KeymapTest, EveryPrintableCharacterHasAKey) {
  // Stops before 0x7F, which is Backspace and not a printable character.
  for (int c = 0x20; c < 0x7F; ++c) {
    Bytes codes = KeyForChar(char(c)).scanCodes;
    ASSERT_FALSE(codes.empty()) << c;
    // Every make is released again, in reverse order.
    size_t n = codes.size();
    EXPECT_EQ(n % 2, 0u) << c;
    // For 'Q' the bytes are 2A 10 90 AA: the last is 2A with the top bit set, and 90 is 10
    // likewise. The mirror holds because no printable character uses an E0-prefixed key; a prefix
    // comes before both codes and would break the symmetry.
    for (size_t i = 0; i < n / 2; ++i) EXPECT_EQ(codes[n - 1 - i], codes[i] | 0x80) << c;
  }
}

// The function keys cover one code from several blocks of twelve: KEY_F(52) gives n = 51, so block
// 4 (Alt) and the fourth key, F4.
TEST(KeymapTest, CursesKeys) {
  const struct {
    int code;
    Bytes codes;
  } kCases[] = {
      {KEY_UP, {0xE0, 0x48, 0xE0, 0xC8}},
      {KEY_DC, {0xE0, 0x53, 0xE0, 0xD3}},
      {KEY_NPAGE, {0xE0, 0x51, 0xE0, 0xD1}},
      {KEY_BACKSPACE, {0x0E, 0x8E}},
      {KEY_BTAB, {0x2A, 0x0F, 0x8F, 0xAA}},
      {KEY_F(1), {0x3B, 0xBB}},
      {KEY_F(12), {0x58, 0xD8}},
      {KEY_F(13), {0x2A, 0x3B, 0xBB, 0xAA}},        // Shift+F1
      {KEY_F(28), {0x1D, 0x3E, 0xBE, 0x9D}},        // Ctrl+F4
      {KEY_F(52), {0x38, 0x3E, 0xBE, 0xB8}},        // Alt+F4
      {KEY_SLEFT, {0x2A, 0xE0, 0x4B, 0xE0, 0xCB, 0xAA}},
  };
  for (const auto& c : kCases) {
    std::optional<KeyStroke> k = KeyForCursesKey(c.code);
    ASSERT_TRUE(k.has_value()) << c.code;
    EXPECT_EQ(k->scanCodes, c.codes) << c.code;
  }
  // Digit 5 is 1 + 4, Ctrl; digit 3 in the next check is 1 + 2, Alt.
  EXPECT_EQ(KeyForCursesName("kLFT5")->scanCodes, (Bytes{0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}));
  EXPECT_EQ(KeyForCursesName("kUP3")->scanCodes, (Bytes{0x38, 0xE0, 0x48, 0xE0, 0xC8, 0xB8}));
  // 9 lies past the highest digit, 8, which stands for all three modifiers.
  EXPECT_FALSE(KeyForCursesName("kUP9").has_value());
  EXPECT_FALSE(KeyForCursesName("kFOO5").has_value());
}

// Nine entries become seven strokes, because ESC x and ESC B each fold into one. The double ESC
// shows that the first stands alone and the second pairs with the B.
TEST(KeymapTest, HostBytesAndEscPrefixedAlt) {
  std::vector<HostKey> batch = {{false, 'a'},  {false, 0x1B}, {false, 'x'},  {false, 0x7F},
                                {true, KEY_UP}, {false, 0x1B}, {false, 0x1B}, {false, 'B'},
                                {false, 0x1B}};
  std::vector<KeyStroke> keys = DecodeHostKeys(batch);
  std::vector<Bytes> want = {
      {0x1E, 0x9E},                    // a
      {0x38, 0x2D, 0xAD, 0xB8},        // ESC x: Alt+X
      {0x0E, 0x8E},                    // DEL: Backspace
      {0xE0, 0x48, 0xE0, 0xC8},        // Up
      {0x01, 0x81},                    // ESC ESC: Esc, then ESC B
      {0x38, 0x30, 0xB0, 0xB8},        // Alt+B, no Shift
      {0x01, 0x81},                    // a trailing ESC is Esc
  };
  // The sizes must agree before the loop, which indexes both vectors with i.
  ASSERT_EQ(keys.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(keys[i].scanCodes, want[i]) << i;
}

}  // namespace
}  // namespace host
