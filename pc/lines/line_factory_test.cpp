/*
 * Checks which line MakeLine builds for a spec and what it says when it refuses one. A FakeNetwork
 * in the options keeps the TCP cases off the host's network, while the device cases do touch the
 * host's paths. The first test runs a table of specs, and the second makes two lines compete for
 * one address.
 */
#include "pc/lines/line_factory.h"

#include <gtest/gtest.h>

#include "pc/lines/device_line.h"
#include "host/net/fake_socket.h"
#include "pc/lines/null_line.h"
#include "pc/lines/tcp_line.h"
#include "pc/lines/wrap_plug.h"

namespace pc {
namespace {

enum class Kind { kNull, kWrap, kTcp, kError };

// Null and a line of a type not listed here both come out as kError, so the message check in the
// test is what confirms a real refusal.
Kind KindOf(const SerialLine* line) {
  if (!line) return Kind::kError;
  if (dynamic_cast<const NullLine*>(line)) return Kind::kNull;
  if (dynamic_cast<const WrapPlug*>(line)) return Kind::kWrap;
  if (dynamic_cast<const TcpLine*>(line)) return Kind::kTcp;
  return Kind::kError;
}

TEST(LineFactoryTest, SpecsBuildTheirLinesOrSayWhatIsWrong) {
  struct Case {
    const char* spec;
    Kind kind;
    const char* error;  // a part of the message
  } cases[] = {
      {"none", Kind::kNull, ""},
      {"wrap", Kind::kWrap, ""},
      {"tcp:127.0.0.1:2323", Kind::kTcp, ""},
      {"tcp:[::1]:2323", Kind::kTcp, ""},
      {"listen:127.0.0.1:0", Kind::kTcp, ""},
      {"listen:127.0.0.1:2323", Kind::kTcp, ""},
      {"tcp:127.0.0.1", Kind::kError, "line \"tcp:127.0.0.1\": expected tcp:HOST:PORT"},
      {"tcp:127.0.0.1:0", Kind::kError, "a port from 1 to 65535"},
      {"tcp:127.0.0.1:65536", Kind::kError, "expected tcp:HOST:PORT"},
      {"tcp::2323", Kind::kError, "expected tcp:HOST:PORT"},
      {"listen:2323", Kind::kError, "expected listen:ADDR:PORT"},
      {"device:", Kind::kError, "expected device:PATH"},
      {"device:/nonexistent/ttyS9", Kind::kError, "/nonexistent/ttyS9: cannot open"},
      {"device:/dev/null", Kind::kError, "/dev/null: not a serial device"},
      {"Wrap", Kind::kError, "unknown line (expected none"},
      {"", Kind::kError, "line \"\": unknown line"},
      {"tcp\x1b[2J", Kind::kError, "line \"tcp?[2J\""},
  };
  Clock clock;
  host::FakeNetwork network;
  LineOptions options;
  options.network = &network;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    std::string error;
    // The line goes away at the end of each pass, which frees its address before the next spec is
    // tried.
    auto line = MakeLine(c.spec, clock, options, &error);
    EXPECT_EQ(KindOf(line.get()), c.kind);
    if (c.kind == Kind::kError) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_TRUE(error.empty()) << error;
    }
  }
}

TEST(LineFactoryTest, ListenLineThatCannotBindSaysWhy) {
  Clock clock;
  host::FakeNetwork network;
  LineOptions options;
  options.network = &network;
  std::string error;
  // Has to stay alive through the second call, because it is what holds the port.
  auto first = MakeLine("listen:127.0.0.1:2400", clock, options, &error);
  ASSERT_TRUE(first) << error;
  auto second = MakeLine("listen:127.0.0.1:2400", clock, options, &error);
  EXPECT_FALSE(second);
  EXPECT_NE(error.find("line \"listen:127.0.0.1:2400\": "), std::string::npos) << error;
}

}  // namespace
}  // namespace pc
