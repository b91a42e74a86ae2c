#pragma once
// The transfer's disk side on the running DOS: INT 21h calls on texts and
// data in memory blocks DOS gives for the dialog's time, so the program's
// own areas and the overlays' memory are left alone.
#include <cstdint>
#include <string>

#include "link/file_transfer.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

class DosTransferDisk final : public TransferDisk {
 public:
  DosTransferDisk(pc::Memory& memory, pc::Cpu& cpu) : memory_(memory), cpu_(cpu) {}
  ~DosTransferDisk() override { Release(); }
  DosTransferDisk(const DosTransferDisk&) = delete;
  DosTransferDisk& operator=(const DosTransferDisk&) = delete;

  bool CheckDirectory(std::string& path) override;
  bool MakeDirectory(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool FindFirst(const std::string& pattern, std::string* name, uint32_t* size) override;
  bool FindNext(std::string* name, uint32_t* size) override;
  uint16_t Create(const std::string& path) override;
  uint16_t OpenRead(const std::string& path) override;
  long Read(uint16_t handle, uint8_t* data, uint16_t count) override;
  long Write(uint16_t handle, const uint8_t* data, uint16_t count) override;
  bool Close(uint16_t handle) override;
  bool Delete(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool AllocBuffer(uint32_t bytes) override;
  void FreeBuffer() override;
  void Release() override;

 private:
  static constexpr uint16_t kPathBytes = 128;
  static constexpr uint16_t kDtaOffset = 2 * kPathBytes;
  static constexpr uint16_t kWorkParagraphs = (kDtaOffset + 128) / 16;
  pc::Regs Dos(pc::Regs r);
  // Into slot 0 or 1 of the work block; false when too long or no memory.
  bool PutPath(int slot, const std::string& text);
  pc::Regs PathCall(uint16_t ax, const std::string& path, uint16_t cx = 0);
  bool Search(bool first, const std::string& pattern, uint8_t attributes, std::string* name, uint32_t* size,
              uint8_t* attribute);
  bool NextNormal(bool first, const std::string& pattern, std::string* name, uint32_t* size);

  pc::Memory& memory_;
  pc::Cpu& cpu_;
  uint16_t work_ = 0, buffer_ = 0;
  uint32_t bufferBytes_ = 0;
  std::string searchPattern_;
};

}  // namespace kv
