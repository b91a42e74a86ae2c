#pragma once
#include <cstdint>

namespace pc {

// The BIOS data area at segment 40h: offsets programs and the BIOS share.
inline constexpr uint16_t kBdaSeg = 0x0040;

inline constexpr uint16_t kBdaComBase = 0x00;      // 4 words: COM1..COM4 I/O bases
inline constexpr uint16_t kBdaLptBase = 0x08;      // 3 words: LPT1..LPT3 I/O bases
inline constexpr uint16_t kBdaEbdaSeg = 0x0E;      // PS/2: extended data area segment
inline constexpr uint16_t kBdaEquipment = 0x10;    // word, as INT 11h returns it
inline constexpr uint16_t kBdaMemoryKb = 0x13;     // word, as INT 12h returns it
inline constexpr uint16_t kBdaKbFlags = 0x17;      // shift and toggle states
inline constexpr uint16_t kBdaKbFlags2 = 0x18;     // keys held down, pause
inline constexpr uint16_t kBdaAltKeypad = 0x19;    // Alt + keypad digits being typed
inline constexpr uint16_t kBdaKbHead = 0x1A;       // word: next key to read
inline constexpr uint16_t kBdaKbTail = 0x1C;       // word: where the next key goes
inline constexpr uint16_t kBdaKbRing = 0x1E;       // 16 words, to 3Dh
inline constexpr uint16_t kBdaKbRingEnd = 0x3E;
inline constexpr uint16_t kBdaDiskRecal = 0x3E;    // diskette recalibrate status
inline constexpr uint16_t kBdaDiskMotor = 0x3F;    // diskette motor status
inline constexpr uint16_t kBdaDiskMotorCount = 0x40;  // ticks until the motors stop
inline constexpr uint16_t kBdaDiskStatus = 0x41;   // last diskette operation status
inline constexpr uint16_t kBdaVideoMode = 0x49;    // video: 49h..66h
inline constexpr uint16_t kBdaVideoColumns = 0x4A;
inline constexpr uint16_t kBdaVideoPageSize = 0x4C;
inline constexpr uint16_t kBdaVideoPageStart = 0x4E;
inline constexpr uint16_t kBdaCursorPos = 0x50;    // 8 words, one per page
inline constexpr uint16_t kBdaCursorShape = 0x60;
inline constexpr uint16_t kBdaVideoPage = 0x62;
inline constexpr uint16_t kBdaCrtcBase = 0x63;
inline constexpr uint16_t kBdaCrtModeReg = 0x65;
inline constexpr uint16_t kBdaCrtPalette = 0x66;
inline constexpr uint16_t kBdaIntFlag = 0x6B;      // AT: last unexpected IRQ (in-service bits)
inline constexpr uint16_t kBdaTicks = 0x6C;        // dword: timer ticks since midnight
inline constexpr uint16_t kBdaMidnight = 0x70;     // set when the count passes midnight
inline constexpr uint16_t kBdaBreak = 0x71;        // bit 7: Ctrl-Break was pressed
inline constexpr uint16_t kBdaResetFlag = 0x72;    // word: 1234h = warm boot
inline constexpr uint16_t kBdaFixedStatus = 0x74;  // last fixed-disk operation status
inline constexpr uint16_t kBdaDiskCount = 0x75;    // fixed disks found at POST
inline constexpr uint16_t kBdaDiskControl = 0x76;
inline constexpr uint16_t kBdaLptTimeout = 0x78;   // 4 bytes
inline constexpr uint16_t kBdaComTimeout = 0x7C;   // 4 bytes
inline constexpr uint16_t kBdaKbStart = 0x80;      // word: ring start offset in seg 40h
inline constexpr uint16_t kBdaKbEnd = 0x82;        // word: one past the ring
inline constexpr uint16_t kBdaVideoRows = 0x84;    // EGA/VGA: rows - 1
inline constexpr uint16_t kBdaCharHeight = 0x85;   // word
inline constexpr uint16_t kBdaEgaInfo = 0x87;
inline constexpr uint16_t kBdaEgaSwitches = 0x88;
inline constexpr uint16_t kBdaVgaFlags = 0x89;
inline constexpr uint16_t kBdaVgaDccIndex = 0x8A;
inline constexpr uint16_t kBdaKbStatus = 0x96;     // enhanced keyboard, E0/E1 prefix, right keys
inline constexpr uint16_t kBdaKbLeds = 0x97;
inline constexpr uint16_t kBdaWaitFlag = 0xA0;     // INT 15h 83h/86h wait active

inline constexpr uint16_t kWarmBootMagic = 0x1234;

// 0040:0017
inline constexpr uint8_t kKfRightShift = 0x01, kKfLeftShift = 0x02, kKfCtrl = 0x04,
                         kKfAlt = 0x08, kKfScroll = 0x10, kKfNum = 0x20, kKfCaps = 0x40,
                         kKfInsert = 0x80;
// 0040:0018
inline constexpr uint8_t kKf2LeftCtrl = 0x01, kKf2LeftAlt = 0x02, kKf2SysReq = 0x04,
                         kKf2Pause = 0x08, kKf2ScrollDown = 0x10, kKf2NumDown = 0x20,
                         kKf2CapsDown = 0x40, kKf2InsDown = 0x80;
// 0040:0096
inline constexpr uint8_t kKs3E1 = 0x01, kKs3E0 = 0x02, kKs3RightCtrl = 0x04,
                         kKs3RightAlt = 0x08, kKs3Enhanced = 0x10;

}  // namespace pc
