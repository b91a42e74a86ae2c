#pragma once
// The transfer's disk side on the running DOS, through the main program's
// file services: paths and data sit in memory blocks DOS gives for the
// dialog's time, so the program's own areas and the overlays' memory are
// left alone. Only making and removing a directory are DOS calls of its own.
#include <cstdint>
#include <string>

#include "kernel/files/file_services.h"
#include "link/file_transfer.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

class DosTransferDisk final : public TransferDisk {
 public:
  DosTransferDisk(FileServices& files, pc::Memory& memory, pc::Cpu& cpu)
      : files_(files), memory_(memory), cpu_(cpu) {}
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
  // Two path slots (a rename's from and to), then a found file's name.
  static constexpr uint16_t kPathBytes = FileServices::kMaxPathBytes;
  static constexpr uint16_t kNameOffset = 2 * kPathBytes;
  static constexpr uint16_t kNameBytes = 16;
  static constexpr uint16_t kWorkParagraphs = (kNameOffset + kNameBytes) / 16;
  pc::Regs Dos(pc::Regs r);
  // Into slot 0 or 1 of the work block; null when too long or no memory.
  pc::FarPtr PutPath(int slot, const std::string& text);
  std::string ReadText(pc::FarPtr at, size_t max);
  bool DirectoryCall(uint8_t function, const std::string& path);
  bool Found(uint32_t size, std::string* name, uint32_t* sizeOut);

  FileServices& files_;
  pc::Memory& memory_;
  pc::Cpu& cpu_;
  uint16_t work_ = 0, buffer_ = 0;
  uint32_t bufferBytes_ = 0;
};

}  // namespace kv
