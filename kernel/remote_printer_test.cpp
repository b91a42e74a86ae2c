// Print jobs at the Controller through a live session: a scripted
// Controller on an in-memory cable answers the requests.
#include "kernel/remote_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_test_rig.h"

namespace kv {
namespace {

namespace c = link_code;
using namespace kv::testkit;

// The data of every command of `code` the Remote sent, in order.
std::vector<Bytes> Commands(const std::vector<Bytes>& packets, uint8_t code) {
  std::vector<Bytes> out;
  // Only a packet's first byte is compared, so a command that followed another in the same packet
  // would not be counted. The packet is kept whole, which puts a command's own data at index 1.
  for (const Bytes& p : packets)
    if (!p.empty() && p[0] == code) out.push_back(p);
  return out;
}

TEST(RemotePrinterTest, SixHundredCharactersGoAsOpenThenBlocksOf251And251And98) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  m.SetPrinter(0, 1);  // the Controller has an LPT1
  m.far.onPacket = [](const Bytes& data, int) {
    // Each print request is answered "ready".
    if (!data.empty() && (data[0] == c::kPrintOpen || data[0] == c::kPrintData))
      return Reply::Ack({c::kPrintStatus, 0x90, c::kEndOfCommands});
    return Reply::Ack();
  };
  RemotePrinter printer(m.link, m.machine.memory(), &m.block);
  EXPECT_TRUE(printer.SessionActive());
  EXPECT_TRUE(printer.HasPrinter(1));
  EXPECT_FALSE(printer.HasPrinter(2));
  EXPECT_FALSE(printer.HasPrinter(4));
  ASSERT_EQ(printer.RemotePrintOpen(1, "", false), 0x90);
  std::string sent;
  // 600 characters fill two blocks of 251, which makes 502; the flush after the loop pushes out
  // the remaining 98.
  for (int i = 0; i < 600; ++i) {
    const uint8_t ch = uint8_t('A' + i % 26);
    ASSERT_EQ(printer.RemotePrintChar(ch), 0x90) << i;
    sent.push_back(char(ch));
  }
  ASSERT_EQ(printer.RemotePrintFlush(), 0x90);

  const auto opens = Commands(m.far.packets, c::kPrintOpen);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0][1], 1);  // LPT1
  std::string got;
  std::vector<size_t> blocks;
  for (const Bytes& p : Commands(m.far.packets, c::kPrintData)) {
    blocks.push_back(p[1]);
    // The byte after the code is the count, and the text starts at offset 2. Cutting by the count
    // leaves out whatever else the packet carries.
    got.append(p.begin() + 2, p.begin() + 2 + p[1]);
  }
  EXPECT_EQ(blocks, (std::vector<size_t>{251, 251, 98}));
  EXPECT_EQ(got, sent);
}

TEST(RemotePrinterTest, AClosedLinkPrintsNothingAndReportsNoSuccess) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  RemotePrinter printer(m.link, m.machine.memory(), &m.block);
  // The link closes after the printer is built, so the answers below must come from the link's
  // state at the time of each call.
  m.link.SerialClose();
  EXPECT_FALSE(printer.SessionActive());
  EXPECT_NE(printer.RemotePrintOpen(1, "", false), 0x90);
  EXPECT_EQ(printer.RemoteFileCheck("C:\\OUT.TXT"), 0x1B);
}

TEST(RemotePrinterTest, FileCheckAsksTheControllerAndIgnoresAStaleError) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  m.far.onPacket = [](const Bytes& data, int) {
    if (!data.empty() && data[0] == c::kFileQuery) return Reply::Ack({c::kFileReply, 2, c::kEndOfCommands});
    return Reply::Ack();
  };
  // The reply 2 must come through although this error is still set.
  m.link.session().transfer.localError = 0x12;  // left by a finished transfer
  RemotePrinter printer(m.link, m.machine.memory(), &m.block);
  EXPECT_EQ(printer.RemoteFileCheck("C:\\OUT.TXT"), 2);
  // The Controller above answers 2 to a file query, so 0 shows that no such reply was used.
  EXPECT_EQ(printer.RemoteFileCheck(std::string(61, 'A')), 0) << "no over-long name is sent";
}

}  // namespace
}  // namespace kv
