#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace pc::dos {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// DOS rule: normal files always match; hidden, system and directory
// entries only when the search asks for them; the volume label only when
// the search asks for it alone.
bool AttributeMatches(uint8_t entryAttr, uint8_t searchAttr);

// What 4Eh/4Fh put in the DTA after the reserved part.
struct FoundEntry {
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
  std::string name;  // "NAME.EXT"
};

// DTA offsets.
inline constexpr uint16_t kDtaDrive = 0x00;
inline constexpr uint16_t kDtaPattern = 0x01;  // 11 bytes, FCB form
inline constexpr uint16_t kDtaSearchAttr = 0x0C;
inline constexpr uint16_t kDtaIndex = 0x0D;    // next candidate
inline constexpr uint16_t kDtaSlot = 0x0F;     // search table slot
inline constexpr uint16_t kDtaTag = 0x11;      // 32-bit check of the slot
inline constexpr uint16_t kDtaAttr = 0x15;
inline constexpr uint16_t kDtaTime = 0x16;
inline constexpr uint16_t kDtaDate = 0x18;
inline constexpr uint16_t kDtaSize = 0x1A;
inline constexpr uint16_t kDtaName = 0x1E;

// The search state kept in the DTA's reserved bytes, so that searches
// with different DTAs run side by side (one per directory level of a walk).
struct DtaState {
  uint8_t drive = 0;  // 1 = A:
  std::array<char, 11> pattern{};
  uint8_t searchAttr = 0;
  uint16_t index = 0;
  uint16_t slot = 0;
  uint32_t tag = 0;
};
DtaState ReadDtaState(Memory& mem, FarPtr dta);
void WriteDtaState(Memory& mem, FarPtr dta, const DtaState& s);
void WriteDtaEntry(Memory& mem, FarPtr dta, const FoundEntry& e);

// A directory listing captured when a search starts; later calls walk it,
// so deleting the files found on the way (a remove-files walk) does not
// make the search skip entries. The table is bounded: the oldest search
// is dropped first and then ends with "no more files".
struct SearchCandidate {
  std::string name;  // "NAME.EXT", "." or ".."
  std::filesystem::path host;
};
class SearchTable {
 public:
  static constexpr size_t kSlots = 128;
  // Returns the slot and its tag.
  std::pair<uint16_t, uint32_t> Start(std::vector<SearchCandidate> candidates);
  const std::vector<SearchCandidate>* Get(uint16_t slot, uint32_t tag) const;
  void End(uint16_t slot, uint32_t tag);

 private:
  struct Slot {
    uint32_t tag = 0;
    std::vector<SearchCandidate> candidates;
  };
  std::array<Slot, kSlots> slots_{};
  uint32_t nextTag_ = 1;
  uint16_t next_ = 0;
};

}  // namespace pc::dos
