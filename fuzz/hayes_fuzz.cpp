// The modem's command interpreter on whatever the DTE types: AT command
// lines, escapes, S-registers, dialling strings. Nothing the program sends
// may crash the modem or make it dial anything but the phonebook's numbers
// and the fake network here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/core/clock.h"
#include "host/net/fake_socket.h"
#include "pc/lines/hayes_modem.h"

namespace {

struct Dte : pc::SerialEndpoint {
  size_t got = 0;
  bool Receive(uint8_t) override {
    ++got;
    return true;
  }
  void SetStatus(pc::LineStatus) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::Clock clock;
  host::FakeNetwork net;
  pc::HayesModemConfig config;
  config.pacing = false;
  config.phonebook["5550100"] = "10.0.0.5:5000";
  config.phonebook["777"] = "busy";
  std::string error;
  auto far = net.Listen({"10.0.0.5", 5000, {}}, &error);
  pc::HayesModem modem(clock, net, config);
  Dte dte;
  modem.Attach(&dte);
  modem.SetControl({true, true, false});
  // A byte of 0xFF drops DTR for a moment, as a program hanging up would.
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      modem.SetControl({false, true, false});
      modem.SetControl({true, true, false});
    } else {
      modem.Transmit(data[i]);
    }
    if (data[i] == '\r' || (i & 63) == 63) {
      for (int ms = 0; ms < 50; ++ms) {
        clock.Advance(pc::Clock::FromMs(1));
        modem.Poll();
      }
    }
  }
  modem.Attach(nullptr);
  return 0;
}
