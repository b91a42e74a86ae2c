#pragma once
// The state of one Controller session, zeroed when the port opens; and the
// command codes both sides speak.
#include <array>
#include <cstdint>
#include <string>

namespace kv {

namespace link_code {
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
}  // namespace link_code

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr char kHelloTag[] = "VUR02xxxx0000";
inline constexpr size_t kHelloTagBytes = 13;
inline constexpr size_t kSiteNameBytes = 31;
inline constexpr size_t kOwnerBytes = 67;
inline constexpr size_t kHelloBytes = 111;  // after the code byte
inline constexpr size_t kControllerLineBytes = 21;
inline constexpr int kMaxCommandsPerPacket = 32;
inline constexpr int kKeyRingSize = 32;
inline constexpr uint8_t kMaxRefreshTicks = 41;

// What file transfers and print jobs put into packets and get back.
struct TransferState {
  uint8_t status = 0;      // FFh: no answer yet
  uint8_t lastReply = 0;
  uint8_t localError = 0;
  uint8_t directoryValid = 0;
  std::string directory;   // from DirectoryReply
  uint8_t fileResult = 0;
  uint32_t searchBytes = 0;
  uint16_t searchFiles = 0;
  uint32_t fileSize = 0;
  uint32_t fileMarker = 0, fileCheck = 0;  // FileHeader's reserved fields
  std::string destPath;    // from FileHeader
  std::string data;        // from FileData
  // Outgoing.
  std::string queryPath;   // DirectoryQuery, FileQuery, SearchQuery
  std::string fetchDirectory, fetchPattern, fetchRemoteDirectory;
  uint8_t reportStatus = 0;
  uint32_t sendSize = 0;
  uint32_t sendCheck = 0;  // CRC-32 of the file whose header goes out
  std::string sendPath;
  std::string sendData;    // FileData, at most 1024 bytes
  uint8_t printer = 0, printMode = 0;
  std::string printName;
  std::string printData;   // PrintData, at most 251 bytes
  uint16_t printStatus = 0;
};

struct LinkSession {
  uint8_t handshakePending = 0;
  uint8_t reinitialised = 0;  // the handshake runs again after Reinitialise
  uint16_t nakCount = 0;
  uint16_t receiveTimeouts = 0;
  uint8_t exchangeSuspended = 0;
  uint8_t screenEnabled = 0;
  uint8_t screenColours = 0;
  uint8_t remoteKeyboard = 0;
  uint8_t refreshTicks = 0;
  uint16_t refreshLimitOn = 0;
  uint8_t transferWaiting = 0;
  uint16_t printWaiting = 0;
  uint8_t lastExchangeTick = 0;
  uint16_t exchangeBusy = 0;
  uint8_t returnToMenu = 1;
  std::array<char, kSiteNameBytes> controllerName{};
  std::array<std::array<char, kControllerLineBytes>, 3> controllerLines{};
  uint16_t lastCursor = 0;  // row high, column low
  std::array<uint16_t, kKeyRingSize> keyRing{};
  uint8_t keyRead = 0, keyWrite = 0;
  uint16_t chatActive = 0;
  uint16_t rebootGuard = 0;
  uint8_t localHangup = 0;  // the Remote's own Ctrl-D: a reply is not waited for
  std::array<uint8_t, kMaxCommandsPerPacket> queue{};
  int queued = 0;
  TransferState transfer;
};

}  // namespace kv
