#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/core/memory.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_path.h"
#include "pc/dos/dos_state.h"
#include "pc/dos/kernel_tables.h"
#include "pc/dos/psp.h"

namespace pc::dos {

// PSP fields of the job file table (kPspJft, kPspJftSize, kPspJftPointer).
inline constexpr uint8_t kJftUnused = 0xFF;
inline constexpr int kDefaultJftSize = 20;

// 44h/00h device information of a character device.
uint16_t DeviceInfoForDevice(DosDevice d);

// One system file table entry.
struct OpenFile {
  bool used = false;
  bool permanent = false;  // AUX, CON, PRN of the first three entries
  int refs = 0;
  DosDevice device = DosDevice::kNone;  // kNone: a disk file
  int drive = 0;
  int fd = -1;
  std::filesystem::path host;
  std::string dosName;  // "NAME.EXT"
  uint16_t mode = 0;    // 3Dh AL: access in bits 0-2, no-inherit in bit 7
  uint32_t position = 0;
  uint32_t size = 0;
  uint8_t attribute = 0;
  uint16_t deviceInfo = 0;  // 44h/00h answer
  uint16_t time = 0, date = 0;
  uint16_t ownerPsp = 0;
  bool written = false;
  bool timeSet = false;  // 57h/01h: keep the stamp at close

  bool CanRead() const { return (mode & 7) == 0 || (mode & 7) == 2; }
  bool CanWrite() const { return (mode & 7) == 1 || (mode & 7) == 2; }
};

// The system file table (FILES= entries) and the job file tables in the
// PSPs that index it. Every change is mirrored into the kernel's SFT.
class FileHandles {
 public:
  FileHandles(Memory& mem, DosState& state, KernelTables* tables);

  void SetLimit(int files);  // at least 8, at most 254
  int limit() const { return int(sft_.size()); }

  // A new process's JFT: size 20 at PSP:32h, pointer to PSP:18h, and the
  // standard handles 0-4 (CON, CON, CON, AUX, PRN).
  void InitProcess(uint16_t psp);
  // EXEC: the child's JFT copies the parent's, except no-inherit files.
  void Inherit(uint16_t parentPsp, uint16_t childPsp);
  void CloseAll(uint16_t psp);

  OpenFile* Get(uint16_t handle);  // in the current PSP; null when not open
  int Allocate();                  // a free SFT entry, or -1
  DosError Install(int sft, uint16_t* handle);  // a free JFT slot for it
  DosError Close(uint16_t handle);
  DosError Dup(uint16_t handle, uint16_t* newHandle);
  DosError ForceDup(uint16_t handle, uint16_t target);
  OpenFile& entry(int index) { return sft_[size_t(index)]; }
  int IndexOf(const OpenFile* f) const { return int(f - sft_.data()); }
  void Mirror(int index);
  void MirrorAll();

  // Runs when the last reference to a file goes (close the host file).
  std::function<void(OpenFile&)> finalClose;

 private:
  struct Jft {
    FarPtr table;
    uint16_t size = 0;
  };
  Jft JftOf(uint16_t psp);
  int SlotSft(const Jft& j, uint16_t handle);
  void Release(int index);

  Memory& mem_;
  DosState& state_;
  KernelTables* tables_;
  std::vector<OpenFile> sft_;
};

}  // namespace pc::dos
