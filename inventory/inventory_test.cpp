/*
 * Runs the inventory on a simulated machine and checks the block it fills. A Rig joins a
 * FakeMachine, a Cmos behind its ports and interrupt handlers that answer from the Rig's own
 * fields. A case's setUp changes those fields, memory or ports, Gather runs GatherInventory, and
 * check reads the block and sometimes the machine. The handlers look at the fields when they are
 * called, so changes made after construction take effect. Other tests call DetectProcessor and
 * FindComputerType directly.
 */
#include "inventory/inventory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inventory/service_probe_services.h"
#include "overlay/records/record_io.h"
#include "probe/fake_machine.h"

namespace kv {
namespace {

// CMOS behind ports 70h/71h and the extended CMOS behind 74h..76h. A
// register can be made to follow another (one cell decoded twice).
struct Cmos {
  std::array<uint8_t, 256> reg{};
  std::vector<uint8_t> ext = std::vector<uint8_t>(0x800, 0);
  // The index and the extended address are latched by writes to 70h and 74h/75h and used by the
  // next data access.
  uint8_t index = 0;
  uint16_t extAddress = 0;
  // The cell that register 12h is redirected to, or -1 when it has its own.
  int aliasOf12 = -1;
  // An absent chip reads FFh and drops writes, as a floating bus would.
  bool present = true, extPresent = false;

  uint8_t& Cell(uint8_t i) { return reg[aliasOf12 >= 0 && i == 0x12 ? uint8_t(aliasOf12) : i]; }
  // The handlers capture this object, so it must not move or die while the machine is in use.
  void Attach(FakeMachine& m) {
    m.OnPortWrite(0x70, [this](uint8_t v) { index = v; });
    m.OnPortRead(0x71, [this] { return present ? Cell(index) : uint8_t(0xFF); });
    m.OnPortWrite(0x71, [this](uint8_t v) {
      if (present) Cell(index) = v;
    });
    // Each of the two address ports replaces its own half and keeps the other.
    m.OnPortWrite(0x74, [this](uint8_t v) { extAddress = uint16_t((extAddress & 0xFF00) | v); });
    m.OnPortWrite(0x75, [this](uint8_t v) { extAddress = uint16_t((extAddress & 0x00FF) | (v << 8)); });
    // The mask 7FFh keeps the index inside the 800h bytes of ext.
    m.OnPortRead(0x76, [this] { return extPresent ? ext[extAddress & 0x7FF] : uint8_t(0xFF); });
    m.OnPortWrite(0x76, [this](uint8_t v) {
      if (extPresent) ext[extAddress & 0x7FF] = v;
    });
  }
};

// One drive as INT 13h reports it, in raw register values: bl is the diskette type, while ch, cl
// and dh hold the highest cylinder, the sectors and the highest head.
struct Disk {
  bool present = false;
  uint8_t bl = 0, ch = 0, cl = 0, dh = 0;
  bool ready = true;  // fixed disks: AH=10h
};

// A recorded machine, by default an AT: 80286 and 80287, CMOS, two PICs,
// second DMA controller, EGA with an MDA beside it, COM1/COM2, LPT1, a
// 1.2 MB and a 360 KB diskette and one fixed disk, DOS 3.30.
struct Rig {
  FakeMachine m;
  Cmos cmos;
  // In 4443h bit 0 reports diskettes, bit 1 a coprocessor, and bits 6 and 7 hold 1, which means
  // two diskettes.
  uint16_t equipment = 0x4443;
  uint32_t equipmentHigh = 0;
  uint8_t dosMajor = 3;
  bool allPorts = false;
  // Video BIOS answers: 1A00h (AL 1Ah when supported) and 12h/10h.
  bool vgaBios = false;
  uint8_t vgaActive = 8, vgaAlternate = 0;
  bool egaBios = true;
  // BH 0 is colour, and BL 3 stands for (3 + 1) * 64 = 256 KB.
  uint8_t egaBh = 0, egaBl = 3;
  bool configOk = true;
  // The table for INT 15h AH=C0h: length word 8, model FCh, submodel 01h, revision 00h and feature
  // byte 70h, whose Micro Channel bit (bit 1) is clear.
  std::array<uint8_t, 6> configTable = {8, 0, 0xFC, 0x01, 0x00, 0x70};
  Disk diskette[4], fixed[2];
  pc::FarPtr ncb{0x0100, 0x2000};
  std::vector<std::string> calls;  // "33:0000" style log of interrupts with AX

  Rig() {
    // With bits 12 to 14 of FLAGS held at zero and the top bits not forced to one, DetectProcessor
    // answers 80286.
    m.flagsMaskSet = 0;
    m.flagsMaskClear = 0x7000;
    // 21h gives drive A type 2 and drive B type 1; 20h in the next register gives one fixed disk
    // of type 2.
    cmos.reg[0x10] = 0x21;
    cmos.reg[0x12] = 0x20;
    cmos.reg[0x14] = 0x41;
    // The two sizes are stored low byte first: 0280h is 640 KB of base memory and 0180h is 384 KB
    // of extended memory.
    cmos.reg[0x15] = 0x80;
    cmos.reg[0x16] = 0x02;
    cmos.reg[0x17] = 0x80;
    cmos.reg[0x18] = 0x01;
    cmos.Attach(m);
    // A latch returns what was last written, which is what PatternTest asks for, so both second
    // controllers are found.
    m.Latch(0xA1, 0xBE);
    m.Latch(0x8A, 0x00);
    m.SetPort(0x64, 0x1C);
    m.LoadText(0xFFFF5, "06/10/85");
    m.Fill(0xFFFFE, 0xFC, 1);
    m.LoadText(0xFE000, "COPR. VEXA 1984");
    // Mono CRTC and mode port of the MDA.
    m.Latch(0x3B5, 0x0B);
    // Video accepts an MDA as the second card only if this port reads 1 as well.
    m.SetPort(0x3B8, 0x01);
    // BIOS data area words: COM1, COM2 and, at 408h, LPT1.
    m.Poke16(0x400, 0x3F8);
    m.Poke16(0x402, 0x2F8);
    m.Poke16(0x408, 0x378);
    m.Latch(0x378, 0x00);
    // CH 4Fh is cylinder 79, so there are 80; CL 0Fh is 15 sectors and DH 1 is two heads. Type 2
    // is the 1.2 MB drive.
    diskette[0] = {true, 2, 0x4F, 0x0F, 1};
    diskette[1] = {true, 1, 0x27, 0x09, 1};
    // CH 65h and CL 91h make 614 cylinders of 17 sectors, and DH 3 makes 4 heads.
    fixed[0] = {true, 0, 0x65, 0x91, 0x03};
    m.OnInt(0x11, [this](pc::Regs& r) {
      r.eax = (r.eax & 0xFFFF0000u) | equipment;
      // The high word shows only to a caller whose own high word was zero, which is why
      // Coprocessor has to clear EAX to see the Weitek bit.
      if ((r.eax >> 16) == 0) r.eax = equipmentHigh | equipment;
    });
    m.OnInt(0x15, [this](pc::Regs& r) {
      if (r.Ah() != 0xC0) return;
      if (!configOk) {
        // AH 86h with carry set is how a BIOS refuses a function it does not have.
        r.SetAh(0x86);
        r.SetCf(true);
        return;
      }
      // The table is written at call time, so a configTable changed in setUp is the one that
      // counts. FE6F5h is F000:E6F5, the address returned in ES:BX.
      m.Load(0xFE6F5, configTable.data(), configTable.size());
      r.es = 0xF000;
      r.SetBx(0xE6F5);
      r.SetAh(0);
    });
    // A call that is not supported leaves the registers alone. AL then is not 1Ah and BL is still
    // 10h, and Video reads exactly that as no answer.
    m.OnInt(0x10, [this](pc::Regs& r) {
      if (r.Ax() == 0x1A00 && vgaBios) {
        r.SetAl(0x1A);
        r.SetBl(vgaActive);
        r.SetBh(vgaAlternate);
      } else if (r.Ah() == 0x12 && r.Bl() == 0x10 && egaBios) {
        r.SetBh(egaBh);
        r.SetBl(egaBl);
      }
    });
    m.OnInt(0x13, [this](pc::Regs& r) {
      const uint8_t d = r.Dl();
      // DL 0 to 3 selects a diskette and 80h or 81h a fixed disk; other numbers have no drive and
      // fail.
      Disk* disk = d < 4 ? &diskette[d] : (d == 0x80 || d == 0x81) ? &fixed[d - 0x80] : nullptr;
      if (!disk || !disk->present) {
        r.SetAh(d < 4 ? 0x01 : 0xAA);
        r.SetCf(true);
        return;
      }
      if (r.Ah() == 0x10) {
        r.SetAh(disk->ready ? 0 : 0xAA);
        r.SetCf(!disk->ready);
      } else if (r.Ah() == 0x08) {
        r.SetAx(0);
        r.SetBl(disk->bl);
        r.SetCh(disk->ch);
        r.SetCl(disk->cl);
        r.SetDh(disk->dh);
        r.SetCf(false);
      }
    });
    m.OnInt(0x21, [this](pc::Regs& r) {
      // DOS returns the major version in AL and the minor one in AH, so 1E03h is 3.30.
      if (r.Ah() == 0x30) r.SetAx(uint16_t(30 << 8 | dosMajor));
    });
  }

  // The block comes in by value and goes out filled. Its allPorts is overwritten from the Rig's
  // flag, and without a library the type text has to be built from the codes.
  OverlayBlock Gather(LibrarySource* library = nullptr, OverlayBlock block = {}) {
    NoLibrary none;
    SilentProbeServices services;
    InventoryPlaces places{ncb};
    block.allPorts = allPorts ? 1 : 0;
    GatherInventory(m, services, library ? *library : none, block, places);
    return block;
  }

  // Models in the XT's image: no CMOS, one PIC, no DMA page at 8Ah, CGA.
  void MakeXt() {
    // FLAGS bits that stay set, a shift that uses the full count and a string load that stops
    // early lead DetectProcessor to the 8088.
    m.flagsMaskSet = 0xF000;
    m.flagsMaskClear = 0;
    m.shiftMask = 0xFF;
    m.repLeft = 100;
    cmos.present = false;
    // The empty write handler throws the patterns away, so the port goes on reading FFh and
    // PatternTest fails.
    m.OnPortWrite(0xA1, [](uint8_t) {});
    m.SetPort(0xA1, 0xFF);
    m.OnPortWrite(0x8A, [](uint8_t) {});
    m.SetPort(0x8A, 0xFF);
    m.SetPort(0x64, 0x00);
    m.LoadText(0xFFFF5, "11/08/82");
    m.Fill(0xFFFFE, 0xFE, 1);
    configOk = false;
    egaBios = false;
    // In 426Dh bit 1 is clear, so there is no coprocessor; bits 4 and 5 hold 2, which leads to a
    // CGA; bits 6 and 7 still give two diskettes.
    equipment = 0x426D;
    m.SetPort(0x3B8, 0xFF);
    m.OnPortWrite(0x3B5, [](uint8_t) {});
    m.SetPort(0x3B5, 0xFF);
    m.Poke16(0x402, 0);
    // INT 13h AH=08h is not there for the diskettes.
    diskette[0].present = diskette[1].present = false;
  }
};

// Makes a string of a char field, so that EXPECT_EQ compares the text and not the addresses.
std::string Text(const char* field) { return std::string(field); }

// --- processor ---

struct CpuCase {
  const char* name;
  // FLAGS bits that read as one, and bits that read as zero, whatever was written.
  uint16_t set, clear;
  bool ac;
  uint8_t shiftMask;
  // The count left over after the interrupted string load; 0 is the mark of a NEC part.
  uint16_t repLeft;
  int queue;
  uint8_t code;
};

// The first six rows are three pairs that differ only in queue length, 4 or 6 bytes, and their
// codes differ by one. For the 80286 and later the queue plays no part, since DetectProcessor
// returns before it is measured.
TEST(DetectProcessorTest, CodesFromTheProcessorsAnswers) {
  const CpuCase cases[] = {
      {"8088", 0xF000, 0, false, 0xFF, 7, 4, 1},   {"8086", 0xF000, 0, false, 0xFF, 7, 6, 2},
      {"V20", 0xF000, 0, false, 0xFF, 0, 4, 3},    {"V30", 0xF000, 0, false, 0xFF, 0, 6, 4},
      {"80188", 0xF000, 0, false, 0x1F, 7, 4, 5},  {"80186", 0xF000, 0, false, 0x1F, 7, 6, 6},
      {"80286", 0, 0x7000, false, 0x1F, 0, 6, 7},  {"80386", 0, 0, false, 0x1F, 0, 6, 8},
      {"80486", 0, 0, true, 0x1F, 0, 6, 9},
  };
  for (const auto& c : cases) {
    FakeMachine m;
    m.flagsMaskSet = c.set;
    m.flagsMaskClear = c.clear;
    m.acSticks = c.ac;
    m.shiftMask = c.shiftMask;
    m.repLeft = c.repLeft;
    m.queueBytes = c.queue;
    EXPECT_EQ(DetectProcessor(m), c.code) << c.name;
    // Interrupts must be on again whichever way the detection returned.
    EXPECT_EQ(m.intsEnabled, 1) << c.name;
  }
}

// --- the inventory on recorded machines ---

struct MachineCase {
  const char* name;
  // May be null, which leaves the Rig as the default AT.
  std::function<void(Rig&)> setUp;
  std::function<void(const OverlayBlock&, Rig&)> check;
};

// Each case gets a fresh Rig, so nothing one case changes can reach the next. The check at the end
// covers the steps that switch interrupts off: PatternTest, Keyboard, the game port and the queue
// measurement must all have switched them on again.
void RunCases(const std::vector<MachineCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.setUp) c.setUp(rig);
    const OverlayBlock b = rig.Gather();
    c.check(b, rig);
    EXPECT_EQ(rig.m.intsEnabled, 1);
  }
}

TEST(GatherInventoryTest, TheAtAndTheXt) {
  RunCases({
      {"at", nullptr,
       [](const OverlayBlock& b, Rig&) {
         // The unary plus turns a uint8_t into an int, so that a failure prints a number and not a
         // character.
         EXPECT_EQ(+b.cpuType, 7);
         EXPECT_EQ(+b.fpuType, 3);
         EXPECT_EQ(+b.cmosKind, 1);
         EXPECT_EQ(+b.mcaBus, 0);
         EXPECT_EQ(+b.irqLines, 16);
         EXPECT_EQ(+b.dmaChannels, 8);
         EXPECT_EQ(+b.keyboardEnhanced, 1);
         EXPECT_EQ(+b.cmosDiskette[0], 2);
         EXPECT_EQ(+b.cmosDiskette[1], 1);
         EXPECT_EQ(+b.cmosFixedDisk[0], 2);
         EXPECT_EQ(+b.cmosDisplay, 0);
         EXPECT_EQ(+b.cmosBaseMemKb, 640);
         EXPECT_EQ(+b.cmosExtMemCfgKb, 384);
         EXPECT_EQ(+b.cmosExtMemKb, 384u);
         EXPECT_EQ(Text(b.biosDate), "06/10/85");
         // Both conditions for the suffix hold here, a ROM date and a working configuration call,
         // so the whole text is in upper case.
         EXPECT_EQ(Text(b.computerType), "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
         EXPECT_EQ(Text(b.biosCopyright), "COPR. VEXA 1984");
         EXPECT_EQ(+b.mouseType, 0xFF);
         EXPECT_EQ(+b.mouseButtons, 0);
         EXPECT_EQ(+b.serialPort[0], 0x3F8);
         EXPECT_EQ(+b.serialPort[1], 0x2F8);
         EXPECT_EQ(+b.parallelPort[0], 0x378);
         // BIOS type 2 plus 2 is code 4.
         EXPECT_EQ(+b.driveType[0], 4);
         EXPECT_EQ(+b.driveCylinders[0], 80);
         EXPECT_EQ(+b.driveSectors[0], 15);
         EXPECT_EQ(+b.driveType[1], 3);
         EXPECT_EQ(+b.driveHeads[1], 2);
         EXPECT_EQ(+b.driveType[4], 1);
         EXPECT_EQ(+b.driveBiosNumber[4], 0x80);
         EXPECT_EQ(Text(b.driveLetter[4]), "C");
         // 65h is 101, the two high bits of CL add 512, and one more makes 614.
         EXPECT_EQ(+b.driveCylinders[4], 614);
         EXPECT_EQ(+b.driveHeads[4], 4);
         EXPECT_EQ(+b.driveSectors[4], 17);
         EXPECT_EQ(+b.driveSectorBytes[4], 512);
         EXPECT_EQ(+b.networkKind, 0);
       }},
      {"xt", [](Rig& r) { r.MakeXt(); },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.cpuType, 1);
         EXPECT_EQ(+b.fpuType, 0);
         EXPECT_EQ(+b.cmosKind, 0);
         EXPECT_EQ(+b.irqLines, 8);
         EXPECT_EQ(+b.dmaChannels, 4);
         EXPECT_EQ(+b.keyboardEnhanced, 0);
         EXPECT_EQ(+b.cmosExtMemKb, 0u);
         // The configuration call fails on this machine, so no codes are added and the mixed case
         // stays.
         EXPECT_EQ(Text(b.computerType), "PC Compatible");
         EXPECT_EQ(Text(b.biosDate), "11/08/82");
         EXPECT_EQ(+b.videoType[0], 2);
         EXPECT_EQ(+b.videoType[1], 0);
         EXPECT_EQ(Text(b.videoName[0]), "CGA");
         EXPECT_EQ(+b.videoRamKb[0], 32);
         // INT 13h AH=08h unsupported and no CMOS: 360 KB.
         EXPECT_EQ(+b.driveType[0], 3);
         EXPECT_EQ(+b.driveType[1], 3);
         // These come from the 360 KB column of the fallback tables, 40 cylinders and 9 sectors,
         // because neither the BIOS nor a CMOS gives a type.
         EXPECT_EQ(+b.driveCylinders[1], 40);
         EXPECT_EQ(+b.driveSectors[1], 9);
         EXPECT_EQ(Text(b.driveLetter[1]), "B");
         EXPECT_EQ(+b.serialPort[1], 0);
       }},
  });
}

TEST(GatherInventoryTest, CoprocessorAndCmosPresence) {
  RunCases({
      {"no coprocessor bit", [](Rig& r) { r.equipment &= uint16_t(~2); },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.fpuType, 0); }},
      {"80387 inside an 80486",
       [](Rig& r) {
         // With no FLAGS bits held at zero the AT is no longer an 80286, and acSticks then chooses
         // the 80486 over the 80386.
         r.m.flagsMaskClear = 0;
         r.m.acSticks = true;
         r.equipment |= 2;
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.fpuType, 5); }},
      {"Weitek on a 386",
       [](Rig& r) {
         r.m.flagsMaskClear = 0;
         r.equipment &= uint16_t(~2);
         // Bit 24 of EAX is the Weitek bit. Bit 1 has to be clear as well, or Coprocessor returns
         // before it makes the second call.
         r.equipmentHigh = 1u << 24;
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.fpuType, 1); }},
      {"the Weitek bit means nothing on a 286",
       [](Rig& r) {
         // The same answers as in the case before, but the processor stays an 80286, for which the
         // high word is not read.
         r.equipment &= uint16_t(~2);
         r.equipmentHigh = 1u << 24;
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.fpuType, 0); }},
      {"no CMOS: the ports float", [](Rig& r) { r.cmos.present = false; },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.cmosKind, 0);
         EXPECT_EQ(+b.cmosBaseMemKb, 0);
         EXPECT_EQ(+b.cmosExtMemKb, 0u);
         // Without a CMOS the text starts with "PC", yet the date and the configuration table are
         // there, so the suffix and upper case remain.
         EXPECT_EQ(Text(b.computerType), "PC COMPATIBLE (M=FCH, S=01H, R=00H)");
       }},
      {"12h decoded as 10h", [](Rig& r) { r.cmos.aliasOf12 = 0x10; },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.cmosKind, 0); }},
      {"fixed-disk type 15 takes the extended bytes",
       [](Rig& r) {
         // FFh puts 15 in both nibbles, so both types come from the extended bytes: 19h for the
         // first disk and 1Ah for the second.
         r.cmos.reg[0x12] = 0xFF;
         r.cmos.reg[0x19] = 47;
         r.cmos.reg[0x1A] = 20;
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.cmosFixedDisk[0], 47);
         EXPECT_EQ(+b.cmosFixedDisk[1], 20);
       }},
  });
}

TEST(GatherInventoryTest, ControllersAndMouse) {
  RunCases({
      {"one PIC, no second DMA page register",
       [](Rig& r) {
         r.m.OnPortWrite(0xA1, [](uint8_t) {});
         r.m.SetPort(0xA1, 0xFF);
         r.m.OnPortWrite(0x8A, [](uint8_t) {});
         // A constant 00h agrees with the first pattern by chance and fails at 55h, which is why
         // one pattern would not be enough.
         r.m.SetPort(0x8A, 0x00);
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.irqLines, 8);
         EXPECT_EQ(+b.dmaChannels, 4);
       }},
      {"a mask register that loses a bit",
       [](Rig& r) {
         // Bit 0 is lost on each write: 00h and AAh come back unchanged, but 55h returns as 54h
         // and FFh as FEh.
         r.m.OnPortWrite(0xA1, [&m = r.m](uint8_t v) { m.SetPort(0xA1, uint8_t(v & 0xFE)); });
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.irqLines, 8); }},
      {"mouse vector pointing at IRET",
       [](Rig& r) {
         // The offset comes first and the segment second, so this is F000:0100, the linear address
         // F0100h filled below.
         r.m.SetVectorTo(0x33, {0x0100, 0xF000});
         r.m.Fill(0xF0100, 0xCF, 1);
         r.m.OnInt(0x33, [&r](pc::Regs& q) { r.calls.push_back("33"); q.SetAx(0xFFFF); });
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.mouseButtons, 0);
         EXPECT_EQ(+b.mouseType, 0xFF);
         // The handler logs each call, so an empty log shows that Mouse looked at the IRET and did
         // not call the vector.
         EXPECT_TRUE(r.calls.empty());
       }},
      {"serial mouse: BX FFFFh is two buttons",
       [](Rig& r) {
         r.m.SetVectorTo(0x33, {0x0000, 0xC801});
         // C801:0000 is linear C8010h. Its first byte only has to differ from CFh for the driver
         // to be tried.
         r.m.Fill(0xC8010, 0xEB, 1);
         r.m.OnInt(0x33, [](pc::Regs& q) {
           if (q.Ax() == 0) {
             q.SetAx(0xFFFF);
             q.SetBx(0xFFFF);
           } else if (q.Ax() == 0x24) {
             q.SetBx(0x0820);
             // CH holds the type, 2, and CL the interrupt line, 4.
             q.SetCx(0x0204);
           }
         });
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.mouseButtons, 2);
         EXPECT_EQ(+b.mouseDriverVersion, 0x0820);
         EXPECT_EQ(+b.mouseType, 2);
         EXPECT_EQ(+b.mouseIrq, 4);
       }},
      {"the reset, then the version query",
       [](Rig& r) {
         r.m.SetVectorTo(0x33, {0x0000, 0xC801});
         r.m.OnInt(0x33, [&r](pc::Regs& q) {
           r.calls.push_back(std::to_string(q.Ax()));
           if (q.Ax() == 0) {
             q.SetAx(0xFFFF);
             q.SetBx(2);
           }
         });
       },
       [](const OverlayBlock&, Rig& r) {
         // The log holds AX in decimal: 0 is the reset and 36 is function 24h.
         EXPECT_EQ(r.calls, (std::vector<std::string>{"0", "36"}));
       }},
      {"three-button mouse keeps BL",
       [](Rig& r) {
         r.m.SetVectorTo(0x33, {0x0000, 0xC801});
         r.m.OnInt(0x33, [](pc::Regs& q) {
           if (q.Ax() == 0) {
             q.SetAx(0xFFFF);
             // A BX other than FFFFh is taken at its word, so BL 3 means three buttons.
             q.SetBx(3);
           } else {
             q.SetBx(0x0620);
             q.SetCx(0x0400);
           }
         });
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.mouseButtons, 3);
         EXPECT_EQ(+b.mouseType, 4);
       }},
      {"reset without a mouse", [](Rig& r) {
         // AX must come back as FFFFh; with 0 Mouse stops after the reset and its no-mouse
         // defaults stay.
         r.m.SetVectorTo(0x33, {0x0000, 0xC801});
         r.m.OnInt(0x33, [](pc::Regs& q) { q.SetAx(0); q.SetBx(0); });
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.mouseButtons, 0);
         EXPECT_EQ(+b.mouseType, 0xFF);
         EXPECT_EQ(+b.mouseDriverVersion, 0);
       }},
  });
}

TEST(GatherInventoryTest, BiosDateAndComputerType) {
  RunCases({
      {"date at FFF6 when FFF5 is no date",
       [](Rig& r) {
         // The date then fills FFFF6h to FFFFDh. The read at FFFF5h finds a digit where the first
         // slash should be and moves on by one byte.
         r.m.Fill(0xFFFF5, 0, 1);
         r.m.LoadText(0xFFFF6, "04/15/93");
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(Text(b.biosDate), "04/15/93");
         EXPECT_EQ(Text(b.computerType), "AT COMPATIBLE (M=FCH, S=01H, R=00H)");
       }},
      {"no date: no suffix and no upper case",
       [](Rig& r) { r.m.LoadText(0xFFFF5, "0610850000"); },
       [](const OverlayBlock& b, Rig&) {
         // Ten digits without a slash fail at both addresses. Although the configuration call
         // works, a missing date is enough to drop the suffix.
         EXPECT_EQ(Text(b.biosDate), "");
         EXPECT_EQ(Text(b.computerType), "AT Compatible");
       }},
      {"configuration call fails: model byte, no suffix", [](Rig& r) { r.configOk = false; },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(Text(b.computerType), "AT Compatible"); }},
      {"Micro Channel",
       [](Rig& r) { r.configTable = {8, 0, 0xFC, 0x04, 0x00, 0xF6}; },
       [](const OverlayBlock& b, Rig&) {
         // F6h differs from the default feature byte 70h in having bit 1 set, and that alone turns
         // the AT into a Micro Channel machine.
         EXPECT_EQ(+b.mcaBus, 1);
         EXPECT_EQ(Text(b.computerType), "PS/2 COMPATIBLE (M=FCH, S=04H, R=00H)");
       }},
      {"Micro Channel notice at E000h first",
       [](Rig& r) {
         r.configTable = {8, 0, 0xFC, 0x04, 0x00, 0xF6};
         // The Rig's usual notice is still in the ROM, so finding this one shows that the range at
         // E000h was tried first.
         r.m.LoadText(0xE0100, "(C) COPYRIGHT VEXA CORP. 1987");
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(Text(b.biosCopyright), "(C) COPYRIGHT VEXA CORP. 1987"); }},
      {"no notice anywhere", [](Rig& r) { r.m.Fill(0xFE000, 0, 16); },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(Text(b.biosCopyright), ""); }},
  });
}

// Builds one library record: the description and the date, each with its NUL, one more NUL, then
// model, submodel and revision as 16-bit words, low byte first. A -1 becomes FFh FFh.
std::string Record(std::string_view description, std::string_view date, int16_t model, int16_t sub,
                   int16_t rev) {
  std::string s(description);
  s.push_back('\0');
  s += date;
  s.push_back('\0');
  s.push_back('\0');
  for (int16_t w : {model, sub, rev}) {
    s.push_back(char(w & 0xFF));
    s.push_back(char((w >> 8) & 0xFF));
  }
  return s;
}

TEST(GatherInventoryTest, LibraryMatchReplacesTypeAndDate) {
  struct Case {
    const char* name;
    std::string file;
    std::string type, date;
  };
  // Differs from the machine in the submodel only, 02h against 01h, so it must be passed over.
  const std::string other = Record("Other AT", "06/10/85", 0xFC, 0x02, 0x00);
  const std::string match = Record("Vexa AT Model 339", "06/10/85", 0xFC, 0x01, 0x00);
  // The limit is 16384 bytes. One byte more and BytesLibrary refuses the file, so even the
  // matching record at its start goes unused. A lone NUL reads as an empty description, which ends
  // the file before the match behind it.
  const Case cases[] = {
      {"match after another", other + match, "Vexa AT Model 339", "06/10/85"},
      {"no match", other, "AT COMPATIBLE (M=FCH, S=01H, R=00H)", "06/10/85"},
      {"empty description ends the file", other + std::string(1, '\0') + match,
       "AT COMPATIBLE (M=FCH, S=01H, R=00H)", "06/10/85"},
      {"16385 bytes are not read", match + std::string(16385 - match.size(), 'x'),
       "AT COMPATIBLE (M=FCH, S=01H, R=00H)", "06/10/85"},
      {"exactly 16384 bytes are", match + std::string(16384 - match.size(), '\0'), "Vexa AT Model 339",
       "06/10/85"},
  };
  for (const auto& c : cases) {
    Rig rig;
    BytesLibrary lib(c.file);
    const OverlayBlock b = rig.Gather(&lib);
    EXPECT_EQ(Text(b.computerType), c.type) << c.name;
    EXPECT_EQ(Text(b.biosDate), c.date) << c.name;
  }
  // The date compares ignoring case, and the record's spelling is kept.
  Rig rig;
  // BiosDate checks only the two slashes, so letters pass as a date and give the comparison a case
  // to ignore.
  rig.m.LoadText(0xFFFF5, "ab/cd/ef");
  BytesLibrary lib(Record("Lettered", "AB/CD/EF", 0xFC, 1, 0));
  const OverlayBlock b = rig.Gather(&lib);
  EXPECT_EQ(Text(b.computerType), "Lettered");
  // The ROM says "ab/cd/ef"; the record's own spelling replaces it in the block.
  EXPECT_EQ(Text(b.biosDate), "AB/CD/EF");
  // With the configuration call failing, the record must say -1 twice.
  Rig xt;
  xt.configOk = false;
  // The model then comes from the ROM byte FCh, while submodel and revision are -1, so the record
  // has to hold the same three values.
  BytesLibrary xtLib(Record("Wants -1", "06/10/85", 0xFC, -1, -1));
  EXPECT_EQ(Text(xt.Gather(&xtLib).computerType), "Wants -1");
}

TEST(ComputerTypeRecordsTest, LookupSeesCutFieldsAndNoRecordPastTheTable) {
  const std::string longName(40, 'N');
  // The description has 40 characters and is cut to 30; the date has ten and is cut to eight. The
  // lookup compares the cut date, so "01/02/19" finds a record written with "01/02/1999".
  auto rec = FindComputerType(Record(longName, "01/02/1999", 1, 2, 3), 1, 2, 3, "01/02/19");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->description, std::string(30, 'N'));
  EXPECT_EQ(rec->biosDate, "01/02/19");

  const std::string one = Record("A", "01/01/90", 1, 1, 1);
  const std::string wanted = Record("B", "02/02/92", 2, 2, 2);
  // Leaves from one byte to all but one of the second record. However much is there, a record that
  // ends early must not be found, not even when only the last byte of its revision is lacking.
  for (size_t cut = 1; cut < wanted.size(); ++cut)
    EXPECT_FALSE(FindComputerType(one + wanted.substr(0, cut), 2, 2, 2, "02/02/92")) << cut;

  // The table is filled to its capacity with copies of one record, so the wanted one is the first
  // that has no room. The record inside the table must be found and the one behind it must not.
  std::string full;
  for (int i = 0; i < kComputerTypeCapacity; ++i) full += one;
  EXPECT_TRUE(FindComputerType(full + wanted, 1, 1, 1, "01/01/90"));
  EXPECT_FALSE(FindComputerType(full + wanted, 2, 2, 2, "02/02/92"));
}

TEST(GatherInventoryTest, MicroChannelSlots) {
  // Feature byte F6h has bit 1 set; without it Run does not call McaSlots at all.
  auto mca = [](Rig& r) { r.configTable = {8, 0, 0xFC, 0x04, 0x00, 0xF6}; };
  RunCases({
      {"extended CMOS: slot count and ids at 35i",
       [mca](Rig& r) {
         mca(r);
         r.cmos.extPresent = true;
         r.cmos.ext[0x18E] = 4;
         // Slot 1 starts at 35 * 1 and slot 3 at 35 * 3 = 105, each with its low byte first, so
         // FEh and 8Eh make 8EFEh.
         r.cmos.ext[35] = 0xEF;
         r.cmos.ext[36] = 0xEF;
         r.cmos.ext[105] = 0xFE;
         r.cmos.ext[106] = 0x8E;
         // Known values in the five cells that McaSlots overwrites; the check expects them back
         // after the run.
         for (int i = 0; i < 5; ++i) r.cmos.ext[0x186 + i] = uint8_t(0x30 + i);
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.cmosKind, 2);
         EXPECT_EQ(+b.mcaSlotCount, 4);
         EXPECT_EQ(+b.mcaAdapterId[0], 0);
         EXPECT_EQ(+b.mcaAdapterId[1], 0xEFEF);
         EXPECT_EQ(+b.mcaAdapterId[3], 0x8EFE);
         // The computer type was built before the extended CMOS raised the kind.
         EXPECT_EQ(Text(b.computerType), "PS/2 COMPATIBLE (M=FCH, S=04H, R=00H)");
         for (int i = 0; i < 5; ++i) EXPECT_EQ(r.cmos.ext[0x186 + i], 0x30 + i);
       }},
      {"25 slots are cut to the 20 the table holds",
       [mca](Rig& r) {
         mca(r);
         r.cmos.extPresent = true;
         r.cmos.ext[0x18E] = 25;
         // The low id byte of slot i is i + 1, so the last entry that fits, number 19, must hold
         // 20.
         for (int i = 0; i < 25; ++i) r.cmos.ext[35 * i] = uint8_t(i + 1);
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.mcaSlotCount, 20);
         EXPECT_EQ(+b.mcaAdapterId[19], 20);
         EXPECT_EQ(+b.cmosExtMemKb, 384u);  // the field after the table is untouched
       }},
      {"without extended CMOS: four slots from the CMOS",
       [mca](Rig& r) {
         mca(r);
         // Without the extended CMOS the ids start at register 19h, two bytes each: slot 0 is
         // 1234h, and slot 3 at 1Fh and 20h is 5678h.
         r.cmos.reg[0x19] = 0x34;
         r.cmos.reg[0x1A] = 0x12;
         r.cmos.reg[0x1F] = 0x78;
         r.cmos.reg[0x20] = 0x56;
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.cmosKind, 1);
         EXPECT_EQ(+b.mcaSlotCount, 4);
         EXPECT_EQ(+b.mcaAdapterId[0], 0x1234);
         EXPECT_EQ(+b.mcaAdapterId[3], 0x5678);
       }},
      {"no slots off Micro Channel", nullptr,
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.mcaSlotCount, 0); }},
  });
}

// The default Rig answers the EGA query but not 1A00h, so most cases take the path that tests the
// ports for a second card. Setting vgaBios turns a case to the path where the BIOS names both
// displays itself.
TEST(GatherInventoryTest, Video) {
  RunCases({
      {"EGA colour with an MDA beside it", nullptr,
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.videoType[0], 4);
         EXPECT_EQ(+b.videoType[1], 1);
         EXPECT_EQ(Text(b.videoName[0]), "EGA");
         EXPECT_EQ(Text(b.videoName[1]), "MDA");
         EXPECT_EQ(+b.videoRamKb[0], 256);
         EXPECT_EQ(+b.videoRamKb[1], 4);
       }},
      {"a mono CRTC without the MDA's mode port is no MDA", [](Rig& r) { r.m.SetPort(0x3B8, 0xFF); },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.videoType[1], 0);
         EXPECT_EQ(Text(b.videoName[1]), "None");
       }},
      {"mono EGA looks for no MDA", [](Rig& r) { r.egaBh = 1; },
       [](const OverlayBlock& b, Rig&) {
         // BH 1 makes the primary a mono EGA. Video then skips the test at 3B4h, and the Rig's MDA
         // registers must not produce a second card.
         EXPECT_EQ(+b.videoType[0], 5);
         EXPECT_EQ(Text(b.videoName[0]), "Mono EGA");
         EXPECT_EQ(+b.videoType[1], 0);
       }},
      {"1A00h: both codes, no port tests",
       [](Rig& r) {
         r.vgaBios = true;
         // The active display stays at its default of 8, so BL and BH report a VGA with an MDA
         // beside it.
         r.vgaAlternate = 1;
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.videoType[0], 8);
         EXPECT_EQ(+b.videoType[1], 1);
         EXPECT_EQ(Text(b.videoName[0]), "VGA");
         EXPECT_EQ(Text(b.videoName[1]), "MDA");
         // A write to either CRTC index port would mean that Video went on testing for a second
         // card after 1A00h had already named it.
         for (auto& [port, v] : r.m.outs) {
           EXPECT_NE(port, 0x3B4);
           EXPECT_NE(port, 0x3D4);
         }
       }},
      {"Super VGA by the 3CDh latch",
       [](Rig& r) {
         r.vgaBios = true;
         // As a latch the port returns both patterns, which SuperVgaLatch takes as proof; the
         // check then wants the old 00h back.
         r.m.Latch(0x3CD, 0x00);
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.videoType[0], 100);
         EXPECT_EQ(Text(b.videoName[0]), "Super VGA");
         // The size still comes from the EGA query, BL 3, whatever the name became.
         EXPECT_EQ(+b.videoRamKb[0], 256);
         EXPECT_EQ(r.m.In(0x3CD), 0x00);
       }},
      {"unknown code named by its number",
       [](Rig& r) {
         r.vgaBios = true;
         // NameDisplay has no name for 9, so the number itself becomes part of the text.
         r.vgaActive = 9;
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(Text(b.videoName[0]), "9 EGA"); }},
      {"1A00h with BL 0Fh or more falls back to the EGA query",
       [](Rig& r) {
         r.vgaBios = true;
         // 10h is not below 0Fh, so the answer is passed over although AL says the call is
         // supported.
         r.vgaActive = 0x10;
       },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.videoType[0], 4); }},
      {"MDA primary with a CGA's CRTC beside it",
       [](Rig& r) {
         r.egaBios = false;
         // Bits 4 and 5 at 3 report a monochrome display, which counts only because the EGA query
         // goes unanswered here.
         r.equipment = uint16_t((r.equipment & ~0x30) | 0x30);
         // The latch lets the colour CRTC hold the test value 64h. With no EGA BIOS the second
         // card can then only be named a CGA.
         r.m.Latch(0x3D5, 0x07);
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.videoType[0], 1);
         EXPECT_EQ(+b.videoType[1], 2);
         EXPECT_EQ(Text(b.videoName[1]), "CGA");
         EXPECT_EQ(r.m.In(0x3D5), 0x07);
       }},
      {"video BIOS notice",
       [](Rig& r) {
         // The signature 55h AAh at C000:0000 is what lets Video scan for the notice at all.
         r.m.Load(0xC0000, "\x55\xAA\x20", 3);
         r.m.LoadText(0xC0010, "(C) Copyright Vexa Graphics Inc. 1984");
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(Text(b.videoCopyright), "(C) Copyright Vexa Graphics Inc. 1984");
       }},
      {"no ROM signature: no video notice", [](Rig& r) { r.m.LoadText(0xC0010, "(C) Copyright"); },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(Text(b.videoCopyright), ""); }},
  });
}

TEST(GatherInventoryTest, PortsAndDrives) {
  RunCases({
      {"duplicate LPTs keep the first",
       [](Rig& r) {
         // 40Ah and 40Ch are the words of LPT2 and LPT3, so all three name the same port.
         r.m.Poke16(0x40A, 0x378);
         r.m.Poke16(0x40C, 0x378);
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.parallelPort[0], 0x378);
         EXPECT_EQ(+b.parallelPort[1], 0);
         EXPECT_EQ(+b.parallelPort[2], 0);
         EXPECT_EQ(+b.parallelPort[3], 0);
       }},
      {"LPT3 equal to LPT2, FFF0h and a port that does not latch",
       [](Rig& r) {
         // Words from FFF0h up are dropped before the latch test, so no port is touched for this
         // one.
         r.m.Poke16(0x408, 0xFFF0);
         r.m.Poke16(0x40A, 0x278);
         r.m.Poke16(0x40C, 0x278);
         r.m.Latch(0x278, 0);
         // 404h is the word for COM3, and 3E8h is the address expected at that position.
         r.m.Poke16(0x404, 0x3E8);
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.parallelPort[0], 0);
         EXPECT_EQ(+b.parallelPort[1], 0x278);
         EXPECT_EQ(+b.parallelPort[2], 0);
         EXPECT_EQ(+b.serialPort[2], 0x3E8);
       }},
      {"a BDA word that is not the candidate is no port", [](Rig& r) { r.m.Poke16(0x402, 0x3E8); },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.serialPort[1], 0); }},
      {"allPorts: COM3 by its IIR, game axes",
       [](Rig& r) {
         // 01h has bits 3 to 7 clear and passes for an 8250, so COM3 is present; 08h has bit 3
         // set, so COM4 is not.
         r.m.SetPort(0x3EA, 0x01);
         r.m.SetPort(0x2EA, 0x08);
         r.allPorts = true;
         // Axes 0 and 1 fall back within the wait; 2 and 3 never fire.
         auto firedAt = std::make_shared<uint32_t>(~0u);
         // The write notes the fake clock. Reads at that same time give F3h, with axis bits 0 and
         // 1 set, and reads after the wait give F0h. The shared pointer keeps the noted time alive
         // after setUp has returned.
         r.m.OnPortWrite(0x201, [&m = r.m, firedAt](uint8_t) { *firedAt = m.waitedMs; });
         r.m.OnPortRead(0x201, [&m = r.m, firedAt] { return uint8_t(m.waitedMs == *firedAt ? 0xF3 : 0xF0); });
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.serialPort[2], 0x3E8);
         EXPECT_EQ(+b.serialPort[3], 0);
         EXPECT_EQ(+b.gameAxes, 2);
         // Four axes at 100 ms each.
         EXPECT_EQ(r.m.waitedMs, 400u);
       }},
      {"more than two diskettes: the fixed disk is E",
       [](Rig& r) {
         // Bits 6 and 7 now hold 3, which means four diskettes.
         r.equipment = uint16_t(r.equipment | 0xC0);
         // Type 4 becomes code 6, the 1.44 MB drive, and CL 12h is its 18 sectors.
         r.diskette[2] = r.diskette[3] = {true, 4, 0x4F, 0x12, 1};
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.driveType[3], 6);
         EXPECT_EQ(Text(b.driveLetter[3]), "D");
         EXPECT_EQ(Text(b.driveLetter[4]), "E");
         EXPECT_EQ(+b.driveSectors[3], 18);
       }},
      {"CMOS types when INT 13h AH=08h fails",
       [](Rig& r) {
         r.diskette[0].present = r.diskette[1].present = false;
         // 43h gives A type 4 and B type 3. With 2 added they are codes 6 and 5, and those choose
         // the cylinders and sectors from the fallback tables.
         r.cmos.reg[0x10] = 0x43;
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.driveType[0], 6);
         EXPECT_EQ(+b.driveCylinders[0], 80);
         EXPECT_EQ(+b.driveSectors[0], 18);
         EXPECT_EQ(+b.driveType[1], 5);
         EXPECT_EQ(+b.driveSectors[1], 9);
         EXPECT_EQ(+b.driveSectorBytes[1], 512);
       }},
      {"a diskette code past 1.44 MB reads as unknown",
       [](Rig& r) { r.diskette[0].bl = 5; },
       [](const OverlayBlock& b, Rig&) { EXPECT_EQ(+b.driveType[0], 2); }},
      {"two fixed disks, the second not ready",
       [](Rig& r) {
         r.fixed[1] = {true, 0, 0xFF, 0xFF, 0x0F};
         // The drive is present, but AH=10h answers AAh, so its geometry is not asked for and
         // entry 5 stays zero.
         r.fixed[1].ready = false;
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.driveType[4], 1);
         EXPECT_EQ(+b.driveType[5], 0);
         EXPECT_EQ(Text(b.driveLetter[5]), "");
       }},
      {"second fixed disk D",
       [](Rig& r) { r.fixed[1] = {true, 0, 0xFF, 0xFF, 0x0F}; },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.driveBiosNumber[5], 0x81);
         EXPECT_EQ(Text(b.driveLetter[5]), "D");
         // CH FFh and CL FFh give 255 + 768 + 1 = 1024 cylinders, the most this format can say,
         // and 63 sectors.
         EXPECT_EQ(+b.driveCylinders[5], 1024);
         EXPECT_EQ(+b.driveHeads[5], 16);
         EXPECT_EQ(+b.driveSectors[5], 63);
       }},
      {"ready but no geometry: no disk",
       [](Rig& r) {
         // Answers for all drives alike: the ready test succeeds and the geometry call fails.
         // Drives then has to skip the fixed disks but still fill the diskettes.
         r.m.OnInt(0x13, [](pc::Regs& q) {
           if (q.Ah() == 0x10) q.SetAh(0);
           else { q.SetAh(0x01); q.SetCf(true); }
         });
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.driveType[4], 0);
         EXPECT_EQ(+b.driveType[0], 4);  // CMOS fallback for the diskettes
       }},
  });
}

TEST(GatherInventoryTest, Network) {
  auto netbios = [](Rig& r) {
    r.m.SetVectorTo(0x5C, {0x0200, 0x1313});
    r.m.OnInt(0x5C, [&r](pc::Regs& q) {
      // Looks at the last byte of the 64-byte control block. If Network had not cleared it all,
      // the log would say "5C dirty".
      const bool zeroed = r.m.memory()[r.ncb.Linear() + 63] == 0;
      r.calls.push_back(zeroed ? "5C" : "5C dirty");
      // Refuses with 03h only if the command byte is 7Fh, so the case also proves that the command
      // was written before the call.
      if (r.m.memory()[r.ncb.Linear()] == 0x7F) q.SetAl(0x03);
    });
  };
  auto ipx = [](Rig& r) {
    r.m.OnInt(0x2F, [](pc::Regs& q) {
      if (q.Ax() == 0x7A00) q.SetAl(0xFF);
    });
  };
  RunCases({
      {"NetBIOS",
       [netbios](Rig& r) {
         // Gives the block old contents, without which the check for clearing would prove nothing.
         r.m.Fill(r.ncb.Linear(), 0x55, 64);
         netbios(r);
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.networkKind, 1);
         EXPECT_EQ(+b.netbiosPresent, 1);
         EXPECT_EQ(r.calls, std::vector<std::string>{"5C"});
       }},
      {"IPX wins over NetBIOS",
       [netbios, ipx](Rig& r) {
         netbios(r);
         ipx(r);
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.networkKind, 2);
         // Both facts are kept: the kind says IPX, while the NetBIOS flag still records the
         // earlier find.
         EXPECT_EQ(+b.netbiosPresent, 1);
       }},
      {"a NetBIOS vector into the ROM is not called",
       [netbios](Rig& r) {
         netbios(r);
         // The handler would still answer, so the empty log shows that segment F000h alone was the
         // reason not to call.
         r.m.SetVectorTo(0x5C, {0xFF53, 0xF000});
       },
       [](const OverlayBlock& b, Rig& r) {
         EXPECT_EQ(+b.networkKind, 0);
         EXPECT_TRUE(r.calls.empty());
       }},
      {"DOS 2 has no network",
       [netbios, ipx](Rig& r) {
         netbios(r);
         ipx(r);
         // Both networks would answer, but Network returns on the DOS version before asking
         // either.
         r.dosMajor = 2;
       },
       [](const OverlayBlock& b, Rig&) {
         EXPECT_EQ(+b.networkKind, 0);
         EXPECT_EQ(+b.netbiosPresent, 0);
       }},
  });
}

TEST(GatherInventoryTest, ProbedRegistersAreWrittenBack) {
  Rig rig;
  rig.vgaBios = true;
  // The starting values differ from the last pattern each test writes (FFh for the two
  // controllers, AAh for 3CDh and 378h), so a register left unrestored would show.
  rig.m.Latch(0x3CD, 0x40);
  rig.m.Latch(0x3D5, 0x0E);
  rig.m.Latch(0xA1, 0xBE);
  rig.m.Latch(0x8A, 0x12);
  rig.m.Latch(0x378, 0x5A);
  rig.cmos.reg[0x10] = 0x21;
  rig.cmos.reg[0x12] = 0x20;
  rig.Gather();
  EXPECT_EQ(rig.cmos.reg[0x10], 0x21);
  EXPECT_EQ(rig.cmos.reg[0x12], 0x20);
  EXPECT_EQ(rig.m.In(0xA1), 0xBE);
  EXPECT_EQ(rig.m.In(0x8A), 0x12);
  EXPECT_EQ(rig.m.In(0x3CD), 0x40);
  EXPECT_EQ(rig.m.In(0x378), 0x5A);
  // The 1A00h path leaves the CRTCs alone; the EGA path tests the mono one.
  Rig ega;
  ega.m.Latch(0x3B5, 0x0B);
  ega.Gather();
  EXPECT_EQ(ega.m.In(0x3B5), 0x0B);
  bool tested = false;
  // Proves that 64h really reached the CRTC; otherwise the unchanged 0Bh could simply mean that no
  // test took place.
  for (auto& [port, v] : ega.m.outs) tested |= port == 0x3B5 && v == 0x64;
  EXPECT_TRUE(tested);
}

TEST(GatherInventoryTest, StaleFieldsFromAnEarlierRunAreCleared) {
  OverlayBlock stale{};
  auto* bytes = reinterpret_cast<uint8_t*>(&stale);
  // A5h in each byte makes a field show up that was neither cleared nor set by the second run.
  std::memset(bytes, 0xA5, sizeof stale);
  SetFieldText(stale.programDirectory, "C:\\RKV\\");
  // These two are read as switches, and A5h would turn the extra port search and the progress
  // reports on.
  stale.allPorts = 0;
  stale.showProgress = 0;
  Rig rig;
  rig.MakeXt();
  NoLibrary none;
  SilentProbeServices services;
  // Called directly, because the stale block has to go in as it is and be checked in place.
  GatherInventory(rig.m, services, none, stale, InventoryPlaces{rig.ncb});
  EXPECT_EQ(+stale.mcaBus, 0);
  EXPECT_EQ(+stale.mcaSlotCount, 0);
  EXPECT_EQ(+stale.mcaAdapterId[0], 0);
  EXPECT_EQ(+stale.networkKind, 0);
  EXPECT_EQ(+stale.netbiosPresent, 0);
  // Entry 5 is the second fixed disk, which this machine does not have, so only the clearing can
  // have made it 0.
  EXPECT_EQ(+stale.driveType[4 + 1], 0);
  EXPECT_EQ(+stale.cmosDiskette[0], 0);
  EXPECT_EQ(+stale.cmosExtMemCfgKb, 0);
  EXPECT_EQ(+stale.reserved415[0], 0);
  // The control part is the main program's and stays.
  EXPECT_EQ(Text(stale.programDirectory), "C:\\RKV\\");
  // Lies before cpuType, where the clearing starts, so it still holds the fill byte.
  EXPECT_EQ(+stale.currentMenu, 0xA5);
}

// Keeps the progress subjects in the order they arrive and ignores the other services.
class RecordingServices : public ProbeServices {
 public:
  void ShowErrorLine(std::string_view) override {}
  void Progress(std::string_view subject) override { subjects.emplace_back(subject); }
  void ScanAddress(uint32_t) override {}
  std::string IdString() override { return {}; }
  std::vector<std::string> subjects;
};

// Goes through all four combinations of bus and switch. "MCA" may appear only with the bus bit
// set, right after "Computer Type", and with showProgress at 0 the list must be empty.
TEST(GatherInventoryTest, ProgressSubjectsOnlyWhenAsked) {
  for (bool mca : {false, true}) {
    for (uint8_t show : {0, 1}) {
      Rig rig;
      if (mca) rig.configTable = {8, 0, 0xFC, 0x04, 0x00, 0xF6};
      OverlayBlock b{};
      b.showProgress = show;
      NoLibrary none;
      RecordingServices services;
      GatherInventory(rig.m, services, none, b, InventoryPlaces{rig.ncb});
      std::vector<std::string> want;
      if (show) {
        want = {"BIOS Equipment", "DMA Controllers", "Computer Type"};
        if (mca) want.push_back("MCA");
        for (const char* s : {"Video Type", "Ports", "Drives", "Network"}) want.push_back(s);
      }
      EXPECT_EQ(services.subjects, want) << mca << int(show);
    }
  }
}

// The name is put in upper case, and a backslash is added when the directory does not end in one.
TEST(ServiceLibrarySourceTest, FileNameFromTheProgramDirectory) {
  EXPECT_EQ(ServiceLibrarySource::FileName("c:\\rkv\\"), "C:\\RKV\\MLIB.SPL");
  EXPECT_EQ(ServiceLibrarySource::FileName("C:\\RKV"), "C:\\RKV\\MLIB.SPL");
}

}  // namespace
}  // namespace kv
