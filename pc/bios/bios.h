#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/core/regs.h"
#include "pc/profile/profile.h"

namespace pc {

class DiskDrives;

// Where POST writes its messages (the Machine prints them with INT 10h TTY).
// POST shows, one line each:
//   the vendor line of the profile, then its copyright text;
//   "<cpu> processor" ("8088", "NEC V20", "80286", ...);
//   "<fpu> coprocessor" ("8087", "80287", "80387", "Integrated") or
//   "No coprocessor", and "Weitek coprocessor" when one is fitted;
//   "Base memory 640 KB OK" (counted in 64 KB steps through Update) and
//   "Extended memory 384 KB OK" when there is extended memory;
//   "Memory error at 2A000h" for each 64 KB block that failed its test;
//   "CMOS battery failed", "CMOS checksum error", "CMOS memory size mismatch";
//   "Diskette drive A: 1.44 MB", "Fixed disk 0: 615 cylinders, 4 heads,
//   17 sectors (20 MB)", "Serial port COM1 at 3F8h", "Parallel port LPT1 at
//   378h", "Game port", "PS/2 mouse" (or "Bus mouse", "Serial mouse",
//   "InPort mouse").
class PostScreen {
 public:
  virtual ~PostScreen() = default;
  virtual void Line(std::string_view text) = 0;
  // Rewrites the line being built (the running memory count).
  virtual void Update(std::string_view) {}
};

// The system BIOS: ROM image, vector table, POST and the services of
// INT 08h 09h 11h 12h 15h 16h 18h 19h 1Ah 70h. It talks to the machine only
// through memory, ports and the vector table, as a real BIOS does.
class Bios {
 public:
  // `idle` runs while a BIOS wait has nothing to do (the Machine advances
  // time to the next event and services the front end); without one the
  // wait jumps the clock to its next event. `boot` tries to start a system
  // and returns false when there is no bootable disk.
  Bios(Memory& mem, Ports& ports, Cpu& cpu, Clock& clock, const Profile& profile,
       std::function<void()> idle = {}, std::function<bool()> boot = {});
  ~Bios();
  Bios(const Bios&) = delete;
  Bios& operator=(const Bios&) = delete;

  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
  void SetBoot(std::function<bool()> boot) { boot_ = std::move(boot); }
  // The drives INT 13h works on; without them, drives of the profile with
  // images in memory.
  void SetDisks(DiskDrives* disks) { disks_ = disks; }

  // The ROM image and the vector table.
  void Install();
  // Power-on self test: interrupt controllers, timer, memory count, the
  // data area, CMOS checks, option ROMs, video mode. Leaves IF set.
  void Post(PostScreen& out);
  // The "no system disk" prompt: message, a key, another boot attempt.
  void NoSystemDisk();
  // What a JMP FAR FFFF:0000 does: follows the jump in ROM (throws
  // RebootRequest through the reset handler).
  void JumpToReset();

  uint32_t extendedKb() const { return extendedKb_; }  // as POST counted it
  uint32_t owner() const { return owner_; }

  // The services, as the stubs call them.
  void Int08(Regs& r);
  void Int09(Regs& r);
  void Int11(Regs& r);
  void Int12(Regs& r);
  void Int13(Regs& r);
  void Int15(Regs& r);
  void Int16(Regs& r);
  void Int18(Regs& r);
  void Int19(Regs& r);
  void Int1A(Regs& r);
  void Int70(Regs& r);

 private:
  // post.cpp
  void InitInterruptControllers();
  void InitTimer();
  uint32_t CountBase(PostScreen& out, bool test);
  uint32_t CountExtended(PostScreen& out, bool test);
  void FillDataArea(uint32_t memKb);
  void CheckCmos(PostScreen& out, uint32_t baseKb);
  void ScanOptionRoms(uint32_t from, uint32_t to);
  void SetInitialVideoMode();
  void ShowDevices(PostScreen& out);
  uint16_t EquipmentWord() const;
  bool HasEbda() const;
  // int16.cpp: the ring at 0040:001A..
  bool StoreKey(uint16_t word);
  bool PeekRaw(uint16_t* word);
  void DropKey();
  void FlushKeys();
  // int09.cpp
  void Beep();
  void ProcessScan(uint8_t code);
  // int1a.cpp
  uint8_t CmosRead(uint8_t reg);
  void CmosWrite(uint8_t reg, uint8_t value);
  bool RtcRunning();
  bool WaitUpdateDone();
  // waits, bounded by time: idle until `done` or `deadline`
  void WaitUntil(const std::function<bool()>& done, Ticks deadline);
  void Eoi(bool slave);
  // int13.cpp
  DiskDrives& Disks();
  void Tty(std::string_view text);
  void DefaultIrq(int irq);
  void Reset(Regs& r);
  // The adapters' ROMs and RAM in the upper memory area.
  void PlaceAdapterMemory();

  Memory& mem_;
  Ports& ports_;
  Cpu& cpu_;
  Clock& clock_;
  const Profile& profile_;
  std::function<void()> idle_;
  std::function<bool()> boot_;
  uint32_t owner_;
  uint32_t extendedKb_ = 0;
  DiskDrives* disks_ = nullptr;
  std::unique_ptr<DiskDrives> ownDisks_;
};

}  // namespace pc
