#include "controller/engine.h"

#include <algorithm>

#include "controller/dos_path.h"

namespace ctl {
namespace {

// Answers to requests this Controller does not serve (files and printing):
// each one ends the Remote's wait with a refusal it can show.
constexpr uint8_t kErrCannotOpen = 0x02;
constexpr uint8_t kPrinterIoError = 0x08;

constexpr size_t kHelloCommandBytes = 1 + kHelloBodyBytes;

}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  options_.hello.refreshTicks = std::min(options_.hello.refreshTicks, kMaxRefreshTicks);
  options_.keysPerPacket = std::clamp<size_t>(options_.keysPerPacket, 1, kMaxKeysPerPacket);
}

bool Engine::QueueKey(uint16_t biosCode) {
  // 0000h ends the Keys list on the wire: it cannot be sent.
  if (biosCode == 0 || ended() || keys_.size() >= kMaxQueuedKeys) return false;
  keys_.push_back(biosCode);
  return true;
}

void Engine::RequestHangup() {
  if (!ended()) hangupRequested_ = true;
}

void Engine::RequestRefresh() {
  if (ended() || outbox_.size() >= kMaxOutbox) return;
  // One is enough while it is still on its way.
  for (const auto& cmd : outbox_)
    if (cmd.size() == 1 && cmd[0] == code::kReinitialise) return;
  outbox_.push_back({code::kReinitialise});
}

void Engine::ChangeSettings(const HelloSettings& hello) {
  options_.hello = hello;
  options_.hello.refreshTicks = std::min(options_.hello.refreshTicks, kMaxRefreshTicks);
  // The Remote answers Reinitialise with its hello, and our reply to that
  // carries the new settings; its shadow restarts on the way.
  RequestRefresh();
}

void Engine::EndServices() {
  if (options_.files) options_.files->EndTransfer();
  if (options_.printer) options_.printer->EndJob();
}

void Engine::End(const std::string& why) {
  if (phase_ == Phase::kEnded) return;
  EndServices();
  phase_ = Phase::kEnded;
  endReason_ = why;
  keys_.clear();
  outbox_.clear();
}

void Engine::NoteRefusal(const std::string& what) {
  if (refusals_.size() < kMaxRefusalNotes) refusals_.push_back(what);
}

void Engine::LineClosed(const std::string& why) {
  // The Remote drops the line as it carries out our Hangup, often before
  // it acknowledges the reply that held it.
  End(carried_.hangup && wait_ == Wait::kReplyAnswer ? "Session complete" : why);
  output_.clear();
}

void Engine::Receive(std::span<const uint8_t> bytes, Millis now) {
  Tick(now);
  for (uint8_t b : bytes) {
    if (ended()) return;
    Feed(b, now);
    lastByte_ = now;
  }
}

void Engine::Tick(Millis now) {
  if (options_.printer) options_.printer->Tick(now);
  if (ended()) return;
  if (parser_.InPacket() && now - lastByte_ > kPacketGapMs) {
    // Bytes went missing: the Remote is already waiting for our answer.
    parser_.Reset();
    Refuse(now);
  }
  if (wait_ == Wait::kReplyAnswer && now > replyDeadline_) ReplyLost();
}

void Engine::Feed(uint8_t byte, Millis now) {
  if (wait_ == Wait::kReplyAnswer && !parser_.InPacket()) {
    if (byte == kAck || byte == kNak) {
      ReplyAnswered(byte == kAck);
      return;
    }
    if (byte != kStx) {
      ++stats_.junk;
      return;
    }
    // A new packet without an answer: the Remote never saw our ACK.
    ReplyLost();
  }
  switch (parser_.Feed(byte)) {
    case PacketParser::Result::kNeedMore:
      break;
    case PacketParser::Result::kJunk:
      ++stats_.junk;
      break;
    case PacketParser::Result::kBadChecksum:
    case PacketParser::Result::kBadLength:
      Refuse(now);
      break;
    case PacketParser::Result::kPacket:
      OnPacket(now);
      break;
  }
}

void Engine::Refuse(Millis now) {
  ++stats_.naks;
  // Our answer to the Remote's packet is still to go out: it is what the
  // Remote waits for, and a NAK behind it would only be flushed.
  if (!output_.empty()) return;
  // The tail of a refused packet may look like another one; one NAK per
  // bad packet, as the Remote flushes its input after the first anyway.
  if (nakSent_ && now - lastNak_ < kNakHoldOffMs) return;
  nakSent_ = true;
  lastNak_ = now;
  output_.push_back(kNak);
  outputSince_ = now;
  outputIsAnswer_ = true;
}

void Engine::OnPacket(Millis now) {
  ++stats_.packets;
  nakSent_ = false;
  // Copy out: the parser's buffer is reused by the next byte.
  const std::vector<uint8_t> data(parser_.Data().begin(), parser_.Data().end());
  saved_ = Saved{synced_, paused_};
  screen_.Begin();
  std::vector<uint8_t> answers;
  bool hello = false;
  int answerCount = 0;
  Process(data, answers, &answerCount, &hello);
  if (options_.files && options_.files->lastEvent() != filesEvent_)
    serviceEvent_ = filesEvent_ = options_.files->lastEvent();
  if (options_.files && options_.files->stats().refused != filesRefused_) {
    filesRefused_ = options_.files->stats().refused;
    NoteRefusal(options_.files->lastEvent());
  }
  if (options_.printer && options_.printer->lastEvent() != printEvent_)
    serviceEvent_ = printEvent_ = options_.printer->lastEvent();

  if (hello) {
    if (phase_ != Phase::kEnded) phase_ = Phase::kHandshake;
    helloAcked_ = false;
    packetsSinceHelloAck_ = 0;
    // The Remote restarts its shadow once our Hello arrives; a refresh
    // still waiting in the outbox is done by this handshake.
    synced_ = false;
    std::erase_if(outbox_, [](const std::vector<uint8_t>& c) { return c.size() == 1 && c[0] == code::kReinitialise; });
  } else if (phase_ == Phase::kHandshake) {
    // A normal packet: our Hello arrived although its answer was lost.
    helloAcked_ = true;
    phase_ = startKeyDelivered_ ? Phase::kSession : Phase::kStarting;
    packetsSinceHelloAck_ = 1;
  } else if (phase_ == Phase::kStarting) {
    ++packetsSinceHelloAck_;
  }

  // Not our protocol: hang up rather than let the Remote wait for ever.
  const bool foreign = foreignHello_ && !hello;
  if (foreign) hangupRequested_ = true;
  foreignHello_ = false;
  const std::vector<uint8_t> reply = BuildReply(answers, answerCount, hello);
  // A NAK not yet sent was for noise before this packet; the Remote would
  // take it for the answer to this one.
  output_.clear();
  output_.push_back(kAck);
  const std::vector<uint8_t> framed = FramePacket(reply);
  output_.insert(output_.end(), framed.begin(), framed.end());
  outputSince_ = now;
  outputIsAnswer_ = true;
  wait_ = Wait::kReplyAnswer;
  replyBytes_ = framed.size();
  replyDeadline_ = now + kReplyAnswerMs + replyBytes_ * kSlowestByteMs;
  if (endAfterReply_) End(ctrlDDelivered_ ? kEndedByControllerCtrlD : "The Remote hung up");
  if (foreign) End("The Remote's hello is not of this protocol");
}

void Engine::Process(std::span<const uint8_t> data, std::vector<uint8_t>& answers, int* answerCount,
                     bool* hello) {
  size_t at = 0;
  const size_t end = data.size();
  bool answered[256] = {};
  using Bytes = std::vector<uint8_t>;
  FileService* const files = options_.files;
  PrintSink* const printer = options_.printer;
  bool& pulled = pulled_;
  pulled = false;
  effects_.clear();
  // Once per packet, however often the request is repeated in it. The
  // answer code tells the requests apart: a reply carries one of each.
  auto answer = [&](const Bytes& bytes) {
    const uint8_t c = bytes.front();
    if (answered[c]) return false;
    answered[c] = true;
    ++*answerCount;
    answers.insert(answers.end(), bytes.begin(), bytes.end());
    return true;
  };
  // A command with effects, from `from` to the parse position: done once,
  // even when the Remote sends it again because our reply did not count.
  auto effect = [&](size_t from, const auto& run) {
    const uint8_t c = data[from];
    const uint8_t answerCode = c == code::kPrintOpen || c == code::kPrintCancel || c == code::kPrintData
                                   ? code::kPrintStatus
                                   : code::kStatusReport;
    if (answered[answerCode]) return;
    Bytes command(data.begin() + long(from), data.begin() + long(at));
    Bytes reply;
    const auto seen = std::find_if(unconfirmed_.begin(), unconfirmed_.end(),
                                   [&](const Effect& e) { return e.command == command; });
    if (seen != unconfirmed_.end()) {
      reply = seen->answer;
      unconfirmed_.erase(seen);
    } else {
      reply = run();
    }
    if (answer(reply)) effects_.push_back({std::move(command), reply});
  };
  auto need = [&](size_t n) { return end - at >= n; };
  // Every command consumes at least its code byte, so this ends with the data.
  while (at < end) {
    const uint8_t c = data[at++];
    switch (c) {
      case code::kEndOfCommands:
        return;
      case code::kHello: {
        if (!need(kHelloBodyBytes)) return;
        auto parsed = ParseRemoteHello(data.subspan(at, kHelloBodyBytes));
        at += kHelloBodyBytes;
        if (parsed) {
          remoteHello_ = std::move(parsed);
          *hello = true;
        } else {
          foreignHello_ = true;
        }
        break;
      }
      case code::kHandshakeRequest:
      case code::kBeep:
        if (c == code::kBeep) ++beeps_;
        break;
      case code::kScreenUpdate: {
        if (phase_ == Phase::kWaitingHello) {
          // A session already running (we came in late): its diffs are
          // against a screen we never saw. Ask for the handshake again.
          ScreenState scratch;
          const auto skipped = DecodeScreenUpdate(data.subspan(at), scratch);
          RequestRefresh();
          startKeyDelivered_ = true;  // its screen is on: no start key into its menus
          if (!skipped) return;
          at += *skipped;
          break;
        }
        const auto used = screen_.ApplyUpdate(data.subspan(at), !synced_);
        if (!used) {
          // Lost track of the Remote's shadow: start it again.
          ++stats_.badUpdates;
          synced_ = false;
          RequestRefresh();
          return;
        }
        at += *used;
        ++stats_.updates;
        stats_.lastUpdateBytes = 1 + *used;
        synced_ = true;
        paused_ = false;
        break;
      }
      case code::kScreenPaused:
        // Updates resume with a full screen against a cleared shadow.
        paused_ = true;
        synced_ = false;
        break;
      case code::kDirectoryQuery: {
        const auto path = TakeField(data, at);
        answer(files ? files->DirectoryReply(path) : Bytes{code::kDirectoryReply, 0, 0});
        break;
      }
      case code::kFileQuery: {
        // Its one use is the print dialog's question about a Controller file.
        const auto path = TakeField(data, at);
        answer({code::kFileReply, printer ? printer->FileExists(path) : uint8_t(0)});
        break;
      }
      case code::kSearchQuery: {
        const auto pattern = TakeField(data, at);
        answer(files ? files->SearchReply(pattern) : Bytes{code::kSearchReply, 0, 0, 0, 0, 0, 0});
        break;
      }
      case code::kFetchRequest: {
        const size_t from = at - 1;
        const auto dir = TakeField(data, at);
        const auto pattern = TakeField(data, at);
        const auto remoteDir = TakeField(data, at);
        effect(from, [&] {
          return Bytes{code::kStatusReport,
                       files ? files->StartFetch(dir, pattern, remoteDir) : dos_error::kCannotOpen};
        });
        break;
      }
      case code::kPrintOpen: {
        const size_t from = at - 1;
        const uint8_t printerNo = need(1) ? data[at] : 0;
        const bool append = need(2) && data[at + 1] == 1;
        at = std::min(end, at + 2);
        const auto name = TakeField(data, at);
        effect(from, [&] {
          // A file job fails on 0; a printer reports its status bits.
          const uint8_t failed = printerNo == 0 ? 0 : kPrinterIoError;
          const uint8_t status = printer ? printer->Open(printerNo, append, name) : failed;
          if (printer && status != kPrinterReady) NoteRefusal(printer->lastEvent());
          return Bytes{code::kPrintStatus, status};
        });
        break;
      }
      case code::kPrintCancel:
        effect(at - 1, [&] { return Bytes{code::kPrintStatus, printer ? printer->Cancel() : kPrinterReady}; });
        break;
      case code::kPrintData: {
        const size_t from = at - 1;
        const size_t n = need(1) ? data[at] : 0;
        const bool whole = need(1 + n);
        at = std::min(end, at + 1 + n);
        effect(from, [&] {
          if (!printer || !whole) return Bytes{code::kPrintStatus, kPrinterIoError};
          return Bytes{code::kPrintStatus, printer->Data(data.subspan(from + 2, n))};
        });
        break;
      }
      case code::kHangup:
        endAfterReply_ = true;
        return;
      case code::kStatusReport: {
        const uint8_t status = need(1) ? data[at] : 0;
        at = std::min(end, at + 1);
        if (!files) {
          answer({code::kStatusReport, kErrCannotOpen});
        } else if (status != 0) {
          // The Remote gave up (its own error): it waits for nothing more.
          files->EndTransfer();
        } else if (answer(files->Pull())) {
          pulled = true;
        }
        break;
      }
      case code::kFileHeader: {
        const size_t from = at - 1;
        uint32_t fields[3] = {};
        const bool whole = need(12);
        if (whole)
          for (int i = 0; i < 3; ++i) {
            const size_t f = at + size_t(4 * i);
            fields[i] = uint32_t(data[f] | data[f + 1] << 8 | data[f + 2] << 16 | uint32_t(data[f + 3]) << 24);
          }
        at = std::min(end, at + 12);
        const auto dest = TakeField(data, at);
        effect(from, [&] {
          if (!files) return Bytes{code::kStatusReport, kErrCannotOpen};
          if (!whole) return Bytes{code::kStatusReport, dos_error::kBadDataLength};
          // Size, then the two reserved fields: our end-to-end check.
          return Bytes{code::kStatusReport, files->PushHeader(fields[0], dest, fields[1], fields[2])};
        });
        break;
      }
      case code::kFileData: {
        const size_t from = at - 1;
        size_t n = 0;
        if (need(2)) n = size_t(data[at] | data[at + 1] << 8);
        // A count past the packet's end is as bad as one above a block.
        const bool whole = need(2 + n) && n <= kFileBlock;
        at = std::min(end, at + 2 + n);
        effect(from, [&] {
          if (!files) return Bytes{code::kStatusReport, kErrCannotOpen};
          if (!whole) return Bytes{code::kStatusReport, files->RejectData()};
          return Bytes{code::kStatusReport, files->PushData(data.subspan(from + 3, n))};
        });
        break;
      }
      case code::kFileEnd:
        effect(at - 1, [&] { return Bytes{code::kStatusReport, files ? files->PushEnd() : kErrCannotOpen}; });
        break;
      case code::kTransferEnd:
        EndServices();
        break;
      default:
        // Its parameters are unknown, so nothing after it can be trusted.
        return;
    }
  }
}

std::vector<uint8_t> Engine::BuildReply(const std::vector<uint8_t>& answers, int answerCount,
                                        bool helloPacket) {
  carried_ = {};
  std::vector<uint8_t> out;
  int commands = 0;
  // Leave room for the end byte.
  auto fits = [&](size_t n) { return commands < kMaxReplyCommands && out.size() + n + 1 <= kMaxPacketData; };
  if (ended() && !endAfterReply_) {
    out.push_back(code::kEndOfCommands);
    return out;
  }
  if (helloPacket) {
    const auto hello = BuildControllerHello(options_.hello);
    out.insert(out.end(), hello.begin(), hello.end());
    ++commands;
    carried_.hello = true;
  }
  // Answers are at most a dozen short commands, well inside the bounds.
  if (fits(answers.size())) {
    out.insert(out.end(), answers.begin(), answers.end());
    commands += answerCount;
  }
  // During the handshake the Remote throws keys away; after it, the start
  // key goes first and alone.
  std::vector<uint16_t> sendKeys;
  if (phase_ == Phase::kStarting && !helloPacket && helloAcked_ && packetsSinceHelloAck_ >= 2 &&
      !startKeyDelivered_) {
    sendKeys.push_back(options_.startKey);
    carried_.startKey = true;
  } else if ((phase_ == Phase::kSession || phase_ == Phase::kWaitingHello) && !helloPacket) {
    if (phase_ == Phase::kSession)
      for (size_t i = 0; i < keys_.size() && sendKeys.size() < options_.keysPerPacket; ++i)
        sendKeys.push_back(keys_[i]);
    carried_.keys = sendKeys.size();
    for (; carried_.outbox < outbox_.size() && fits(outbox_[carried_.outbox].size()); ++carried_.outbox) {
      const auto& cmd = outbox_[carried_.outbox];
      out.insert(out.end(), cmd.begin(), cmd.end());
      ++commands;
    }
  }
  if (!sendKeys.empty() && fits(1 + 2 * sendKeys.size() + 2)) {
    out.push_back(code::kKeys);
    for (uint16_t k : sendKeys) {
      out.push_back(uint8_t(k));
      out.push_back(uint8_t(k >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    ++commands;
  } else {
    carried_.keys = 0;
    carried_.startKey = false;
  }
  // Hangup last: the Remote ignores whatever follows it.
  if (hangupRequested_ && !endAfterReply_ && fits(1)) {
    out.push_back(code::kHangup);
    carried_.hangup = true;
  }
  out.push_back(code::kEndOfCommands);
  return out;
}

void Engine::ReplyAnswered(bool acked) {
  wait_ = Wait::kPacket;
  // Either answer proves the Remote saw our ACK: its shadow moved on.
  screen_.Commit();
  saved_.reset();
  TransferOutcome(acked);
  if (!acked) {
    ++stats_.repliesRefused;
    carried_ = {};
    return;
  }
  ++stats_.repliesAcked;
  // Ctrl-D is the Remote's hang-up key: a Hangup after it is our doing.
  for (size_t i = 0; i < std::min(carried_.keys, keys_.size()); ++i)
    if ((keys_[i] & 0xFF) == kCtrlDChar) ctrlDDelivered_ = true;
  keys_.erase(keys_.begin(), keys_.begin() + long(std::min(carried_.keys, keys_.size())));
  outbox_.erase(outbox_.begin(), outbox_.begin() + long(std::min(carried_.outbox, outbox_.size())));
  if (carried_.hello && !ended()) {
    helloAcked_ = true;
    packetsSinceHelloAck_ = 0;
    phase_ = startKeyDelivered_ ? Phase::kSession : Phase::kStarting;
  }
  if (carried_.startKey) {
    startKeyDelivered_ = true;
    if (!ended()) phase_ = Phase::kSession;
  }
  if (carried_.hangup) End("Session complete");
  carried_ = {};
}

void Engine::TransferOutcome(bool acked) {
  // Only a reply the Remote took moves a fetch on; anything else comes again.
  if (acked) {
    if (pulled_ && options_.files) options_.files->Delivered();
    unconfirmed_.clear();
  } else {
    unconfirmed_ = std::move(effects_);
  }
  effects_.clear();
  pulled_ = false;
}

void Engine::ReplyLost() {
  wait_ = Wait::kPacket;
  ++stats_.repliesUnanswered;
  // The Remote did not see our ACK: its shadow stayed where it was, and
  // everything the reply carried goes again.
  screen_.Revert();
  TransferOutcome(false);
  if (saved_) {
    synced_ = saved_->synced;
    paused_ = saved_->paused;
    saved_.reset();
  }
  carried_ = {};
}

std::vector<uint8_t> Engine::TakeOutput(Millis now) {
  std::vector<uint8_t> out;
  if (output_.empty()) return out;
  if (outputIsAnswer_ && now - outputSince_ > kAnswerDeadlineMs) {
    // Late, it would answer the Remote's next packet.
    ++stats_.lateAnswers;
    output_.clear();
    if (wait_ == Wait::kReplyAnswer) ReplyLost();
    return out;
  }
  out.swap(output_);
  if (wait_ == Wait::kReplyAnswer) replyDeadline_ = now + kReplyAnswerMs + replyBytes_ * kSlowestByteMs;
  return out;
}

}  // namespace ctl
