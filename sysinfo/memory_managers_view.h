#pragma once
// The Config menu's "EMM Information" and XMM windows: what the start-up
// analysis stored about the expanded and extended memory drivers and the
// upper memory. Nothing is probed again.
#include <cstdint>
#include <string_view>

#include "overlay/client/service_client.h"
#include "overlay/records/memory_map.h"

namespace kv {

inline constexpr char kEmmTitle[] = "EMM Information";
inline constexpr char kEmmPrintTitle[] = "EMS Overview";
inline constexpr char kXmmPrintTitle[] = "XMS Overview";
inline constexpr char kEmsInactive[] = "EMS functions are currently inactive.";

std::string_view UmbAllocationName(uint32_t umbTotal, uint8_t umbProvider);

// Draw one window's contents (the window is open); for the tests too.
void DrawEmmInformation(ServiceClient& c, const EmsInfo& ems, const MemoryMap& map);
void DrawXmmInformation(ServiceClient& c, const XmsInfo& xms, uint32_t cmosExtMemKb);

void ShowEmmInformation(ServiceClient& c, const EmsInfo& ems, const MemoryMap& map);
void ShowXmmInformation(ServiceClient& c, const XmsInfo& xms, uint32_t cmosExtMemKb);

}  // namespace kv
