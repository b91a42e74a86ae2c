// The diagnostic client against the virtual PC's IPX, SPX and responder.

#include "sysinfo/ipx_diagnostics.h"

#include <gtest/gtest.h>

#include "pc/drivers/network.h"

namespace kv {
namespace {

// Memory and processor only; WaitMs moves the BIOS tick count as the
// timer would (one tick per 55 ms).
class TickingMachine final : public MachineAccess {
 public:
  TickingMachine(pc::Memory& mem, pc::Cpu& cpu) : mem_(mem), cpu_(cpu) {}
  // Every port reads as 0xFF and writes are dropped, so the client can reach the driver only
  // through memory, Int and CallFar.
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  uint8_t Read8(uint16_t s, uint16_t o) override { return mem_.Read8(s, o); }
  void Write8(uint16_t s, uint16_t o, uint8_t v) override { mem_.Write8(s, o, v); }
  void Int(uint8_t n, pc::Regs& r) override { cpu_.Int(n, r); }
  void CallFar(pc::FarPtr t, pc::Regs& r) override {
    // Counted before the jump, so a test can show that the entry point was never called at all.
    ++calls;
    cpu_.CallFar(t, r);
  }
  void DisableInterrupts() override {}
  void EnableInterrupts() override {}
  void WaitMs(uint32_t ms) override {
    // The remainder under 55 ms is kept, so short waits add up: two waits of 30 ms make 60, which
    // is one tick with 5 ms carried over. waitedMs keeps the plain total.
    ms_ += ms;
    waitedMs += ms;
    for (; ms_ >= 55; ms_ -= 55) mem_.Write16(0x40, 0x6C, uint16_t(mem_.Read16(0x40, 0x6C) + 1));
  }
  uint16_t FlagsAfterWrite(uint16_t v) override { return v; }
  bool AlignmentCheckSticks() override { return false; }
  uint8_t ShiftRight8(uint8_t v, uint8_t c) override { return uint8_t(v >> c); }
  uint16_t RepLodsWithOverride(uint16_t) override { return 0; }
  int PrefetchQueueBytes() override { return 6; }
  uint16_t Smsw() override { return 0; }
  uint32_t Eflags() override { return 2; }
  uint32_t waitedMs = 0;
  int calls = 0;

 private:
  pc::Memory& mem_;
  pc::Cpu& cpu_;
  uint32_t ms_ = 0;
};

constexpr pc::FarPtr kEntry{0x0200, 0x1725};
constexpr uint16_t kBuf = 0x3000;

struct Rig {
  explicit Rig(pc::drivers::NetworkFaults f = {})
      : mem(640, 0), cpu(mem, clock, pc::CpuType::k80386), ipx(mem, cpu, Profile(), f), m(mem, cpu) {
    // The driver goes in at the address the client was built with; with two different addresses
    // the client's far calls would miss it.
    ipx.Install(kEntry);
  }
  static pc::NetworkProfile Profile() {
    pc::NetworkProfile p;
    p.ipx = true;
    p.netNumber = 0x0000ABCD;
    p.server = "FS1";
    return p;
  }
  // Members are built in the order declared here, whatever the initialiser list says: clock and
  // mem come before cpu, which takes both, and these before ipx, m and client.
  pc::Clock clock{pc::Speed::kInstant};
  pc::Memory mem;
  pc::Cpu cpu;
  pc::drivers::Ipx ipx;
  TickingMachine m;
  IpxDiagnostics client{m, kEntry, kBuf};
};

TEST(IpxDiagnostics, ConnectsRequestsAndCloses) {
  Rig rig;
  auto address = rig.client.OwnAddress();
  // An IPX address starts with the network number, high byte first, so 0x0000ABCD puts 0xCD in
  // byte 3.
  EXPECT_EQ(address[3], 0xCD);
  uint16_t connection = 0;
  ComponentList list;
  ASSERT_EQ(rig.client.OpenDiagnosticConnection(address, connection, list), 0);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.types[1], 2);
  EXPECT_EQ(address[10], 0x40);  // the responder's SPX socket
  uint8_t versions[4] = {};
  ASSERT_EQ(rig.client.Request(connection, 0, 0, versions, 4), 0);
  EXPECT_EQ(versions[3], 2);
  uint8_t names[384] = {};
  ASSERT_EQ(rig.client.Request(connection, 2, 4, names, sizeof names), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(names), "FS1");
  // The open connection keeps four requests posted; the close below has to bring both this count
  // and the open sockets to zero.
  EXPECT_EQ(rig.ipx.PostedCount(), 4u);
  EXPECT_EQ(rig.client.CloseDiagnosticConnection(connection), 0);
  EXPECT_EQ(rig.ipx.PostedCount(), 0u);
  EXPECT_EQ(rig.ipx.OpenSockets(), 0u);
}

TEST(IpxDiagnostics, FaultsGiveTheirResultsWithinTheBound) {
  struct Case {
    pc::drivers::NetworkFaults faults;
    uint8_t result;
  } cases[] = {
      {{.responderSilent = true}, ipxresult::kNoList},
      {{.spxRefused = true}, ipxresult::kRefused},
      {{.replyCompletion = 0xFC}, ipxresult::kNoList},
  };
  for (const auto& c : cases) {
    Rig rig(c.faults);
    auto address = rig.client.OwnAddress();
    uint16_t connection = 0;
    ComponentList list;
    EXPECT_EQ(rig.client.OpenDiagnosticConnection(address, connection, list), c.result);
    // The limit is 4070 ms, two ticks above 72 ticks (3960 ms), so a second wait of that length
    // would fail here.
    EXPECT_LE(rig.m.waitedMs, 74u * 55u) << "one wait of about 72 ticks at most";
    // No close follows a failed open, so the open itself must withdraw its requests and shut its
    // sockets.
    EXPECT_EQ(rig.ipx.PostedCount(), 0u) << "nothing left posted";
    EXPECT_EQ(rig.ipx.OpenSockets(), 0u);
  }
}

TEST(IpxDiagnostics, NoEntryPoint) {
  Rig rig;
  // The driver is installed on this machine, so the zero call count below comes from the client's
  // own check of the null entry.
  IpxDiagnostics none(rig.m, pc::FarPtr{}, kBuf);
  auto address = none.OwnAddress();
  uint16_t connection = 0;
  ComponentList list;
  EXPECT_EQ(none.QueryComponentList(address, list), ipxresult::kNoEntry);
  EXPECT_EQ(none.OpenDiagnosticConnection(address, connection, list), ipxresult::kNoEntry);
  EXPECT_EQ(rig.m.calls, 0);
}

TEST(IpxDiagnostics, ReplyWithABadCompletionCodeAfterConnecting) {
  Rig rig;
  auto address = rig.client.OwnAddress();
  uint16_t connection = 0;
  ComponentList list;
  ASSERT_EQ(rig.client.OpenDiagnosticConnection(address, connection, list), 0);
  uint8_t data[4] = {9, 9, 9, 9};
  // One above the open connection's number is a connection that does not exist. The nines in the
  // buffer would show any byte written, and the real connection must still close normally
  // afterwards.
  EXPECT_EQ(rig.client.Request(uint16_t(connection + 1), 0, 0, data, 4), ipxresult::kNoStatus);
  EXPECT_EQ(data[0], 9) << "no reply, buffer as it was";
  EXPECT_EQ(rig.client.CloseDiagnosticConnection(connection), 0);
}

}  // namespace
}  // namespace kv
