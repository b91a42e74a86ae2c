/*
 * Builds, checks, repairs and converts the options record, whose memory layout is also the file
 * layout. Loading copies the bytes over a zeroed record, compares the version text, and then
 * either repairs the fields in place or falls back to the defaults. Saving is a plain copy without
 * any repair, so out-of-range values are caught only at the next load.
 */
#include "kernel/options.h"

#include <algorithm>
#include <cstring>

#include "overlay/records/record_io.h"

namespace kv {
namespace {

// The speeds the modem settings offer; anything else makes no divisor.
constexpr uint32_t kOfferedBauds[] = {150,  300,   600,   1200,  2400,  4800,
                                      9600, 19200, 38400, 76800, 153600};

// Taking the array by reference lets N be deduced from the field itself. A field filled to its
// last byte loses that character to the terminator.
template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

uint8_t Flag(uint8_t value) { return value != 0 ? 1 : 0; }

}  // namespace

void SetDisplayDefaults(OptionsRecord& o) {
  SetFieldText(o.versionText, kVersionText);
  o.optionKeyColor = 14;
  o.infoColor1 = 15;
  o.infoColor2 = 7;
  o.headingColor = 11;
  o.backdropColor = 7;
  o.frameColor = 14;
  o.windowBackground = 1;
  o.backdropBackground = 0;
  o.highlightColor = 5;
  o.promptColor1 = 14;
  o.promptColor2 = 11;
  o.promptBackground = 1;
  o.inactiveForeground = 0;
  o.inactiveBackground = 1;
  o.explodingWindows = 1;
  o.sound = 1;
  o.frameStyle = 1;
  o.shadow3d = 1;
}

// Sets only its own fields and clears nothing, so the record must already be zeroed or hold wanted
// values elsewhere.
void SetCommunicationDefaults(OptionsRecord& o) {
  o.modemMode = 1;  // manual
  o.modemIrq = 4;
  o.dialType = 1;   // pulse
  o.reserved419[0] = 1;
  o.reserved419[1] = 1;
  o.reserved419[2] = 6;
  o.modemPort = 0;  // COM1
  o.modemBaud = 2400;
  SetFieldText(o.modemInit, "ATX4E0Q0");
  SetFieldText(o.siteName, "Remote Site");
}

OptionsRecord DefaultOptions() {
  OptionsRecord o{};
  SetDisplayDefaults(o);
  SetCommunicationDefaults(o);
  return o;
}

// Compares the whole text, so neither "2.0" nor "2.000" passes for "2.00".
bool HasCurrentVersion(const OptionsRecord& o) {
  return FieldText(o.versionText) == kVersionText;
}

void SanitiseOptions(OptionsRecord& o) {
  Terminate(o.versionText);
  Terminate(o.reserved40);
  for (int i = 0; i < 4; ++i) {
    Terminate(o.userTitle[i]);
    Terminate(o.userProgram[i]);
    Terminate(o.userParameters[i]);
  }
  Terminate(o.modemInit);
  Terminate(o.siteName);
  Terminate(o.supportPhone);

  // Masking keeps the low bits instead of clamping: 0x1C becomes 0x0C, not 0x0F.
  for (uint8_t* fg : {&o.optionKeyColor, &o.infoColor1, &o.infoColor2, &o.headingColor,
                      &o.backdropColor, &o.frameColor, &o.promptColor1, &o.promptColor2,
                      &o.inactiveForeground}) {
    *fg &= 0x0F;
  }
  // highlightColor belongs to this group and is cut to three bits, so 9 becomes 1.
  for (uint8_t* bg : {&o.windowBackground, &o.backdropBackground, &o.highlightColor,
                      &o.promptBackground, &o.inactiveBackground}) {
    *bg &= 0x07;
  }
  if (o.frameStyle > 3) o.frameStyle = 3;
  o.explodingWindows = Flag(o.explodingWindows);
  o.sound = Flag(o.sound);
  o.shadow3d = Flag(o.shadow3d);

  o.modemMode = o.modemMode != 0 ? 1 : 0;
  o.dialType = o.dialType != 0 ? 1 : 0;
  // The port has to be settled before the IRQ, whose fallback is derived from it.
  if (o.modemPort > 3) o.modemPort = 0;
  // The settings dialog offers IRQ 2..7; COM1 and COM3 share 4, COM2 and COM4 3.
  if (o.modemIrq != 0 && (o.modemIrq < 2 || o.modemIrq > 7)) {
    // Odd port values give 3 and even ones 4: port 1 (COM2) with IRQ 12 ends up with 4 - 1 = 3.
    o.modemIrq = uint16_t(4 - (o.modemPort & 1));
  }
  uint32_t baud = o.modemBaud;
  if (baud != 0 && std::find(std::begin(kOfferedBauds), std::end(kOfferedBauds), baud) ==
                       std::end(kOfferedBauds)) {
    o.modemBaud = 2400;
  }
}

bool LoadOptions(const std::vector<uint8_t>& fileBytes, OptionsRecord* out) {
  if (out == nullptr) return false;
  OptionsRecord o{};
  // Extra bytes in a longer file are ignored; a shorter one leaves the zeros of the fresh record
  // in place.
  size_t n = std::min(fileBytes.size(), sizeof o);
  if (n) std::memcpy(&o, fileBytes.data(), n);
  if (n == 0 || !HasCurrentVersion(o)) {
    *out = DefaultOptions();
    // False still delivers a usable record, except for a null `out`, where nothing is written.
    return false;
  }
  SanitiseOptions(o);
  *out = o;
  return true;
}

std::vector<uint8_t> SaveOptions(const OptionsRecord& options) {
  std::vector<uint8_t> bytes(sizeof options);
  std::memcpy(bytes.data(), &options, sizeof options);
  return bytes;
}

}  // namespace kv
