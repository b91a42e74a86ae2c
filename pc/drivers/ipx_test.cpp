// IPX and SPX event control blocks on the tick count, the diagnostic
// responder and the NetWare shell's login.

#include <gtest/gtest.h>

#include <vector>

#include "pc/drivers/network.h"

namespace pc::drivers {
namespace {

// The offsets in this one segment are spaced so that no block written by these tests overlaps
// another. The largest, the 534-byte SPX receive area at kData, is declared bigger than what the
// replies fill, and the one checked here is 9 bytes.
constexpr uint16_t kSeg = 0x2000;
constexpr uint16_t kSendEcb = 0x0000, kListenEcb = 0x0100, kHdr = 0x0200, kData = 0x0300, kReply = 0x0400,
                   kRxHdr = 0x0500;

// Builds a machine with the driver installed at 1725:0200. The fault switches go in at
// construction, so a test that needs two behaviours builds two rigs.
struct Rig {
  explicit Rig(NetworkFaults f = {}) : mem(640, 0), cpu(mem, clock, CpuType::k80386), ipx(mem, cpu, Profile(), f) {
    ipx.Install(FarPtr{0x0200, 0x1725});
  }
  static NetworkProfile Profile() {
    NetworkProfile p;
    p.ipx = true;
    p.netNumber = 0x0000ABCD;
    const uint8_t node[6] = {0x00, 0x00, 0x1B, 0x02, 0xC3, 0xD4};
    std::copy(node, node + 6, p.node);
    p.connection = 3;
    p.user = "GUEST";
    const uint8_t login[7] = {91, 3, 5, 13, 5, 0, 2};
    std::copy(login, login + 7, p.loginTime);
    return p;
  }
  // Enters the driver by a far call, as a program would. ES:SI is the control block or address
  // buffer and ES:DI the reply area. Each call also lets the driver finish work that has come due,
  // so even a harmless function can change a control block.
  Regs Call(uint16_t bx, uint16_t dx = 0, uint16_t si = 0, uint8_t al = 0) {
    Regs r;
    r.SetBx(bx);
    r.SetDx(dx);
    r.SetAl(al);
    r.es = kSeg;
    r.SetSi(si);
    r.SetDi(kReply);
    cpu.CallFar(FarPtr{0x0200, 0x1725}, r);
    return r;
  }
  // Time for the driver is the low word of the BIOS tick count at 0040:006C, so adding to it is
  // all it takes to make queued work due. The cast lets the word wrap from FFFFh to 0.
  void Tick(uint16_t n = 1) { mem.Write16(0x40, 0x6C, uint16_t(mem.Read16(0x40, 0x6C) + n)); }
  // Clears the 36 fixed bytes, which also resets the in-use flag and completion code, then writes
  // one six-byte descriptor per fragment: offset, segment, size. The second fragment's descriptor
  // thus starts at byte 42.
  void Ecb(uint16_t at, uint16_t socket, std::vector<std::pair<uint16_t, uint16_t>> frags) {
    for (uint16_t i = 0; i < 36; ++i) mem.Write8(kSeg, uint16_t(at + i), 0);
    mem.Write16(kSeg, uint16_t(at + 10), socket);
    mem.Write16(kSeg, uint16_t(at + 34), uint16_t(frags.size()));
    for (size_t f = 0; f < frags.size(); ++f) {
      const uint16_t o = uint16_t(at + 36 + f * 6);
      mem.Write16(kSeg, o, frags[f].first);
      mem.Write16(kSeg, uint16_t(o + 2), kSeg);
      mem.Write16(kSeg, uint16_t(o + 4), frags[f].second);
    }
  }
  uint8_t InUse(uint16_t ecb) { return mem.Read8(kSeg, uint16_t(ecb + 8)); }
  uint8_t Code(uint16_t ecb) { return mem.Read8(kSeg, uint16_t(ecb + 9)); }
  // The component query to the own node's socket 0456h.
  uint16_t Query() {
    // The listen is posted before the send because a reply that finds no listen on its socket is
    // dropped. Its two fragments take 30 + 58 = 88 bytes, exactly the length of the configuration
    // reply.
    const uint16_t socket = Call(0x0000, 0x4545).Dx();
    Ecb(kListenEcb, socket, {{kRxHdr, 30}, {kData, 58}});
    EXPECT_EQ(Call(0x0004, 0, kListenEcb).Al(), 0);
    for (uint16_t i = 0; i < 30; ++i) mem.Write8(kSeg, uint16_t(kHdr + i), 0);
    Call(0x0009, 0, uint16_t(kHdr + 6));   // destination: ourselves
    mem.Write8(kSeg, uint16_t(kHdr + 16), 0x04);
    mem.Write8(kSeg, uint16_t(kHdr + 17), 0x56);
    // The source address must be real: the responder copies it into the reply's destination and
    // picks the receiving socket from bytes 28 and 29.
    Call(0x0009, 0, uint16_t(kHdr + 18));
    mem.Write16(kSeg, uint16_t(kHdr + 28), socket);
    // Packet type 4; the responder stays quiet for other types.
    mem.Write8(kSeg, uint16_t(kHdr + 5), 4);
    mem.Write8(kSeg, 0x0700, 0);
    Ecb(kSendEcb, socket, {{kHdr, 30}, {0x0700, 1}});
    Call(0x0003, 0, kSendEcb);
    return socket;
  }
  // Order matters: the CPU is built on the memory and clock, and Ipx takes an owner number from
  // the CPU. Destruction runs backwards, so Ipx can still remove its stubs from a live CPU.
  Clock clock{Speed::kInstant};
  Memory mem;
  Cpu cpu;
  Ipx ipx;
};

TEST(Ipx, ComponentQueryCompletesOnTheTickCount) {
  Rig rig;
  const uint16_t socket = rig.Query();
  EXPECT_EQ(rig.InUse(kSendEcb), 0xFF);
  EXPECT_EQ(rig.InUse(kListenEcb), 0xFE);
  // The send was queued for one tick ahead, so a call made on the same tick finds nothing due.
  rig.Call(0x000A);
  EXPECT_EQ(rig.InUse(kSendEcb), 0xFF) << "nothing completes before the marker moves";
  const uint16_t before = rig.Call(0x0008).Ax();
  rig.Tick();
  EXPECT_EQ(rig.Call(0x0008).Ax(), uint16_t(before + 1));
  rig.Call(0x000A);
  EXPECT_EQ(rig.InUse(kSendEcb), 0);
  EXPECT_EQ(rig.Code(kSendEcb), 0);
  EXPECT_EQ(rig.InUse(kListenEcb), 0);
  EXPECT_EQ(rig.Code(kListenEcb), 0);
  EXPECT_EQ(rig.mem.Read8(kSeg, kData + 2), 0x40);  // the SPX socket
  EXPECT_EQ(rig.mem.Read8(kSeg, kData + 3), 0x57);
  // Three components follow the count: 0, 2 and 3.
  const std::vector<uint8_t> list = {3, 0, 2, 3};
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.mem.Read8(kSeg, uint16_t(kData + 4 + i)), list[i]);
  rig.Call(0x0001, socket);
  EXPECT_EQ(rig.ipx.OpenSockets(), 0u);
}

TEST(Ipx, SilentResponderAndCompletionCodeFaults) {
  Rig silent(NetworkFaults{.responderSilent = true});
  silent.Query();
  // A hundred ticks is far beyond the single tick a reply would take, so the listen is still
  // waiting because no reply was queued. The send itself completes with the line silent.
  silent.Tick(100);
  silent.Call(0x000A);
  EXPECT_EQ(silent.InUse(kSendEcb), 0);
  EXPECT_EQ(silent.InUse(kListenEcb), 0xFE) << "no reply ever comes";
  silent.Call(0x0001, silent.mem.Read16(kSeg, kListenEcb + 10));
  EXPECT_EQ(silent.InUse(kListenEcb), 0) << "closing the socket cancels the listen";
  EXPECT_EQ(silent.Code(kListenEcb), 0xFC);
  EXPECT_EQ(silent.ipx.PostedCount(), 0u);

  // The injected code reaches the listen's control block, while the in-use flag still drops to 0
  // as on success.
  Rig coded(NetworkFaults{.replyCompletion = 0xFD});
  coded.Query();
  coded.Tick();
  coded.Call(0x000A);
  EXPECT_EQ(coded.InUse(kListenEcb), 0);
  EXPECT_EQ(coded.Code(kListenEcb), 0xFD);
}

TEST(Ipx, ListenNeedsAnOpenSocket) {
  Rig rig;
  // The refusal shows in two places, AL and the completion code in the block, because a program
  // may check either one.
  rig.Ecb(kListenEcb, 0x1234, {{kRxHdr, 30}});
  EXPECT_EQ(rig.Call(0x0004, 0, kListenEcb).Al(), 0xFF);
  EXPECT_EQ(rig.Code(kListenEcb), 0xFF);
  EXPECT_EQ(rig.Call(0x0000, 0x4545).Al(), 0);
  EXPECT_EQ(rig.Call(0x0000, 0x4545).Al(), 0xFF) << "already open";
}

// Connects to the responder's SPX socket from a fresh socket with one listen posted.
struct SpxRig : Rig {
  explicit SpxRig(NetworkFaults f = {}) : Rig(f) {
    // DX = 0 asks the driver to choose a free socket.
    socket = Call(0x0000).Dx();
    // Room for 42 + 534 = 576 bytes, the packet limit. Function 17h marks the listen as SPX, so
    // IPX packets pass it by.
    Ecb(kListenEcb, socket, {{kRxHdr, 42}, {kData, 534}});
    Call(0x0017, 0, kListenEcb);
    for (uint16_t i = 0; i < 42; ++i) mem.Write8(kSeg, uint16_t(kHdr + i), 0);
    Call(0x0009, 0, uint16_t(kHdr + 6));
    mem.Write8(kSeg, uint16_t(kHdr + 16), 0x40);
    mem.Write8(kSeg, uint16_t(kHdr + 17), 0x57);
    Ecb(kSendEcb, socket, {{kHdr, 42}});
    // The connection id comes back in DX at once, but the control block completes a tick later.
    Regs r = Call(0x0011, 0, kSendEcb);
    accepted = r.Al();
    connection = r.Dx();
  }
  uint16_t socket = 0, connection = 0;
  uint8_t accepted = 0xFF;
};

TEST(Spx, ConnectionRequestAndReply) {
  SpxRig rig;
  ASSERT_EQ(rig.accepted, 0);
  rig.Tick();
  rig.Call(0x000A);
  EXPECT_EQ(rig.InUse(kSendEcb), 0);
  EXPECT_EQ(rig.Code(kSendEcb), 0);
  // The status block goes to ES:SI, here offset 0800h, so its socket field at byte 16 is read from
  // 0810h.
  Regs st = rig.Call(0x0015, rig.connection, 0x0800);
  EXPECT_EQ(st.Al(), 0);
  EXPECT_EQ(rig.mem.Read16(kSeg, 0x0810), rig.socket);
  // Request (component 0, type 0): IPX and SPX versions.
  rig.mem.Write16(kSeg, 0x0700, 0x0000);
  // Header and request make 44 bytes, the shortest packet that gets an answer. The listen posted
  // by SpxRig is still free, since establishing the connection sends no packet to it.
  rig.Ecb(kSendEcb, rig.socket, {{kHdr, 42}, {0x0700, 2}});
  rig.Call(0x0016, rig.connection, kSendEcb);
  rig.Tick();
  rig.Call(0x000A);
  EXPECT_EQ(rig.InUse(kListenEcb), 0);
  EXPECT_EQ(rig.Code(kListenEcb), 0);
  EXPECT_EQ(rig.mem.Read16(kSeg, kRxHdr + 34), rig.connection);
  // Five bytes precede the answer: 0, component 0, type 0 and the length 4 with its low byte
  // first. The four version bytes follow.
  const std::vector<uint8_t> want = {0, 0, 0, 4, 0, 3, 30, 3, 2};
  for (uint16_t i = 0; i < want.size(); ++i) EXPECT_EQ(rig.mem.Read8(kSeg, uint16_t(kData + i)), want[i]) << i;
  rig.Ecb(kSendEcb, rig.socket, {{kHdr, 42}});
  rig.Call(0x0013, rig.connection, kSendEcb);
  rig.Tick();
  rig.Call(0x000A);
  EXPECT_EQ(rig.InUse(kSendEcb), 0);
  EXPECT_EQ(rig.Code(kSendEcb), 0);
  EXPECT_NE(rig.Call(0x0015, rig.connection, 0x0800).Al(), 0) << "gone after termination";
}

TEST(Spx, RefusedConnection) {
  // The refusal comes back before the in-use flag is set, so the block still holds the 0 that Ecb
  // wrote.
  SpxRig rig(NetworkFaults{.spxRefused = true});
  EXPECT_NE(rig.accepted, 0);
  EXPECT_NE(rig.InUse(kSendEcb), 0xFF) << "a refused request is not posted";
}

TEST(NetworkShell, ConnectionAndLogin) {
  for (bool loggedIn : {true, false}) {
    Rig rig(NetworkFaults{.notLoggedIn = !loggedIn});
    Regs r;
    r.SetAx(0xDC00);
    rig.cpu.Int(0x21, r);
    EXPECT_EQ(r.Al(), loggedIn ? 3 : 0);
    // The request has a length word of 2, then the subfunction and the connection number. The
    // reply buffer starts with its capacity, and the data goes after that word, at 0A02h.
    rig.mem.Write16(kSeg, 0x0900, 2);
    rig.mem.Write8(kSeg, 0x0902, 0x16);
    rig.mem.Write8(kSeg, 0x0903, 3);
    rig.mem.Write16(kSeg, 0x0A00, 62);
    Regs e;
    e.SetAx(0xE300);
    e.ds = kSeg;
    e.SetSi(0x0900);
    e.es = kSeg;
    e.SetDi(0x0A00);
    rig.cpu.Int(0x21, e);
    if (!loggedIn) {
      EXPECT_NE(e.Al(), 0);
      continue;
    }
    ASSERT_EQ(e.Al(), 0);
    EXPECT_EQ(rig.mem.Read8(kSeg, 0x0A02 + 6), 'G');
    // GUEST fills bytes 6 to 10 of the reply, so byte 11 must be the terminating zero.
    EXPECT_EQ(rig.mem.Read8(kSeg, 0x0A02 + 6 + 5), 0);
    const uint8_t login[7] = {91, 3, 5, 13, 5, 0, 2};
    for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(rig.mem.Read8(kSeg, uint16_t(0x0A02 + 54 + i)), login[i]);
    // The registers can be reused because the shell changes only AL, leaving AH = E3h. With room
    // for 20 bytes the 62-byte reply is refused whole.
    rig.mem.Write16(kSeg, 0x0A00, 20);
    rig.cpu.Int(0x21, e);
    EXPECT_NE(e.Al(), 0) << "a reply buffer too small is refused";
  }
}

TEST(Ipx, UnloadedAfterStartUp) {
  Rig rig(NetworkFaults{.ipxUnloaded = true});
  Regs r;
  r.SetAx(0x7A00);
  rig.cpu.Int(0x2F, r);
  EXPECT_EQ(r.Al(), 0xFF);
  // Fresh registers are needed: r already holds FFh in AL, which an unanswered call would leave in
  // place.
  Regs again;
  again.SetAx(0x7A00);
  rig.cpu.Int(0x2F, again);
  EXPECT_NE(again.Al(), 0xFF);
}

}  // namespace
}  // namespace pc::drivers
