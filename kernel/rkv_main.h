#pragma once
// RKV, the main program: kernel start-up (records, options file, screen),
// the switches, the inventory run, the log buffer and test defaults, the
// wait to begin, the session loop and the way back to DOS.
#include <cstdint>
#include <functional>

#include "pc/dos/program.h"

namespace kv {

// Where RKV keeps its records and work areas: one data segment right after
// its PSP, each piece on a paragraph boundary. The program keeps only this
// much of the memory DOS gave it, so the overlays and the log buffer have
// the rest.
struct RkvLayout {
  static constexpr uint16_t kBlock = 0x0000;        // OverlayBlock, 810
  static constexpr uint16_t kOptions = 0x0330;      // OptionsRecord, 554
  static constexpr uint16_t kMemoryMap = 0x0560;    // 2202
  static constexpr uint16_t kEmsInfo = 0x0E00;      // 131
  static constexpr uint16_t kXmsInfo = 0x0E90;      // 119
  static constexpr uint16_t kLogControl = 0x0F10;   // 555
  static constexpr uint16_t kTestSettings = 0x1140; // 4344
  static constexpr uint16_t kBatchFile = 0x2240;    // 4254
  static constexpr uint16_t kScratch = 0x32E0;      // 882, zero
  static constexpr uint16_t kExecArea = 0x3660;     // 512
  static constexpr uint16_t kFileWork = 0x3860;     // 512
  static constexpr uint16_t kTextBuffer = 0x3A60;   // 128
  static constexpr uint16_t kFixedTexts = 0x3AE0;   // 32
  static constexpr uint16_t kDispatcherStub = 0x3B00;
  static constexpr uint16_t kDiskErrorStub = 0x3B10;
  static constexpr uint16_t kPrintWork = 0x3B20;    // 64
  static constexpr uint16_t kLinkStubs = 0x3B60;    // UART interrupt, 16h, 28h
  static constexpr uint16_t kEnd = 0x3B80;
  // PSP (10h paragraphs) and the data segment.
  static constexpr uint16_t kParagraphs = 0x10 + kEnd / 16;
};

// Stand-ins for the Controller link, for tests of the menus around it;
// empty: the serial link itself.
struct RkvHooks {
  std::function<bool()> isLinkOpen;
  std::function<void()> endSession;  // without a reboot
};

// Runs the program; the exit status is 0 on every path.
int RunRkv(pc::ProgramEnv& env, RkvHooks hooks = {});

}  // namespace kv
