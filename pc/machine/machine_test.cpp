// The machine's serial ports: a UART per profile port, its IRQ through the
// PIC, and the line each port is wired to from the options.
#include "pc/machine/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "pc/devices/pic.h"
#include "pc/devices/uart.h"
#include "host/headless_front_end.h"
#include "host/keymap.h"
#include "host/net/posix_socket.h"
#include "host/script.h"
#include "pc/lines/hayes_modem.h"
#include "pc/lines/tcp_line.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/temp_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kThr = 0, kIer = 1, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;

// Machine directories for the whole run, removed when it ends.
fs::path FreshDir(const std::string& name) {
  static std::vector<std::unique_ptr<::testkit::TempDir>> dirs;
  return dirs.emplace_back(std::make_unique<::testkit::TempDir>("serial-" + name))->path();
}

Profile Builtin(const char* name) {
  std::string err;
  auto p = BuiltinProfile(name, &err);
  EXPECT_TRUE(p) << err;
  return p ? *p : Profile{};
}

MachineOptions Options(const std::string& name, std::vector<std::string> com) {
  MachineOptions o;
  o.boot = BootMode::kNone;
  o.machineDir = FreshDir(name).string();
  o.com = std::move(com);
  return o;
}

// POST runs and the machine halts at the missing system disk; its devices
// stay as POST left them.
void Boot(Machine& m) {
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  auto script = host::ParseScript("wait \"No system disk\" 30000\n", "boot.rkv", &err);
  ASSERT_TRUE(script) << err;
  host::HeadlessFrontEnd headless;
  host::ScriptRunner runner(std::move(*script), headless, true);
  ASSERT_EQ(m.Run(runner), 0);
}

void SetFormat(Machine& m, uint16_t base, uint16_t divisor) {
  m.ports().Out(base + kLcr, 0x80);
  m.ports().Out(base + kThr, uint8_t(divisor));
  m.ports().Out(base + kIer, uint8_t(divisor >> 8));
  m.ports().Out(base + kLcr, 0x03);
}

TEST(MachineSerialTest, WrapPlugOnCom1ReturnsCharactersAndRaisesIrq4OnlyWithOut2) {
  Machine m(Builtin("at"), Options("wrap", {"wrap"}));
  Boot(m);
  // POST listed both ports; IRQ 4 is masked, so a request stays in IRR.
  EXPECT_EQ(m.memory().Read16(0x40, 0x00), kCom1);
  EXPECT_EQ(m.memory().Read16(0x40, 0x02), 0x2F8);
  ASSERT_TRUE(m.uart(0));
  EXPECT_EQ(m.uart(0)->kind(), UartKind::k16450);
  ASSERT_TRUE(m.pic().imr() & 0x10);
  ASSERT_FALSE(m.pic().irr() & 0x10);

  SetFormat(m, kCom1, 12);  // 9600 baud
  m.ports().Out(kCom1 + kIer, 0x01);
  m.ports().Out(kCom1 + kMcr, 0x03);  // DTR and RTS, no OUT2
  EXPECT_EQ(m.ports().In(kCom1 + kMsr) & 0xF0, 0xF0);  // looped by the plug
  const Ticks c = m.uart(0)->CharacterTicks();
  for (uint8_t mcr : {0x03, 0x0B}) {
    SCOPED_TRACE(int(mcr));
    m.ports().Out(kCom1 + kMcr, mcr);
    m.ports().Out(kCom1 + kThr, 0x41);
    EXPECT_EQ(m.ports().In(kCom1 + kLsr) & 0x01, 0x00);  // still on the wire
    m.clock().Advance(c + 1);
    EXPECT_EQ(m.ports().In(kCom1 + kLsr) & 0x01, 0x01);
    EXPECT_EQ(bool(m.pic().irr() & 0x10), mcr == 0x0B);
    EXPECT_EQ(m.ports().In(kCom1 + kThr), 0x41);
  }
}

TEST(MachineSerialTest, EachProfilePortHasItsChipAndItsOwnLine) {
  Machine m(Builtin("386"), Options("two", {"none", "wrap"}));
  Boot(m);
  ASSERT_TRUE(m.uart(0) && m.uart(1));
  EXPECT_FALSE(m.uart(2));
  EXPECT_EQ(m.uart(0)->base(), kCom1);
  EXPECT_EQ(m.uart(1)->base(), 0x2F8);
  EXPECT_EQ(m.uart(1)->kind(), UartKind::k16550);
  // COM2's plug answers, COM1 has nothing on it; COM2 interrupts on IRQ 3.
  for (uint16_t base : {kCom1, uint16_t(0x2F8)}) m.ports().Out(base + kMcr, 0x0B);
  EXPECT_EQ(m.ports().In(kCom1 + kMsr) & 0xF0, 0x00);
  EXPECT_EQ(m.ports().In(0x2F8 + kMsr) & 0xF0, 0xF0);
  m.ports().Out(0x2F8 + kIer, 0x08);  // modem status: the deltas are read
  EXPECT_FALSE(m.pic().irr() & 0x08);
  m.ports().Out(0x2F8 + kMcr, 0x09);  // RTS drops: CTS changes
  EXPECT_TRUE(m.pic().irr() & 0x08);
}

TEST(MachineSerialTest, LineSpecsThatCannotBeBuiltStopThePreparation) {
  struct Case {
    std::vector<std::string> com;
    const char* error;
  } cases[] = {
      {{"bogus"}, "COM1: line \"bogus\": unknown line"},
      {{"", "tcp:nowhere"}, "COM2: line \"tcp:nowhere\": expected tcp:HOST:PORT"},
      {{"", "", "wrap"}, "COM3: this machine has only 2 serial ports"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Machine m(Builtin("at"), Options("bad", c.com));
    std::string err;
    EXPECT_FALSE(m.Prepare(&err));
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

TEST(MachineSerialTest, ModemPanelActionReachesTheModemOfAPort) {
  struct Case {
    std::vector<std::string> com;
    const char* message;
  } cases[] = {
      {{"wrap", "none"}, "no COM port of this machine has a modem"},
      {{"none", "modem"}, "the modem has no call to answer and no number to dial"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    MachineOptions o = Options("panel", c.com);
    o.lines.modemListen.clear();  // never rings: no port bound
    Machine m(Builtin("at"), o);
    std::string err;
    ASSERT_TRUE(m.Prepare(&err)) << err;
    m.PowerOn();
    EXPECT_FALSE(m.PanelAction("modem online", &err));
    EXPECT_EQ(err, c.message);
  }
}

// Host I/O reaches the UART while the machine idles: a TCP caller on a
// listening COM1 raises DCD, and its bytes arrive in RBR.
TEST(MachineSerialTest, IdleWaitsPollTheLines) {
  Machine m(Builtin("xt"), Options("listen", {"listen:127.0.0.1:0"}));
  Boot(m);
  EXPECT_EQ(m.uart(0)->kind(), UartKind::k8250);
  auto* line = dynamic_cast<TcpLine*>(m.line(0));
  ASSERT_TRUE(line);
  SetFormat(m, kCom1, 1);
  m.ports().Out(kCom1 + kMcr, 0x03);
  host::PosixNetwork network;
  auto peer = network.Connect("127.0.0.1", line->listenPort());
  auto idleUntil = [&](auto done) {
    for (int i = 0; i < 100000 && !done(); ++i) {
      peer->Poll();
      m.Idle();
    }
    return done();
  };
  ASSERT_TRUE(idleUntil([&] { return (m.ports().In(kCom1 + kMsr) & 0x80) != 0; }));
  const uint8_t z = 'Z';
  peer->Write(&z, 1);
  ASSERT_TRUE(idleUntil([&] { return (m.ports().In(kCom1 + kLsr) & 0x01) != 0; }));
  EXPECT_EQ(m.ports().In(kCom1 + kThr), 'Z');
}

// The cable stays plugged in across a reset; the reset UART drops DTR,
// which hangs the caller up, and the next caller is taken as before.
TEST(MachineSerialTest, LineOutlivesAResetThatDropsDtr) {
  Machine m(Builtin("at"), Options("reset", {"listen:127.0.0.1:0"}));
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  m.PowerOn();
  SerialLine* before = m.line(0);
  auto* line = dynamic_cast<TcpLine*>(before);
  ASSERT_TRUE(line);
  host::PosixNetwork network;
  auto peer = network.Connect("127.0.0.1", line->listenPort());
  m.ports().Out(kCom1 + kMcr, 0x01);  // DTR
  for (int i = 0; i < 100000 && !line->connected(); ++i) {
    peer->Poll();
    m.Idle();
  }
  ASSERT_TRUE(line->connected());
  m.PowerOn();  // reset
  EXPECT_EQ(m.line(0), before);
  EXPECT_FALSE(line->connected());
  for (int i = 0; i < 100000 && peer->state() == host::StreamSocket::State::kOpen; ++i) peer->Poll();
  EXPECT_EQ(peer->state(), host::StreamSocket::State::kClosed);
  EXPECT_EQ(m.ports().In(kCom1 + kMcr), 0x00);
}

TEST(MachineIoMapTest, EveryClaimNamesItsDevice) {
  struct Case {
    const char* profile;
    std::vector<std::pair<uint16_t, std::string>> owners;  // a port and who answers it
  };
  const Case cases[] = {
      {"at",
       {{0x20, "master PIC"}, {0xA0, "slave PIC"}, {0x40, "PIT"}, {0x60, "keyboard controller"},
        {0x61, "system board port 61h"}, {0x70, "CMOS/RTC"}, {0x3F8, "COM1 UART"}, {0x2FF, "COM2 UART"},
        {0x3C0, "EGA"}, {0x378, "LPT1 port"}}},
      {"xt-dual", {{0x60, "keyboard interface"}, {0x62, "PPI"}, {0x3B4, "MDA"}, {0x3D4, "CGA"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m(Builtin(c.profile), Options(std::string("iomap-") + c.profile, {}));
    Boot(m);
    for (const auto& [port, owner] : c.owners) EXPECT_EQ(m.ports().OwnerOf(port), owner) << port;
    // The map lists each claim once, in port order, none unnamed.
    const auto map = m.ports().Map();
    ASSERT_FALSE(map.empty());
    for (size_t i = 0; i < map.size(); ++i) {
      EXPECT_FALSE(map[i].owner.empty()) << map[i].first;
      if (i) {
        EXPECT_GE(map[i].first, map[i - 1].first + map[i - 1].count) << map[i].owner;
      }
    }
  }
}

// The front ends hold typed-ahead keys until the machine has room: none
// while the keyboard still sends the last stroke, none while the BIOS ring
// is full (one slot always stays free).
TEST(MachineKeyboardTest, KeyRoomFollowsTheKeyboardAndTheBiosRing) {
  Machine m(Builtin("at"), Options("keys", {"none"}));
  Boot(m);
  EXPECT_TRUE(m.KeyRoom());
  Memory& mem = m.memory();
  const uint16_t start = mem.Read16(0x40, 0x80), end = mem.Read16(0x40, 0x82);
  ASSERT_LT(start, end);
  mem.Write16(0x40, 0x1A, start);
  mem.Write16(0x40, 0x1C, uint16_t(end - 2));  // 15 keys in a 16-slot ring
  EXPECT_FALSE(m.KeyRoom());
  mem.Write16(0x40, 0x1A, uint16_t(start + 2));  // the program read one
  EXPECT_TRUE(m.KeyRoom());
  mem.Write16(0x40, 0x1C, start);  // wrapped round: full again
  EXPECT_FALSE(m.KeyRoom());
  mem.Write16(0x40, 0x1A, start);  // empty
  m.Key(host::KeyForChar('a'));
  EXPECT_GT(m.PendingKeyBytes(), 0u);
  EXPECT_FALSE(m.KeyRoom());
}

// The panel's lamps: a caller rings the modem, ring after ring, and the
// phonebook's numbers are offered for dialling by hand.
TEST(MachineSerialTest, LampsShowTheModemRingingAndItsNumbers) {
  MachineOptions o = Options("lamps", {"modem"});
  o.lines.modemListen = "127.0.0.1:0";
  o.lines.dial = {"555-0100=127.0.0.1:9", "555-0123=busy", "555-0199=127.0.0.1:9"};
  Machine m(Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  m.PowerOn();
  host::PanelLamps lamps = m.Lamps();
  EXPECT_TRUE(lamps.modem);
  EXPECT_FALSE(lamps.ringing);
  EXPECT_EQ(lamps.numbers, (std::vector<std::string>{"5550100", "5550199"}));  // as they dial
  auto* modem = dynamic_cast<HayesModem*>(m.line(0));
  ASSERT_TRUE(modem);
  host::PosixNetwork network;
  auto peer = network.Connect("127.0.0.1", modem->listenPort());
  for (int i = 0; i < 100000 && m.Lamps().rings < 2; ++i) {
    peer->Poll();
    m.Idle();
  }
  lamps = m.Lamps();
  EXPECT_TRUE(lamps.ringing);
  EXPECT_GE(lamps.rings, 2);
  EXPECT_FALSE(lamps.online);
  EXPECT_FALSE(Machine(Builtin("at"), Options("nolamps", {"wrap"})).Lamps().modem);
}

}  // namespace
}  // namespace pc
