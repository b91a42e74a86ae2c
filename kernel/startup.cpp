#include "kernel/startup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "dosapi/memory_blocks.h"
#include "pc/core/regs.h"
#include "ui/sound.h"

namespace kv {
namespace {

constexpr uint8_t kSolidBlock = 219;
constexpr uint16_t kTailOffset = 0x80;
constexpr size_t kMaxTail = 127;
// 80 columns by 25 rows.
constexpr int kPageCells = 2000;

// toupper is undefined for negative values, which a plain char above 127 can be.
char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

RkvSwitches ParseSwitches(std::string_view tail) {
  RkvSwitches s;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    const size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    // Trailing blanks leave an empty argument here; the size check below drops it.
    const std::string_view arg = tail.substr(start, i - start);
    if (arg.size() < 2 || arg[0] != '/') continue;
    const char a = Upper(arg[1]);
    // The zero matches no letter, so "/A" alone sets nothing, while "/H" needs no second letter.
    const char b = arg.size() > 2 ? Upper(arg[2]) : '\0';
    if (a == '?' || a == 'H') s.help = true;
    if (a == 'A' && b == 'P') s.allPorts = true;
    if (a == 'M' && b == 'D') s.memoryDetail = true;
    if (a == 'U' && b == 'D') s.umaDetail = true;
    if (a == 'N' && b == 'S') s.noSnow = true;
  }
  return s;
}

std::string CommandTail(pc::Memory& memory, uint16_t psp) {
  // The count byte could claim up to 255, so it is capped before it is used to read on.
  const size_t count = std::min<size_t>(memory.Read8(psp, kTailOffset), kMaxTail);
  std::string tail;
  for (size_t i = 0; i < count; ++i) {
    const char c = char(memory.Read8(psp, uint16_t(kTailOffset + 1 + i)));
    if (c == '\r') break;
    tail += c;
  }
  return tail;
}

void ApplySwitches(const RkvSwitches& switches, OverlayBlock& block) {
  // Flags are only raised, so one already set in the block survives a missing switch.
  if (switches.allPorts) block.allPorts = 1;
  if (switches.memoryDetail) block.memoryDetail = 1;
  if (switches.umaDetail) block.umaDetail = 1;
  if (switches.noSnow) block.noSnow = 1;
}

std::vector<int> ConfigItemsToDisable(const OverlayBlock& block, const EmsInfo& ems,
                                      const XmsInfo& xms) {
  std::vector<int> items;
  if (block.cmosKind == 0) items.push_back(1);
  if (ems.state == 0) items.push_back(5);
  if (xms.version == 0) items.push_back(6);
  if (block.networkKind == 0) items.push_back(7);
  if (block.mcaBus != 1) items.push_back(8);
  return items;
}

TestSettings DefaultTestSettings(const OverlayBlock& block, uint32_t highestBaseAddress,
                                 const EmsInfo& ems, const XmsInfo& xms) {
  TestSettings t{};
  t.passes = 1;
  t.pauseMode = 0;
  t.serialMaxBaud = 9600;
  t.baseStartKb = 0;
  // The address is that of the last byte, hence the + 1: 9FFFFh gives 655360 / 1024 = 640.
  t.baseEndKb = (highestBaseAddress + 1) / 1024;
  t.allMemory[kBaseMemory] = 1;
  const uint16_t emsVersion = ems.version, xmsVersion = xms.version;
  const uint16_t extendedKb = block.cmosExtMemCfgKb;
  // Plain extended memory is tested only where no memory manager owns it.
  if (extendedKb != 0 && emsVersion == 0 && xmsVersion == 0) {
    t.extStartKb = 1024;
    // 3072 KB configured gives a range from 1024 to 4096.
    t.extEndKb = 1024u + extendedKb;
    t.allMemory[kExtendedMemory] = 1;
  }
  // State 1 keeps the Config item enabled but gets no test range; only state 2 does.
  if (ems.state == 2) {
    t.emsEndKb = ems.totalKb;
    t.allMemory[kEmsMemory] = 1;
  }
  if (xmsVersion != 0) {
    t.xmsEndKb = block.cmosExtMemKb;
    t.allMemory[kXmsMemory] = 1;
  }
  t.disketteMask = 15;
  t.fixedDiskMask = 15;
  t.serialMask = 15;
  t.parallelMask = 15;
  return t;
}

std::string LogFilePath(std::string_view programDirectory) {
  std::string path(programDirectory);
  path += "KV.LOG";
  std::transform(path.begin(), path.end(), path.begin(), Upper);
  return path;
}

void AllocateLogBuffer(pc::Cpu& cpu, LogControl& log) {
  log.bufferSize = 0;
  log.bufferSegment = 0;
  for (uint16_t size = kLogBufferMaxSize; size >= kLogBufferStep; size -= kLogBufferStep) {
    if (const uint16_t segment = dosapi::AllocateSegment(cpu, uint16_t(dosapi::ParagraphsFor(size)))) {
      log.bufferSegment = segment;
      log.bufferSize = size;
      return;
    }
  }
}

void ShowStartupScreen(Screen& screen, WindowManager& windows, std::string_view productName,
                       std::string_view versionText) {
  screen.ResetToFullScreen();
  screen.UseBackdropColor();
  screen.FillCells(0, 0, kSolidBlock, kPageCells);
  windows.OpenWindow(3, 2, 70, 16, "", false);
  screen.UseOptionKeyColor();
  std::string title(productName);
  title += " Version ";
  title += versionText;
  screen.PutTextCentred(36, 0, title);
  screen.UseInfoColor1();
  screen.PutTextCentred(36, 15, kGatheringText);
}

int WaitToBegin(KeyReader& keys, PromptLine& prompt, int steps) {
  constexpr int kRow = 18, kBlankColumn = 20, kBlankCells = 40, kTextCentre = 39;
  constexpr int kBlinkPeriod = 750, kHideAt = 500;
  Screen& screen = keys.screen();
  // Argument 0 takes a hold and 1 releases one, as the closing loop does.
  prompt.HoldPrompt(0);
  prompt.SetPromptLine("");
  screen.ResetToFullScreen();
  screen.UseInfoColor1();
  screen.FillCells(kBlankColumn, kRow, ' ', kBlankCells);
  int key = 0;
  for (int step = 0, blink = 0; step < steps; ++step, blink = (blink + 1) % kBlinkPeriod) {
    // Peeking first keeps the loop from blocking in GetKey. A key already waiting ends the wait
    // before the text is drawn.
    if (keys.PeekKey() != 0) {
      key = keys.GetKey();
      break;
    }
    // The screen is touched only twice per period: drawn at 0, blanked at 500, and drawn again
    // when the counter wraps at 750.
    if (blink == 0) {
      screen.UseInfoColor1();
      screen.PutTextCentred(kTextCentre, kRow, kPressAnyKeyText);
    } else if (blink == kHideAt) {
      screen.UseInfoColor1();
      screen.FillCells(kBlankColumn, kRow, ' ', kBlankCells);
    }
    keys.sound().Delay(1);
  }
  // Every hold goes, ours and any left over from before.
  for (int i = 0; i < 0x10000 && !prompt.IsPromptFree(); ++i) prompt.HoldPrompt(1);
  return key;
}

}  // namespace kv
