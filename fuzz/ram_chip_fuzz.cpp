// RAMCHIP.SPL on arbitrary bytes: a map is taken only whole and valid, and
// every lookup and drawing on it stays within its tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mainmenu/ram_chip_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto map = kv::ParseRamChipMap(std::span<const uint8_t>(data, size));
  if (!map) return 0;
  if (size != kv::kRamChipMapBytes) std::abort();
  for (uint32_t address = 0; address < 0x1000000; address += 0x3F3F1) {
    const kv::RamChipHit hit = kv::FindRamChip(*map, address);
    if (hit.board >= kv::kRamBoards || hit.bank >= kv::kRamBanks || hit.lane > 3) std::abort();
    if (hit.bank >= 0) kv::DrawBank(*map, hit.board, hit.bank, true, true, true, "*6543210p", hit.lane);
  }
  return 0;
}
