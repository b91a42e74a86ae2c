#include "pc/bios/bios.h"

#include "pc/bios/bda.h"
#include "pc/bios/rom_image.h"
#include "pc/core/machine_events.h"
#include "pc/devices/disk_drives.h"

namespace pc {
namespace {
// Stub slots in the ROM stub area; slot 0 is the reset target.
enum Slot : int {
  kSlotReset = 0, kSlotInt08, kSlotInt09, kSlotInt11, kSlotInt12, kSlotInt15, kSlotInt16,
  kSlotInt18, kSlotInt19, kSlotInt1A, kSlotInt70, kSlotIrqDefault  // + one per spare IRQ
};
// A wait that finds time standing still this often has nothing left to wait for.
constexpr int kStillLimit = 100000;
}  // namespace

Bios::Bios(Memory& mem, Ports& ports, Cpu& cpu, Clock& clock, const Profile& profile,
           std::function<void()> idle, std::function<bool()> boot)
    : mem_(mem), ports_(ports), cpu_(cpu), clock_(clock), profile_(profile),
      idle_(std::move(idle)), boot_(std::move(boot)), owner_(cpu.NewOwner()) {}

Bios::~Bios() { cpu_.RemoveOwner(owner_); }

void Bios::Install() {
  BuildSystemRom(mem_, profile_);
  auto stub = [&](int slot, Handler fn) { return cpu_.InstallStub(RomStubSlot(slot), std::move(fn), owner_); };
  stub(kSlotReset, [this](Regs& r) { Reset(r); });

  const FarPtr iret{kRomDummyIret, kBiosSeg};
  for (int v = 0; v < 256; ++v) cpu_.SetVector(uint8_t(v), iret);
  // User vectors start out null, so programs can tell them free.
  for (int v = 0x60; v <= 0x67; ++v) cpu_.SetVector(uint8_t(v), FarPtr{});

  cpu_.SetVector(0x08, stub(kSlotInt08, [this](Regs& r) { Int08(r); }));
  cpu_.SetVector(0x09, stub(kSlotInt09, [this](Regs& r) { Int09(r); }));
  cpu_.SetVector(0x11, stub(kSlotInt11, [this](Regs& r) { Int11(r); }));
  cpu_.SetVector(0x12, stub(kSlotInt12, [this](Regs& r) { Int12(r); }));
  // INT 13h sits below the video and printer services at the top of the stub area.
  cpu_.SetVector(0x13, cpu_.InstallStub(RomStubSlot(kRomStubCount - 3), [this](Regs& r) { Int13(r); }, owner_));
  cpu_.SetVector(0x15, stub(kSlotInt15, [this](Regs& r) { Int15(r); }));
  cpu_.SetVector(0x16, stub(kSlotInt16, [this](Regs& r) { Int16(r); }));
  cpu_.SetVector(0x18, stub(kSlotInt18, [this](Regs& r) { Int18(r); }));
  cpu_.SetVector(0x19, stub(kSlotInt19, [this](Regs& r) { Int19(r); }));
  cpu_.SetVector(0x1A, stub(kSlotInt1A, [this](Regs& r) { Int1A(r); }));

  // Spare hardware lines get a handler that acknowledges them, so a stray
  // request cannot leave its in-service bit set for good.
  int slot = kSlotIrqDefault;
  for (int irq = 2; irq <= 7; ++irq) {
    cpu_.SetVector(uint8_t(0x08 + irq), stub(slot++, [this, irq](Regs&) { DefaultIrq(irq); }));
  }
  if (profile_.slavePic) {
    cpu_.SetVector(0x70, stub(kSlotInt70, [this](Regs& r) { Int70(r); }));
    for (int irq = 9; irq <= 15; ++irq) {
      cpu_.SetVector(uint8_t(0x70 + irq - 8), stub(slot++, [this, irq](Regs&) { DefaultIrq(irq); }));
    }
  }

  cpu_.SetVector(0x1D, FarPtr{kRomVideoParams, kBiosSeg});
  cpu_.SetVector(0x1E, FarPtr{kRomDisketteTable, kBiosSeg});
  cpu_.SetVector(0x1F, FarPtr{});  // no upper graphics font until a program loads one
  cpu_.SetVector(0x41, FixedDiskTable(profile_, 0));
  cpu_.SetVector(0x46, FixedDiskTable(profile_, 1));

  SealRom(mem_, kSystemRomBase, kSystemRomSize);
  PlaceAdapterMemory();
}

void Bios::PlaceAdapterMemory() {
  for (const OptionRomProfile& o : profile_.optionRoms) {
    std::vector<uint8_t> image(size_t(o.kb) * 1024 - 1, 0);
    std::copy(o.copyright.begin(), o.copyright.end(), image.begin() + kOptionRomTextAt);
    uint32_t len = PlaceOptionRom(mem_, o.address, std::move(image));
    // A shadowed copy is RAM holding the same bytes.
    if (o.shadowed) mem_.MapRam(o.address & ~(Memory::kPageSize - 1), (len + Memory::kPageSize - 1) & ~(Memory::kPageSize - 1));
  }
  for (const UpperRamProfile& u : profile_.upperRam) {
    mem_.MapRam(u.address, uint32_t(u.kb) * 1024);
    mem_.FillFar(uint16_t(u.address >> 4), 0, 0, size_t(u.kb) * 1024);
  }
}

void Bios::Reset(Regs&) {
  bool warm = mem_.Read16(kBdaSeg, kBdaResetFlag) == kWarmBootMagic;
  throw RebootRequest{warm};
}

void Bios::JumpToReset() {
  // Follow the JMP FAR at FFFF:0000 as the processor would.
  uint32_t at = kSystemRomBase + kRomResetJump;
  if (mem_.ReadPhys(at) != 0xEA) throw MachineFault("FFFF:0000 holds no reset jump");
  FarPtr target{uint16_t(mem_.ReadPhys(at + 1) | (mem_.ReadPhys(at + 2) << 8)),
                uint16_t(mem_.ReadPhys(at + 3) | (mem_.ReadPhys(at + 4) << 8))};
  Regs r;
  cpu_.CallFar(target, r);
  throw MachineFault("reset entry returned");
}

void Bios::Eoi(bool slave) {
  if (slave) ports_.Out(0xA0, 0x20);
  ports_.Out(0x20, 0x20);
}

void Bios::DefaultIrq(int irq) {
  // Keep the in-service bits in 0040:006B, as AT BIOSes do, then acknowledge.
  bool slave = irq >= 8;
  ports_.Out(slave ? 0xA0 : 0x20, 0x0B);  // OCW3: read ISR
  uint8_t isr = ports_.In(slave ? 0xA0 : 0x20);
  mem_.Write8(kBdaSeg, kBdaIntFlag, isr ? isr : 0xFF);
  if (isr) Eoi(slave);
}

void Bios::WaitUntil(const std::function<bool()>& done, Ticks deadline) {
  // Waits with interrupts enabled, as the BIOS's own loops do, so the
  // timer and keyboard keep being served.
  cpu_.Sti();
  int still = 0;
  while (!done() && clock_.Now() < deadline) {
    Ticks before = clock_.Now();
    // A timed wait must not overshoot: it moves time itself, to its
    // deadline at most (frames still run at the safe point). Only an open
    // wait, for a key, hands the machine to the idle routine.
    if (idle_ && deadline == UINT64_MAX) {
      idle_();
    } else {
      Ticks left = deadline - clock_.Now();
      clock_.WaitForEvent(left < kOscHz ? left : kOscHz);
    }
    cpu_.SafePoint();
    still = clock_.Now() == before ? still + 1 : 0;
    if (still > kStillLimit) throw MachineFault("BIOS wait: time no longer advances");
  }
}

void Bios::Tty(std::string_view text) {
  for (char c : text) {
    Regs r;
    r.SetAh(0x0E);
    r.SetAl(uint8_t(c));
    r.SetBx(0x0007);
    cpu_.Int(0x10, r);
  }
}

void Bios::Int11(Regs& r) {
  uint16_t equip = mem_.Read16(kBdaSeg, kBdaEquipment);
  if (profile_.cpu >= CpuType::k80386) {
    // 386 software passes EAX = 0 and reads a Weitek from bit 24.
    r.eax = (r.eax & 0xFEFF0000u) | equip | (profile_.weitek ? 0x01000000u : 0);
  } else {
    r.SetAx(equip);
  }
}

void Bios::Int12(Regs& r) { r.SetAx(mem_.Read16(kBdaSeg, kBdaMemoryKb)); }

void Bios::Int18(Regs&) { NoSystemDisk(); }

void Bios::Int19(Regs&) {
  if (boot_ && boot_()) return;
  NoSystemDisk();
}

void Bios::NoSystemDisk() {
  // Every round needs a key, so the loop is as long as the user wants.
  for (;;) {
    Tty("\r\nNo system disk. Insert a system disk and press any key.\r\n");
    Regs k;
    k.SetAh(0x00);
    cpu_.Int(0x16, k);
    if (boot_ && boot_()) return;
  }
}

}  // namespace pc
