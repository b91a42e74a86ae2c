#pragma once
// The RAM chip map editor of the Settings menu and the chip lookup that the
// editor's F7 and the log viewer's F7 open.
#include <cstdint>
#include <string>
#include <string_view>

#include "mainmenu/ram_chip_map.h"
#include "overlay/client/service_client.h"

namespace kv {

inline constexpr char kRamChipEditTitle[] = "Edit RAM Chip Map";
inline constexpr char kRamChipLookupTitle[] = "RAM Chip Lookup";
inline constexpr char kNotOnAnyBoard[] = "This memory address is not on any boards in the RAM Chip Map.";
inline constexpr char kAllBitsGood[] = "76543210p";
// The board screen answers F1 with the Settings item it came from.
inline constexpr char kRamChipHelpName[] = "SETT";
inline constexpr int kRamChipHelpItem = 3;

// The map in "<directory>RAMCHIP.SPL", or the default map when the file
// is missing or damaged.
RamChipMap LoadRamChipMap(ServiceClient& c, std::string_view programDirectory);

// Address -1: the user types it (starting from 0 and all bits good);
// otherwise the search runs at once with the address and pattern given.
void RamChipLookup(ServiceClient& c, const RamChipMap& map, int64_t address, std::string bits);

// Edits the map board by board; End writes RAMCHIP.SPL, Esc leaves it.
void EditRamChipMap(ServiceClient& c, std::string_view programDirectory);

}  // namespace kv
