// A UART wired to the Hayes modem: the modem follows the rate the program
// sets in the divisor latch, and a character written just before DTR
// drops still leaves the UART and reaches the far end.
#include <gtest/gtest.h>

#include <string>

#include "pc/core/clock.h"
#include "pc/core/ports.h"
#include "pc/devices/uart.h"
#include "host/net/fake_socket.h"
#include "pc/lines/hayes_modem.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x3F8;

class UartModemTest : public ::testing::Test {
 protected:
  UartModemTest() {
    std::string error;
    far_ = net_.Listen({"10.0.0.5", 5000, {}}, &error);
    HayesModemConfig config;
    config.listen = "";
    config.phonebook["5550100"] = "10.0.0.5:5000";
    modem_ = std::make_unique<HayesModem>(clock_, net_, config);
    uart_.Attach(modem_.get());
  }
  void SetRate(uint32_t bitsPerSecond) {
    const uint16_t divisor = uint16_t(115200 / bitsPerSecond);
    ports_.Out(kBase + 3, 0x80);
    ports_.Out(kBase + 0, uint8_t(divisor));
    ports_.Out(kBase + 1, uint8_t(divisor >> 8));
    ports_.Out(kBase + 3, 0x03);
    ports_.Out(kBase + 4, 0x0B);  // DTR, RTS, OUT2
  }
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      clock_.Advance(Clock::FromMs(1));
      modem_->Poll();
    }
  }
  // Writes each character once the transmitter has room; reads what came back.
  std::string Send(const std::string& text) {
    std::string got;
    for (char c : text) {
      for (int i = 0; i < 1000 && !(ports_.In(kBase + 5) & 0x20); ++i) Run(1);
      ports_.Out(kBase, uint8_t(c));
    }
    // Polled faster than characters come at 19200, as the 16450 holds one.
    for (int i = 0; i < 2000; ++i) {
      clock_.Advance(Clock::FromUs(100));
      modem_->Poll();
      while (ports_.In(kBase + 5) & 0x01) got += char(ports_.In(kBase));
    }
    return got;
  }

  Clock clock_{Speed::kInstant};
  Ports ports_{clock_};
  host::FakeNetwork net_;
  std::unique_ptr<host::Listener> far_;
  std::unique_ptr<HayesModem> modem_;
  Uart uart_{ports_, clock_, kBase, UartKind::k16450, nullptr};
};

TEST_F(UartModemTest, CallConnectsAtTheUartsRate) {
  for (uint32_t rate : {1200u, 9600u, 19200u}) {
    SCOPED_TRACE(rate);
    SetRate(rate);
    Send("ATE0\r");
    EXPECT_EQ(Send("ATDT5550100\r"), "\r\nCONNECT " + std::to_string(rate) + "\r\n");
    EXPECT_EQ(modem_->lineRate(), rate);
    auto far = far_->Accept();
    ASSERT_NE(far, nullptr);
    ports_.Out(kBase + 4, 0x00);
    Run(200);
    EXPECT_EQ(far->state(), host::StreamSocket::State::kClosed);
  }
}

// The Remote's hang-up: its ACK goes into the transmit holding register
// and DTR drops microseconds later, while the ACK is still shifting out.
TEST_F(UartModemTest, LastCharacterBeforeDtrDropReachesTheFarEnd) {
  SetRate(2400);
  Send("ATE0\r");
  ASSERT_EQ(Send("ATDT5550100\r"), "\r\nCONNECT 2400\r\n");
  auto far = far_->Accept();
  ASSERT_NE(far, nullptr);
  ports_.Out(kBase, 0x06);
  ports_.Out(kBase + 4, 0x00);  // DTR off at once
  Run(200);
  uint8_t got[8] = {};
  EXPECT_EQ(far->Read(got, sizeof got), 1u);
  EXPECT_EQ(got[0], 0x06);
  EXPECT_EQ(far->state(), host::StreamSocket::State::kClosed);
}

}  // namespace
}  // namespace pc
