#include "modules/command/int_dos_api.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/core/clock.h"

namespace cmd {
namespace {

// A machine with only memory and a processor; INT 21h goes to `dos`.
class IntDosApiTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kPsp = 0x1000;
  static constexpr uint16_t kEnv = 0x0FE0;

  IntDosApiTest() {
    cpu.SetVector(0x21, cpu.InstallStub(pc::FarPtr{0x0100, 0x0050}, [this](pc::Regs& r) { dos(r); },
                                        cpu.NewOwner()));
  }
  std::string ReadZ(uint16_t seg, uint16_t off) {
    std::string s;
    for (uint16_t i = 0; i < 128; ++i) {
      char c = char(mem.Read8(seg, uint16_t(off + i)));
      if (!c) break;
      s.push_back(c);
    }
    return s;
  }

  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu{mem, clock, pc::CpuType::k8088};
  std::function<void(pc::Regs&)> dos = [](pc::Regs&) {};
  IntDosApi api{mem, cpu, kPsp};
};

TEST_F(IntDosApiTest, InitShrinksItsOwnBlockForTheChildren) {
  uint16_t es = 0, bx = 0;
  dos = [&](pc::Regs& r) {
    if (r.Ah() == 0x4A) es = r.es, bx = r.Bx();
  };
  ASSERT_TRUE(api.Init());
  EXPECT_EQ(es, kPsp);
  EXPECT_EQ(bx, 0x10 + IntDosApi::kScratchParas);
  EXPECT_EQ(api.scratchSegment(), kPsp + 0x10);
}

TEST_F(IntDosApiTest, ExecPassesPathTailAndCopiedEnvironment) {
  ASSERT_TRUE(api.Init());
  std::string path, tail, fcb;
  uint16_t envWord = 0xFFFF;
  dos = [&](pc::Regs& r) {
    if (r.Ax() == 0x4B00) {
      path = ReadZ(r.ds, r.Dx());
      envWord = mem.Read16(r.es, r.Bx());
      uint16_t toff = mem.Read16(r.es, uint16_t(r.Bx() + 2)), tseg = mem.Read16(r.es, uint16_t(r.Bx() + 4));
      uint8_t n = mem.Read8(tseg, toff);
      for (uint8_t i = 0; i <= n; ++i) tail.push_back(char(mem.Read8(tseg, uint16_t(toff + 1 + i))));
      uint16_t foff = mem.Read16(r.es, uint16_t(r.Bx() + 6)), fseg = mem.Read16(r.es, uint16_t(r.Bx() + 8));
      for (uint16_t i = 0; i < 12; ++i) fcb.push_back(char(mem.Read8(fseg, uint16_t(foff + i))));
    } else if (r.Ah() == 0x4D) {
      r.SetAx(0x0005);
    }
  };
  uint8_t code = 0;
  EXPECT_EQ(api.Exec("C:\\DOS\\X.COM", " /A", &code), 0);
  EXPECT_EQ(path, "C:\\DOS\\X.COM");
  EXPECT_EQ(envWord, 0);
  EXPECT_EQ(tail, " /A\r");
  EXPECT_EQ(fcb, std::string(1, '\0') + std::string(11, ' '));
  EXPECT_EQ(code, 5);

  dos = [](pc::Regs& r) {
    if (r.Ax() == 0x4B00) r.SetAx(8), r.SetCf(true);
  };
  EXPECT_EQ(api.Exec("X.EXE", "", &code), 8);
}

TEST_F(IntDosApiTest, FindReadsTheEntryFromItsOwnDta) {
  ASSERT_TRUE(api.Init());
  pc::FarPtr dta;
  dos = [&](pc::Regs& r) {
    if (r.Ah() == 0x1A) dta = {r.Dx(), r.ds};
    if (r.Ah() == 0x4E) {
      EXPECT_EQ(ReadZ(r.ds, r.Dx()), "*.TXT");
      mem.Write8(dta.seg, uint16_t(dta.off + 0x15), 0x20);
      mem.Write16(dta.seg, uint16_t(dta.off + 0x16), 0xBF60);
      mem.Write16(dta.seg, uint16_t(dta.off + 0x18), 0x1B9F);
      mem.Write32(dta.seg, uint16_t(dta.off + 0x1A), 70000);
      mem.WriteFar(dta.seg, uint16_t(dta.off + 0x1E), "A.TXT", 6);
    }
    if (r.Ah() == 0x4F) r.SetAx(0x12), r.SetCf(true);
  };
  FindEntry e;
  ASSERT_EQ(api.FindFirst("*.TXT", 0x10, &e), 0);
  EXPECT_EQ(e.name, "A.TXT");
  EXPECT_EQ(e.attr, 0x20);
  EXPECT_EQ(e.size, 70000u);
  EXPECT_EQ(e.date, 0x1B9F);
  EXPECT_EQ(e.time, 0xBF60);
  EXPECT_EQ(api.FindNext(&e), 0x12);
}

TEST_F(IntDosApiTest, EnvironmentSizeComesFromItsMemoryBlock) {
  mem.Write16(kPsp, 0x2C, kEnv);
  mem.Write8(uint16_t(kEnv - 1), 0, 'M');
  mem.Write16(uint16_t(kEnv - 1), 3, 2);  // 32 bytes
  mem.WriteFar(kEnv, 0, "A=1\0\0", 5);
  size_t capacity = 0;
  std::vector<uint8_t> bytes = api.ReadEnvironment(&capacity);
  EXPECT_EQ(capacity, 32u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("A=1\0\0", 5));
  EXPECT_TRUE(api.WriteEnvironment(std::vector<uint8_t>(32, 'x')));
  EXPECT_FALSE(api.WriteEnvironment(std::vector<uint8_t>(33, 'x')));
}

TEST_F(IntDosApiTest, ConsoleTextFallsBackWhenStandardOutputIsClosed) {
  ASSERT_TRUE(api.Init());
  std::string viaHandle, viaChar;
  bool handleOpen = true;
  dos = [&](pc::Regs& r) {
    if (r.Ah() == 0x40 && handleOpen) {
      for (uint16_t i = 0; i < r.Cx(); ++i) viaHandle.push_back(char(mem.Read8(r.ds, uint16_t(r.Dx() + i))));
      r.SetAx(r.Cx());
    } else if (r.Ah() == 0x40) {
      r.SetAx(6), r.SetCf(true);
    } else if (r.Ah() == 0x02) {
      viaChar.push_back(char(r.Dl()));
    }
  };
  api.Write("C:\\>");
  handleOpen = false;
  api.Write("ok");
  EXPECT_EQ(viaHandle, "C:\\>");
  EXPECT_EQ(viaChar, "ok");
}

TEST_F(IntDosApiTest, AbortOfItsOwnDiskErrorBecomesFailButAChildIsAborted) {
  dos = [this](pc::Regs& r) {
    if (r.Ah() == 0x35) {
      pc::FarPtr v = cpu.GetVector(r.Al());
      r.es = v.seg;
      r.SetBx(v.off);
    } else if (r.Ah() == 0x25) {
      cpu.SetVector(r.Al(), pc::FarPtr{r.Dx(), r.ds});
    }
  };
  int asked = 0;
  cpu.SetVector(0x24, cpu.InstallStub(pc::FarPtr{0x0200, 0x0050}, [&](pc::Regs& r) {
    ++asked;
    r.SetAl(2);  // the user says Abort
  }, cpu.NewOwner()));
  ASSERT_TRUE(api.Init());
  auto raise = [this](uint8_t ah) {
    pc::Regs r;
    r.SetAh(ah);
    cpu.Int(0x24, r);
    return r.Al();
  };
  EXPECT_EQ(raise(0x38), 3);  // fail allowed: fail
  EXPECT_TRUE(api.Aborted());
  EXPECT_EQ(raise(0x38), 3);  // the same command: not asked again
  EXPECT_EQ(asked, 1);
  api.ClearAborted();
  EXPECT_EQ(raise(0x00), 0);  // no fail before DOS 3.1: ignore
  EXPECT_EQ(asked, 2);

  // While a program runs, Abort is its end, as the user asked.
  api.ClearAborted();
  uint8_t childAnswer = 0xFF;
  auto base = dos;
  dos = [&](pc::Regs& r) {
    if (r.Ax() == 0x4B00) childAnswer = raise(0x38);
    base(r);
  };
  uint8_t code = 0;
  api.Exec("X.COM", "", &code);
  EXPECT_EQ(childAnswer, 2);
  EXPECT_FALSE(api.Aborted());
}

}  // namespace
}  // namespace cmd

namespace cmd {
namespace {

class IntDosApiBreakTest : public ::testing::Test {
 protected:
  IntDosApiBreakTest() {
    cpu.SetVector(0x21, cpu.InstallStub(pc::FarPtr{0x0100, 0x0050}, [this](pc::Regs& r) { dos(r); },
                                        cpu.NewOwner()));
  }
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu{mem, clock, pc::CpuType::k8088};
  pc::FarPtr int23;
  std::function<void(pc::Regs&)> dos = [this](pc::Regs& r) {
    if (r.Ax() == 0x2523) int23 = pc::FarPtr{r.Dx(), r.ds};
  };
  IntDosApi api{mem, cpu, 0x1000};
};

TEST_F(IntDosApiBreakTest, CtrlCBreaksOffTheShellsOwnCommandButEndsItsProgram) {
  ASSERT_TRUE(api.Init());
  ASSERT_FALSE(int23.IsNull());
  // The interpreter itself: its command is given up (the throw reaches
  // its command loop).
  pc::Regs r;
  EXPECT_THROW(cpu.CallFar(int23, r), CommandBreak);
  // A program it started: carry set, so DOS ends that program.
  bool carry = false;
  auto base = dos;
  dos = [&](pc::Regs& q) {
    if (q.Ax() == 0x4B00) {
      pc::Regs b;
      cpu.CallFar(int23, b);
      carry = b.Cf();
    }
    base(q);
  };
  uint8_t code = 0;
  api.Exec("X.COM", "", &code);
  EXPECT_TRUE(carry);
}

}  // namespace
}  // namespace cmd
