#pragma once
#include <array>
#include <cstdint>

#include "pc/profile/profile.h"

namespace pc {

// How a graphics mode lays pixels out in its window.
enum class PixelLayout : uint8_t {
  kText,
  kCga4,      // 2 bits a pixel, even lines at 0, odd lines at 2000h
  kCga2,      // 1 bit a pixel, the same two banks
  kPlanar,    // one bit a pixel in each of four planes
  kLinear256, // a byte a pixel
  kLinear2,   // 1 bit a pixel, linear (MCGA 640x480)
};

// The BIOS modes: geometry, window and paging.
struct VideoModeInfo {
  uint8_t mode = 0;
  PixelLayout layout = PixelLayout::kText;
  uint8_t cols = 80, rows = 25;  // character cells
  uint16_t width = 0, height = 0;  // pixels (graphics modes)
  uint16_t segment = 0xB800;
  uint16_t pageSize = 0x1000;  // bytes a page (per plane in planar modes)
  uint8_t colours = 16;
  bool text() const { return layout == PixelLayout::kText; }
  uint16_t bytesPerLine() const;  // graphics: bytes (per plane) from one line to the next
};

// The mode as that adapter runs it, or null for numbers the BIOS does not know.
const VideoModeInfo* FindVideoMode(uint8_t mode, VideoKind kind = VideoKind::kVga);
bool AdapterSupportsMode(VideoKind kind, uint8_t mode);
// Pages the adapter's memory holds in that mode (at most 8).
int PagesFor(VideoKind kind, uint32_t memoryKb, const VideoModeInfo& m);
// Character height a mode uses on that adapter (the 0040:0085 value).
uint8_t CharHeightFor(VideoKind kind, uint8_t mode);

// Register values the BIOS loads for a mode.
struct EgaRegisterSet {
  uint8_t misc = 0;
  std::array<uint8_t, 4> seq{};    // sequencer 01h-04h
  std::array<uint8_t, 25> crtc{};  // CRTC 00h-18h
  std::array<uint8_t, 9> gc{};     // graphics controller 00h-08h
  std::array<uint8_t, 20> attr{};  // attribute controller 00h-13h
};
// `vga`: the 400/480-line VGA timing; otherwise the EGA's 200/350-line one.
EgaRegisterSet EgaRegisters(uint8_t mode, bool vga);

struct CgaRegisterSet {
  std::array<uint8_t, 16> crtc{};  // 6845 R0-R15
  uint8_t modeReg = 0;             // 3D8h/3B8h
  uint8_t colourReg = 0;           // 3D9h
};
CgaRegisterSet CgaRegisters(uint8_t mode);

}  // namespace pc
