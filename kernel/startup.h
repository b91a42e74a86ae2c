#pragma once
// RKV's start-up steps: the command-line switches, the start-up screen, the
// Config items the inventory rules out, the log buffer, the default test
// settings, the "Press any key to begin" wait and the command-line help.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/records/log_control.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/test_settings.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "ui/keys.h"
#include "ui/prompt_line.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace kv {

inline constexpr char kGatheringText[] = "Gathering information, please wait...";
inline constexpr char kPressAnyKeyText[] = "Press any key to begin";
inline constexpr char kOverlayLoadErrorText[] = "\nError loading overlay file.\n";

struct RkvSwitches {
  bool help = false;  // /? or /H
  bool allPorts = false;
  bool memoryDetail = false;
  bool umaDetail = false;
  bool noSnow = false;
  friend bool operator==(const RkvSwitches&, const RkvSwitches&) = default;
};

// The switches of a command tail: each blank-separated argument that starts
// with "/" counts by its next two characters, folded to upper case ("/nsx"
// is /NS; "/Hxyz" and "/?" are help); anything else is ignored.
RkvSwitches ParseSwitches(std::string_view tail);
// The command tail of a PSP (count at 80h, text after it), bounded by the
// 127 bytes the PSP has room for.
std::string CommandTail(pc::Memory& memory, uint16_t psp);
// Sets allPorts, memoryDetail, umaDetail and noSnow.
void ApplySwitches(const RkvSwitches& switches, OverlayBlock& block);

// Items of the Config pull-down (menu 0) the inventory rules out: CMOS edit
// without CMOS, EMM and XMM information without their drivers, network
// information without a network, POS adapters off the Micro Channel.
inline constexpr int kConfigMenu = 0;
inline constexpr int kConfigItems = 9;
std::vector<int> ConfigItemsToDisable(const OverlayBlock& block, const EmsInfo& ems,
                                      const XmsInfo& xms);

// The test settings the first Tests menu starts from. `highestBaseAddress`:
// the last byte of base memory (from the memory map).
TestSettings DefaultTestSettings(const OverlayBlock& block, uint32_t highestBaseAddress,
                                 const EmsInfo& ems, const XmsInfo& xms);

// programDirectory + "KV.LOG", upper case.
std::string LogFilePath(std::string_view programDirectory);
// The log text's DOS block: 8192 bytes, or 512 less at a time down to 512;
// size and segment stay 0 when even that cannot be had.
void AllocateLogBuffer(pc::Cpu& cpu, LogControl& log);

// The backdrop over the whole page, the framed window with the product
// name and version on its top row and kGatheringText on its row 15.
void ShowStartupScreen(Screen& screen, WindowManager& windows, std::string_view productName,
                       std::string_view versionText);

// Up to `steps` 1 ms steps, kPressAnyKeyText shown for 500 and hidden for
// 250 of every 750; ends at the first key, which it consumes. The prompt
// line is held meanwhile (no help legend) and every hold released after.
// Returns the key, or 0 when the time ran out.
inline constexpr int kWaitToBeginSteps = 10000;
int WaitToBegin(KeyReader& keys, PromptLine& prompt, int steps = kWaitToBeginSteps);

}  // namespace kv
