// DOS services on a booted machine: a built-in profile runs POST, DOS starts
// on its memory, ports and CPU, and each test calls INT 21h as a program
// does, reading the answers from registers, memory, the screen and the
// host files behind drives and printers.
#include <gtest/gtest.h>

#include "scenarios/scenario_rig.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/devices/cmos_rtc.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/kernel_layout.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/module_loader.h"
#include "pc/dos/process_manager.h"
#include "pc/dos/psp.h"
#include "host/headless_front_end.h"
#include "host/keymap.h"
#include "host/script.h"
#include "pc/machine/apply_faults.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The BIOS tick count at which a day ends, 1,573,040 ticks at about 18.2 a second. Tests set the
// count just below it to bring on midnight.
constexpr uint32_t kTicksPerDay = 0x1800B0;
// Idle rounds (10 ms of virtual time each) before a wait for keys counts as
// hung: far more than any key or timer event here needs.
constexpr int kMaxIdles = 20000;

fs::path FreshDir(const std::string& name) { return scenario::FreshDir("rkv-dos-test", name); }

using scenario::Builtin;

// Drops the lines POST would show, so that they play no part in the tests' screen checks.
struct QuietPost : PostScreen {
  void Line(std::string_view) override {}
};

// A machine after POST with DOS started on it and one process current, as a
// program sees the system when it runs. Drive D: maps a fresh directory.
class DosRig {
 public:
  // The order matters. dir_ is initialised before m_, whose options need it. beforePost runs
  // between power-on and POST, so a test can change hardware, such as the clock, before POST and
  // DOS look at it. The DOS faults are applied once DOS has started, and the process is made last,
  // so its block is allocated with those faults in force.
  explicit DosRig(Profile profile, const std::string& name,
                  std::function<void(Machine&)> beforePost = {}, bool withProcess = true)
      : dir_(FreshDir(name)), m_(std::move(profile), Options(dir_)) {
    std::string err;
    EXPECT_TRUE(m_.Prepare(&err)) << err;
    m_.PowerOn();
    if (beforePost) beforePost(m_);
    QuietPost quiet;
    m_.bios().Post(quiet);
    dos_ = std::make_unique<dos::Dos>(m_.memory(), m_.ports(), m_.cpu(), m_.clock(), m_.profile());
    // Without the bound, a test that typed too few keys would wait for ever. The count covers the
    // rig's whole life and is not reset between calls: 20000 rounds are 200 seconds of virtual
    // time.
    dos_->SetIdle([this] {
      if (++idles_ > kMaxIdles) throw host::Stop{"test: waited too long", 99};
      m_.Idle();
    });
    dos::BootRequest req;
    req.driveC = dir_ / "C";
    req.moduleDir = dos::ModuleLoader::ExecutableModuleDir();
    req.drives.emplace_back('D', dir_ / "D");
    EXPECT_TRUE(dos_->Start(req, &err)) << err;
    ApplyDosFaults(*dos_, m_.profile().faults);
    if (withProcess) StartProcess();
  }
  // DOS was built on the machine's memory, ports, CPU and clock, so it has to go while they still
  // exist.
  ~DosRig() { dos_.reset(); }

  Machine& m() { return m_; }
  dos::Dos& dos() { return *dos_; }
  Memory& mem() { return m_.memory(); }
  const fs::path& dir() const { return dir_; }
  uint16_t psp() const { return psp_; }
  // Scratch memory inside the process's block for strings and buffers.
  uint16_t scratch() const { return uint16_t(psp_ + 0x10); }

  // The process DOS would have started: a PSP in a block of its own, which
  // it owns, and the first process's handles.
  void StartProcess() {
    // The block's segment is known only after the allocation, so it is first made for owner 0x0008
    // and then handed to itself. The process is also its own parent, being the first. A failed
    // ASSERT returns early and leaves psp_ at 0.
    uint16_t seg = 0, largest = 0;
    ASSERT_EQ(dos_->arena().Allocate(kProcessParas, 0x0008, &seg, &largest), dos::kErrNone);
    ASSERT_EQ(dos_->arena().SetOwner(seg, seg), dos::kErrNone);
    dos::PspParams p;
    p.memTop = uint16_t(seg + kProcessParas);
    p.parent = seg;
    p.version = dos_->state().version;
    p.major = dos_->state().major;
    p.minor = dos_->state().minor;
    dos::BuildPsp(mem(), seg, p);
    dos_->state().currentPsp = seg;
    dos_->files().InitProcessHandles(seg);
    psp_ = seg;
  }

  // r is a copy: the caller's registers stay as they were, and the answers are in the returned
  // value.
  Regs Int21(Regs r) {
    m_.cpu().Int(0x21, r);
    return r;
  }
  // DS and ES both point at scratch, so an offset in DX or BX means a place in the scratch area. A
  // call that needs another DS or ES fills its own Regs and uses Int21.
  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAx(ax);
    r.SetBx(bx);
    r.SetCx(cx);
    r.SetDx(dx);
    r.ds = r.es = scratch();
    return Int21(r);
  }
  // DS:DX = an ASCIIZ string at scratch:off.
  Regs CallWithString(uint16_t ax, const std::string& s, uint16_t cx = 0, uint16_t off = 0) {
    // The extra byte is the terminating zero, which the path calls need to find the end of the
    // name.
    mem().WriteFar(scratch(), off, s.c_str(), s.size() + 1);
    return Call(ax, 0, cx, off);
  }

  // Sends the keys ahead of the call that will read them. They arrive only as virtual time passes:
  // a call that waits lets it pass by itself, one that merely polls needs AwaitKey first.
  void Type(std::string_view text) {
    for (char c : text) m_.Key(host::KeyForChar(c));
  }
  void Press(const char* name) {
    auto k = host::KeyByName(name);
    ASSERT_TRUE(k) << name;
    m_.Key(*k);
  }
  // Lets virtual time pass until the BIOS has a key, bounded.
  bool AwaitKey() {
    // INT 16h with AH=01h only looks, so the key is still in the buffer for the call under test.
    // The zero flag set means no key.
    for (int i = 0; i < 1000; ++i) {
      Regs r;
      r.SetAh(0x01);
      m_.cpu().Int(0x16, r);
      if (!r.Zf()) return true;
      m_.Idle();
    }
    return false;
  }

  std::vector<std::string> ScreenRows() {
    host::ScreenView v = m_.Screen();
    std::vector<std::string> rows;
    for (int r = 0; r < v.rows; ++r) {
      std::string row;
      // The low byte of a cell is the character; the rest is masked off. Trailing blanks and zeros
      // are cut afterwards, so a search text that ends in spaces may not be found.
      for (int c = 0; c < v.cols; ++c) row.push_back(char(v.cells[size_t(r * v.cols + c)] & 0xFF));
      while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }
  std::string Screen() {
    std::string all;
    for (const auto& r : ScreenRows()) all += r + "\n";
    return all;
  }
  // Searches row by row, so text that wraps onto the next row is not found. Overlapping matches
  // count: "aa" is found twice in "aaa".
  int CountOnScreen(const std::string& text) {
    int n = 0;
    for (const auto& r : ScreenRows())
      for (size_t at = r.find(text); at != std::string::npos; at = r.find(text, at + 1)) ++n;
    return n;
  }

 private:
  // In paragraphs. The PSP takes the first 0x10, which leaves 0xF00 bytes: tests may use scratch
  // offsets 0 to 0xEFF.
  static constexpr uint16_t kProcessParas = 0x100;  // 4 KB: fits under a memory cap
  // Static because it runs in the initialiser list, before m_ exists. It creates the host
  // directory for D: before anything maps it.
  static MachineOptions Options(const fs::path& dir) {
    MachineOptions o;
    o.machineDir = dir.string();
    fs::create_directories(dir / "D");
    o.drives.emplace_back('D', (dir / "D").string());
    return o;
  }

  fs::path dir_;
  Machine m_;
  std::unique_ptr<dos::Dos> dos_;
  uint16_t psp_ = 0;
  int idles_ = 0;
};

Profile AtWith(DosVersion v, std::vector<std::string> faults = {}) {
  Profile p = Builtin("at");
  p.dos.version = v;
  p.faults = std::move(faults);
  return p;
}

// --- kernel services ---

TEST(DosServicesTest, VersionAsEachDosReportsIt) {
  // The minor number is decimal hundredths: 3.30 answers 30 and 4.01 answers 1.
  const struct {
    DosVersion version;
    uint8_t major, minor;
    bool trueVersion;  // 3306h answers
  } cases[] = {
      {DosVersion::k330, 3, 30, false},
      {DosVersion::k401, 4, 1, false},
      {DosVersion::k500, 5, 0, true},
      {DosVersion::kDrDos341, 3, 31, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    DosRig rig(AtWith(c.version), "ver");
    Regs r = rig.Call(0x3000);
    EXPECT_EQ(r.Al(), c.major);
    EXPECT_EQ(r.Ah(), c.minor);
    r = rig.Call(0x3306);
    if (c.trueVersion) {
      EXPECT_EQ(r.Bl(), c.major);
      EXPECT_EQ(r.Bh(), c.minor);
    } else {
      // Kernels before 5.0 know no such subfunction: AL=FFh, as for any.
      EXPECT_EQ(r.Al(), 0xFF);
    }
    // The boot drive is known from 4.0 on.
    r = rig.Call(0x3305);
    // Drives count from 1 for A:, so 3 is C:.
    if (c.major >= 4) {
      EXPECT_EQ(r.Dl(), 3);
    } else {
      EXPECT_EQ(r.Al(), 0xFF);
    }
  }
}

TEST(DosServicesTest, BreakFlagAndVectorsRoundTrip) {
  DosRig rig(AtWith(DosVersion::k330), "break");
  EXPECT_EQ(rig.Call(0x3300).Dl(), 0);
  rig.Call(0x3301, 0, 0, 1);
  EXPECT_EQ(rig.Call(0x3300).Dl(), 1);
  rig.Call(0x3301, 0, 0, 0);
  EXPECT_EQ(rig.Call(0x3300).Dl(), 0);

  // Goes through Int21 because 25h takes the new vector in DS:DX and Call would put scratch in DS.
  // The table holds the offset first and the segment two bytes later.
  Regs set;
  set.SetAx(0x2560);
  set.ds = 0x1234;
  set.SetDx(0x5678);
  rig.Int21(set);
  // The vector table in memory holds it, and 35h reads it back.
  EXPECT_EQ(rig.mem().Read16(0, 0x60 * 4), 0x5678);
  EXPECT_EQ(rig.mem().Read16(0, 0x60 * 4 + 2), 0x1234);
  Regs get = rig.Call(0x3560);
  EXPECT_EQ(get.es, 0x1234);
  EXPECT_EQ(get.Bx(), 0x5678);
  // DOS's own INT 21h vector points where DOS installed it.
  get = rig.Call(0x3521);
  EXPECT_EQ(get.Bx(), rig.mem().Read16(0, 0x21 * 4));
  EXPECT_EQ(get.es, rig.mem().Read16(0, 0x21 * 4 + 2));
}

TEST(DosServicesTest, ListOfListsLeadsToAnMcbChainEndingAtTheTopOfMemory) {
  for (DosVersion v : {DosVersion::k330, DosVersion::k401, DosVersion::k500, DosVersion::kDrDos341}) {
    SCOPED_TRACE(int(v));
    DosRig rig(AtWith(v), "lol", {}, /*withProcess=*/false);
    Regs r = rig.Call(0x5200);
    ASSERT_FALSE(r.Cf());
    // 52h returns ES:BX at the list of lists, and the word just before it is the segment of the
    // first memory control block.
    uint16_t mcb = rig.mem().Read16(r.es, uint16_t(r.Bx() - 2));
    // 0040:0013 holds base memory in KB, and a KB is 64 paragraphs: 640 KB gives 0xA000.
    const uint32_t top = uint32_t(rig.mem().Read16(0x40, 0x13)) * 64;  // paragraphs
    int blocks = 0;
    uint16_t freeParas = 0;
    uint8_t sig = 0;
    // Bounded, so a chain that loops fails the test instead of hanging it.
    for (; blocks < 1000; ++blocks) {
      sig = rig.mem().Read8(mcb, 0);
      ASSERT_TRUE(sig == 'M' || sig == 'Z') << "MCB " << std::hex << mcb;
      uint16_t owner = rig.mem().Read16(mcb, 1), paras = rig.mem().Read16(mcb, 3);
      // Owner 0 marks a free block. The largest is kept to compare with what 48h reports.
      if (owner == 0) freeParas = std::max(freeParas, paras);
      if (sig == 'Z') {
        EXPECT_EQ(uint32_t(mcb) + 1 + paras, top);
        break;
      }
      // A header is one paragraph and its block follows directly, so the next header lies at mcb +
      // 1 + paras.
      mcb = uint16_t(mcb + 1 + paras);
    }
    EXPECT_EQ(sig, 'Z');
    EXPECT_GE(blocks, 2);  // the system's own blocks, then what programs get
    // What is left after boot is one free block most of base memory long,
    // and 48h with FFFFh reports exactly it.
    EXPECT_GT(uint32_t(freeParas) * 16, 500u * 1024);
    // FFFFh paragraphs can never be had, which makes this a query: error 8, with the largest free
    // block in BX.
    Regs a = rig.Call(0x4800, 0xFFFF);
    EXPECT_TRUE(a.Cf());
    EXPECT_EQ(a.Ax(), 8);
    EXPECT_EQ(a.Bx(), freeParas);
  }
}

TEST(DosServicesTest, AllocateFreeAndResizeThroughInt21) {
  DosRig rig(AtWith(DosVersion::k330), "mem");
  Regs r = rig.Call(0x4800, 0xFFFF);
  ASSERT_TRUE(r.Cf());
  ASSERT_EQ(r.Ax(), 8);
  const uint16_t largest = r.Bx();
  ASSERT_GT(largest, 0x1000);

  r = rig.Call(0x4800, 0x0100);
  ASSERT_FALSE(r.Cf());
  // 48h returns the segment of the block itself. Its header is one paragraph below, with the owner
  // at offset 1 and the size at offset 3.
  const uint16_t a = r.Ax();
  // The block belongs to the current process and has the size asked for.
  EXPECT_EQ(rig.mem().Read16(uint16_t(a - 1), 1), rig.psp());
  EXPECT_EQ(rig.mem().Read16(uint16_t(a - 1), 3), 0x0100);
  // What is left shrank by the block and its header.
  EXPECT_EQ(rig.Call(0x4800, 0xFFFF).Bx(), largest - 0x0101);

  // Asks for more than there can be, to see the limit 4Ah reports. The block has 0x100 paragraphs,
  // the next header 1 and the free block behind it largest - 0x101, which together make largest
  // again.
  Regs grow;
  grow.SetAx(0x4A00);
  grow.SetBx(0xFFFF);
  grow.es = a;
  grow = rig.Int21(grow);
  EXPECT_TRUE(grow.Cf());
  EXPECT_EQ(grow.Ax(), 8);
  EXPECT_EQ(grow.Bx(), largest);  // its own paragraphs and everything after it
  EXPECT_EQ(rig.mem().Read16(uint16_t(a - 1), 3), 0x0100);  // left as it was

  Regs shrink;
  shrink.SetAx(0x4A00);
  shrink.SetBx(0x0010);
  shrink.es = a;
  EXPECT_FALSE(rig.Int21(shrink).Cf());
  EXPECT_EQ(rig.mem().Read16(uint16_t(a - 1), 3), 0x0010);

  // Error 9 is an invalid block address: no header lies just below this segment.
  Regs bad;
  bad.SetAx(0x4900);
  bad.es = uint16_t(a + 3);  // not the start of a block
  bad = rig.Int21(bad);
  EXPECT_TRUE(bad.Cf());
  EXPECT_EQ(bad.Ax(), 9);

  // Afterwards the largest block is as big as at the start, which holds only if the freed block is
  // joined with the free memory behind it.
  Regs free;
  free.SetAx(0x4900);
  free.es = a;
  EXPECT_FALSE(rig.Int21(free).Cf());
  EXPECT_EQ(rig.mem().Read16(uint16_t(a - 1), 1), 0);
  EXPECT_EQ(rig.Call(0x4800, 0xFFFF).Bx(), largest);
}

// The cap applies to each block and not to the sum: the rig's process already holds 0x100
// paragraphs, and 0x200 more are still granted. 0x201 is the first size refused.
TEST(DosServicesTest, MemoryCapFaultLimitsWhatABlockMayGet) {
  DosRig rig(AtWith(DosVersion::k330, {"dos:memory-cap:0x200"}), "cap");
  Regs r = rig.Call(0x4800, 0xFFFF);
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.Bx(), 0x200);
  r = rig.Call(0x4800, 0x201);
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.Ax(), 8);
  EXPECT_EQ(r.Bx(), 0x200);
  EXPECT_FALSE(rig.Call(0x4800, 0x200).Cf());
}

TEST(DosServicesTest, TableFaultsAreLaidIntoTheTablesProgramsWalk) {
  DosRig loop(AtWith(DosVersion::k330, {"dos:device-chain-loop"}), "chain-loop");
  const dos::ChainWalk walked = loop.dos().kernel().Devices().Walk();
  EXPECT_TRUE(walked.cyclic);
  EXPECT_FALSE(walked.terminated);

  DosRig sft(AtWith(DosVersion::k330, {"dos:sft-loop"}), "sft-loop");
  const dos::KernelLayout& k = sft.dos().kernel();
  // The far pointer at offset 4 of the list of lists leads to the first system file table, and
  // each table begins with a far pointer to the next. Pointers are stored offset first.
  const FarPtr list = k.ListOfLists();
  FarPtr table{sft.mem().Read16(list.seg, uint16_t(list.off + 4)), sft.mem().Read16(list.seg, uint16_t(list.off + 6))};
  const FarPtr first = table;
  bool back = false;
  // Follows at most 16 links. A chain that really ended would never lead back to its first table.
  for (int i = 0; i < 16 && !back; ++i) {
    table = FarPtr{sft.mem().Read16(table.seg, table.off), sft.mem().Read16(table.seg, uint16_t(table.off + 2))};
    back = table == first;
  }
  EXPECT_TRUE(back);

  // This fault is refused for DOS 5 when the profile is checked, so no machine is booted for it.
  std::string err;
  Profile dos5 = AtWith(DosVersion::k500, {"dos:buffer-loop"});
  EXPECT_FALSE(CheckFaults(dos5, &err));
  EXPECT_NE(err.find("ring"), std::string::npos) << err;
}

// --- console ---

TEST(DosServicesTest, CharacterAndStringOutputReachTheScreen) {
  DosRig rig(AtWith(DosVersion::k330), "out");
  rig.Call(0x0200, 0, 0, '>');
  // Output by 09h stops at the dollar sign, so "ignored" lies in memory but must not appear on the
  // screen.
  const char text[] = "Hello, DOS$ignored";
  rig.mem().WriteFar(rig.scratch(), 0x40, text, sizeof text);
  Regs r = rig.Call(0x0900, 0, 0, 0x40);
  EXPECT_EQ(r.Al(), '$');
  rig.Call(0x0600, 0, 0, '!');
  EXPECT_EQ(rig.CountOnScreen(">Hello, DOS!"), 1) << rig.Screen();
  EXPECT_EQ(rig.CountOnScreen("ignored"), 0);
  // The same text sits in colour text memory, character and attribute.
  const uint16_t row = rig.mem().Read8(0x40, 0x51), col = rig.mem().Read8(0x40, 0x50);
  // ">Hello, DOS!" has 12 characters, so it began 12 columns before the cursor. A cell is two
  // bytes, which puts the final '!', the twelfth character, at byte 22 from there.
  ASSERT_GE(col, 12);
  const uint16_t at = uint16_t((row * 80 + col - 12) * 2);
  EXPECT_EQ(rig.mem().Read8(0xB800, at), '>');
  EXPECT_EQ(rig.mem().Read8(0xB800, uint16_t(at + 2)), 'H');
  EXPECT_EQ(rig.mem().Read8(0xB800, uint16_t(at + 22)), '!');
}

TEST(DosServicesTest, DirectInputAndStatusWithAndWithoutAKey) {
  DosRig rig(AtWith(DosVersion::k330), "status");
  // DL=FFh asks 06h for input instead of output. AL goes in as FFh, so the 0 that comes back must
  // have been written by DOS.
  Regs r = rig.Call(0x06FF, 0, 0, 0xFF);
  EXPECT_TRUE(r.Zf());
  EXPECT_EQ(r.Al(), 0);
  EXPECT_EQ(rig.Call(0x0B00).Al(), 0x00);

  rig.Type("x");
  // 0Bh and this form of 06h poll without waiting, so the key has to be in the buffer before they
  // are called.
  ASSERT_TRUE(rig.AwaitKey());
  EXPECT_EQ(rig.Call(0x0B00).Al(), 0xFF);
  r = rig.Call(0x06FF, 0, 0, 0xFF);
  EXPECT_FALSE(r.Zf());
  EXPECT_EQ(r.Al(), 'x');
  EXPECT_EQ(rig.CountOnScreen("x"), 0);  // 06h input does not echo
  EXPECT_TRUE(rig.Call(0x06FF, 0, 0, 0xFF).Zf());
}

TEST(DosServicesTest, KeyInputEchoesAndSplitsExtendedKeys) {
  DosRig rig(AtWith(DosVersion::k330), "keys");
  const uint64_t idleBefore = rig.dos().state().idleCalls;
  // Programs resident on INT 28h get called while DOS waits.
  int hooked = 0;
  // FarPtr takes the offset first. The stub's segment lies 0x100 paragraphs above scratch, beyond
  // the process's own block, so the buffers tests write at scratch offsets cannot overwrite it.
  FarPtr stub = rig.m().cpu().InstallStub(FarPtr{0x0000, uint16_t(rig.scratch() + 0x100)},
                                          [&](Regs&) { ++hooked; }, rig.dos().owner());
  rig.m().cpu().SetVector(0x28, stub);

  // The key has not arrived when the call starts, so DOS must wait for it, and that wait is what
  // raises idleCalls and reaches the INT 28h hook.
  rig.Type("q");
  Regs r = rig.Call(0x0100);
  EXPECT_EQ(r.Al(), 'q');
  EXPECT_EQ(rig.CountOnScreen("q"), 1);
  EXPECT_GT(rig.dos().state().idleCalls, idleBefore);
  EXPECT_GT(hooked, 0);

  const struct {
    uint16_t ax;
    const char* key;
    uint8_t scan;
  } cases[] = {{0x0800, "F1", 0x3B}, {0x0700, "Up", 0x48}, {0x0100, "F10", 0x44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    rig.Press(c.key);
    // An extended key takes two reads: the first gives 0 and the second its scan code. F1 reads as
    // 0, then 3Bh.
    EXPECT_EQ(rig.Call(c.ax).Al(), 0);
    EXPECT_EQ(rig.Call(c.ax).Al(), c.scan);
  }
  EXPECT_EQ(rig.CountOnScreen("q"), 1);  // nothing of the extended keys echoed
}

TEST(DosServicesTest, BufferedInputEditsTheLine) {
  const struct {
    const char* name;
    // The size includes the closing carriage return, so a buffer of 4 takes three characters and
    // "abcdef" becomes "abc".
    uint8_t max;
    // A hex escape in a C++ string swallows any hex digits after it, so the key following \x1b or
    // \x01 must not be 0-9 or a-f.
    const char* keys;  // \b backspace, \x1b Esc
    const char* line;
  } cases[] = {
      {"plain", 20, "DIR C:\r", "DIR C:"},
      {"backspace", 20, "ab\b\bcd\b\r", "c"},
      {"backspace at the start", 20, "\b\bok\r", "ok"},
      {"escape starts over", 20, "wrong\x1bright\r", "right"},
      {"full buffer takes no more", 4, "abcdef\r", "abc"},
      {"empty line", 20, "\r", ""},
      {"a tab is erased whole", 20, "a\tb\b\bc\r", "ac"},
      {"a control character is erased whole", 20, "x\x01\by\r", "xy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DosRig rig(AtWith(DosVersion::k330), "bufin");
    const uint16_t buf = 0x200;
    rig.mem().Write8(rig.scratch(), buf, c.max);
    // The second byte is the count DOS fills in. It starts as AAh, so the empty line's count of 0
    // shows that DOS wrote it. The text follows from the third byte, closed by a carriage return
    // that is not counted.
    rig.mem().Write8(rig.scratch(), uint16_t(buf + 1), 0xAA);
    rig.Type(c.keys);
    rig.Call(0x0A00, 0, 0, buf);
    const std::string want = c.line;
    ASSERT_EQ(rig.mem().Read8(rig.scratch(), uint16_t(buf + 1)), want.size());
    std::string got;
    for (size_t i = 0; i < want.size(); ++i)
      got.push_back(char(rig.mem().Read8(rig.scratch(), uint16_t(buf + 2 + i))));
    EXPECT_EQ(got, want);
    EXPECT_EQ(rig.mem().Read8(rig.scratch(), uint16_t(buf + 2 + want.size())), '\r');
    // An empty search text would match at every position, so the screen is checked only for lines
    // that have text.
    if (!want.empty()) {
      EXPECT_EQ(rig.CountOnScreen(want), 1) << rig.Screen();
    }
  }
}

TEST(DosServicesTest, ConsoleOutputExpandsTabs) {
  const struct {
    const char* text;  // through 09h, and through 02h one by one
    uint8_t column;    // where the cursor ends
  } cases[] = {{"\t", 8}, {"ab\tc", 9}, {"abcdefgh\t", 16}, {"abcdefg\t\t", 16}};
  // Tab stops are eight columns apart: in "ab\tc" the tab moves from column 2 to 8 and the letter
  // ends at 9. In "abcdefg\t\t" the first tab moves one column, the second eight.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DosRig rig(AtWith(DosVersion::k330), "tabs");
    // The leading CR LF puts the cursor in column 0 for both passes, so 09h and 02h must end in
    // the same place.
    const std::string text = std::string("\r\n") + c.text;
    rig.mem().WriteFar(rig.scratch(), 0x40, (text + "$").c_str(), text.size() + 2);
    rig.Call(0x0900, 0, 0, 0x40);
    EXPECT_EQ(rig.mem().Read8(0x40, 0x50), c.column);
    for (char ch : text) {
      Regs r = rig.Call(0x0200, 0, 0, uint8_t(ch));
      EXPECT_EQ(r.Al(), ch == '\t' ? ' ' : ch);
    }
    EXPECT_EQ(rig.mem().Read8(0x40, 0x50), c.column);
  }
}

TEST(DosServicesTest, CtrlCIsShownAndAReturningHandlerHasTheReadStartAgain) {
  DosRig rig(AtWith(DosVersion::k330), "ctrlc");
  int breaks = 0;
  FarPtr stub = rig.m().cpu().InstallStub(FarPtr{0x0000, uint16_t(rig.scratch() + 0x100)},
                                          [&](Regs&) { ++breaks; }, rig.dos().owner());
  rig.m().cpu().SetVector(0x23, stub);
  rig.Type("\x03k");
  // The read meets Ctrl-C first, calls INT 23h, and starts again when the handler returns. Hence
  // the answer is the k typed after it, with one break counted.
  EXPECT_EQ(rig.Call(0x0100).Al(), 'k');
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(rig.CountOnScreen("^C"), 1) << rig.Screen();
  // 07h takes Ctrl-C as a key.
  rig.Type("\x03");
  EXPECT_EQ(rig.Call(0x0700).Al(), 0x03);
  EXPECT_EQ(breaks, 1);
}

TEST(DosServicesTest, CtrlCWaitingAtConsoleOutputAsksInt23AndCarryEndsTheProgram) {
  DosRig rig(AtWith(DosVersion::k330), "ctrlc-out");
  int breaks = 0;
  // Captured by reference, so one stub serves both halves of the test: carry clear lets the
  // program go on, carry set ends it.
  bool endIt = false;
  FarPtr stub = rig.m().cpu().InstallStub(FarPtr{0x0000, uint16_t(rig.scratch() + 0x100)},
                                          [&](Regs& r) {
                                            ++breaks;
                                            r.SetCf(endIt);
                                          },
                                          rig.dos().owner());
  rig.m().cpu().SetVector(0x23, stub);
  // A write to CON finds the Ctrl-C in the keyboard: ^C, INT 23h, and a
  // handler that returns clear lets the write go on.
  rig.Type("\x03");
  ASSERT_TRUE(rig.AwaitKey());
  rig.mem().WriteFar(rig.scratch(), 0x300, "text", 4);
  // Handle 1 is standard output, here the console. AX must report all four bytes although the
  // break came in between.
  Regs w = rig.Call(0x4000, 1, 4, 0x300);
  EXPECT_FALSE(w.Cf());
  EXPECT_EQ(w.Ax(), 4);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(rig.CountOnScreen("^Ctext"), 0) << rig.Screen();
  EXPECT_EQ(rig.CountOnScreen("text"), 1) << rig.Screen();
  // Ctrl-Break's null key is a Ctrl-C too; carry set ends the program
  // with type 1.
  endIt = true;
  rig.Press("CtrlBreak");
  ASSERT_TRUE(rig.AwaitKey());
  // The end of a program travels as a C++ exception out of the interrupt call. ADD_FAILURE is
  // reached only if the call came back.
  try {
    rig.Call(0x0200, 0, 0, 'x');
    ADD_FAILURE() << "the program went on";
  } catch (const dos::ProgramExit& e) {
    EXPECT_EQ(e.type, dos::kExitCtrlC);
  }
  EXPECT_EQ(breaks, 2);
}

TEST(DosServicesTest, EscapeShowsABackslashAndTheEchoIsErased) {
  DosRig rig(AtWith(DosVersion::k330), "esc");
  rig.mem().Write8(rig.scratch(), 0x200, 40);
  // Escape drops "oops" and leaves it on the screen with a backslash. Then "good" loses two
  // letters and gains "ne", which makes "gone".
  rig.Type("oops\x1bgood\b\bne\r");
  rig.Call(0x0A00, 0, 0, 0x200);
  EXPECT_EQ(rig.CountOnScreen("oops\\"), 1) << rig.Screen();
  EXPECT_EQ(rig.CountOnScreen("gone"), 1) << rig.Screen();
  EXPECT_EQ(rig.CountOnScreen("good"), 0);
}

// --- date and time ---

TEST(DosServicesTest, DateAndTimeComeFromTheRealTimeClock) {
  // The clock is set before POST, so DOS finds this date when it starts instead of being told
  // through 2Bh.
  DosRig rig(AtWith(DosVersion::k330), "rtc",
             [](Machine& m) { m.cmos()->SetDateTime(2024, 2, 29, 13, 45, 30); });
  Regs d = rig.Call(0x2A00);
  EXPECT_EQ(d.Cx(), 2024);
  EXPECT_EQ(d.Dh(), 2);
  EXPECT_EQ(d.Dl(), 29);
  EXPECT_EQ(d.Al(), 4);  // a Thursday
  Regs t = rig.Call(0x2C00);
  EXPECT_EQ(t.Ch(), 13);
  EXPECT_EQ(t.Cl(), 45);
  // One second of tolerance, since virtual time runs on while the machine boots.
  EXPECT_NEAR(t.Dh(), 30, 1);
}

TEST(DosServicesTest, WithoutAClockTheDateStartsIn1980) {
  DosRig rig(Builtin("xt"), "noclock");
  Regs d = rig.Call(0x2A00);
  EXPECT_EQ(d.Cx(), 1980);
  EXPECT_EQ(d.Dh(), 1);
  EXPECT_EQ(d.Dl(), 1);
  EXPECT_EQ(d.Al(), 2);  // a Tuesday
}

TEST(DosServicesTest, SetDateChecksTheCalendarAndSetsTheClock) {
  const struct {
    uint16_t year;
    uint8_t month, day;
    bool valid;
    uint8_t weekday;
  } cases[] = {
      {2024, 2, 29, true, 4},  {2023, 2, 29, false, 0}, {2000, 2, 29, true, 2},
      {1980, 1, 1, true, 2},   {1979, 12, 31, false, 0}, {2099, 12, 31, true, 4},
      {2100, 1, 1, false, 0},  {2024, 4, 31, false, 0},  {2024, 13, 1, false, 0},
      {2024, 0, 10, false, 0}, {2024, 1, 0, false, 0},
  };
  DosRig rig(AtWith(DosVersion::k330), "setdate");
  // 0x0607 is 7 June, month in the high byte and day in the low one. A refused date must leave
  // this one in place, so each accepted case sets it again.
  rig.Call(0x2B00, 0, 1995, 0x0607);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    Regs r = rig.Call(0x2B00, 0, c.year, uint16_t(c.month << 8 | c.day));
    EXPECT_EQ(r.Al(), c.valid ? 0x00 : 0xFF);
    Regs d = rig.Call(0x2A00);
    // INT 1Ah with AH=04h reads the hardware clock, which shows that 2Bh set it and not just DOS's
    // own date.
    Regs rtc;
    rtc.SetAh(0x04);
    rig.m().cpu().Int(0x1A, rtc);
    if (c.valid) {
      EXPECT_EQ(d.Cx(), c.year);
      EXPECT_EQ(d.Dh(), c.month);
      EXPECT_EQ(d.Dl(), c.day);
      EXPECT_EQ(d.Al(), c.weekday);
      // The clock answers in BCD with the century apart: 2024 gives 24h in CL.
      EXPECT_EQ(rtc.Cl(), (c.year % 100 / 10) << 4 | c.year % 10);
      EXPECT_EQ(rtc.Dl(), (c.day / 10) << 4 | c.day % 10);
      rig.Call(0x2B00, 0, 1995, 0x0607);  // back to a known date
    } else {
      EXPECT_EQ(d.Cx(), 1995);  // unchanged
      EXPECT_EQ(d.Dx(), 0x0607);
    }
  }
}

TEST(DosServicesTest, SetTimeChecksTheFieldsAndSetsTheClock) {
  const struct {
    uint8_t h, m, s, cs;
    bool valid;
  } cases[] = {
      {12, 34, 56, 78, true}, {0, 0, 0, 0, true},      {23, 59, 59, 99, true},
      {24, 0, 0, 0, false},   {23, 60, 0, 0, false},   {23, 59, 60, 0, false},
      {23, 59, 59, 100, false},
  };
  DosRig rig(AtWith(DosVersion::k330), "settime");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s) + "." +
                 std::to_string(c.cs));
    rig.Call(0x2D00, 0, 0x0102, 0x0300);  // 01:02:03.00
    Regs r = rig.Call(0x2D00, 0, uint16_t(c.h << 8 | c.m), uint16_t(c.s << 8 | c.cs));
    EXPECT_EQ(r.Al(), c.valid ? 0x00 : 0xFF);
    Regs t = rig.Call(0x2C00);
    // Counted in hundredths of a second. 372300 is 01:02:03.00, the time set before each case,
    // which a refused one must leave.
    const int want = c.valid ? ((c.h * 60 + c.m) * 60 + c.s) * 100 + c.cs : 372300;
    const int got = ((t.Ch() * 60 + t.Cl()) * 60 + t.Dh()) * 100 + t.Dl();
    // Within two timer ticks, on a clock that may pass midnight meanwhile.
    const int day = 24 * 60 * 60 * 100;
    // The distance is taken round the clock. If 23:59:59.99 was set and 00:00:00.03 is read, the
    // plain difference is almost a day, but (3 - 8639999 + 8640000) % 8640000 gives 4.
    EXPECT_LE(std::min((got - want + day) % day, (want - got + day) % day), 11) << got;
    // Only hours and minutes are compared with the hardware clock, as the seconds may have moved
    // on.
    if (c.valid) {
      Regs rtc;
      rtc.SetAh(0x02);
      rig.m().cpu().Int(0x1A, rtc);
      EXPECT_EQ(rtc.Ch(), (c.h / 10) << 4 | c.h % 10);
      EXPECT_EQ(rtc.Cl(), (c.m / 10) << 4 | c.m % 10);
    }
  }
}

// Runs virtual time (the timer interrupt counting) until the tick count has
// passed midnight; false if it never does.
bool RunPastMidnight(DosRig& rig) {
  for (int i = 0; i < 1000; ++i) {
    rig.m().Idle();
    // The count at 0040:006C has started again and the rollover flag at 0040:0070 is set. Both are
    // read straight from memory, because asking INT 1Ah for the time would clear the flag before
    // DOS has seen it.
    if (rig.mem().Read32(0x40, 0x6C) < 100 && rig.mem().Read8(0x40, 0x70)) return true;
  }
  return false;
}

// Sets the BIOS tick count with the high word in CX and the low word in DX. It goes past DOS, so
// DOS's date is not touched.
void SetTicks(DosRig& rig, uint32_t ticks) {
  Regs t;
  t.SetAh(0x01);
  t.SetCx(uint16_t(ticks >> 16));
  t.SetDx(uint16_t(ticks));
  rig.m().cpu().Int(0x1A, t);
}

TEST(DosServicesTest, MidnightAdvancesTheDate) {
  DosRig rig(AtWith(DosVersion::k330), "midnight");
  const struct {
    uint16_t year;
    uint8_t month, day;
    uint16_t nextYear;
    uint8_t nextMonth, nextDay;
  } cases[] = {{1999, 12, 31, 2000, 1, 1}, {2024, 2, 28, 2024, 2, 29}, {2023, 2, 28, 2023, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    ASSERT_EQ(rig.Call(0x2B00, 0, c.year, uint16_t(c.month << 8 | c.day)).Al(), 0);
    // Ten ticks are a little over half a second, well within the 1000 idle rounds RunPastMidnight
    // allows.
    SetTicks(rig, kTicksPerDay - 10);
    ASSERT_TRUE(RunPastMidnight(rig));
    // This is the first DOS call since midnight, so it must notice the rollover itself and move
    // the date on: 28 February goes to the 29th in 2024 and to 1 March in 2023.
    Regs d = rig.Call(0x2A00);
    EXPECT_EQ(d.Cx(), c.nextYear);
    EXPECT_EQ(d.Dh(), c.nextMonth);
    EXPECT_EQ(d.Dl(), c.nextDay);
    EXPECT_EQ(rig.Call(0x2C00).Ch(), 0);
  }
}

TEST(DosServicesTest, SettingTheTimeAfterMidnightKeepsTheNewDay) {
  DosRig rig(AtWith(DosVersion::k330), "midnight-set");
  ASSERT_EQ(rig.Call(0x2B00, 0, 2001, 0x021C).Al(), 0);  // 2001-02-28
  SetTicks(rig, kTicksPerDay - 10);
  ASSERT_TRUE(RunPastMidnight(rig));
  // Nothing read the date since the rollover: setting the time must not
  // lose it.
  ASSERT_EQ(rig.Call(0x2D00, 0, 0x0800, 0).Al(), 0);
  Regs d = rig.Call(0x2A00);
  EXPECT_EQ(d.Dh(), 3);
  EXPECT_EQ(d.Dl(), 1);
}

// --- disk errors ---

struct CritCase {
  const char* name;
  DosVersion version;
  // A number after the drive letter is how many accesses fail before the drive works. Without one
  // it keeps failing.
  const char* fault;
  // Typed before the call, so the keys already wait when the handler asks.
  const char* answers;
  bool fails;
  uint16_t error;
  // How often the question must appear. A key that is no valid answer does not bring it up again.
  int prompts;
  const char* choices;
};

TEST(DosServicesTest, NotReadyDriveAsksThroughTheDefaultHandler) {
  // With two failures "RR" brings two questions and then success. DOS 2.11 offers no Fail, so in
  // "FR" the F is passed over and the R retries after a single question. The lower-case r in "xZr"
  // is accepted as well.
  const CritCase cases[] = {
      {"fail", DosVersion::k330, "drive:not-ready:D", "F", true, 0x53, 1, "Abort, Retry, Fail?"},
      {"retry until it works", DosVersion::k330, "drive:not-ready:D:2", "RR", false, 0, 2,
       "Abort, Retry, Fail?"},
      {"keys that are no answer are ignored", DosVersion::k500, "drive:not-ready:D:1", "xZr", false, 0,
       1, "Abort, Retry, Fail?"},
      {"DOS 2 cannot fail", DosVersion::k211, "drive:not-ready:D:1", "FR", false, 0, 1,
       "Abort, Retry, Ignore?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DosRig rig(AtWith(c.version, {c.fault}), "crit");
    std::ofstream(rig.dir() / "D" / "DATA.TXT") << "data";
    rig.Type(c.answers);
    Regs r = rig.CallWithString(0x3D00, "D:\\DATA.TXT");
    EXPECT_EQ(r.Cf(), c.fails);
    // The error code is compared only when the call should fail; on success AX is the new file
    // handle.
    if (c.fails) {
      EXPECT_EQ(r.Ax(), c.error);
    }
    EXPECT_EQ(rig.CountOnScreen("Not ready error reading drive D"), c.prompts) << rig.Screen();
    EXPECT_EQ(rig.CountOnScreen(c.choices), c.prompts) << rig.Screen();
    if (!c.fails) {
      // The handle works: the file reads.
      Regs rd = rig.Call(0x3F00, r.Ax(), 4, 0x300);
      EXPECT_EQ(rd.Ax(), 4);
      EXPECT_EQ(rig.mem().Read8(rig.scratch(), 0x300), 'd');
    }
  }
}

TEST(DosServicesTest, AbortEndsTheProgramAsACriticalError) {
  // DATA.TXT is never created here: the drive's fault is met before the missing file could matter.
  DosRig rig(AtWith(DosVersion::k330, {"drive:not-ready:D"}), "abort");
  rig.Type("A");
  try {
    rig.CallWithString(0x3D00, "D:\\DATA.TXT");
    ADD_FAILURE() << "the call returned";
  } catch (const dos::ProgramExit& e) {
    EXPECT_EQ(e.type, dos::kExitCriticalError);
  }
  // The accepted answer is echoed straight after the question.
  EXPECT_EQ(rig.CountOnScreen("Abort, Retry, Fail?A"), 1) << rig.Screen();
}

TEST(DosServicesTest, DiskFullWritesShort) {
  // The last number is how many bytes still fit. With 150, the first write of 100 goes through and
  // the second gets 50. With no number nothing fits.
  const struct {
    const char* fault;
    uint16_t first, second;
  } cases[] = {
      {"drive:disk-full:D:10", 10, 0},
      {"drive:disk-full:D", 0, 0},
      {"drive:disk-full:D:150", 100, 50},
      {"drive:disk-full:D:3000000000", 100, 100},  // a big budget is no limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    DosRig rig(AtWith(DosVersion::k330, {c.fault}), "full");
    Regs h = rig.CallWithString(0x3C00, "D:\\OUT.DAT");
    ASSERT_FALSE(h.Cf()) << h.Ax();
    for (uint16_t want : {c.first, c.second}) {
      Regs w = rig.Call(0x4000, h.Ax(), 100, 0x400);
      // A full disk is no error to DOS: carry stays clear and only the smaller count in AX tells
      // the program.
      EXPECT_FALSE(w.Cf());
      EXPECT_EQ(w.Ax(), want);
    }
    // Closed before the size is taken, so that the host file is complete by then.
    EXPECT_FALSE(rig.Call(0x3E00, h.Ax()).Cf());
    EXPECT_EQ(fs::file_size(rig.dir() / "D" / "OUT.DAT"), uintmax_t(c.first + c.second));
  }
}

// --- printers ---

TEST(DosServicesTest, PrinterOutputLandsInTheHostFile) {
  // Named outside the inner block, which ends the rig before the file is read back, so output
  // still held at that point has been written out.
  fs::path out = FreshDir("lpt-out") / "lpt1.txt";
  Profile p = AtWith(DosVersion::k330);
  p.dos.printers.push_back(PrinterProfile{1, "file:" + out.string()});
  {
    DosRig rig(p, "lpt");
    for (char c : std::string("DOS\r\n")) rig.Call(0x0500, 0, 0, uint8_t(c));
    for (char c : std::string("BIOS\r\n")) {
      Regs r;
      r.SetAh(0x00);
      r.SetAl(uint8_t(c));
      // INT 17h counts printers from 0, so DX=0 is LPT1, the profile's port 1.
      r.SetDx(0);
      rig.m().cpu().Int(0x17, r);
      EXPECT_EQ(r.Ah() & 0x29, 0);  // no time-out, I/O error or paper out
    }
    // A handle on PRN writes there too.
    rig.mem().WriteFar(rig.scratch(), 0x500, "FILE\n", 5);
    // Handle 4 is the standard printer handle every process starts with, so no open is needed.
    Regs h = rig.Call(0x4000, 4, 5, 0x500);
    EXPECT_FALSE(h.Cf());
  }
  std::ifstream in(out, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_NE(got.str().find("DOS\r\nBIOS\r\n"), std::string::npos) << got.str();
  EXPECT_NE(got.str().find("FILE\n"), std::string::npos) << got.str();
}

TEST(DosServicesTest, OfflinePrinterReportsItsStatus) {
  DosRig rig(AtWith(DosVersion::k330, {"printer:offline:1"}), "offline");
  Regs r;
  r.SetAh(0x02);
  r.SetDx(0);
  rig.m().cpu().Int(0x17, r);
  // 08h is the I/O error bit, and the selected bit, 10h, is clear.
  EXPECT_EQ(r.Ah(), 0x88);
}

// --- EXEC ---

TEST(DosServicesTest, ExecErrorFaultFailsTheNamedProgramOnly) {
  DosRig rig(AtWith(DosVersion::k330, {"exec:error:COMMAND.COM:5"}), "exec");
  // A probe program on C:, linked as the suite's modules are.
  fs::path probe = dos::ModuleLoader::ExecutableModuleDir() / "dos_exec_probe.so";
  ASSERT_TRUE(fs::exists(probe)) << probe;
  // The link gives the module a name DOS can look up, so the path C:\PROBE.EXE leads to it.
  fs::create_symlink(probe, rig.dir() / "C" / "PROBE.EXE");

  // Lays out what 4B00h reads: the path at 0x600, the command tail at 0x680 as a count byte, text
  // and an uncounted carriage return, and the parameter block at 0x700. That block holds the
  // environment segment, a far pointer to the tail and two FCB pointers left at zero. DS:DX gives
  // the path and ES:BX the block.
  auto exec = [&](const std::string& path, const std::string& tail) {
    const uint16_t s = rig.scratch();
    rig.mem().WriteFar(s, 0x600, path.c_str(), path.size() + 1);
    rig.mem().Write8(s, 0x680, uint8_t(tail.size()));
    rig.mem().WriteFar(s, 0x681, tail.data(), tail.size());
    rig.mem().Write8(s, uint16_t(0x681 + tail.size()), '\r');
    rig.mem().Write16(s, 0x700, 0);  // the parent's environment
    rig.mem().Write16(s, 0x702, 0x680);
    rig.mem().Write16(s, 0x704, s);
    rig.mem().Write32(s, 0x706, 0);
    rig.mem().Write32(s, 0x70A, 0);
    Regs r;
    r.SetAx(0x4B00);
    r.ds = r.es = s;
    r.SetDx(0x600);
    r.SetBx(0x700);
    return rig.Int21(r);
  };
  // The 5 at the end of the fault comes back in AX. The probe running and the missing program
  // giving its usual error 2 show that other names are not affected.
  Regs r = exec("C:\\COMMAND.COM", " /C VER");
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.Ax(), 5);
  r = exec("C:\\PROBE.EXE", " R7");
  ASSERT_FALSE(r.Cf()) << r.Ax();
  // 4Dh gives the way the child ended in AH, 0 for a normal exit, and its exit code in AL.
  EXPECT_EQ(rig.Call(0x4D00).Ax(), 0x0007);
  r = exec("C:\\NOSUCH.EXE", "");
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.Ax(), 2);
}

// --- a whole session ---

using scenario::RunScript;

TEST(DosServicesTest, ShellMeetsADriveFaultGivenOnTheCommandLine) {
  fs::path dir = FreshDir("session");
  fs::create_directories(dir / "D");
  std::ofstream(dir / "D" / "NOTE.TXT") << "Read after a retry.\r\n";
  // Unlike the tests above, this one uses no DosRig: the machine boots DOS by itself, and the
  // fault comes in through the options as --fault passes it.
  MachineOptions o;
  o.machineDir = (dir / "machine").string();
  o.shell = true;
  o.drives.emplace_back('D', (dir / "D").string());
  o.faults = {"drive:not-ready:D:1"};
  Machine m(Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  // Backslashes pass through two readers: "C:\\\\>" in the source is C:\\> in the script and
  // stands for the prompt C:\>. The closing 5 is a code of its own, distinct from the 1 a failed
  // check gives, so it shows that the script ran to its last line.
  EXPECT_EQ(RunScript(m, "wait \"C:\\\\>\" 20000\n"
                         "type \"TYPE D:NOTE.TXT\\r\"\n"
                         "wait \"Not ready error reading drive D\" 5000\n"
                         "wait \"Abort, Retry, Fail?\" 1000\n"
                         "type \"r\"\n"
                         "wait \"Read after a retry.\" 5000\n"
                         "quit 5\n"),
            5);
}

}  // namespace
}  // namespace pc
