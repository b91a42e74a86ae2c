#include "kernel/overlay_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "overlay/records/test_settings.h"
#include "overlay/service_numbers.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/dos/environment.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/module_loader.h"
#include "pc/dos/psp.h"
#include "pc/machine/apply_faults.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/booted_machine.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(OverlayCommandLineTest, DirectoryNameAndBlockAddressInDecimal) {
  // FarPtr takes the offset first and the segment second, so {21472, 18016} must come out as
  // /S:18016 /O:21472.
  EXPECT_EQ(OverlayCommandLine("C:\\RKV\\", 1, pc::FarPtr{21472, 18016}),
            "C:\\RKV\\KVOVL1.EXE /S:18016 /O:21472");
  // 65535 is the largest value of a 16-bit word and shows that the numbers are unsigned; a zero
  // offset still prints one digit.
  EXPECT_EQ(OverlayCommandLine("", 4, pc::FarPtr{0, 65535}), "KVOVL4.EXE /S:65535 /O:0");
  EXPECT_EQ(OverlayName(0), "KVOVL0");
  EXPECT_EQ(OverlayName(5), "");
}

// A booted AT with DOS and the suite installed in C:\RKV, and the main
// program's side of a run: its process with PATH in the environment, the
// execution area, the OverlayBlock with a TestSettings record, and a
// stand-in for the service dispatcher that serves MoveOverlayBlock.
class LauncherRig {
 public:
  // The process has 0x200 paragraphs (8 KiB), shared out by paragraph from the PSP: 0x10 execution
  // area, 0x30 OverlayBlock, 0x70 TestSettings, 0x180 directory text, 0x190 interrupt stubs. A
  // larger area must not run into the next one.
  static constexpr uint16_t kProcessParas = 0x200;
  static constexpr int kMaxIdles = 20000;

  explicit LauncherRig(const std::string& name, const std::string& path,
                       std::vector<std::string> faults = {})
      : booted_(Profile(std::move(faults)), pc::MachineOptions{}, ::testkit::BootedMachine::Lines::kPrepared, name),
        machine_(booted_.machine()) {
    std::string err;
    dos_ = std::make_unique<pc::dos::Dos>(mem(), machine_.ports(), cpu(), machine_.clock(),
                                          machine_.profile());
    dos_->SetIdle([this] {
      if (++idles_ > kMaxIdles) throw host::Stop{"test: waited too long", 99};
      machine_.Idle();
    });
    pc::dos::BootRequest req;
    req.driveC = booted_.dir() / "C";
    req.moduleDir = pc::dos::ModuleLoader::ExecutableModuleDir();
    EXPECT_TRUE(dos_->Start(req, &err)) << err;
    pc::ApplyDosFaults(*dos_, machine_.profile().faults);
    StartProcess(path);

    live = MainBlock();
    OverlayBlock block{};
    SetFieldText(block.programDirectory, "C:\\RKV\\");
    SetRecordAddress(block, kTestSettingsEntry, Settings());
    WriteRecord(mem(), MainBlock(), block);
    mem().FillFar(Settings().seg, 0, 0x5A, sizeof(TestSettings));

    const uint32_t owner = cpu().NewOwner();
    dispatcher_ = cpu().InstallStub({0, uint16_t(psp_ + 0x190)},
                                    [this](pc::Regs& r) { Service(r); }, owner);
    // INT 21h seen on its way to DOS: every EXEC and what it was given.
    dosVector_ = cpu().GetVector(0x21);
    cpu().SetVector(0x21, cpu().InstallStub({0x10, uint16_t(psp_ + 0x190)},
                                            [this](pc::Regs& r) { Spy(r); }, owner));
    // Whatever FEh held before: a dummy IRET in our memory.
    mem().Write8(uint16_t(psp_ + 0x190), 0x20, 0xCF);
    cpu().SetVector(0xFE, kPreviousFe());
  }
  ~LauncherRig() { dos_.reset(); }

  pc::Memory& mem() { return machine_.memory(); }
  pc::Cpu& cpu() { return machine_.cpu(); }
  const fs::path& dir() const { return booted_.dir().path(); }
  uint16_t psp() const { return psp_; }
  pc::FarPtr ExecArea() const { return {0, uint16_t(psp_ + 0x10)}; }
  pc::FarPtr MainBlock() const { return {0, uint16_t(psp_ + 0x30)}; }
  pc::FarPtr Settings() const { return {0, uint16_t(psp_ + 0x70)}; }
  pc::FarPtr kPreviousFe() const { return {0x20, uint16_t(psp_ + 0x190)}; }
  pc::FarPtr dispatcher() const { return dispatcher_; }

  OverlayLauncher Launcher(LauncherHooks hooks = {}) {
    OverlayLauncher l(mem(), cpu(), psp_, ExecArea(), live, std::move(hooks));
    l.SetDispatcher(dispatcher_);
    return l;
  }
  OverlayBlock Block() { return ReadRecord<OverlayBlock>(mem(), MainBlock()); }
  void SetDirectory(const std::string& dir) {
    OverlayBlock b = Block();
    SetFieldText(b.programDirectory, dir);
    WriteRecord(mem(), MainBlock(), b);
  }
  // A program module (or any file) at a DOS path of drive C:.
  void Link(const std::string& module, const fs::path& at) {
    fs::create_directories((booted_.dir() / "C" / at).parent_path());
    fs::create_symlink(pc::dos::ModuleLoader::ExecutableModuleDir() / module, booted_.dir() / "C" / at);
  }
  void ChangeDirectory(const std::string& dosDir) {
    mem().WriteFar(uint16_t(psp_ + 0x180), 0, dosDir.c_str(), dosDir.size() + 1);
    pc::Regs r;
    r.SetAh(0x3B);
    r.ds = uint16_t(psp_ + 0x180);
    cpu().Int(0x21, r);
    EXPECT_FALSE(r.Cf()) << dosDir;
  }

  std::vector<std::string> ScreenRows() {
    host::ScreenView v = machine_.Screen();
    std::vector<std::string> rows;
    for (int r = 0; r < v.rows; ++r) {
      std::string row;
      for (int c = 0; c < v.cols; ++c) row.push_back(char(v.cells[size_t(r * v.cols + c)] & 0xFF));
      while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }
  int RowsEqual(const std::string& text) {
    int n = 0;
    for (const auto& r : ScreenRows()) n += r == text;
    return n;
  }

  // The live OverlayBlock, as the dispatcher keeps it.
  pc::FarPtr live;
  // Destinations in the order asked for. A child that ends properly leaves two, its own area and
  // then the main block; one that is cut short leaves only the first.
  std::vector<pc::FarPtr> moves;
  // What each EXEC asked for.
  struct Exec {
    std::string path, tail;
    // The defaults of afterTail and env differ from the values a correct EXEC gives, so a field
    // that was never filled in fails its check.
    uint8_t tailCount = 0;
    uint8_t afterTail = 0;
    bool fcbsZero = true;
    uint16_t env = 0xFFFF;
  };
  std::vector<Exec> execs;
  // Run by the stand-in dispatcher after it moved the block to a child.
  std::function<void()> afterMoveToChild;

 private:
  static pc::Profile Profile(std::vector<std::string> faults) {
    std::string err;
    auto p = pc::BuiltinProfile("at", &err);
    EXPECT_TRUE(p) << err;
    p->faults = std::move(faults);
    return *p;
  }

  // Builds the main program's process by hand. Both memory blocks are first allocated to DOS
  // (owner 8) because the PSP segment is not known yet, then handed to that segment.
  void StartProcess(const std::string& path) {
    std::vector<std::string> vars = {"COMSPEC=C:\\COMMAND.COM"};
    // With an empty path there is no PATH variable at all, rather than one with an empty value.
    if (!path.empty()) vars.push_back("PATH=" + path);
    std::vector<uint8_t> env = pc::dos::BuildEnvironment(vars, "C:\\RKV\\RKV.EXE", true);
    uint16_t envSeg = 0, seg = 0, largest = 0;
    ASSERT_EQ(dos_->arena().Allocate(pc::dos::ParagraphsFor(env.size()), 0x0008, &envSeg, &largest),
              pc::dos::kErrNone);
    mem().WriteFar(envSeg, 0, env.data(), env.size());
    ASSERT_EQ(dos_->arena().Allocate(kProcessParas, 0x0008, &seg, &largest), pc::dos::kErrNone);
    ASSERT_EQ(dos_->arena().SetOwner(seg, seg), pc::dos::kErrNone);
    ASSERT_EQ(dos_->arena().SetOwner(envSeg, seg), pc::dos::kErrNone);
    pc::dos::PspParams p;
    p.memTop = uint16_t(seg + kProcessParas);
    p.parent = seg;
    p.environment = envSeg;
    p.version = dos_->state().version;
    p.major = dos_->state().major;
    p.minor = dos_->state().minor;
    pc::dos::BuildPsp(mem(), seg, p);
    // From here on DOS takes this process as the caller, so its memory requests and EXECs belong
    // to it.
    dos_->state().currentPsp = seg;
    dos_->files().InitProcessHandles(seg);
    psp_ = seg;
  }

  // MoveOverlayBlock as the main program serves it: copy the live block
  // there and serve from it from now on. Other services do nothing.
  void Service(pc::Regs& r) {
    // The main menu's bar answers Esc, so KVOVL1 ends at once.
    if (r.Ah() == service::MenuBar) r.SetAx(27);
    if (r.Ah() != service::MoveOverlayBlock) return;
    const pc::FarPtr to{r.Di(), r.ds};
    // The record must be read from the old place before `live` changes, or the block would be
    // copied from its own destination.
    WriteRecord(mem(), to, ReadRecord<OverlayBlock>(mem(), live));
    live = to;
    moves.push_back(to);
    // `live` already points at the child's copy here, so the hook works on that copy; the move
    // back to the main block does not call it.
    if (to != MainBlock() && afterMoveToChild) afterMoveToChild();
  }

  std::string ReadZ(pc::FarPtr at, size_t limit) {
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
      char c = char(mem().Read8(at.seg, uint16_t(at.off + i)));
      if (c == '\0') break;
      s.push_back(c);
    }
    return s;
  }

  // Records load-and-execute calls (AX=4B00h) and passes every INT 21h on. The parameter block at
  // ES:BX holds the environment segment at 0, the tail's far pointer at 2 and the FCB pointers at
  // 6 and 10, each offset first.
  void Spy(pc::Regs& r) {
    if (r.Ax() == 0x4B00) {
      Exec e;
      e.path = ReadZ({r.Dx(), r.ds}, 128);
      const uint16_t es = r.es, bx = r.Bx();
      e.env = mem().Read16(es, bx);
      const pc::FarPtr tail{mem().Read16(es, uint16_t(bx + 2)), mem().Read16(es, uint16_t(bx + 4))};
      e.tailCount = mem().Read8(tail.seg, tail.off);
      e.tail.resize(e.tailCount);
      mem().ReadFar(tail.seg, uint16_t(tail.off + 1), e.tail.data(), e.tail.size());
      // The count byte covers the text only, so for a tail of 126 characters the carriage return
      // is at offset 127.
      e.afterTail = mem().Read8(tail.seg, uint16_t(tail.off + 1 + e.tailCount));
      for (uint16_t f : {uint16_t(6), uint16_t(10)}) {
        const pc::FarPtr fcb{mem().Read16(es, uint16_t(bx + f)), mem().Read16(es, uint16_t(bx + f + 2))};
        for (uint16_t i = 0; i < 16; ++i) e.fcbsZero &= mem().Read8(fcb.seg, uint16_t(fcb.off + i)) == 0;
      }
      // Stored before the call below, because control comes back from DOS only after the child has
      // ended.
      execs.push_back(e);
    }
    cpu().CallFar(dosVector_, r);
  }

  ::testkit::BootedMachine booted_;
  pc::Machine& machine_;
  std::unique_ptr<pc::dos::Dos> dos_;
  uint16_t psp_ = 0;
  int idles_ = 0;
  pc::FarPtr dispatcher_, dosVector_;
};

// The child itself turns these command lines down, so EXEC still returns 0: the program was
// started. 99999 does not fit a 16-bit segment.
TEST(OverlayLauncherTest, OverlayStartedWithoutABlockSaysItIsNoProgram) {
  LauncherRig rig("bare", "");
  OverlayLauncher launcher = rig.Launcher();
  const std::string text = "This is not an executable program.";
  int expected = 0;
  for (const char* line : {"C:\\RKV\\KVOVL0.EXE", "C:\\RKV\\KVOVL0.EXE /S:0 /O:0",
                           "C:\\RKV\\KVOVL1.EXE /S:1 /O:2 /X:3", "C:\\RKV\\KVOVL1.EXE /S:99999 /O:2"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(launcher.ExecProgram(line), 0);
    // On a row of its own, from its first column.
    EXPECT_EQ(rig.RowsEqual(text), ++expected);
  }
  EXPECT_TRUE(rig.moves.empty());
  EXPECT_EQ(rig.live, rig.MainBlock());
}

TEST(OverlayLauncherTest, MainMenuWorksOnItsOwnCopyAndHandsItBack) {
  LauncherRig rig("exchange", "");
  // A service writing to the live block while the overlay runs lands in
  // the overlay's copy.
  rig.afterMoveToChild = [&] {
    OverlayBlock b = ReadRecord<OverlayBlock>(rig.mem(), rig.live);
    // Written only into the child's copy; finding it in the main block at the end proves that the
    // child's changes are carried back.
    b.gameAxes = 0x0B;
    WriteRecord(rig.mem(), rig.live, b);
  };
  int prompts = 0;
  LauncherHooks hooks;
  hooks.promptLine = [&](std::string_view t) {
    EXPECT_EQ(t, kPleaseWaitText);
    ++prompts;
  };
  OverlayLauncher launcher = rig.Launcher(hooks);
  ASSERT_TRUE(launcher.RunOverlay(1));
  EXPECT_EQ(prompts, 1);
  ASSERT_EQ(rig.execs.size(), 1u);
  const auto& e = rig.execs[0];
  EXPECT_EQ(e.path, "C:\\RKV\\KVOVL1.EXE");
  const std::string tail = " /S:" + std::to_string(rig.MainBlock().seg) + " /O:0";
  EXPECT_EQ(e.tail, tail);
  EXPECT_EQ(e.afterTail, '\r');
  // Environment segment 0 tells DOS to give the child a copy of its parent's environment.
  EXPECT_EQ(e.env, 0);
  EXPECT_TRUE(e.fcbsZero);

  // In at the overlay's own area, out at the address it was given.
  ASSERT_EQ(rig.moves.size(), 2u);
  // The overlay is loaded above the main program, so its own area has a higher segment.
  EXPECT_GT(rig.moves[0].seg, rig.psp());
  EXPECT_EQ(rig.moves[1], rig.MainBlock());
  EXPECT_EQ(rig.live, rig.MainBlock());
  EXPECT_EQ(+rig.Block().gameAxes, 0x0B);
  // FEh is the dispatcher's only while the child runs.
  EXPECT_EQ(rig.cpu().GetVector(0xFE), rig.kPreviousFe());
}

// The child is ended before it can move the block back. `live` would then point into memory DOS
// has freed, so the launcher has to put the pointer back itself.
TEST(OverlayLauncherTest, ChildEndedByCtrlBreakLeavesTheLiveBlockWhereItWas) {
  LauncherRig rig("break", "");
  pc::FarPtr seenDuringRun;
  rig.afterMoveToChild = [&] {
    // Must be read while the child runs; by the time RunOverlay returns, the old vector is back.
    seenDuringRun = rig.cpu().GetVector(0xFE);
    pc::Regs r;
    rig.cpu().Int(0x23, r);  // DOS ends the program
  };
  OverlayLauncher launcher = rig.Launcher();
  EXPECT_TRUE(launcher.RunOverlay(1));  // it was started; how it ended is not asked
  // Only the move in was served, so the restored `live` below is not the child's doing.
  ASSERT_EQ(rig.moves.size(), 1u);
  EXPECT_EQ(seenDuringRun, rig.dispatcher());
  EXPECT_EQ(rig.live, rig.MainBlock());
  EXPECT_EQ(rig.cpu().GetVector(0xFE), rig.kPreviousFe());
}

TEST(OverlayLauncherTest, MissingOverlayIsFoundAlongThePath) {
  const struct {
    const char* path;
    const char* cwd;
  } cases[] = {
      {"C:\\DIAG", "\\"},
      {"c:\\diag\\;C:\\RKV", "\\"},
      {"DIAG", "\\"},                 // relative to the current directory
      {"\\DIAG", "\\WORK"},           // relative to the current drive
      {"C:\\A23456789012345678901234567890\\B23456789012345678901234567890\\C2;C:\\DIAG", "\\"},
      {";;  ;C:\\NOWHERE;C:\\DIAG", "\\"},
      {"", "\\DIAG"},                 // the current directory comes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + c.cwd);
    LauncherRig rig("path", c.path);
    rig.Link("KVOVL1.so", "DIAG/KVOVL1.EXE");
    fs::create_directories(rig.dir() / "C" / "WORK");
    rig.ChangeDirectory(std::string("C:") + c.cwd);
    // This directory does not exist, so the first EXEC fails and starts the search; the second
    // uses the directory found.
    rig.SetDirectory("C:\\NOPE\\");
    int asked = 0;
    // The comma expression counts the call and answers false, so an unwanted prompt shows in
    // `asked` and also ends the run.
    OverlayLauncher launcher = rig.Launcher({{}, {}, [&](std::string*) { return ++asked, false; }});
    ASSERT_TRUE(launcher.RunOverlay(1));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(FieldText(rig.Block().programDirectory), "C:\\DIAG\\");
    ASSERT_EQ(rig.execs.size(), 2u);
    EXPECT_EQ(rig.execs[1].path, "C:\\DIAG\\KVOVL1.EXE");
    EXPECT_EQ(rig.moves.size(), 2u);
  }
}

TEST(OverlayLauncherTest, PathPromptGivesTheDirectoryWithItsBackslash) {
  LauncherRig rig("prompt", "C:\\NOWHERE");
  rig.Link("KVOVL1.so", "DIAG/KVOVL1.EXE");
  rig.SetDirectory("C:\\NOPE\\");
  std::vector<std::string> offered;
  // The first answer is longer than 60 characters; the second fits but lacks the closing
  // backslash, which the launcher has to add.
  const std::vector<std::string> answers = {std::string(70, 'X'), "C:\\DIAG"};
  OverlayLauncher launcher = rig.Launcher({{}, {}, [&](std::string* dir) {
    offered.push_back(*dir);
    *dir = answers[offered.size() - 1];
    return true;
  }});
  ASSERT_TRUE(launcher.RunOverlay(1));
  // An answer too long for programDirectory is asked again.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], "C:\\NOPE\\");
  EXPECT_EQ(FieldText(rig.Block().programDirectory), "C:\\DIAG\\");

  // Esc gives up.
  rig.SetDirectory("C:\\NOPE\\");
  OverlayLauncher giveUp = rig.Launcher({{}, {}, [](std::string*) { return false; }});
  EXPECT_FALSE(giveUp.RunOverlay(1));
  // A launcher without hooks has nobody to ask, which counts as giving up.
  EXPECT_FALSE(OverlayLauncher(rig.mem(), rig.cpu(), rig.psp(), rig.ExecArea(), rig.live, {})
                   .RunOverlay(1));
}

TEST(OverlayLauncherTest, NoReloadLoop) {
  // In both cases one EXEC fails, the prompt comes once and programDirectory stays as it was.
  const struct {
    const char* name;
    std::vector<std::string> faults;
    const char* programDirectory;
    bool badFile;
  } cases[] = {
      // The search would find the very file that just failed.
      {"same", {"exec:error:KVOVL1.EXE:2"}, "C:\\RKV\\", false},
      // A file that is there but does not load: no search at all, though
      // PATH leads to a good copy.
      {"format", {}, "C:\\DIAG\\", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig(c.name, "C:\\RKV", c.faults);
    if (c.badFile) {
      fs::create_directories(rig.dir() / "C" / "DIAG");
      // The file exists, so the error is not "file not found" and the search must not hide it
      // behind the copy in C:\RKV.
      std::ofstream(rig.dir() / "C" / "DIAG" / "KVOVL1.EXE") << "not a program";
    }
    rig.SetDirectory(c.programDirectory);
    int asked = 0;
    OverlayLauncher launcher = rig.Launcher({{}, {}, [&](std::string*) { return ++asked, false; }});
    EXPECT_FALSE(launcher.RunOverlay(1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rig.execs.size(), 1u);
    EXPECT_EQ(FieldText(rig.Block().programDirectory), c.programDirectory);
  }
}

TEST(OverlayLauncherTest, NoMemoryShowsTheErrorAndDoesNotRetry) {
  LauncherRig rig("memory", "C:\\RKV");
  // The main program holds all the memory left.
  pc::Regs r;
  // Asking for FFFFh paragraphs has to fail, but DOS then returns the size of the largest free
  // block in BX, which the second call takes whole.
  r.SetAh(0x48);
  r.SetBx(0xFFFF);
  rig.cpu().Int(0x21, r);
  ASSERT_TRUE(r.Cf());
  r.SetAh(0x48);
  rig.cpu().Int(0x21, r);  // BX holds the largest block now
  ASSERT_FALSE(r.Cf());
  int errors = 0, asked = 0;
  // askPath would answer true, so a launcher that wrongly asked would go on trying, and both
  // counts would show it.
  OverlayLauncher launcher =
      rig.Launcher({{}, [&] { ++errors; }, [&](std::string*) { return ++asked, true; }});
  EXPECT_FALSE(launcher.RunOverlay(0));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(rig.execs.size(), 1u);
  // 8 is the DOS error for insufficient memory; ExecProgram hands it through unchanged.
  EXPECT_EQ(launcher.ExecProgram("C:\\RKV\\KVOVL0.EXE"), 8);
}

TEST(OverlayLauncherTest, CommandLineLimitsAreKeptBeforeDosIsAsked) {
  LauncherRig rig("limits", "");
  OverlayLauncher launcher = rig.Launcher();
  // 3 + 108 = 111 characters, which with the NUL fill the 112 bytes of kPathFieldSize; one more is
  // refused.
  const std::string longPath = "C:\\" + std::string(108, 'A');  // 111 characters fit
  // The blank belongs to the tail: 1 + 125 characters make the 126 allowed, 1 + 126 are too many.
  // In the last row the explicit length of 17 keeps the NUL inside the string, and the command has
  // to end there.
  const struct {
    std::string line;
    uint16_t code;  // 2: DOS was asked and found nothing
    const char* path;
    size_t tailCount;
  } cases[] = {
      {longPath, 2, nullptr, 0},
      {longPath + "B", 13, nullptr, 0},
      {"C:\\X.EXE " + std::string(125, 'a'), 2, "C:\\X.EXE", 126},
      {"C:\\X.EXE " + std::string(126, 'a'), 13, nullptr, 0},
      {"C:\\PROG/X", 2, "C:\\PROG", 2},  // the slash starts the tail
      {std::string("C:\\Y.EXE\0 ignored", 17), 2, "C:\\Y.EXE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    rig.execs.clear();
    EXPECT_EQ(launcher.ExecProgram(c.line), c.code);
    // Error 13 must come from the launcher alone, so no EXEC may have been seen.
    ASSERT_EQ(rig.execs.size(), c.code == 13 ? 0u : 1u);
    if (c.path) {
      EXPECT_EQ(rig.execs[0].path, c.path);
      EXPECT_EQ(rig.execs[0].tailCount, c.tailCount);
      EXPECT_EQ(rig.execs[0].afterTail, '\r');
    }
  }
}

}  // namespace
}  // namespace kv
