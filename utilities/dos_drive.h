#pragma once
// What the file utilities ask DOS directly: the drive question, the
// absolute disk read and a depth-first walk of a drive's directory tree.
// Find first / find next run with a search record of their own per level,
// kept in the overlay's work block, so a level's search survives the
// levels below it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "overlay/client/service_client.h"

namespace kv {

// Far address of the overlay's own scratch memory and its size.
struct WorkArea {
  pc::FarPtr at;
  uint16_t bytes = 0;
};

// 0 = A: .. 25 = Z:, or -1 on Esc. Diskette letters need the equipment
// word's diskette bits; `hardOnly` refuses them always.
int SelectDosDrive(ServiceClient& c, int column, int row, bool hardOnly);

// INT 25h: the register form, and the packet form when DOS answers 0207h
// (a partition too large for it). True when the sectors were read.
bool DosAbsoluteRead(ServiceClient& c, uint8_t drive, uint32_t firstSector, uint16_t count, pc::FarPtr buffer,
                     pc::FarPtr packet);

struct FoundEntry {
  std::string name;
  uint8_t attribute = 0;
  uint32_t size = 0;
  bool IsDirectory() const;
};

// Every entry matching `pattern` (a full DOS pattern, attributes 1Fh),
// in the order DOS gives them, at most `limit`. The search record lives at
// `dta`; DOS's own record is put back afterwards.
std::vector<FoundEntry> FindAll(ServiceClient& c, pc::FarPtr dta, const std::string& pattern, size_t limit);

class DirectoryWalk {
 public:
  static constexpr uint16_t kSlotBytes = 160;
  static constexpr uint16_t kPathOffset = 48;  // after the 43-byte search record
  static constexpr size_t kPathMax = kSlotBytes - kPathOffset - 1;
  static constexpr int kEntryLimit = 100000;  // entries over the whole walk

  struct Visitor {
    // A directory ("C:\DIR\") before its entries; false stops the walk.
    std::function<bool(const std::string& dir)> enter;
    // Each entry of it other than "." and ".."; false stops the walk.
    // Directories are visited before the walk descends into them.
    std::function<bool(const std::string& dir, const FoundEntry& e)> entry;
    // After its entries and subdirectories.
    std::function<void(const std::string& dir, bool finished)> leave;
  };

  // The walk keeps one slot per level in `stack` (kSlotBytes each), so
  // stack.bytes / kSlotBytes is its depth limit; deeper directories and
  // paths too long for a slot are not entered.
  DirectoryWalk(ServiceClient& c, WorkArea stack) : c_(c), stack_(stack) {}

  // Walks drive `drive` (0 = A:) from its root. True when it ran to the end.
  bool Run(uint8_t drive, const Visitor& v);
  int skipped() const { return skipped_; }

 private:
  pc::FarPtr Slot(int level) const;
  bool Find(int level, bool first, FoundEntry* e);
  void PutPath(int level, const std::string& path);

  ServiceClient& c_;
  WorkArea stack_;
  int skipped_ = 0;
};

// "NAME.EXT" into name and ".EXT"; an empty part takes the default.
void SplitFileSpec(const std::string& spec, const std::string& emptyName, const std::string& emptyExtension,
                   std::string* name, std::string* extension);

}  // namespace kv
