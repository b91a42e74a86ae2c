#pragma once
// A receiving end for line tests: keeps what arrives and the last status.
#include <cstddef>
#include <string>

#include "pc/lines/serial_line.h"

namespace pc::testing_lines {

struct RecordingEndpoint : SerialEndpoint {
  bool Receive(uint8_t byte) override {
    if (got.size() >= room) return false;
    got += char(byte);
    return true;
  }
  void SetStatus(LineStatus s) override {
    status = s;
    ++statusChanges;
  }
  std::string got;
  size_t room = SIZE_MAX;  // characters it takes before refusing more
  LineStatus status;
  int statusChanges = 0;
};

}  // namespace pc::testing_lines
