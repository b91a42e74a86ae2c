#pragma once
// The link's command codes and its one-byte answers, the same at both ends.
#include <cstdint>

namespace protocol {

namespace code {
// Both directions.
inline constexpr uint8_t kHello = 0x40;
inline constexpr uint8_t kEndOfCommands = 0xFF;
inline constexpr uint8_t kHangup = 0x1B;
inline constexpr uint8_t kStatusReport = 0x45;
inline constexpr uint8_t kTransferEnd = 0x17;  // also a status report from the Controller
inline constexpr uint8_t kFileHeader = 0x83;
inline constexpr uint8_t kFileData = 0x84;
inline constexpr uint8_t kFileEnd = 0x85;
// Remote to Controller.
inline constexpr uint8_t kHandshakeRequest = 0x10;
inline constexpr uint8_t kScreenUpdate = 0x80;
inline constexpr uint8_t kScreenPaused = 0x11;
inline constexpr uint8_t kBeep = 0x12;
inline constexpr uint8_t kDirectoryQuery = 0x13;
inline constexpr uint8_t kFileQuery = 0x14;
inline constexpr uint8_t kSearchQuery = 0x15;
inline constexpr uint8_t kFetchRequest = 0x16;
inline constexpr uint8_t kPrintOpen = 0x19;
inline constexpr uint8_t kPrintCancel = 0x1A;
inline constexpr uint8_t kPrintData = 0x86;
// Controller to Remote.
inline constexpr uint8_t kReinitialise = 0x10;
inline constexpr uint8_t kKeys = 0x81;
inline constexpr uint8_t kIgnored3 = 0x82;
inline constexpr uint8_t kStatusRequest = 0x18;
inline constexpr uint8_t kDirectoryReply = 0x41;
inline constexpr uint8_t kFileReply = 0x42;
inline constexpr uint8_t kSearchReply = 0x43;
inline constexpr uint8_t kPrintStatus = 0x44;
}  // namespace code

// A packet starts with STX; its receiver answers ACK or NAK.
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
// The commands one packet may carry.
inline constexpr int kMaxCommandsPerPacket = 32;

}  // namespace protocol
