/*
 * Checks the Cpu against a small machine made of 640 KB of Memory, a Clock and a scripted
 * interrupt line. Most tests bind a lambda to a stub and a vector through Hook, raise it with Int,
 * Sti or SafePoint, then compare what the handler recorded with the registers, IF and nesting
 * depth. GoogleTest builds a new fixture for each test, so stub addresses start again at
 * 0050:0000. The two parameterized suites build their own Cpu for each table row, because the
 * answers they check depend on the processor type.
 */
#include "pc/core/cpu.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/core/machine_events.h"

namespace pc {
namespace {

// One IRQ line that stays asserted until acknowledged.
class FakeSource : public InterruptSource {
 public:
  bool IntrAsserted() const override { return pending >= 0; }
  // Taking the vector also drops the line, so one request is delivered once and SafePoint's loop
  // then finds nothing to do.
  int Acknowledge() override {
    ++acks;
    int v = pending;
    pending = -1;
    return v;
  }
  // The vector to hand over, or -1 for an idle line; 0 would count as a request.
  int pending = -1;
  int acks = 0;
};

// FarPtr declares off before seg, so the fields are named here and callers can write the usual
// seg:off order.
constexpr FarPtr At(uint16_t seg, uint16_t off) { return FarPtr{.off = off, .seg = seg}; }

class CpuTest : public ::testing::Test {
 protected:
  explicit CpuTest(CpuType type = CpuType::k8088) : cpu(mem, clock, type) {
    // One CPU clock is 3 ticks here; IntCostsCpuClocks depends on that ratio.
    clock.SetCpuHz(kOscHz, 3);
    // The source member is declared after cpu, but it is already built when this constructor body
    // runs.
    cpu.SetInterruptSource(&source);
  }
  // Installs `fn` at a fresh stub in low RAM and points vector `n` at it.
  FarPtr Hook(uint8_t n, Handler fn, uint32_t owner) {
    // Stubs begin at linear 0x500, above the vector table that ends at 0x3FF. They sit 16 bytes
    // apart, so the 5-byte stubs cannot overlap.
    FarPtr at = At(0x0050, nextStubOff_);
    nextStubOff_ = uint16_t(nextStubOff_ + 0x10);
    cpu.InstallStub(at, std::move(fn), owner);
    cpu.SetVector(n, at);
    return at;
  }
  Memory mem{640, 0};
  Clock clock;
  Cpu cpu;
  FakeSource source;

 private:
  uint16_t nextStubOff_ = 0;
};

TEST_F(CpuTest, IntRunsTheHandlerTheVectorPointsAt) {
  uint32_t owner = cpu.NewOwner();
  FarPtr at = Hook(0x21, [](Regs& r) {
    r.SetAx(uint16_t(r.Ax() + 1));
    r.SetCf(true);
  }, owner);
  EXPECT_EQ(cpu.GetVector(0x21), at);
  EXPECT_EQ(mem.Read16(0, 0x21 * 4), at.off);  // the table is plain memory
  EXPECT_EQ(mem.Read16(0, 0x21 * 4 + 2), at.seg);
  EXPECT_TRUE(cpu.IsNativeStub(at));
  Regs r;
  // The upper half is filled to show that a handler changing AX leaves it alone: 0x12344C00
  // becomes 0x12344C01.
  r.eax = 0x12344C00;
  cpu.Int(0x21, r);
  EXPECT_EQ(r.eax, 0x12344C01u);
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.flags & 0x0002, 0x0002);
}

TEST_F(CpuTest, StubInRomIsWrittenThroughTheProtection) {
  // Ordinary writes to a ROM page are dropped, so the stub only gets here because InstallStub uses
  // Load.
  mem.MapRom(0xF0000, 0x10000);
  bool ran = false;
  FarPtr at = cpu.InstallStub(At(0xF000, 0xF065), [&](Regs&) { ran = true; }, cpu.NewOwner());
  cpu.SetVector(0x10, at);
  Regs r;
  cpu.Int(0x10, r);
  EXPECT_TRUE(ran);
  EXPECT_EQ(mem.Read8(0xF000, 0xF065 + Cpu::kStubSize - 1), 0xCF);  // ends in IRET
}

TEST_F(CpuTest, HandlerChainsThroughTheVectorItSaved) {
  std::vector<char> calls;
  Hook(0x16, [&](Regs& r) { calls.push_back('b'); r.SetAx(0x1C0D); }, cpu.NewOwner());
  // A TSR saves the old vector, hooks, and chains like real code.
  FarPtr saved = cpu.GetVector(0x16);
  uint32_t tsr = cpu.NewOwner();
  Hook(0x16, [&, saved](Regs& r) {
    calls.push_back('t');
    // The same Regs goes down the chain, so the AX set by the first handler is visible here when
    // CallFar returns.
    cpu.CallFar(saved, r);
    r.SetBx(r.Ax());
  }, tsr);
  Regs r;
  cpu.Int(0x16, r);
  EXPECT_EQ(calls, (std::vector<char>{'t', 'b'}));
  EXPECT_EQ(r.Bx(), 0x1C0D);
  // Unhooking restores the saved vector; the TSR's code goes with its owner.
  cpu.SetVector(0x16, saved);
  cpu.RemoveOwner(tsr);
  calls.clear();
  cpu.Int(0x16, r);
  EXPECT_EQ(calls, (std::vector<char>{'b'}));
}

TEST_F(CpuTest, VectorAtAnIretDoesNothing) {
  mem.Write8(0x0070, 0x0000, 0xCF);
  cpu.SetVector(0x1C, At(0x0070, 0x0000));
  Regs r;
  r.eax = 0xDEADBEEF;
  // Int rewrites only IF and bit 1 of the flags, so a carry set by the caller must survive a
  // handler that does nothing.
  r.flags = 0x0002 | kFlagCf;
  cpu.Int(0x1C, r);
  EXPECT_EQ(r.eax, 0xDEADBEEFu);
  EXPECT_TRUE(r.Cf());
}

TEST_F(CpuTest, VectorToForeignCodeIsAMachineFault) {
  // IF starts out clear, so it is set first; otherwise the check after the fault could not tell a
  // restored IF from one left cleared.
  cpu.Sti();
  const uint8_t code[] = {0x55, 0x8B, 0xEC};  // real x86 code we cannot run
  mem.WriteFar(0x0090, 0, code, sizeof code);
  cpu.SetVector(0x60, At(0x0090, 0));
  Regs r;
  EXPECT_THROW(cpu.Int(0x60, r), MachineFault);
  // Int undoes its nesting count and IF on the exception path too, so the Cpu stays usable after a
  // fault.
  EXPECT_EQ(cpu.nesting(), 0);
  EXPECT_TRUE(cpu.InterruptsEnabled());  // IF as it was before the INT
  cpu.SetVector(0x61, At(0, 0));  // a null vector: zero bytes
  EXPECT_THROW(cpu.Int(0x61, r), MachineFault);
}

TEST_F(CpuTest, OverwrittenOrCopiedStubIsNotRun) {
  int runs = 0;
  FarPtr at = Hook(0x65, [&](Regs&) { ++runs; }, cpu.NewOwner());
  // A program copies the stub's bytes elsewhere: the copy is not that handler.
  uint8_t bytes[Cpu::kStubSize];
  // The copy carries a valid tag and id, but StubAt also compares the linear address: the id is
  // bound to 0x500 and the copy lies at 0x2000.
  mem.ReadFar(at.seg, at.off, bytes, sizeof bytes);
  mem.WriteFar(0x0200, 0, bytes, sizeof bytes);
  EXPECT_FALSE(cpu.IsNativeStub(At(0x0200, 0)));
  cpu.SetVector(0x66, At(0x0200, 0));
  Regs r;
  EXPECT_THROW(cpu.Int(0x66, r), MachineFault);
  // The same linear address through another segment is the same stub.
  FarPtr alias = At(uint16_t(at.seg - 1), uint16_t(at.off + 0x10));
  // 004F:0010 is 0x4F0 + 0x10 = 0x500, the same linear address as 0050:0000, so the stub matches.
  cpu.SetVector(0x67, alias);
  cpu.Int(0x67, r);
  EXPECT_EQ(runs, 1);
  // Something loaded over the stub: its code is gone.
  mem.Write8(at.seg, at.off + 1, 0x90);
  // With the tag byte changed StubAt returns -1, and the first byte is still F1h rather than an
  // IRET, so the INT faults.
  EXPECT_FALSE(cpu.IsNativeStub(at));
  EXPECT_THROW(cpu.Int(0x65, r), MachineFault);
  EXPECT_EQ(runs, 1);
}

TEST_F(CpuTest, RemoveOwnerDropsOnlyThatOwnersStubs) {
  uint32_t prog = cpu.NewOwner(), driver = cpu.NewOwner();
  int progRuns = 0, driverRuns = 0, laterRuns = 0;
  FarPtr progStub = Hook(0x60, [&](Regs&) { ++progRuns; }, prog);
  Hook(0x61, [&](Regs&) { ++driverRuns; }, driver);
  cpu.RemoveOwner(prog);
  EXPECT_FALSE(cpu.IsNativeStub(progStub));
  Regs r;
  EXPECT_THROW(cpu.Int(0x60, r), MachineFault);  // vector left dangling
  cpu.Int(0x61, r);
  // The freed stub number is reused at a new place; the stale bytes at the
  // old place must not reach the new handler.
  Hook(0x62, [&](Regs&) { ++laterRuns; }, cpu.NewOwner());
  // The stale bytes at 0x500 still name id 0, which is live again, but it is now bound to 0x520,
  // so the address check rejects them.
  EXPECT_THROW(cpu.Int(0x60, r), MachineFault);
  cpu.Int(0x62, r);
  EXPECT_EQ(progRuns, 0);
  EXPECT_EQ(driverRuns, 1);
  EXPECT_EQ(laterRuns, 1);
}

TEST_F(CpuTest, HandlerMayRemoveItsOwnOwnerWhileRunning) {
  // A program exiting from inside its own INT handler.
  uint32_t prog = cpu.NewOwner();
  // Dispatch runs a copy of the Handler. If it ran the one in the stub table, RemoveOwner would
  // destroy this vector while the loop below is still reading it.
  std::vector<int> big(100, 7);  // a capture too large to sit inline
  int sum = 0;
  Hook(0x20, [&, big, prog](Regs&) {
    cpu.RemoveOwner(prog);
    for (int i = 0; i < 50; ++i) cpu.NewOwner();
    for (int v : big) sum += v;  // captures still alive
  }, prog);
  Regs r;
  cpu.Int(0x20, r);
  EXPECT_EQ(sum, 700);
}

TEST_F(CpuTest, IntClearsIfForTheHandlerAndRestoresIt) {
  struct Seen {
    bool ifInside;
    bool pushedIf;
  };
  std::vector<Seen> seen;
  // Int stores the caller's IF in r.flags before clearing its own, so the two values recorded here
  // can differ.
  Hook(0x15, [&](Regs& r) { seen.push_back({cpu.InterruptsEnabled(), (r.flags & kFlagIf) != 0}); },
       cpu.NewOwner());
  Regs r;
  cpu.Cli();
  cpu.Int(0x15, r);
  EXPECT_FALSE(cpu.InterruptsEnabled());
  EXPECT_FALSE(r.flags & kFlagIf);
  cpu.Sti();
  cpu.Int(0x15, r);
  EXPECT_TRUE(cpu.InterruptsEnabled());
  EXPECT_TRUE(r.flags & kFlagIf);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].ifInside);
  EXPECT_FALSE(seen[0].pushedIf);
  EXPECT_FALSE(seen[1].ifInside);
  EXPECT_TRUE(seen[1].pushedIf);
}

TEST_F(CpuTest, StiDeliversThePendingIrqWithIfClear) {
  std::vector<bool> ifInIsr;
  Hook(0x08, [&](Regs&) { ifInIsr.push_back(cpu.InterruptsEnabled()); }, cpu.NewOwner());
  int hooks = 0;
  cpu.SetSafePointHook([&] { ++hooks; });
  cpu.Cli();
  source.pending = 0x08;
  cpu.SafePoint();  // IF clear: the request waits
  EXPECT_TRUE(ifInIsr.empty());
  // Acknowledge must not be called while IF is clear, since it would consume the request without
  // running a handler.
  EXPECT_EQ(source.acks, 0);
  EXPECT_EQ(hooks, 1);
  cpu.Sti();
  EXPECT_EQ(ifInIsr, (std::vector<bool>{false}));
  EXPECT_EQ(source.acks, 1);
  EXPECT_TRUE(cpu.InterruptsEnabled());
  EXPECT_EQ(hooks, 3);  // once after the ISR's own IRET, once for STI
}

TEST_F(CpuTest, SpuriousRequestIsDroppedAtAcknowledge) {
  struct Spurious : InterruptSource {
    bool IntrAsserted() const override { return true; }
    int Acknowledge() override { return -1; }  // the line dropped before INTA
  } spurious;
  cpu.SetInterruptSource(&spurious);
  // SafePoint has to test the vector before narrowing it: -1 cast to a byte would run INT FFh.
  cpu.Sti();  // must return, running nothing
  EXPECT_EQ(cpu.nesting(), 0);
}

TEST_F(CpuTest, SoftwareIntEndsWithASafePoint) {
  int timer = 0;
  Hook(0x08, [&](Regs&) { ++timer; }, cpu.NewOwner());
  Hook(0x21, [&](Regs&) { source.pending = 0x08; }, cpu.NewOwner());  // IRQ during the call
  Regs r;
  // Int restores IF before its closing SafePoint, so a request raised inside the handler is
  // delivered before Int returns. With IF clear beforehand it stays pending.
  cpu.Sti();
  cpu.Int(0x21, r);
  EXPECT_EQ(timer, 1);
  cpu.Cli();
  cpu.Int(0x21, r);
  EXPECT_EQ(timer, 1);  // still masked by IF after the IRET
  EXPECT_TRUE(source.IntrAsserted());
}

TEST_F(CpuTest, NmiIgnoresIf) {
  int nmis = 0;
  Hook(0x02, [&](Regs&) { ++nmis; }, cpu.NewOwner());
  cpu.Cli();
  cpu.RaiseNmi();
  cpu.SafePoint();
  // The pending mark is cleared before delivery, so the second safe point must not run the handler
  // again.
  cpu.SafePoint();
  EXPECT_EQ(nmis, 1);
}

TEST_F(CpuTest, RunawayRecursionHitsTheNestingLimit) {
  int depth = 0, deepest = 0;
  Hook(0x50, [&](Regs& r) {
    ++depth;
    deepest = std::max(deepest, cpu.nesting());
    // Levels 1 to 64 each run the handler; the 65th Int throws before dispatching, which gives a
    // depth of exactly kMaxNesting.
    cpu.Int(0x50, r);
  }, cpu.NewOwner());
  cpu.Sti();
  Regs r;
  EXPECT_THROW(cpu.Int(0x50, r), MachineFault);
  EXPECT_EQ(depth, Cpu::kMaxNesting);
  EXPECT_EQ(deepest, Cpu::kMaxNesting);
  EXPECT_EQ(cpu.nesting(), 0);
  // The inner levels saved IF as clear and only the outermost saved it as set, so this holds only
  // if the levels unwind one by one.
  EXPECT_TRUE(cpu.InterruptsEnabled());
}

TEST_F(CpuTest, IntCostsCpuClocks) {
  Hook(0x12, [](Regs&) {}, cpu.NewOwner());
  cpu.SetIntCostClocks(50);
  Regs r;
  // The time is taken after the stub and vector are set up, so the difference covers the INT
  // alone.
  Ticks before = clock.Now();
  cpu.Int(0x12, r);
  EXPECT_EQ(clock.Now() - before, 150u);  // 50 clocks at 3 ticks
}

struct IdCase {
  CpuType type;
  // FLAGS read back after writing 0: bits 12-15 come back set up to the 80186 and clear from the
  // 80286 on, and bit 1 always reads 1.
  uint16_t flagsFrom0;
  // FLAGS read back after writing 7000h, which separates the 386 and 486 (7002h) from the 80286
  // (0002h).
  uint16_t flagsFrom7000;
  uint8_t shr;  // SHR 0FFh by 21h: the 80186 family masks the count, NEC parts do not
  int queue;
  bool acSticks;
};

class CpuIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(CpuIdTest, IdentificationAnswers) {
  const IdCase& c = GetParam();
  Memory mem(640, 0);
  Clock clock;
  Cpu cpu(mem, clock, c.type);
  EXPECT_EQ(cpu.FlagsAfterWrite(0x0000), c.flagsFrom0);
  EXPECT_EQ(cpu.FlagsAfterWrite(0x7000), c.flagsFrom7000);
  // 21h is 33. Masked to 5 bits it is 1 and FFh becomes 7Fh; unmasked it shifts out all 8 bits.
  EXPECT_EQ(cpu.ShiftRight8(0xFF, 0x21), c.shr);
  EXPECT_EQ(cpu.PrefetchQueueBytes(), c.queue);
  EXPECT_EQ(cpu.AcFlagSticks(), c.acSticks);
}

INSTANTIATE_TEST_SUITE_P(
    Types, CpuIdTest,
    ::testing::Values(IdCase{CpuType::k8088, 0xF002, 0xF002, 0x00, 4, false},
                      IdCase{CpuType::k8086, 0xF002, 0xF002, 0x00, 6, false},
                      IdCase{CpuType::kV20, 0xF002, 0xF002, 0x00, 4, false},
                      IdCase{CpuType::kV30, 0xF002, 0xF002, 0x00, 6, false},
                      IdCase{CpuType::k80188, 0xF002, 0xF002, 0x7F, 4, false},
                      IdCase{CpuType::k80186, 0xF002, 0xF002, 0x7F, 6, false},
                      IdCase{CpuType::k80286, 0x0002, 0x0002, 0x7F, 6, false},
                      IdCase{CpuType::k80386, 0x0002, 0x7002, 0x7F, 16, false},
                      IdCase{CpuType::k80486, 0x0002, 0x7002, 0x7F, 32, true}),
    [](const auto& info) { return "type" + std::to_string(int(info.param.type)); });

struct RepCase {
  CpuType type;
  bool irqPending;
  bool ifSet;
  // True where the REP is lost, which takes an 8086 or 8088, a pending request and IF set
  // together.
  bool expectCxLeft;
};

class CpuRepTest : public ::testing::TestWithParam<RepCase> {};

TEST_P(CpuRepTest, RepLodsWithOverrideAndAnInterrupt) {
  const RepCase& c = GetParam();
  Memory mem(640, 0);
  Clock clock;
  Cpu cpu(mem, clock, c.type);
  FakeSource source;
  cpu.SetInterruptSource(&source);
  int isr = 0;
  FarPtr at = cpu.InstallStub(At(0x0050, 0), [&](Regs&) { ++isr; }, cpu.NewOwner());
  cpu.SetVector(0x08, at);
  // STI comes before the request is raised; the other way round its own safe point would deliver
  // the interrupt before the loop starts.
  if (c.ifSet) cpu.Sti();
  source.pending = c.irqPending ? 0x08 : -1;
  uint16_t left = cpu.RepLodsWithOverride(0xFFFF);
  if (c.expectCxLeft) {
    // The loop polls after each 64 bytes, so a lost REP stops after the first block with 65535 -
    // 64 = 65471 left.
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 0xFFFF);
  } else {
    EXPECT_EQ(left, 0);
  }
  // The parts that keep the REP still take the interrupt once and then finish the count.
  EXPECT_EQ(isr, c.irqPending && c.ifSet ? 1 : 0);
  EXPECT_GT(clock.Now(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, CpuRepTest,
                         ::testing::Values(RepCase{CpuType::k8088, true, true, true},
                                           RepCase{CpuType::k8086, true, true, true},
                                           RepCase{CpuType::kV20, true, true, false},
                                           RepCase{CpuType::k80286, true, true, false},
                                           RepCase{CpuType::k8088, false, true, false},
                                           RepCase{CpuType::k8088, true, false, false}),
                         [](const auto& info) {
                           // GoogleTest needs unique names and the 8088 appears in three rows, so
                           // the type alone would not do: they become type1_irq_sti,
                           // type1_noirq_sti and type1_irq_cli.
                           return "type" + std::to_string(int(info.param.type)) +
                                  (info.param.irqPending ? "_irq" : "_noirq") +
                                  (info.param.ifSet ? "_sti" : "_cli");
                         });

}  // namespace
}  // namespace pc
