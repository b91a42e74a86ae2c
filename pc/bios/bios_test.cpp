/*
 * Drives an installed BIOS on a Rig by raising interrupts or following the reset jump, then checks
 * registers, data area bytes, vectors and recorded port writes. Each test builds its own Rig, so
 * nothing carries over between tests. POST is not run, so a test first plants the data area words
 * its service reads.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/bios/bios_test_rig.h"
#include "pc/core/machine_events.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::XtProfile;

TEST(Int11, EquipmentWordAndWeitekBit) {
  struct Case {
    CpuType cpu;
    bool weitek;
    uint32_t eaxIn, eaxOut;
  } cases[] = {
      {CpuType::k80286, false, 0xABCD0000u, 0xABCD1234u},  // 16-bit: high word untouched
      {CpuType::k80386, false, 0x01000000u, 0x00001234u},  // bit 24 only for a Weitek
      {CpuType::k80386, true, 0x00000000u, 0x01001234u},
      {CpuType::k80486, true, 0x80000000u, 0x81001234u},
  };
  // In the last case the handler masks 80000000h with FEFF0000h, which keeps bit 31, then ORs in
  // 1234h and the Weitek bit 01000000h, giving 81001234h. The second case shows the same mask
  // clearing a bit 24 that the caller passed in.
  for (const Case& c : cases) {
    Profile p = AtProfile();
    p.cpu = c.cpu;
    p.weitek = c.weitek;
    Rig rig(p);
    rig.mem.Write16(kBdaSeg, kBdaEquipment, 0x1234);
    Regs r;
    r.eax = c.eaxIn;
    rig.cpu.Int(0x11, r);
    EXPECT_EQ(r.eax, c.eaxOut) << int(c.cpu) << c.weitek;
  }
}

TEST(Int12, MemorySizeFromDataArea) {
  Rig rig(XtProfile());
  rig.mem.Write16(kBdaSeg, kBdaMemoryKb, 512);
  EXPECT_EQ(rig.Call(0x12, 0).Ax(), 512);
}

TEST(Reset, JumpThroughFfff0000RaisesReboot) {
  for (bool warm : {false, true}) {
    Rig rig(AtProfile());
    rig.mem.Write16(kBdaSeg, kBdaResetFlag, warm ? kWarmBootMagic : 0);
    try {
      rig.bios.JumpToReset();
      FAIL() << "no reboot";
    } catch (const RebootRequest& r) {
      EXPECT_EQ(r.warm, warm);
    }
  }
}

TEST(Int19, BootsThroughCallbackOrAsksForADisk) {
  Rig rig(AtProfile());
  std::string tty;
  rig.cpu.SetVector(0x10, rig.cpu.InstallStub(FarPtr{0x0100, 0x0050}, [&](Regs& r) {
    if (r.Ah() == 0x0E) tty += char(r.Al());
  }, rig.cpu.NewOwner()));
  int attempts = 0;
  // INT 19h makes the first attempt, and the prompt loop makes one more after each key. Success on
  // the third therefore takes two prompts and two keys.
  rig.bios.SetBoot([&] { return ++attempts == 3; });
  // Two keys for the two failed attempts.
  for (uint16_t k : {0x1C0D, 0x3920}) {
    // INT 16h function 05h puts the key in CX into the ring. Both keys go in beforehand because
    // nothing types while INT 19h is running.
    Regs in;
    in.SetCx(k);
    rig.Call(0x16, 0x0500, in);
  }
  rig.Call(0x19, 0);
  EXPECT_EQ(attempts, 3);
  size_t shown = 0;
  for (size_t at = tty.find("No system disk"); at != std::string::npos;
       at = tty.find("No system disk", at + 1))
    ++shown;
  EXPECT_EQ(shown, 2u);
  EXPECT_TRUE(rig.Call(0x16, 0x0100).Zf());  // both keys used up
}

TEST(Vectors, TablesAndDefaults) {
  Rig rig(XtProfile());
  FarPtr iret{0xFF53, 0xF000};
  EXPECT_EQ(rig.cpu.GetVector(0x1C), iret);
  EXPECT_EQ(rig.cpu.GetVector(0x05), iret);
  EXPECT_TRUE(rig.cpu.GetVector(0x1F).IsNull());
  EXPECT_TRUE(rig.cpu.GetVector(0x60).IsNull());
  EXPECT_TRUE(rig.cpu.GetVector(0x46).IsNull());  // one fixed disk only
  FarPtr dt = rig.cpu.GetVector(0x1E);
  EXPECT_EQ(rig.mem.Read8(dt.seg, uint16_t(dt.off + 3)), 2);  // 512-byte sectors
  EXPECT_EQ(rig.mem.Read8(dt.seg, uint16_t(dt.off + 4)), 9);  // 360 KB: 9 per track
  for (uint8_t v : {0x08, 0x09, 0x11, 0x12, 0x15, 0x16, 0x19, 0x1A})
    EXPECT_TRUE(rig.cpu.IsNativeStub(rig.cpu.GetVector(v))) << int(v);
}

TEST(Vectors, SpareIrqIsAcknowledged) {
  Rig rig(AtProfile());
  rig.Call(0x0F, 0);  // a spurious IRQ 7: nothing in service, no EOI
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaIntFlag), 0xFF);
  EXPECT_EQ(rig.Count(0x20, 0x20), 0u);
  // Bit 5 on the slave is IRQ 8 + 5 = 13, whose vector is 70h + 5 = 75h. The first call sent no
  // EOI, so the counts below come from this call alone.
  rig.isr2 = 0x20;  // IRQ 13: the slave then the master get their EOI
  rig.Call(0x75, 0);
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaIntFlag), 0x20);
  EXPECT_EQ(rig.Count(0xA0, 0x20), 1u);
  EXPECT_EQ(rig.Count(0x20, 0x20), 1u);
}

}  // namespace
}  // namespace pc
