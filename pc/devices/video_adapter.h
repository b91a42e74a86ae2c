#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/profile/profile.h"

namespace pc {

// What a front end draws for a text mode.
struct TextView {
  int cols = 80, rows = 25;
  std::vector<uint16_t> cells;  // char | attr << 8, row-major
  int cursorRow = 0, cursorCol = 0;
  bool cursorVisible = true;
  bool blinkEnabled = true;
  // EGA and later: the 16 text colours through the attribute palette (and
  // the DAC); otherwise the fixed CGA colours apply.
  bool palette = false;
  std::array<uint32_t, 16> rgb{};
};

// What a front end draws for a graphics mode.
struct GraphicsView {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;      // palette index, row-major
  std::array<uint32_t, 256> rgb{};  // 0xRRGGBB per palette index
};

// One display adapter: its registers at the ports its kind decodes and its
// video memory in the address space.
//
// MDA and CGA are a 6845 with a mode register; reads of the 6845's
// write-only registers return 00h (only 0Ch-0Fh and the light pen pair
// read back). EGA, VGA and SVGA add the sequencer, graphics and attribute
// controllers and planar memory; their CRTC and status register sit at
// 3B4h/3BAh or 3D4h/3DAh as misc output bit 0 says. On an EGA the index
// registers are write-only (reads give FFh) except the CRTC's 0Ch-0Fh; the
// VGA reads everything back. MCGA is CGA-like with a DAC and 64 KB of
// linear memory; its CRTC register 10h selects the 256-colour (bit 0) and
// 640x480 two-colour (bit 1) modes.
//
// EGA/VGA planes are stored as two interleaved pairs (0/1 and 2/3), so in
// odd/even modes the CPU window is one linear buffer: text and the CGA
// graphics modes then run on Memory's fast path; the rest go through the
// planar read/write logic.
class VideoAdapter : private MemoryDevice {
 public:
  VideoAdapter(Memory& mem, Ports& ports, Clock& clock, const VideoProfile& profile);
  ~VideoAdapter() override;
  VideoAdapter(const VideoAdapter&) = delete;
  VideoAdapter& operator=(const VideoAdapter&) = delete;

  VideoKind kind() const { return kind_; }
  const VideoProfile& profile() const { return profile_; }
  bool IsEgaClass() const;  // EGA, VGA, SVGA (either monitor)
  bool IsVgaClass() const;  // VGA and SVGA
  bool IsMcga() const { return kind_ == VideoKind::kMcga || kind_ == VideoKind::kMcgaMono; }
  bool HasDac() const { return IsVgaClass() || IsMcga(); }
  bool IsMonoKind() const;  // attached to a monochrome monitor
  uint32_t memoryKb() const { return memoryKb_; }

  // --- the display as the front end sees it ---
  bool IsTextMode() const;
  TextView Text() const;
  GraphicsView Graphics() const;
  // Changes whenever the registers or the video memory change.
  uint64_t generation() const;

  // --- faults ---
  void SetRetraceStuck(bool on) { retraceStuck_ = on; }
  bool retraceStuck() const { return retraceStuck_; }
  // Bits of one byte of a plane (EGA/VGA) that read 0 or 1 whatever was
  // written; plane accesses then bypass the linear fast path.
  void SetPlaneFault(int plane, uint32_t offset, uint8_t stuck0, uint8_t stuck1);

  // --- register state, for the video BIOS and for tests ---
  uint16_t crtcPort() const;  // 3B4h or 3D4h: where the CRTC answers now
  uint8_t crtc(int index) const { return crtc_[index & 0x1F]; }
  uint8_t modeRegister() const { return modeReg_; }  // 3B8h/3D8h as last written
  uint8_t colorRegister() const { return colorReg_; }  // 3D9h
  uint8_t misc() const { return misc_; }
  uint8_t seq(int i) const { return seq_[i & 7]; }
  uint8_t gc(int i) const { return gc_[i & 15]; }
  uint8_t attr(int i) const { return attr_[i & 31]; }
  std::array<uint8_t, 3> dac(int i) const { return dac_[i & 0xFF]; }
  uint8_t bank() const { return bank_; }
  // The CPU window now decoded: [windowBase, windowBase + windowSize).
  uint32_t windowBase() const { return winBase_; }
  uint32_t windowSize() const { return winSize_; }
  // One byte of a plane (EGA/VGA), or of the linear buffer (plane 0).
  uint8_t PlaneByte(int plane, uint32_t offset) const;

 private:
  struct Timing {
    Ticks line, lineDisplay;        // horizontal period, visible part
    Ticks frame, frameDisplay;      // vertical period, visible part
    Ticks vRetraceStart, vRetraceEnd;
  };

  void ClaimPorts();
  void ClaimCrtcPorts();
  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);
  uint8_t ReadCrtc() const;
  void WriteCrtc(uint8_t value);
  uint8_t Status();
  uint8_t ReadDac();
  void WriteDac(uint8_t value);
  void WriteAttr(uint8_t value);
  void SetMisc(uint8_t value);

  // memory
  void Remap();
  bool FastPathOk() const;
  uint8_t MemRead(uint32_t offset) override;
  void MemWrite(uint32_t offset, uint8_t value) override;
  uint8_t& Cell(int plane, uint32_t offset);
  uint8_t Cell(int plane, uint32_t offset) const;
  uint8_t Linear(uint32_t offset) const;  // linear / odd-even byte

  // views
  int CharHeight() const;
  int ScanLines() const;
  uint32_t StartAddress() const;
  uint32_t PaletteRgb(int index) const;  // attribute palette entry, through DAC/monitor
  uint32_t DacRgb(int index) const;
  void CgaGraphics(GraphicsView& v, bool egaPlanes) const;
  void PlanarGraphics(GraphicsView& v) const;
  void Graphics256(GraphicsView& v) const;
  void McgaGraphics(GraphicsView& v) const;

  Memory& mem_;
  Ports& ports_;
  Clock& clock_;
  VideoProfile profile_;
  VideoKind kind_;
  uint32_t memoryKb_ = 0;
  Timing timing_{};

  PortRange ioMain_, ioExtra_, ioCrtc_, ioStatus_;
  uint16_t crtcClaimedAt_ = 0;  // 0 while the CRTC range could not be claimed

  // 6845 / CRTC
  std::array<uint8_t, 32> crtc_{};
  uint8_t crtcIndex_ = 0;
  uint8_t modeReg_ = 0, colorReg_ = 0;
  // EGA/VGA
  uint8_t misc_ = 0;
  std::array<uint8_t, 8> seq_{};
  uint8_t seqIndex_ = 0;
  std::array<uint8_t, 16> gc_{};
  uint8_t gcIndex_ = 0;
  std::array<uint8_t, 32> attr_{};
  uint8_t attrIndex_ = 0;
  bool attrData_ = false;  // flip-flop: next 3C0h write is data
  std::array<uint8_t, 4> latch_{};
  uint8_t bank_ = 0;  // SVGA: low nibble write bank, high nibble read bank
  // DAC (VGA, MCGA)
  std::array<std::array<uint8_t, 3>, 256> dac_{};
  uint8_t dacWrite_ = 0, dacRead_ = 0, dacComp_ = 0, pelMask_ = 0xFF;
  bool dacReading_ = false;

  // memory: MDA/CGA/MCGA use lo_ as their linear buffer
  std::vector<uint8_t> lo_, hi_;  // planes 0/1 and 2/3, interleaved by byte
  std::map<uint64_t, std::pair<uint8_t, uint8_t>> planeFaults_;  // (plane << 32 | offset) -> stuck0, stuck1
  uint32_t planeSize_ = 0;
  uint32_t winBase_ = 0, winSize_ = 0;
  bool winFast_ = false;

  bool retraceStuck_ = false;
  uint64_t writes_ = 0;  // register and device-path memory writes
  mutable uint64_t gen_ = 0, genWrites_ = ~0ull, genHash_ = 0;
};

}  // namespace pc
