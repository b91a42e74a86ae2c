#pragma once
// The Config menu's "Interrupts and DMA Assignments": each interrupt line
// with its mask state and the devices on it, the serial ports' lines found
// by a live trial, and the DMA channels. The POS adapter view lists the
// Micro Channel slots with the POS library's names.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "overlay/client/service_client.h"
#include "overlay/records/overlay_block.h"
#include "probe/machine_access.h"

namespace kv {

inline constexpr char kInterruptsTitle[] = "Interrupts and DMA Assignments";
inline constexpr char kPosTitle[] = "POS Adapter Information";
inline constexpr char kPosHeading[] = "Slot   POS I.D.   Description";
inline constexpr char kPosNotFound[] = "* Not found in adapter library *";
inline constexpr int kUnidentified = 16;

// The 17 device texts: lines 0..15 and the unidentified devices.
using IrqTexts = std::array<std::string, 17>;

// Finds the line a serial port interrupts on: 2..7, or 0 when no trial
// answered (or Esc stopped it; then `escaped` is set).
using SerialLineTrial = std::function<int(uint16_t base, bool& escaped)>;

// The device texts of the fixed assignments, the mouse, the serial ports
// (through `trial` except the link's port) and the parallel ports.
IrqTexts AssignInterrupts(const OverlayBlock& b, const SerialLineTrial& trial);
// The live trial on the lines 2..7, skipping the link's line while a
// session is open, so the link keeps its interrupt.
int TrySerialLines(ServiceClient& c, MachineAccess& machine, pc::FarPtr stub, const OverlayBlock& b,
                   uint16_t base, bool& escaped);

void DrawInterrupts(ServiceClient& c, const OverlayBlock& b, uint8_t masterMask, uint8_t slaveMask,
                    const IrqTexts& texts);
void ShowInterrupts(ServiceClient& c, const OverlayBlock& b, MachineAccess& machine);

void DrawPosRows(ServiceClient& c, const OverlayBlock& b, const std::function<std::string(uint16_t)>& lookup,
                 int top, int rows);
void ShowPosAdapters(ServiceClient& c, const OverlayBlock& b);

}  // namespace kv
