#pragma once
// The Controller's side of the link: bytes in, bytes out, time given by the
// caller. The Remote leads every exchange; the engine answers each packet
// with one byte (ACK or NAK) and, after an ACK, with exactly one reply
// packet carrying the hello, the answers the Remote waits for, the outbox
// and the typed keys.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/file_service.h"
#include "controller/hello.h"
#include "controller/print_sink.h"
#include "controller/screen_model.h"
#include "link/protocol/codes.h"
#include "link/protocol/packet.h"

namespace ctl {

using Millis = uint64_t;

// The wire, as the Remote speaks it.
namespace code = protocol::code;
using protocol::Checksum;
using protocol::FramePacket;
using protocol::kAck;
using protocol::kMaxPacketData;
using protocol::kNak;
using protocol::kStx;
using protocol::PacketParser;

// BIOS key codes: scan code high, character low.
inline constexpr uint16_t kKeyEnter = 0x1C0D;
inline constexpr uint8_t kCtrlDChar = 0x04;  // the Remote hangs up on it

// Why the session ended, when the Remote hung up on the Controller's Ctrl-D.
inline constexpr char kEndedByControllerCtrlD[] = "Session ended by Ctrl-D at the Controller";

inline constexpr size_t kMaxKeysPerPacket = 15;

struct EngineOptions {
  HelloSettings hello;
  uint16_t startKey = kKeyEnter;
  // The Remote's key ring holds 31, and a Remote waiting for a key runs
  // two exchanges before it takes one (the keyboard hook's and the key
  // poll's idle call): two packets of keys must fit.
  size_t keysPerPacket = kMaxKeysPerPacket;
  // Without them, file and print requests are refused.
  FileService* files = nullptr;
  PrintSink* printer = nullptr;
};

// The Remote waits 1000 ms for the ACK, 3000 ms for the reply's start and
// about 50 ms between the bytes of a packet; every time-out here sits well
// inside those.
inline constexpr Millis kAnswerDeadlineMs = 700;   // ACK/NAK later than this is not sent
inline constexpr Millis kPacketGapMs = 250;        // silence inside a packet: it is broken
// The Remote's ACK/NAK of our reply comes once the reply has crossed the
// line; the next packet's STX says sooner that it never will. Allow for
// the slowest line rate (150 baud) so a slow answer is not taken for none.
inline constexpr Millis kReplyAnswerMs = 1000;
inline constexpr Millis kSlowestByteMs = 70;
inline constexpr Millis kNakHoldOffMs = 1500;      // no second NAK for the tail of a bad packet
inline constexpr size_t kMaxQueuedKeys = 256;
inline constexpr size_t kMaxOutbox = 16;
inline constexpr size_t kMaxRefusalNotes = 100;
inline constexpr int kMaxReplyCommands = 32;

class Engine {
 public:
  enum class Phase {
    kWaitingHello,  // connected, nothing heard yet
    kHandshake,     // Hello replies going out
    kStarting,      // Hello acknowledged; the start key is due
    kSession,       // screen model live
    kEnded,
  };

  explicit Engine(EngineOptions options);

  // Bytes from the line at `now`. Answers become available from TakeOutput.
  void Receive(std::span<const uint8_t> bytes, Millis now);
  // Time passing without bytes: packet gaps and the Remote's silence.
  void Tick(Millis now);
  // What to write now, in one piece. An answer that has missed its deadline
  // is dropped with its reply: late, it would be taken for the answer to
  // the Remote's next packet.
  std::vector<uint8_t> TakeOutput(Millis now);
  bool HasOutput() const { return !output_.empty(); }

  // The line dropped (carrier loss, EOF). Ends the session.
  void LineClosed(const std::string& why);

  // The user's side. False when the queue is full (the key is dropped).
  bool QueueKey(uint16_t biosCode);
  // Controller-initiated commands, sent in the next reply until acknowledged.
  void RequestHangup();
  void RequestRefresh();  // Reinitialise: the handshake again and a full screen
  // A settings Hello (e.g. colours) goes with a Reinitialise so the
  // Remote's shadow restarts too.
  void ChangeSettings(const HelloSettings& hello);

  Phase phase() const { return phase_; }
  bool ended() const { return phase_ == Phase::kEnded; }
  const std::string& endReason() const { return endReason_; }
  const std::optional<RemoteHello>& remoteHello() const { return remoteHello_; }
  const ScreenModel& screen() const { return screen_; }
  const HelloSettings& settings() const { return options_.hello; }
  bool paused() const { return paused_; }
  size_t queuedKeys() const { return keys_.size(); }
  uint64_t beeps() const { return beeps_; }
  // The file service's or print sink's latest news, for the status line.
  const std::string& serviceEvent() const { return serviceEvent_; }
  // Each file or print request refused, and why (the first
  // kMaxRefusalNotes), for the user once the screen is gone.
  const std::vector<std::string>& refusals() const { return refusals_; }

  struct Stats {
    uint64_t packets = 0, naks = 0, junk = 0, lateAnswers = 0;
    uint64_t repliesAcked = 0, repliesRefused = 0, repliesUnanswered = 0;
    uint64_t badUpdates = 0;
    // Screen updates applied, and the last one's size from 80h to 1Fh.
    uint64_t updates = 0;
    size_t lastUpdateBytes = 0;
  };
  const Stats& stats() const { return stats_; }

 private:
  enum class Wait { kPacket, kReplyAnswer };
  struct Carried {  // what the last reply took from the queues
    size_t keys = 0;
    size_t outbox = 0;
    bool startKey = false;
    bool hello = false;
    bool hangup = false;
  };
  // A command with effects whose reply the Remote did not acknowledge: it
  // comes again, and is answered again without doing it twice.
  struct Effect {
    std::vector<uint8_t> command, answer;
  };
  struct Saved {  // what the last ACKed packet changed, until it counts
    bool synced = false;
    bool paused = false;
  };

  void Feed(uint8_t byte, Millis now);
  void OnPacket(Millis now);
  void Refuse(Millis now);
  void ReplyAnswered(bool acked);
  void ReplyLost();
  // Parses the Remote's commands; answers go into `answers`.
  void Process(std::span<const uint8_t> data, std::vector<uint8_t>& answers, int* answerCount,
               bool* hello);
  std::vector<uint8_t> BuildReply(const std::vector<uint8_t>& answers, int answerCount, bool helloPacket);
  void End(const std::string& why);
  void NoteRefusal(const std::string& what);
  void EndServices();
  void TransferOutcome(bool acked);

  EngineOptions options_;
  Phase phase_ = Phase::kWaitingHello;
  std::string endReason_;
  PacketParser parser_;
  Wait wait_ = Wait::kPacket;
  Millis lastByte_ = 0;
  Millis replyDeadline_ = 0;
  size_t replyBytes_ = 0;
  Millis lastNak_ = 0;
  bool nakSent_ = false;
  std::vector<uint8_t> output_;
  Millis outputSince_ = 0;
  bool outputIsAnswer_ = false;

  std::deque<uint16_t> keys_;
  std::deque<std::vector<uint8_t>> outbox_;
  Carried carried_;
  std::vector<Effect> effects_;      // done for the packet now answered
  std::vector<Effect> unconfirmed_;  // done for a packet whose reply was lost
  bool pulled_ = false;              // the reply carries a fetch item
  std::string serviceEvent_, filesEvent_, printEvent_;
  uint64_t filesRefused_ = 0;
  std::vector<std::string> refusals_;
  std::optional<Saved> saved_;
  int packetsSinceHelloAck_ = 0;
  bool helloAcked_ = false;
  bool startKeyDelivered_ = false;
  bool endAfterReply_ = false;  // the Remote said Hangup
  bool ctrlDDelivered_ = false;  // the Remote took a Ctrl-D we typed
  bool foreignHello_ = false;   // a hello with another protocol's tag
  bool hangupRequested_ = false;

  ScreenModel screen_;
  bool synced_ = false;  // the Remote's shadow equals the model
  bool paused_ = false;
  std::optional<RemoteHello> remoteHello_;
  uint64_t beeps_ = 0;
  Stats stats_;
};

}  // namespace ctl
