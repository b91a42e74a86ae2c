#pragma once
// The BIOS data area at segment 40h: the fields the suite reads, and the
// tick count read as programs read it.
#include <cstdint>

namespace kv::bda {

inline constexpr uint16_t kSegment = 0x0040;

inline constexpr uint16_t kComBase = 0x00;       // 4 words: COM1..COM4 I/O bases
inline constexpr uint16_t kLptBase = 0x08;       // 3 words: LPT1..LPT3 I/O bases
inline constexpr uint16_t kEbdaSegment = 0x0E;   // PS/2: extended data area segment
inline constexpr uint16_t kEquipment = 0x10;     // word, as INT 11h returns it
inline constexpr uint16_t kMemoryKb = 0x13;      // word, as INT 12h returns it
inline constexpr uint16_t kKeyboardFlags = 0x17;
inline constexpr uint16_t kKeyboardHead = 0x1A;  // word: next key to read
inline constexpr uint16_t kKeyboardTail = 0x1C;  // word: where the next key goes
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kVideoColumns = 0x4A;  // word
inline constexpr uint16_t kVideoPageBytes = 0x4C;
inline constexpr uint16_t kCursorPosition = 0x50;  // 8 words, one per page
inline constexpr uint16_t kVideoPage = 0x62;
inline constexpr uint16_t kCrtcBase = 0x63;      // word: 3B4h or 3D4h
inline constexpr uint16_t kTicks = 0x6C;         // dword: timer ticks since midnight
inline constexpr uint16_t kMidnight = 0x70;      // set when the count passes midnight
inline constexpr uint16_t kBreakFlag = 0x71;     // bit 7: Ctrl-Break was pressed
inline constexpr uint16_t kResetFlag = 0x72;     // word: 1234h = warm boot
inline constexpr uint16_t kFixedDiskCount = 0x75;
inline constexpr uint16_t kVideoRows = 0x84;     // EGA and later: rows - 1

inline constexpr uint8_t kMonoVideoMode = 7;
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

// The timer tick count the BIOS keeps, read from memory: unlike INT 1Ah
// 00h, this leaves DOS its midnight flag. `Memory` is anything with Read16.
template <class Memory>
uint32_t Ticks(Memory& m) {
  return uint32_t(m.Read16(kSegment, kTicks)) | uint32_t(m.Read16(kSegment, kTicks + 2)) << 16;
}

// Ticks from `start` to now, across the midnight reset of the count.
inline uint32_t TicksBetween(uint32_t start, uint32_t now) {
  return now >= start ? now - start : now + kTicksPerDay - start;
}

}  // namespace kv::bda
