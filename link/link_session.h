#pragma once
// The state of one Controller session, zeroed when the port opens.
#include <array>
#include <cstdint>
#include <string>

#include "link/protocol/codes.h"
#include "link/protocol/hello_layout.h"

namespace kv {

// The wire's codes and layout, as the Controller speaks them too.
namespace link_code = protocol::code;
using protocol::kAck;
using protocol::kHelloBodyBytes;
using protocol::kHelloTag;
using protocol::kHelloTagBytes;
using protocol::kLineBytes;
using protocol::kMaxCommandsPerPacket;
using protocol::kMaxRefreshTicks;
using protocol::kNak;
using protocol::kOwnerBytes;
using protocol::kSiteNameBytes;
using protocol::kStx;
inline constexpr int kKeyRingSize = 32;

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
  std::array<std::array<char, kLineBytes>, 3> controllerLines{};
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
