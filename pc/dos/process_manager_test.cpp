/*
 * Checks program start, termination and memory calls on a small emulated DOS, mostly by raising
 * INT 21h with registers set as a real program would. The rig lays out one free arena, routes the
 * interrupts to the process manager and makes a shell process, the parent of programs started
 * through 4B00h. A child's blocks are normally gone once EXEC returns, so the onStart callback
 * records the child while it is alive and the tests examine that record afterwards. Arena
 * snapshots from before and after a run show whether memory was given back. The command tail
 * steers the probe program, and its exit code carries the answer.
 */
#include "pc/dos/process_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "pc/dos/environment.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFirst = 0x0100;
// Path at offset 0, tail at 80h, parameter block at 100h. The 110h bytes end at linear 710h, below
// the arena at 1000h, so staging a call cannot damage a memory block.
constexpr uint16_t kScratch = 0x0060;  // path, tail and parameter block for 4B00h
// Marker addresses, offset first, so this one is 0F00:0023. Distinct values let a test tell
// whether the right vector came back after a run.
constexpr FarPtr kInt23{0x0023, 0x0F00};
constexpr FarPtr kInt24{0x0024, 0x0F00};
constexpr FarPtr kReturn{0x0022, 0x0F00};

// What a started program looked like from the outside, taken in onStart.
struct Started {
  uint16_t psp = 0;
  uint16_t parent = 0;
  uint16_t env = 0;
  // First segment past the program's block, from the PSP.
  uint16_t memTop = 0;
  uint16_t blockParas = 0;
  uint16_t blockOwner = 0, envOwner = 0;
  // Largest free block while the child holds its memory; 0 means it took everything.
  uint16_t largestWhenStarted = 0;
  std::string tail;
  std::string path;
  // Empty optional when there is no PATH at all, as opposed to a PATH with no value.
  std::optional<std::string> pathVar;
  Jft jft{};
  FarPtr dta;
  uint16_t currentPsp = 0;
};

// A DOS with a shell process, its INT 21h routed to the process manager.
struct ExecRig {
  ExecRig() {
    // One free block that is also the last ('Z', owner 0). Its size leaves out its own header
    // paragraph: A000h - 100h - 1 = 9EFFh paragraphs, ending exactly at 640 KB.
    mem.Write8(kFirst, 0, 'Z');
    mem.Write16(kFirst, 1, 0);
    mem.Write16(kFirst, 3, 0xA000 - kFirst - 1);
    uint32_t owner = cpu.NewOwner();
    auto stub = [&](uint8_t vec, uint16_t off, Handler fn) {
      cpu.SetVector(vec, cpu.InstallStub(FarPtr{off, 0x0050}, std::move(fn), owner));
    };
    // Int21 returns false for a function it does not handle; the stub turns that into an error
    // with carry set, so a caller sees a failure instead of unchanged registers.
    stub(0x21, 0x00, [this](Regs& r) {
      if (!pm.Int21(r)) {
        r.SetAx(kErrInvalidFunction);
        r.SetCf(true);
      }
    });
    stub(0x20, 0x08, [this](Regs& r) { pm.Int20(r); });
    cpu.SetVector(0x23, kInt23);
    cpu.SetVector(0x24, kInt24);
    pm.SetTerminateAddress(kReturn);

    std::ofstream(junk.c_str()) << "MZ but not a module\n";
    hosts["C:\\PROBE.EXE"] = ModuleLoader::ExecutableModuleDir() / "dos_exec_probe.so";
    hosts["C:\\JUNK.EXE"] = junk;
    // The lookup is an exact, case-sensitive match on the map key, which also serves as the full
    // DOS path.
    pm.resolveProgram = [this](std::string_view dosPath, std::string* full, fs::path* host) {
      auto it = hosts.find(std::string(dosPath));
      if (it == hosts.end()) return kErrFileNotFound;
      *full = it->first;
      *host = it->second;
      return kErrNone;
    };
    // The snapshot has to be taken here: the PSP and environment may be freed and reused after the
    // program ends.
    pm.onStart = [this](uint16_t psp) { started.push_back(Look(psp)); };
    pm.onExit = [this](uint16_t psp) { exited.push_back(psp); };

    // The shell the tests' programs are started from.
    uint16_t largest = 0;
    // The shell should own its own block, but its segment is unknown until the allocation returns.
    // It is therefore allocated to DOS first and handed over by SetOwner below.
    arena.Allocate(0x100, MemoryArena::kOwnerDos, &shell, &largest);
    uint16_t shellEnv = 0;
    auto env = BuildEnvironment({"PATH=C:\\;C:\\RKV"}, "C:\\COMMAND.COM", true);
    arena.Allocate(ParagraphsFor(env.size()), shell, &shellEnv, &largest);
    arena.SetOwner(shell, shell);
    mem.WriteFar(shellEnv, 0, env.data(), env.size());
    PspParams p;
    p.parent = shell;
    p.environment = shellEnv;
    p.jft[5] = 9;  // an open file the child inherits
    BuildPsp(mem, shell, p);
    // INT 21h calls made by the tests now act on behalf of the shell, so it becomes the parent of
    // what they start.
    state.currentPsp = shell;
    state.dta = FarPtr{0x80, shell};
  }
  // Rigs share this path, so a second rig inside a test removes the outer rig's file too. Removing
  // a file that is already gone is not an error.
  ~ExecRig() { fs::remove(junk); }

  // Block sizes and owners stay 0 when the arena finds no block at the segment, so a missing block
  // shows up as a failed comparison.
  Started Look(uint16_t psp) {
    Started s;
    s.psp = psp;
    s.parent = mem.Read16(psp, kPspParent);
    s.env = mem.Read16(psp, kPspEnvironment);
    s.memTop = mem.Read16(psp, kPspMemTop);
    Mcb b;
    if (arena.Find(psp, &b) == kErrNone) s.blockParas = b.paras, s.blockOwner = b.owner;
    if (arena.Find(s.env, &b) == kErrNone) s.envOwner = b.owner;
    s.largestWhenStarted = arena.LargestFree();
    s.tail = ReadPspTail(mem, psp);
    s.path = EnvironmentProgramPath(mem, s.env).value_or("");
    s.pathVar = EnvironmentValue(mem, s.env, "PATH");
    mem.ReadFar(psp, kPspJft, s.jft.data(), s.jft.size());
    s.dta = state.dta;
    s.currentPsp = state.currentPsp;
    return s;
  }

  // INT 21h 4Bh as a program calls it; returns AX with CF, or -1 on success.
  int ExecInt(std::string_view path, std::string_view tail, uint16_t envSeg = 0, uint8_t al = 0) {
    // The zeros end the path string and clear the two FCB pointers that follow the tail pointer in
    // the parameter block.
    mem.FillFar(kScratch, 0, 0, 0x110);
    mem.WriteFar(kScratch, 0, path.data(), path.size());
    // Count byte, text, then a carriage return outside the count. A tail may have at most 126
    // characters before the return runs into the parameter block at 100h; the longest one here has
    // 122.
    mem.Write8(kScratch, 0x80, uint8_t(tail.size()));
    mem.WriteFar(kScratch, 0x81, tail.data(), tail.size());
    mem.Write8(kScratch, uint16_t(0x81 + tail.size()), 0x0D);
    mem.Write16(kScratch, 0x100, envSeg);
    mem.Write16(kScratch, 0x102, 0x80);
    mem.Write16(kScratch, 0x104, kScratch);
    Regs r;
    r.SetAx(uint16_t(0x4B00 | al));
    r.ds = kScratch;
    r.es = kScratch;
    r.SetBx(0x100);
    cpu.Int(0x21, r);
    // AX cannot be negative, so -1 is distinct from every error code.
    return r.Cf() ? r.Ax() : -1;
  }
  // AH holds the exit type and AL the code. The call consumes the value: a second read gives 0.
  uint16_t ExitCode() {
    Regs r;
    r.SetAx(0x4D00);
    cpu.Int(0x21, r);
    return r.Ax();
  }
  std::vector<Mcb> Chain() {
    std::vector<Mcb> blocks;
    EXPECT_EQ(arena.Walk(&blocks), kErrNone);
    return blocks;
  }
  // Equal as the next allocation sees them: free neighbours count as one.
  static bool SameChain(const std::vector<Mcb>& a, const std::vector<Mcb>& b) {
    // Merging two free blocks also gains the second one's header paragraph: 10 and 5 become 16.
    // Without this, a run that left free memory in two pieces would look like a leak.
    auto joined = [](const std::vector<Mcb>& chain) {
      std::vector<Mcb> out;
      for (const Mcb& m : chain) {
        if (!out.empty() && out.back().free() && m.free())
          out.back().paras = uint16_t(out.back().paras + m.paras + 1);
        else
          out.push_back(m);
      }
      return out;
    };
    auto x = joined(a), y = joined(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i].mcb != y[i].mcb || x[i].owner != y[i].owner || x[i].paras != y[i].paras)
        return false;
    return true;
  }

  // Order matters: later members are built with references to earlier ones, and destruction runs
  // in reverse, so the process manager goes before the machine it uses.
  Memory mem{640, 0};
  Clock clock;
  Ports ports{clock};
  Cpu cpu{mem, clock, CpuType::k8088};
  DosState state;
  MemoryArena arena{mem, kFirst};
  ModuleLoader loader{ModuleLoader::ExecutableModuleDir()};
  ProcessManager pm{mem, cpu, clock, ports, state, arena, loader};
  fs::path junk = fs::path(::testing::TempDir()) / "exec_junk.exe";
  std::map<std::string, fs::path> hosts;
  uint16_t shell = 0;
  std::vector<Started> started;
  std::vector<uint16_t> exited;
};

// Each test gets a fresh rig. Tests that vary the DOS settings per case build further rigs of
// their own.
class ExecTest : public ::testing::Test, public ExecRig {};

TEST_F(ExecTest, ChildGetsItsPspEnvironmentAndTheLargestBlock) {
  const uint16_t largest = arena.LargestFree();
  ASSERT_EQ(ExecInt("C:\\PROBE.EXE", " R7 A:X.Y"), -1);
  ASSERT_EQ(started.size(), 1u);
  const Started& s = started[0];
  EXPECT_EQ(s.parent, shell);
  EXPECT_EQ(s.currentPsp, s.psp);
  EXPECT_EQ(s.dta, (FarPtr{0x80, s.psp}));
  EXPECT_EQ(s.tail, " R7 A:X.Y");
  EXPECT_EQ(s.path, "C:\\PROBE.EXE");
  EXPECT_EQ(s.pathVar, "C:\\;C:\\RKV");  // inherited from the shell
  EXPECT_EQ(s.jft[5], 9);
  // Environment below the program, both owned by the child; the program
  // has all that was left, so nothing else is free.
  EXPECT_LT(s.env, s.psp);
  EXPECT_EQ(s.envOwner, s.psp);
  EXPECT_EQ(s.blockOwner, s.psp);
  EXPECT_EQ(s.largestWhenStarted, 0);
  // With an environment of E paragraphs, the PSP lies E + 1 above it, the extra one being the
  // program block's header. Taking that from the old free size leaves the program's share.
  EXPECT_EQ(s.blockParas, largest - (s.psp - s.env));
  EXPECT_EQ(s.memTop, s.psp + s.blockParas);
}

TEST_F(ExecTest, EveryWayOutRestoresTheParentAndFreesTheChild) {
  struct Case {
    const char* tail;
    uint16_t exitCode;  // 4Dh: AH how, AL code
  } cases[] = {
      {" R7", 0x0007},
      {" E42", 0x002A},
      {" T64 A16 A16 V E3", 0x0003},  // leaves blocks and hooked vectors behind
      {" T64 Q", 0x0000},
  };
  // Taken once for all cases, so anything one run leaks also fails the cases after it.
  const auto before = Chain();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tail);
    started.clear();
    exited.clear();
    ASSERT_EQ(ExecInt("C:\\PROBE.EXE", k.tail), -1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(exited, std::vector<uint16_t>{started[0].psp});
    EXPECT_TRUE(SameChain(Chain(), before));
    EXPECT_EQ(cpu.GetVector(0x22), kReturn);
    EXPECT_EQ(cpu.GetVector(0x23), kInt23);
    EXPECT_EQ(cpu.GetVector(0x24), kInt24);
    EXPECT_EQ(state.currentPsp, shell);
    EXPECT_EQ(state.dta, (FarPtr{0x80, shell}));
    EXPECT_EQ(ExitCode(), k.exitCode);
    EXPECT_EQ(ExitCode(), 0);  // read once
  }
}

TEST_F(ExecTest, CtrlCEndsTheProgramAsType1) {
  // Replaces the marker in vector 23h with a handler that really ends the program. The expected
  // 0100h is type 1 in AH and code 0 in AL.
  uint32_t owner = cpu.NewOwner();
  cpu.SetVector(0x23, cpu.InstallStub(FarPtr{0x10, 0x0050},
                                      [this](Regs& r) { pm.Int23(r); }, owner));
  ASSERT_EQ(ExecInt("C:\\PROBE.EXE", " C"), -1);
  EXPECT_EQ(ExitCode(), 0x0100);
  EXPECT_EQ(state.currentPsp, shell);
}

TEST_F(ExecTest, WhatTheChildCarriesDependsOnTheDosVersion) {
  struct Case {
    DosVersion version;
    const char* path;      // after the environment strings
    const char* name;      // in the program block's MCB
    uint16_t pspVersion;   // PSP:40h
  } cases[] = {
      {DosVersion::k211, "", "", 0},
      {DosVersion::k330, "C:\\PROBE.EXE", "", 0},
      {DosVersion::k401, "C:\\PROBE.EXE", "PROBE", 0},
      {DosVersion::k500, "C:\\PROBE.EXE", "PROBE", 0x0005},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.version));
    ExecRig rig;
    rig.state.version = k.version;
    // Versions below 5 still get a nonzero major number, so the expected 0 at PSP:40h shows the
    // field was left unwritten, not filled with a zero version. For 5.0 the major number is the
    // low byte, giving 0005h.
    rig.state.major = k.version == DosVersion::k500 ? 5 : 3;
    rig.state.minor = 0;
    // Starts at a value no case expects, so a callback that did not run cannot pass for 0.
    uint16_t pspVersion = 0xFFFF;
    std::string name;
    // Replaces the rig's own callback, so it must also record the snapshot the checks below rely
    // on.
    rig.pm.onStart = [&](uint16_t psp) {
      rig.started.push_back(rig.Look(psp));
      pspVersion = rig.mem.Read16(psp, kPspVersion);
      char field[8];
      // The control block sits one paragraph below the PSP, with the name at offset 8. An
      // eight-character name has no terminator, hence the bounded length.
      rig.mem.ReadFar(uint16_t(psp - 1), 8, field, 8);
      name.assign(field, strnlen(field, 8));
    };
    ASSERT_EQ(rig.ExecInt("C:\\PROBE.EXE", " R0"), -1);
    ASSERT_EQ(rig.started.size(), 1u);
    EXPECT_EQ(rig.started[0].path, k.path);
    EXPECT_EQ(rig.started[0].pathVar, "C:\\;C:\\RKV");
    EXPECT_EQ(name, k.name);
    EXPECT_EQ(pspVersion, k.pspVersion);
  }
}

TEST_F(ExecTest, FailuresLeaveMemoryAsItWas) {
  // A 40-byte block whose strings never end: not an environment.
  uint16_t badEnv = 0, largest = 0;
  // Three paragraphs are the 48 bytes filled below, so the block holds no zero byte.
  ASSERT_EQ(arena.Allocate(3, shell, &badEnv, &largest), kErrNone);
  mem.FillFar(badEnv, 0, 'x', 48);
  struct Case {
    const char* path;
    uint8_t al;
    uint16_t env;
    int error;
  } cases[] = {
      {"C:\\NOPE.EXE", 0, 0, kErrFileNotFound},
      {"C:\\JUNK.EXE", 0, 0, kErrBadFormat},
      {"C:\\PROBE.EXE", 0, badEnv, kErrBadEnvironment},
      {"C:\\PROBE.EXE", 1, 0, kErrInvalidFunction},
      {"C:\\PROBE.EXE", 3, 0, kErrInvalidFunction},
  };
  // Taken after the bad environment is allocated, since that block belongs to the shell and must
  // survive the failures.
  const auto before = Chain();
  for (const Case& k : cases) {
    EXPECT_EQ(ExecInt(k.path, " R0", k.env, k.al), k.error) << k.path << " " << int(k.al);
    EXPECT_TRUE(SameChain(Chain(), before)) << k.path;
  }
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(state.currentPsp, shell);
}

TEST_F(ExecTest, NotEnoughMemoryIsError8) {
  struct Case {
    const char* what;
    void (*limit)(MemoryArena&);
  } cases[] = {
      {"600 bytes free", [](MemoryArena& a) { a.Reserve(600); }},
      {"a cap below a program's minimum", [](MemoryArena& a) { a.SetCap(0x20); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ExecRig fresh;
    k.limit(fresh.arena);
    // Taken after the limit is applied, so a change made by the limit itself is not blamed on
    // EXEC.
    const auto before = fresh.Chain();
    EXPECT_EQ(fresh.ExecInt("C:\\PROBE.EXE", " R0"), kErrInsufficientMemory);
    EXPECT_TRUE(SameChain(fresh.Chain(), before));
    EXPECT_TRUE(fresh.started.empty());
  }
}

TEST_F(ExecTest, NestedRunsGetFreshStaticsAndTheDepthIsBounded) {
  const auto before = Chain();
  // The child of a child of the same module counts its own entries: 1.
  ASSERT_EQ(ExecInt("C:\\PROBE.EXE", " T256 X S"), -1);
  // The inner program returns 1 and the outer adds one. Statics shared between the two copies
  // would give a higher count.
  EXPECT_EQ(ExitCode(), 2);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].parent, started[0].psp);
  EXPECT_EQ(started[1].tail, " S");
  EXPECT_TRUE(SameChain(Chain(), before));

  // Each level shrinks itself and runs the next; the 17th EXEC fails with
  // error 8 (exit C8h) and every level above adds one.
  std::string tail;
  // A program starts with all free memory, so each level must shrink before it can run another.
  // The shell's call is the first EXEC, so the 16th program makes the 17th, which is refused; the
  // rest of the tail is not run.
  for (int i = 0; i < 17; ++i) tail += " T256 X";
  tail += " R0";
  started.clear();
  ASSERT_EQ(ExecInt("C:\\PROBE.EXE", tail), -1);
  EXPECT_EQ(started.size(), size_t(ProcessManager::kMaxDepth));
  // C8h from the deepest program, plus one from each of the 15 above it: D7h.
  EXPECT_EQ(ExitCode(), 0xC0 + kErrInsufficientMemory + ProcessManager::kMaxDepth - 1);
  EXPECT_EQ(pm.depth(), 0);
  EXPECT_TRUE(SameChain(Chain(), before));
}

TEST_F(ExecTest, ResidentProgramKeepsItsMemory) {
  ASSERT_EQ(ExecInt("C:\\PROBE.EXE", " K32"), -1);
  // Type 3 (resident) in AH, code 0 in AL.
  EXPECT_EQ(ExitCode(), 0x0300);
  EXPECT_TRUE(exited.empty());  // its files stay open
  Mcb block, env;
  ASSERT_EQ(arena.Find(started[0].psp, &block), kErrNone);
  EXPECT_EQ(block.owner, started[0].psp);
  EXPECT_EQ(block.paras, 32);
  ASSERT_EQ(arena.Find(started[0].env, &env), kErrNone);
  EXPECT_EQ(env.owner, started[0].psp);
  EXPECT_EQ(state.currentPsp, shell);
}

TEST_F(ExecTest, RootProgramIsItsOwnParentAndOwnsTheMasterEnvironment) {
  uint16_t master = 0, largest = 0;
  auto env = BuildEnvironment({"COMSPEC=C:\\COMMAND.COM"}, "", false);
  ASSERT_EQ(arena.Allocate(ParagraphsFor(env.size()), MemoryArena::kOwnerDos, &master, &largest),
            kErrNone);
  mem.WriteFar(master, 0, env.data(), env.size());
  // No process is current, as at boot; the root program must not inherit from the shell.
  state.currentPsp = 0;
  EXPECT_EQ(pm.RunRoot("C:\\PROBE.EXE", " R9", master), 9);
  ASSERT_EQ(started.size(), 1u);
  const Started& s = started[0];
  EXPECT_EQ(s.parent, s.psp);
  EXPECT_EQ(s.env, master);
  EXPECT_EQ(s.path, "");  // the master environment names no program
  EXPECT_EQ(EnvironmentValue(mem, s.env, "COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(s.jft, kFirstProcessJft);
  EXPECT_EQ(state.currentPsp, 0);
  // Start errors come back negated, which keeps them apart from exit codes, here 0 to 255.
  EXPECT_EQ(pm.RunRoot("C:\\NOPE.EXE", "", 0), -int(kErrFileNotFound));
}

TEST_F(ExecTest, RootProgramTakesARoomyMasterEnvironmentAsItsOwn) {
  uint16_t master = 0, largest = 0;
  auto env = BuildEnvironment({"COMSPEC=C:\\COMMAND.COM"}, "", false);
  ASSERT_EQ(arena.Allocate(16, MemoryArena::kOwnerDos, &master, &largest), kErrNone);
  // The filler makes bytes that were not cleared visible to the checks at the end.
  mem.FillFar(master, 0, 0xAA, 256);
  mem.WriteFar(master, 0, env.data(), env.size());
  state.currentPsp = 0;
  EXPECT_EQ(pm.RunRoot("C:\\PROBE.EXE", " R9", master), 9);
  ASSERT_EQ(started.size(), 1u);
  const Started& s = started[0];
  // No second block: the master environment is the program's own, and
  // carries no program path after its strings.
  EXPECT_EQ(s.env, master);
  // 16 paragraphs of environment plus one for the program block's header.
  EXPECT_EQ(s.psp, master + 17);
  EXPECT_EQ(EnvironmentValue(mem, s.env, "COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(mem.Read8(master, uint16_t(env.size())), 0);
  EXPECT_EQ(mem.Read8(master, 255), 0);  // the rest of the block cleared
}

TEST_F(ExecTest, MemoryFunctionsThroughInt21) {
  Regs r;
  r.SetAx(0x4800);
  // More than could ever be free, so the call fails and reports the largest block in BX: the usual
  // way to ask how much there is.
  r.SetBx(0xFFFF);
  cpu.Int(0x21, r);
  ASSERT_TRUE(r.Cf());
  EXPECT_EQ(r.Ax(), kErrInsufficientMemory);
  const uint16_t most = r.Bx();
  EXPECT_EQ(most, arena.LargestFree());
  r.SetAx(0x4800);
  r.SetBx(0x20);
  cpu.Int(0x21, r);
  ASSERT_FALSE(r.Cf());
  const uint16_t seg = r.Ax();
  Mcb b;
  ASSERT_EQ(arena.Find(seg, &b), kErrNone);
  EXPECT_EQ(b.owner, shell);  // blocks belong to the current PSP
  r.SetAx(0x4A00);
  r.es = seg;
  r.SetBx(0xFFFF);
  cpu.Int(0x21, r);
  ASSERT_TRUE(r.Cf());
  // The block was cut from the front of the largest free block, so it can grow back to the full
  // size: 20h, plus one header, plus the remaining most - 21h.
  EXPECT_EQ(r.Bx(), most);
  r.SetAx(0x4900);
  cpu.Int(0x21, r);
  EXPECT_FALSE(r.Cf());
  r.SetAx(0x4900);
  cpu.Int(0x21, r);  // the block is free now, but still a block
  EXPECT_FALSE(r.Cf());
  r.SetAx(0x4900);
  // One paragraph into the old block, where no block starts.
  r.es = uint16_t(seg + 1);
  cpu.Int(0x21, r);
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.Ax(), kErrInvalidBlock);
  // Strategy round trip, and the current PSP.
  r.SetAx(0x5801);
  r.SetBx(MemoryArena::kBestFit);
  cpu.Int(0x21, r);
  r.SetAx(0x5800);
  cpu.Int(0x21, r);
  EXPECT_EQ(r.Ax(), MemoryArena::kBestFit);
  r.SetAx(0x5000);
  // No PSP exists at this segment; 50h just stores the value. This comes last because later calls
  // would act for that process.
  r.SetBx(0x1234);
  cpu.Int(0x21, r);
  r.SetAx(0x6200);
  r.SetBx(0);
  cpu.Int(0x21, r);
  EXPECT_EQ(r.Bx(), 0x1234);
}

}  // namespace
}  // namespace pc::dos
