#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/dos/device_chain.h"
#include "pc/dos/dos_versions.h"
#include "pc/dos/kernel_tables.h"
#include "pc/profile/profile.h"

namespace pc::dos {

// Faults the inventory must cope with, laid into the built structures.
enum class Corruption : uint8_t {
  kDeviceChainCycle,        // the last device links back to CON
  kDeviceChainUnterminated, // the last device links into the vector table
  kBadMcbSignature,         // the last MCB of the chain loses its 'M'/'Z'
  kMcbAfterZ,               // an MCB look-alike in the paragraph after 'Z'
  kSftCycle,                // the last file table links to the first
  kBufferCycle,             // DOS 2/3: the last buffer links to the first
  kTooManyBuffers,          // DOS 2/3: 120 buffers (call before Build)
};

// The DOS kernel's tables in machine memory, laid out for the profile's DOS
// version (see dos_versions.h for the map), and the first MCBs: the system
// block(s) and one free block to the top of base memory.
class KernelLayout : public KernelTables {
 public:
  KernelLayout(Memory& memory, const Profile& profile);

  // Upper memory for DOS=UMB (DOS 5 and DR DOS), paragraphs [first, end). Without it
  // Build takes the longest stretch of unmapped pages in C800h..EFFFh.
  // Either way Build maps RAM there.
  void SetUmbRange(uint16_t first, uint16_t end) { umbRange_ = {first, end}; }

  void Build();

  // --- KernelTables ---
  FarPtr ListOfLists() const override { return {layout_.listOffset, dosSeg_}; }
  uint16_t FirstMcb() const override { return firstMcb_; }
  int SftCount() const override;
  FarPtr SftEntry(int index) const override;
  void WriteSftEntry(int index, const SftInfo& info) override;
  void ClearSftEntry(int index) override;
  int LastDrive() const override { return lastDrive_; }
  void SetCurrentDirectory(int drive, std::string_view path) override;
  void SetDriveValid(int drive, bool valid) override;

  const DosVersionLayout& Layout() const { return layout_; }
  uint16_t DosSegment() const { return dosSeg_; }
  uint16_t ProgramMcb() const { return programMcb_; }  // first MCB after the system blocks
  uint16_t BaseTop() const { return baseTop_; }        // paragraph past base memory
  uint16_t UmbFirstMcb() const { return umbFirst_; }   // 0 without UMBs
  int BlockUnits() const { return blockUnits_; }
  FarPtr NulDevice() const { return {uint16_t(layout_.listOffset + layout_.nul), dosSeg_}; }
  FarPtr CdsEntry(int drive) const;  // null without a CDS or out of range
  FarPtr DpbFor(int drive) const;    // null when the drive has none
  DeviceChain Devices() const { return DeviceChain(memory_, NulDevice()); }

  // Lays a fault into the built tables (the dos: faults). Returns false
  // when it does not apply to this version or state.
  bool Corrupt(Corruption kind);

 private:
  struct Block {
    FarPtr at;
    int count;
  };
  void Clear(uint16_t seg, uint32_t paras);
  uint16_t Alloc(uint16_t paras);  // inside the first MCB's block
  uint16_t SubBlock(char letter, uint16_t paras, std::string_view name);
  void BuildBiosDevices();
  void BuildDrivers();
  void BuildDpbs();
  void BuildFileTables();
  void BuildFcbs();
  void BuildBuffers();
  void BuildCds();
  void BuildStacks();
  void BuildMcbs();
  void WriteList();
  void WriteMcb(uint16_t seg, char sig, uint16_t owner, uint16_t paras, std::string_view name);
  uint16_t DataParasNeeded() const;
  std::optional<std::pair<uint16_t, uint16_t>> PickUmbRange();
  void WriteCdsEntry(int drive, std::string_view path, uint16_t flags);

  Memory& memory_;
  const Profile& profile_;
  const DosVersionLayout& layout_;
  bool corruptTooManyBuffers_ = false;
  std::optional<std::pair<uint16_t, uint16_t>> umbRange_;

  uint16_t dosSeg_ = 0, firstMcb_ = 0, programMcb_ = 0, baseTop_ = 0, umbFirst_ = 0;
  uint16_t allocNext_ = 0;  // next free paragraph in the system block
  int blockUnits_ = 0, lastDrive_ = 0;
  FarPtr dpbFirst_, clock_, con_, firstDriver_, cds_, buffersPtr_, fcbTable_;
  FarPtr lastBiosDevice_, firstBiosDevice_, biosBlockDevice_;
  std::vector<FarPtr> dpbs_;     // per block unit
  std::vector<Block> sftBlocks_;
  std::vector<FarPtr> bufferHeaders_;
  struct Pending {               // drivers waiting for their place
    InstallableDriver driver;
    uint16_t seg;
  };
  std::vector<Pending> drivers_;
};

}  // namespace pc::dos
