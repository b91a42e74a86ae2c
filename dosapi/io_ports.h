#pragma once
// The PC's I/O ports and register bits, as the suite's drivers, probes and
// tests address them. The machine model keeps its own view in pc/devices.
#include <cstdint>

namespace kv {

// 8250-family UART: registers as offsets from the port base.
namespace uart {
inline constexpr uint16_t kCom1 = 0x3F8, kCom2 = 0x2F8, kCom3 = 0x3E8, kCom4 = 0x2E8;
inline constexpr uint16_t kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6,
                          kScratch = 7;
inline constexpr uint16_t kFcr = 2;                   // written where IIR reads
inline constexpr uint16_t kDivisorLow = 0, kDivisorHigh = 1;  // with DLAB set
inline constexpr uint32_t kClockHz = 115200;          // divisor 1
inline constexpr uint8_t kIerReceived = 0x01, kIerTransmitEmpty = 0x02, kIerLineStatus = 0x04,
                         kIerModemStatus = 0x08;
inline constexpr uint8_t kIirNonePending = 0x01, kIirIdMask = 0x06, kIirFifoBits = 0xC0;
inline constexpr uint8_t kLcr8N1 = 0x03, kLcrDlab = 0x80;
inline constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                         kMcrLoop = 0x10;
inline constexpr uint8_t kMcrOff = 0x00, kMcrDtrOut2 = kMcrDtr | kMcrOut2,
                         kMcrDtrRtsOut2 = kMcrDtr | kMcrRts | kMcrOut2;
inline constexpr uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04,
                         kLsrFraming = 0x08, kLsrBreak = 0x10, kLsrThre = 0x20, kLsrTemt = 0x40;
inline constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04,
                         kMsrDeltaDcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40,
                         kMsrDcd = 0x80;
}  // namespace uart

// Printer port: registers as offsets from the port base (378h, 278h, 3BCh).
namespace lpt {
inline constexpr uint16_t kData = 0, kStatus = 1, kControl = 2;
// Status bits and the pins they read: 3 pin 15, 4 pin 13, 5 pin 12,
// 6 pin 10, 7 pin 11 inverted.
inline constexpr uint8_t kStatusError = 0x08, kStatusSelect = 0x10, kStatusPaperEnd = 0x20,
                         kStatusAck = 0x40, kStatusNotBusy = 0x80;
// Control bits: 0 pin 1, 1 pin 14, 3 pin 17 (each inverted), 2 pin 16.
inline constexpr uint8_t kControlStrobe = 0x01, kControlAutoFeed = 0x02, kControlInit = 0x04,
                         kControlSelectIn = 0x08, kControlIrq = 0x10;
}  // namespace lpt

// 8259 interrupt controllers.
namespace pic {
inline constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
inline constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
inline constexpr uint8_t kEoi = 0x20;
inline constexpr uint8_t kReadIrr = 0x0A, kReadIsr = 0x0B;  // OCW3
}  // namespace pic

// 8253/8254 timer and the system board port B beside it.
namespace pit {
inline constexpr uint16_t kChannel0 = 0x40, kChannel1 = 0x41, kChannel2 = 0x42, kControl = 0x43;
inline constexpr uint32_t kInputHz = 1193182;
inline constexpr uint8_t kLatchChannel0 = 0x00;
inline constexpr uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
inline constexpr uint16_t kPortB = 0x61;
inline constexpr uint8_t kPortBGate2 = 0x01, kPortBSpeaker = 0x02, kPortBRefresh = 0x10,
                         kPortBOut2 = 0x20;
}  // namespace pit

// 8237 DMA controllers: the page registers of the second one exist on AT
// class machines only.
namespace dma {
inline constexpr uint16_t kPageChannel2 = 0x81, kPageChannel3 = 0x82, kPageChannel1 = 0x83;
inline constexpr uint16_t kPageChannel6 = 0x89, kPageChannel7 = 0x8A, kPageChannel5 = 0x8B;
// The first controller's channel registers (0-3): address at 2n, count at
// 2n + 1, each low byte then high; the flip-flop clear says "low next".
constexpr uint16_t AddressPort(int ch) { return uint16_t(ch * 2); }
constexpr uint16_t CountPort(int ch) { return uint16_t(ch * 2 + 1); }
inline constexpr uint16_t kClearFlipFlop = 0x0C;
}  // namespace dma

// MC146818 CMOS and real-time clock; the PS/2's extended CMOS beside it.
namespace cmos {
inline constexpr uint16_t kIndex = 0x70, kData = 0x71;
inline constexpr uint8_t kNmiOff = 0x80;  // in the index byte
inline constexpr uint16_t kExtendedLow = 0x74, kExtendedHigh = 0x75, kExtendedData = 0x76;
inline constexpr uint8_t kStatusA = 0x0A, kStatusB = 0x0B, kStatusC = 0x0C, kStatusD = 0x0D,
                         kDiagnostic = 0x0E, kShutdown = 0x0F;
inline constexpr uint8_t kStatusAUpdating = 0x80, kStatusDValidRam = 0x80;
// AT setup bytes.
inline constexpr uint8_t kDisketteTypes = 0x10, kFixedDiskTypes = 0x12, kEquipment = 0x14,
                         kBaseMemoryLow = 0x15, kBaseMemoryHigh = 0x16,
                         kExtendedMemoryLow = 0x17, kExtendedMemoryHigh = 0x18,
                         kFixedDisk0Type = 0x19, kFixedDisk1Type = 0x1A;
inline constexpr uint8_t kFixedDiskTypeExtended = 15;  // the real type is in 19h/1Ah
}  // namespace cmos

// 8042 keyboard controller (the PC/XT's 8255 answers at 60h too).
namespace kbc {
inline constexpr uint16_t kData = 0x60, kStatus = 0x64, kCommand = 0x64;
inline constexpr uint8_t kStatusOutputFull = 0x01, kStatusInputFull = 0x02,
                         kStatusSystem = 0x04, kStatusCommand = 0x08, kStatusUnlocked = 0x10,
                         kStatusAuxOutputFull = 0x20, kStatusTimeout = 0x40,
                         kStatusParity = 0x80;
}  // namespace kbc

// Video adapters: the MDA/CGA registers and the EGA/VGA ones between them.
namespace video {
inline constexpr uint16_t kMonoCrtcIndex = 0x3B4, kMonoCrtcData = 0x3B5, kMonoMode = 0x3B8,
                          kMonoStatus = 0x3BA;
inline constexpr uint16_t kColourCrtcIndex = 0x3D4, kColourCrtcData = 0x3D5,
                          kColourMode = 0x3D8, kColourSelect = 0x3D9, kColourStatus = 0x3DA;
inline constexpr uint16_t kAttributeController = 0x3C0, kMiscOutputWrite = 0x3C2,
                          kSequencerIndex = 0x3C4, kDacMask = 0x3C6, kDacReadIndex = 0x3C7,
                          kDacWriteIndex = 0x3C8, kDacData = 0x3C9, kMiscOutputRead = 0x3CC,
                          kGraphicsIndex = 0x3CE;
// A Super VGA bank register: a plain VGA does not answer here.
inline constexpr uint16_t kSuperVgaBank = 0x3CD;
inline constexpr uint8_t kStatusDisplayOff = 0x01, kStatusVerticalRetrace = 0x08;
inline constexpr uint8_t kMonoModeEnabled = 0x01;  // 3B8h: high resolution, as after a mode set
inline constexpr uint8_t kCrtcCursorLow = 0x0F;    // a register every CRTC reads back
}  // namespace video

namespace game {
inline constexpr uint16_t kPort = 0x201;
}  // namespace game

}  // namespace kv
