#pragma once
#include <cstdint>

#include "pc/bios/video_modes.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/core/regs.h"
#include "pc/profile/profile.h"

namespace pc {

class VideoAdapter;

// The video BIOS (INT 10h). It keeps its state in the BIOS data area
// (0040:0049-0066, 0084-0089), where programs read it, and programs the
// adapters through their ports as a real BIOS does; it reads the adapter
// object only for what a BIOS knows by being built for its card (kind,
// memory size).
//
// With two displays, the equipment word's video bits (0040:0010 bits 4-5)
// choose the active one: 3 selects the monochrome adapter.
//
// Graphics-mode text is drawn with placeholder glyphs (a box per printable
// character): no character generator ROM is modelled, so function 08h
// reads back 0 in graphics modes.
class VideoBios {
 public:
  static constexpr uint32_t kOptionRomBase = 0xC0000;
  static constexpr uint32_t kOptionRomSize = 0x8000;
  static constexpr uint16_t kOptionRomText = 0x0020;  // copyright text offset

  VideoBios(Memory& mem, Ports& ports, Cpu& cpu, Clock& clock, VideoAdapter* primary,
            VideoAdapter* secondary);
  ~VideoBios();
  VideoBios(const VideoBios&) = delete;
  VideoBios& operator=(const VideoBios&) = delete;

  // Installs the INT 10h handler stub at `stubArea` (Cpu::kStubSize bytes)
  // and points vector 10h at it; an EGA-class adapter whose profile has a
  // ROM also gets its option ROM at C000h, whose init entry (called by
  // POST's scan) takes over vector 10h and moves the old one to 42h.
  void Install(FarPtr stubArea);
  // Option ROM at C000h: 55h AAh, length in 512-byte blocks, init stub at
  // offset 3, the INT 10h entry at offset 8, the copyright text, checksum.
  void BuildOptionRom(const VideoProfile& profile);

  // What functions 02h and 09h cost, in CPU clocks.
  void SetCallCosts(uint32_t cursorClocks, uint32_t charClocks) {
    cursorClocks_ = cursorClocks;
    charClocks_ = charClocks;
  }

  // INT 10h AH=00h with AL = mode (bit 7: keep video memory).
  void SetMode(uint8_t mode);
  void Int10(Regs& r);

  VideoAdapter* Active() const;
  // The display combination code of an adapter (0 for none).
  static uint8_t CombinationCode(const VideoAdapter* a);

 private:
  uint8_t B8(uint16_t off) { return mem_.Read8(0x40, off); }
  uint16_t B16(uint16_t off) { return mem_.Read16(0x40, off); }
  void W8(uint16_t off, uint8_t v) { mem_.Write8(0x40, off, v); }
  void W16(uint16_t off, uint16_t v) { mem_.Write16(0x40, off, v); }

  const VideoModeInfo* Current() const;
  uint16_t CrtcBase() { return B16(0x63); }
  void Crtc(uint8_t index, uint8_t value);
  int Rows();
  int CharHeight();
  void ProgramEga(VideoAdapter& a, uint8_t mode);
  void ProgramCga(VideoAdapter& a, uint8_t mode);
  void LoadDac(VideoAdapter& a, uint8_t mode);
  void ClearMemory(VideoAdapter& a, const VideoModeInfo& m);
  void SetAttrReg(uint8_t index, uint8_t value);
  uint8_t GetAttrReg(uint8_t index);

  void SetCursorShape(uint16_t shape);
  void SetCursorPos(uint8_t page, uint8_t row, uint8_t col);
  void ProgramCursor();
  void SetPage(uint8_t page);
  void Scroll(bool up, Regs& r);
  void ReadCell(Regs& r);
  void WriteCells(Regs& r, bool withAttr);
  void Tty(uint8_t ch, uint8_t colour);
  void Beep();
  void CgaPalette(Regs& r);
  void Palette(Regs& r);
  void CharGen(Regs& r);
  void AltSelect(Regs& r);
  void DisplayCombination(Regs& r);

  // graphics-mode helpers, in character cells of the current mode
  uint16_t GfxLineOffset(const VideoModeInfo& m, int y);
  int GfxCellBytes(const VideoModeInfo& m);
  void GfxCopyRow(const VideoModeInfo& m, int dst, int src, int c0, int c1);
  void GfxFillRow(const VideoModeInfo& m, int row, int c0, int c1, uint8_t colour);
  void GfxGlyph(const VideoModeInfo& m, int row, int col, uint8_t ch, uint8_t colour);

  Memory& mem_;
  Ports& ports_;
  Cpu& cpu_;
  Clock& clock_;
  uint32_t cursorClocks_ = 0, charClocks_ = 0;
  VideoAdapter* primary_;
  VideoAdapter* secondary_;
  uint32_t owner_;
  bool romBuilt_ = false;
};

}  // namespace pc
