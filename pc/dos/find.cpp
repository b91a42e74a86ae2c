/*
 * Moves the state of a DOS file search between guest memory and C++ structs, and keeps the
 * captured listing that a search walks. Start returns a slot and tag; kept in the DTA through
 * WriteDtaState, they let a later call reach the same listing through Get. Once the slot is ended
 * or reused, the old tag no longer matches and Get returns null.
 */
#include "pc/dos/find.h"

namespace pc::dos {

bool AttributeMatches(uint8_t entryAttr, uint8_t searchAttr) {
  if (searchAttr == kAttrVolume) return (entryAttr & kAttrVolume) != 0;
  if (entryAttr & kAttrVolume) return false;
  uint8_t special = entryAttr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  // Read-only and archive bits were masked out, so they cannot exclude an entry. A hidden
  // directory (0x12) searched with 0x10 leaves 0x02 and fails.
  return (special & ~searchAttr) == 0;
}

DtaState ReadDtaState(Memory& mem, FarPtr dta) {
  DtaState s;
  s.drive = mem.Read8(dta.seg, uint16_t(dta.off + kDtaDrive));
  mem.ReadFar(dta.seg, uint16_t(dta.off + kDtaPattern), s.pattern.data(), 11);
  s.searchAttr = mem.Read8(dta.seg, uint16_t(dta.off + kDtaSearchAttr));
  s.index = mem.Read16(dta.seg, uint16_t(dta.off + kDtaIndex));
  s.slot = mem.Read16(dta.seg, uint16_t(dta.off + kDtaSlot));
  s.tag = mem.Read32(dta.seg, uint16_t(dta.off + kDtaTag));
  return s;
}

void WriteDtaState(Memory& mem, FarPtr dta, const DtaState& s) {
  mem.Write8(dta.seg, uint16_t(dta.off + kDtaDrive), s.drive);
  mem.WriteFar(dta.seg, uint16_t(dta.off + kDtaPattern), s.pattern.data(), 11);
  mem.Write8(dta.seg, uint16_t(dta.off + kDtaSearchAttr), s.searchAttr);
  mem.Write16(dta.seg, uint16_t(dta.off + kDtaIndex), s.index);
  mem.Write16(dta.seg, uint16_t(dta.off + kDtaSlot), s.slot);
  mem.Write32(dta.seg, uint16_t(dta.off + kDtaTag), s.tag);
}

void WriteDtaEntry(Memory& mem, FarPtr dta, const FoundEntry& e) {
  mem.Write8(dta.seg, uint16_t(dta.off + kDtaAttr), e.attribute);
  mem.Write16(dta.seg, uint16_t(dta.off + kDtaTime), e.time);
  mem.Write16(dta.seg, uint16_t(dta.off + kDtaDate), e.date);
  mem.Write32(dta.seg, uint16_t(dta.off + kDtaSize), e.size);
  char name[13] = {};
  // Stopping at 12 characters leaves the last zero byte as the terminator.
  for (size_t i = 0; i < e.name.size() && i < 12; ++i) name[i] = e.name[i];
  mem.WriteFar(dta.seg, uint16_t(dta.off + kDtaName), name, 13);
}

std::pair<uint16_t, uint32_t> SearchTable::Start(std::vector<SearchCandidate> candidates) {
  uint16_t slot = next_;
  next_ = uint16_t((next_ + 1) % kSlots);
  uint32_t tag = nextTag_++;
  // Tag 0 marks an empty slot, so the counter skips it when it wraps.
  if (nextTag_ == 0) nextTag_ = 1;
  slots_[slot] = Slot{tag, std::move(candidates)};
  return {slot, tag};
}

const std::vector<SearchCandidate>* SearchTable::Get(uint16_t slot, uint32_t tag) const {
  if (slot >= kSlots || tag == 0 || slots_[slot].tag != tag) return nullptr;
  // The pointer refers into the table and goes stale when Start reuses the slot or End clears it.
  return &slots_[slot].candidates;
}

void SearchTable::End(uint16_t slot, uint32_t tag) {
  if (slot < kSlots && tag != 0 && slots_[slot].tag == tag) slots_[slot] = Slot{};
}

}  // namespace pc::dos
