#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/lines/serial_line.h"

namespace host {
class Network;
}

namespace pc {

// Settings the lines built from a command line share. Lines with host
// parts (the modem, sockets) add theirs here.
struct LineOptions {
  bool paced = true;  // off: characters move with no delay
  // Where TCP lines connect and listen; null: the host's TCP stack.
  host::Network* network = nullptr;
  // Numeric peer addresses a listening line takes; empty lets anyone in.
  std::vector<std::string> allow;
  // The modem: where callers reach it (empty: nowhere), the numbers it
  // may dial ("NUMBER=HOST:PORT", after those of the phonebook file), and
  // the callers it takes (empty: anyone). Its pacing follows `paced`.
  // A machine built without a command line binds no host port: its
  // modem never rings (rkv gives kModemListenDefault).
  std::string modemListen;
  std::vector<std::string> dial;
  std::string phonebookFile;
  std::vector<std::string> modemAllow;
  // The modem's highest connection rate: calls connect at the UART's rate
  // up to this.
  uint32_t modemRate = 115200;
};

// Where rkv's modem waits for callers unless told otherwise.
inline constexpr char kModemListenDefault[] = "127.0.0.1:2323";

// The words `--comN` takes and what each builds.
std::string LineSpecHelp();

// The line a spec names ("none", "wrap", "tcp:HOST:PORT", ...), or nullptr
// with *error set when the words are not understood or the host part fails
// (an address that cannot be bound, a device that cannot be opened).
std::unique_ptr<SerialLine> MakeLine(const std::string& spec, Clock& clock, const LineOptions& options,
                                     std::string* error);

}  // namespace pc
