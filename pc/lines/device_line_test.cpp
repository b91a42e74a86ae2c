#include "pc/lines/device_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "pc/lines/line_test_endpoint.h"

namespace pc {
namespace {

// The device end of a pseudo-terminal stands for a serial port; the test
// holds the other end.
TEST(DeviceLineTest, BytesCrossAPseudoTerminalRawBothWays) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string error;
  auto line = DeviceLine::Open(::ptsname(master), &error);
  ASSERT_TRUE(line) << error;
  testing_lines::RecordingEndpoint end;
  line->Attach(&end);
  line->SetControl(LineControl{true, true, false});

  // Raw mode: CR, ^C and 0xFF arrive as they are.
  const std::string in("a\r\x03\xFF\n", 5);
  ASSERT_EQ(::write(master, in.data(), in.size()), ssize_t(in.size()));
  for (int i = 0; i < 100000 && end.got.size() < in.size(); ++i) line->Poll();
  EXPECT_EQ(end.got, in);

  const std::string out("z\n\x00\x7F", 4);
  for (char c : out) line->Transmit(uint8_t(c));
  std::string back;
  for (int i = 0; i < 100000 && back.size() < out.size(); ++i) {
    char buf[16];
    const ssize_t r = ::read(master, buf, sizeof buf);
    if (r > 0) back.append(buf, size_t(r));
    line->Poll();
  }
  EXPECT_EQ(back, out);
  line.reset();
  ::close(master);
}

}  // namespace
}  // namespace pc
