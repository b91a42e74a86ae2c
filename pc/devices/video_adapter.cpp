/*
 * Emulates a family of PC display adapters, from port and memory accesses to the picture a viewer
 * sees. The constructor fixes memory size, timing and power-on registers, then claims ports and
 * maps the memory window, in that order because both steps read the registers. Afterwards Write
 * stores register values and calls Remap when the decoding of the window may change. EGA-class
 * adapters hold four planes in two interleaved buffers, reached directly while the registers ask
 * for plain odd/even access and through MemRead and MemWrite otherwise; the other adapters map one
 * flat buffer. Text and Graphics build their views from whatever registers and memory hold at that
 * moment, and generation() tells a viewer when to build them again.
 */
#include "pc/devices/video_adapter.h"

#include <algorithm>

#include "pc/core/machine_events.h"

namespace pc {
namespace {

constexpr uint32_t kMonoWindow = 0xB0000;
constexpr uint32_t kColourWindow = 0xB8000;
constexpr uint32_t kGraphicsWindow = 0xA0000;

// Limits on what a view will build from register values a program set.
constexpr int kMaxCols = 160, kMaxRows = 100;
constexpr int kMaxWidth = 1024, kMaxHeight = 768;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The 16 colours of a CGA monitor (IRGB); colour 6 gets its brown from the
// monitor's halved green.
uint32_t CgaRgb(int c) {
  // Intensity adds 55h to all three guns: colour 12 (1100b) becomes FF5555h. The test below
  // matches 6 alone, so colour 14 keeps its full green.
  int i = c & 8 ? 0x55 : 0;
  int r = (c & 4 ? 0xAA : 0) + i, g = (c & 2 ? 0xAA : 0) + i, b = (c & 1 ? 0xAA : 0) + i;
  if ((c & 0x0F) == 6) g = 0x55;
  return Rgb(r, g, b);
}

// A 6-bit rgbRGB colour as an EGA monitor in 350-line mode shows it.
uint32_t EgaRgb(int c) {
  // Bits 0-2 are the AAh lines of blue, green and red, bits 3-5 their 55h lines. Value 14h sets
  // bits 2 and 4, giving AA5500h, brown.
  auto level = [c](int hi, int lo) { return (c >> hi & 1 ? 0xAA : 0) + (c >> lo & 1 ? 0x55 : 0); };
  return Rgb(level(2, 5), level(1, 4), level(0, 3));
}

// Repeats the top two bits at the bottom so that the full range is reached: 3Fh gives FCh | 03h =
// FFh, where a plain shift would stop at FCh.
uint8_t Scale6(uint8_t v) { return uint8_t((v & 0x3F) << 2 | (v & 0x3F) >> 4); }

uint32_t DefaultMemoryKb(VideoKind k) {
  switch (k) {
    case VideoKind::kMda: return 4;
    case VideoKind::kCga: return 16;
    case VideoKind::kMcga:
    case VideoKind::kMcgaMono: return 64;
    case VideoKind::kSvga: return 1024;
    default: return 256;
  }
}

// The adapter's name in the I/O map.
const char* AdapterName(VideoKind k) {
  switch (k) {
    case VideoKind::kMda: return "MDA";
    case VideoKind::kCga: return "CGA";
    case VideoKind::kEga: return "EGA";
    case VideoKind::kEgaMono: return "EGA (monochrome)";
    case VideoKind::kVga: return "VGA";
    case VideoKind::kVgaMono: return "VGA (monochrome)";
    case VideoKind::kMcga: return "MCGA";
    case VideoKind::kMcgaMono: return "MCGA (monochrome)";
    case VideoKind::kSvga: return "Super VGA";
    default: return "video adapter";
  }
}

}  // namespace

VideoAdapter::VideoAdapter(Memory& mem, Ports& ports, Clock& clock, const VideoProfile& profile)
    : mem_(mem), ports_(ports), clock_(clock), profile_(profile), kind_(profile.kind) {
  if (kind_ == VideoKind::kNone) throw MachineFault("video adapter without a kind");
  // A size of 0 in the profile selects the default for the kind.
  uint32_t kb = profile.memoryKb ? profile.memoryKb : DefaultMemoryKb(kind_);
  // Sizes the boards were made with; others round to the nearest fit.
  switch (kind_) {
    case VideoKind::kMda: kb = 4; break;
    case VideoKind::kCga: kb = kb >= 32 ? 32 : 16; break;
    case VideoKind::kMcga:
    case VideoKind::kMcgaMono: kb = 64; break;
    case VideoKind::kEga:
    // Rounds down to whole 64 KB steps, 16 KB a plane: 200 becomes 192. Anything under 64 divides
    // to 0 and is raised to 64 by the clamp.
    case VideoKind::kEgaMono: kb = std::clamp<uint32_t>(kb / 64 * 64, 64, 256); break;
    case VideoKind::kSvga: kb = std::clamp<uint32_t>(kb / 256 * 256, 256, 1024); break;
    default: kb = 256; break;
  }
  memoryKb_ = kb;

  // Timing: colour monitors scan 912 oscillator ticks per line (15.7 kHz),
  // the MDA 18.4 kHz lines at 50 Hz; the VGA refreshes at 70 Hz.
  bool mdaMonitor = kind_ == VideoKind::kMda || kind_ == VideoKind::kEgaMono;
  if (mdaMonitor) {
    Ticks frame = kOscHz / 50;
    timing_ = {777, 634, frame, frame * 350 / 370, frame * 352 / 370, frame * 352 / 370 + frame / 16};
  } else {
    Ticks frame = IsVgaClass() || IsMcga() ? kOscHz / 70 : kOscHz / 60;
    // In order: line length, displayed part of the line, frame length, displayed part of the
    // frame, start and end of vertical retrace. Status compares clock phases with these, so the
    // parts must not exceed their totals where a blank interval is expected.
    timing_ = {912, 640, frame, frame * 200 / 262, frame * 224 / 262, frame * 224 / 262 + frame / 16};
  }

  if (IsEgaClass()) {
    planeSize_ = kb * 1024 / 4;
    // lo_ holds planes 0 and 1 as alternating bytes, hi_ planes 2 and 3. In odd/even addressing
    // lo_ is therefore already in CPU byte order, which the fast path and Text rely on.
    lo_.assign(planeSize_ * 2, 0);
    hi_.assign(planeSize_ * 2, 0);
    bool mono = IsMonoKind();
    // Bit 0 places the CRTC at 3D4h when set and 3B4h when clear, so the monochrome value has it
    // clear. ClaimPorts reads it below.
    misc_ = mono ? 0xA6 : (IsVgaClass() ? 0x67 : 0xA7);
    // Together with the graphics registers on the next line these values satisfy FastPathOk, so
    // the adapter starts in text mode with its window mapped straight to lo_.
    seq_ = {0x03, 0x00, 0x03, 0x00, 0x02, 0, 0, 0};
    gc_ = {0, 0, 0, 0, 0, 0x10, uint8_t(mono ? 0x0A : 0x0E), 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t pal[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    std::copy(std::begin(pal), std::end(pal), attr_.begin());
    attr_[0x10] = mono ? 0x0E : 0x0C;
    attr_[0x12] = 0x0F;
    attr_[0x13] = 0x08;
    crtc_[0x01] = 0x4F;
    crtc_[0x07] = 0x1F;
    crtc_[0x13] = 0x28;
    crtc_[0x17] = 0xA3;
    if (IsVgaClass()) {
      // The vertical end gets 256 from bit 1 of register 07h: 18Fh + 1 = 400 lines of 16-line
      // characters here, 15Dh + 1 = 350 lines of 14 for the EGA. Both make 25 rows.
      crtc_[0x09] = 0x4F, crtc_[0x0A] = 0x0D, crtc_[0x0B] = 0x0E, crtc_[0x12] = 0x8F;
    } else {
      crtc_[0x09] = 0x0D, crtc_[0x0A] = 0x0B, crtc_[0x0B] = 0x0C, crtc_[0x12] = 0x5D;
    }
  } else {
    lo_.assign(kb * 1024, 0);
    bool mda = kind_ == VideoKind::kMda;
    // Here the CRTC holds plain counts, 80 columns and 25 rows, unlike the EGA branch, where
    // register 01h holds the last column. Text makes the same distinction.
    crtc_[0x01] = 80;
    crtc_[0x06] = 25;
    crtc_[0x09] = mda ? 13 : 7;
    crtc_[0x0A] = mda ? 11 : 6;
    crtc_[0x0B] = mda ? 12 : 7;
    modeReg_ = 0x29;
    colorReg_ = 0x30;
  }
  if (HasDac()) {
    // The EGA colours in the first 64 entries until the BIOS loads its own.
    for (int i = 0; i < 64; ++i) {
      uint32_t c = EgaRgb(i);
      // The DAC stores 6 bits a component. AAh becomes 2Ah and Scale6 turns it back into AAh, so
      // the EGA colours survive the trip exactly.
      dac_[i] = {uint8_t((c >> 16) >> 2), uint8_t((c >> 8 & 0xFF) >> 2), uint8_t((c & 0xFF) >> 2)};
    }
  }

  // Must follow the register setup: the CRTC address comes from misc_, the window from gc_[6], and
  // the buffer has to have its final size before it is mapped.
  ClaimPorts();
  Remap();
}

VideoAdapter::~VideoAdapter() {
  // The mapped window refers to lo_ or to this object, so it has to be detached before either goes
  // away. The MCGA has a second window, which winBase_ does not cover.
  if (winSize_) mem_.MapOpenBus(winBase_, winSize_);
  if (IsMcga()) mem_.MapOpenBus(kColourWindow, 0x8000);
}

bool VideoAdapter::IsEgaClass() const {
  switch (kind_) {
    case VideoKind::kEga:
    case VideoKind::kEgaMono:
    case VideoKind::kVga:
    case VideoKind::kVgaMono:
    case VideoKind::kSvga: return true;
    default: return false;
  }
}

bool VideoAdapter::IsVgaClass() const {
  return kind_ == VideoKind::kVga || kind_ == VideoKind::kVgaMono || kind_ == VideoKind::kSvga;
}

bool VideoAdapter::IsMonoKind() const {
  return kind_ == VideoKind::kMda || kind_ == VideoKind::kEgaMono || kind_ == VideoKind::kVgaMono ||
         kind_ == VideoKind::kMcgaMono;
}

// --- ports ---

void VideoAdapter::ClaimPorts() {
  // All claimed ranges share one pair of handlers; Read and Write decode the full port number
  // themselves.
  auto rd = [this](uint16_t p) { return Read(p); };
  auto wr = [this](uint16_t p, uint8_t v) { Write(p, v); };
  const char* owner = AdapterName(kind_);
  switch (kind_) {
    case VideoKind::kMda: ioMain_ = ports_.Claim(owner, 0x3B0, 12, rd, wr); break;
    case VideoKind::kCga: ioMain_ = ports_.Claim(owner, 0x3D0, 16, rd, wr); break;
    case VideoKind::kMcga:
    case VideoKind::kMcgaMono:
      ioMain_ = ports_.Claim(owner, 0x3D0, 16, rd, wr);
      ioExtra_ = ports_.Claim(owner, 0x3C6, 4, rd, wr);
      break;
    default:
      if (kind_ == VideoKind::kSvga) {
        ioMain_ = ports_.Claim(owner, 0x3C0, 16, rd, wr);
      } else {
        // 3CDh stays undecoded: only the SVGA has a bank latch there.
        ioMain_ = ports_.Claim(owner, 0x3C0, 13, rd, wr);
        ioExtra_ = ports_.Claim(owner, 0x3CE, 2, rd, wr);
      }
      // Claimed apart from the fixed ports because a write to the miscellaneous register can move
      // the CRTC and status ports at run time.
      ClaimCrtcPorts();
      break;
  }
}

uint16_t VideoAdapter::crtcPort() const {
  if (!IsEgaClass()) return kind_ == VideoKind::kMda ? 0x3B4 : 0x3D4;
  return misc_ & 1 ? 0x3D4 : 0x3B4;
}

void VideoAdapter::ClaimCrtcPorts() {
  uint16_t base = uint16_t(crtcPort() - 4);
  // After a refused claim crtcClaimedAt_ is 0, which matches no base, so the next write to the
  // miscellaneous register tries again.
  if (crtcClaimedAt_ == base) return;
  ioCrtc_.Release();
  ioStatus_.Release();
  crtcClaimedAt_ = 0;
  // Another display already answering there keeps its ports: the two
  // would fight over the bus, and the other one wins here.
  if (ports_.Claimed(uint16_t(base + 4)) || ports_.Claimed(uint16_t(base + 5)) ||
      ports_.Claimed(uint16_t(base + 0x0A)))
    return;
  auto rd = [this](uint16_t p) { return Read(p); };
  auto wr = [this](uint16_t p, uint8_t v) { Write(p, v); };
  const char* owner = AdapterName(kind_);
  ioCrtc_ = ports_.Claim(owner, uint16_t(base + 4), 2, rd, wr);
  ioStatus_ = ports_.Claim(owner, uint16_t(base + 0x0A), 1, rd, wr);
  crtcClaimedAt_ = base;
}

uint8_t VideoAdapter::Read(uint16_t port) {
  const bool vga = IsVgaClass();
  if (!IsEgaClass()) {
    uint16_t base = kind_ == VideoKind::kMda ? 0x3B0 : 0x3D0;
    // Handled before the subtraction below, since these ports lie under the CRTC base and the
    // unsigned result would wrap to a huge offset.
    if (port >= 0x3C6 && port <= 0x3C9) {  // MCGA DAC
      switch (port) {
        case 0x3C6: return pelMask_;
        case 0x3C7: return dacReading_ ? 3 : 0;
        case 0x3C8: return dacWrite_;
        default: return ReadDac();
      }
    }
    unsigned r = port - base;
    // The index/data pair repeats through the first eight ports, so any odd port among them
    // reaches the data register.
    if (r < 8) return r & 1 ? ReadCrtc() : 0xFF;  // the index register is write-only
    if (r == 8) return kind_ == VideoKind::kMda ? profile_.port3B8 : 0xFF;
    if (r == 0x0A) return Status();
    return 0xFF;
  }
  if (port == crtcClaimedAt_ + 4u) return vga ? crtcIndex_ : 0xFF;
  if (port == crtcClaimedAt_ + 5u) return ReadCrtc();
  if (port == crtcClaimedAt_ + 0x0Au) return Status();
  switch (port) {
    case 0x3C0: return vga ? attrIndex_ : 0xFF;
    case 0x3C1: return vga ? attr_[attrIndex_ & 0x1F] : 0xFF;
    case 0x3C2: return 0x10;  // input status 0: switch sense, no retrace interrupt
    case 0x3C3: return vga ? 0x01 : 0xFF;
    case 0x3C4: return vga ? seqIndex_ : 0xFF;
    // Needs no range check: writing the index masks it to 0-7, and seq_ has eight entries. The
    // graphics index is masked to 0-15 in the same way.
    case 0x3C5: return vga ? seq_[seqIndex_] : 0xFF;
    case 0x3C6: return vga ? pelMask_ : 0xFF;
    case 0x3C7: return vga ? (dacReading_ ? 3 : 0) : 0xFF;
    case 0x3C8: return vga ? dacWrite_ : 0xFF;
    case 0x3C9: return vga ? ReadDac() : 0xFF;
    case 0x3CA: return vga ? 0x00 : 0xFF;
    case 0x3CC: return vga ? misc_ : 0xFF;
    case 0x3CD: return bank_;
    case 0x3CE: return vga ? gcIndex_ : 0xFF;
    case 0x3CF: return vga ? gc_[gcIndex_] : 0xFF;
    default: return 0xFF;
  }
}

void VideoAdapter::Write(uint16_t port, uint8_t v) {
  // Counts port writes even if they change nothing; generation() then reports a change, which
  // costs at most a needless redraw.
  ++writes_;
  if (!IsEgaClass()) {
    uint16_t base = kind_ == VideoKind::kMda ? 0x3B0 : 0x3D0;
    if (port >= 0x3C6 && port <= 0x3C9) {
      switch (port) {
        case 0x3C6: pelMask_ = v; break;
        // Selecting an entry also restarts at red. Without that, a program that stopped halfway
        // through an earlier entry would get its components shifted.
        case 0x3C7: dacRead_ = v, dacComp_ = 0, dacReading_ = true; break;
        case 0x3C8: dacWrite_ = v, dacComp_ = 0, dacReading_ = false; break;
        default: WriteDac(v); break;
      }
      return;
    }
    unsigned r = port - base;
    if (r < 8) {
      if (r & 1)
        WriteCrtc(v);
      else
        crtcIndex_ = v & 0x1F;
    } else if (r == 8) {
      modeReg_ = v;
    } else if (r == 9 && kind_ != VideoKind::kMda) {
      colorReg_ = v;
    }
    return;
  }
  // The check for a nonzero claim keeps index and data writes from being decoded while another
  // display owns the CRTC ports.
  if (crtcClaimedAt_ && port == crtcClaimedAt_ + 4u) {
    crtcIndex_ = v & 0x1F;
    return;
  }
  if (crtcClaimedAt_ && port == crtcClaimedAt_ + 5u) {
    WriteCrtc(v);
    return;
  }
  switch (port) {
    case 0x3C0: WriteAttr(v); break;
    case 0x3C2: SetMisc(v); break;
    case 0x3C4: seqIndex_ = v & 0x07; break;
    case 0x3C5:
      if (seqIndex_ < 5) seq_[seqIndex_] = v;
      // The map mask (2) and memory mode (4) both enter FastPathOk, so changing either may switch
      // the window between buffer and device.
      if (seqIndex_ == 2 || seqIndex_ == 4) Remap();
      break;
    case 0x3C6: if (IsVgaClass()) pelMask_ = v; break;
    case 0x3C7: if (IsVgaClass()) dacRead_ = v, dacComp_ = 0, dacReading_ = true; break;
    case 0x3C8: if (IsVgaClass()) dacWrite_ = v, dacComp_ = 0, dacReading_ = false; break;
    case 0x3C9: if (IsVgaClass()) WriteDac(v); break;
    case 0x3CD:
      bank_ = v;
      Remap();
      break;
    case 0x3CE: gcIndex_ = v & 0x0F; break;
    case 0x3CF:
      if (gcIndex_ < 9) gc_[gcIndex_] = v;
      // Registers 2, 4 and 7 are consulted by neither Remap nor FastPathOk, so writing them cannot
      // change the mapping.
      if (gcIndex_ != 2 && gcIndex_ != 4 && gcIndex_ != 7) Remap();
      break;
    default: break;
  }
}

uint8_t VideoAdapter::ReadCrtc() const {
  uint8_t i = crtcIndex_;
  if (IsVgaClass() || IsMcga()) return i < 0x19 || (IsMcga() && i < 0x20) ? crtc_[i] : 0x00;
  // 6845 and EGA: only the start address, the cursor and the light pen read back.
  if (i >= 0x0C && i <= 0x11) return crtc_[i];
  return IsEgaClass() ? 0xFF : 0x00;
}

void VideoAdapter::WriteCrtc(uint8_t v) {
  uint8_t i = crtcIndex_;
  // The 6845's 10h/11h are the read-only light pen latch.
  int count = IsEgaClass() ? 0x19 : (IsMcga() ? 0x20 : 0x10);
  if (i >= count) return;
  // Bit 7 of register 11h sets the lock. With 07h holding 1Fh, a locked write of 00h leaves 0Fh:
  // bit 4 clears, and the high bit of the display height stays.
  if (IsVgaClass() && (crtc_[0x11] & 0x80) && i <= 7) {
    // VGA write protect: 0-6 locked, only the line-compare bit of 07h writable.
    if (i == 7) crtc_[7] = uint8_t((crtc_[7] & ~0x10) | (v & 0x10));
    return;
  }
  // The 6845's address registers are 14 bits wide.
  if (!IsEgaClass() && (i == 0x0C || i == 0x0E)) v &= 0x3F;
  crtc_[i] = v;
}

uint8_t VideoAdapter::Status() {
  attrData_ = false;  // reading input status 1 resets the attribute flip-flop
  uint8_t bits = 0;
  // With the retrace stuck, both timing bits stay 0, so a program waiting for one to rise sees no
  // change.
  if (!retraceStuck_) {
    Ticks now = clock_.Now();
    Ticks inFrame = now % timing_.frame, inLine = now % timing_.line;
    // Bit 0 reports blanking in either direction. On a colour monitor tick 700 of a 912-tick line
    // is past the 640 displayed, so the bit is set even in the middle of the picture.
    if (inLine >= timing_.lineDisplay || inFrame >= timing_.frameDisplay) bits |= 0x01;
    if (inFrame >= timing_.vRetraceStart && inFrame < timing_.vRetraceEnd) bits |= 0x08;
  }
  return IsEgaClass() ? bits : uint8_t(0xF0 | bits);
}

uint8_t VideoAdapter::ReadDac() {
  uint8_t v = dac_[dacRead_][dacComp_];
  // Red, green and blue come from three successive reads, and the third steps to the next entry,
  // so a whole table can be read after one index write. WriteDac shares the component counter.
  if (++dacComp_ == 3) dacComp_ = 0, ++dacRead_;
  return v;
}

void VideoAdapter::WriteDac(uint8_t v) {
  dac_[dacWrite_][dacComp_] = v & 0x3F;
  if (++dacComp_ == 3) dacComp_ = 0, ++dacWrite_;
}

// Index and data share one port, and attrData_ tells whose turn it is. A program brings it to a
// known state by reading the status port, which makes the next write an index.
void VideoAdapter::WriteAttr(uint8_t v) {
  if (!attrData_) {
    // Bit 5 is kept with the index because it is the screen-enable bit that guards the palette
    // below; the register number is the low five bits.
    attrIndex_ = v & 0x3F;
    attrData_ = true;
    return;
  }
  attrData_ = false;
  uint8_t i = attrIndex_ & 0x1F;
  // The VGA's palette can only be written while the screen is off (bit 5 clear).
  if (IsVgaClass() && i < 0x10 && (attrIndex_ & 0x20)) return;
  if (i < 0x15) attr_[i] = v;
}

void VideoAdapter::SetMisc(uint8_t v) {
  misc_ = v;
  // Bit 0 may just have changed, so the CRTC and status ports have to follow it.
  ClaimCrtcPorts();
}

// --- memory ---

uint8_t& VideoAdapter::Cell(int plane, uint32_t o) {
  // Offset 5 of plane 1 is lo_[11], and offset 5 of plane 2 is hi_[10]. The caller must keep the
  // offset below planeSize_.
  return plane < 2 ? lo_[2 * o + plane] : hi_[2 * o + plane - 2];
}

uint8_t VideoAdapter::Cell(int plane, uint32_t o) const {
  return plane < 2 ? lo_[2 * o + plane] : hi_[2 * o + plane - 2];
}

// Reads the stored byte without plane faults and without loading the latches, so looking at memory
// does not disturb the emulated program. Flat adapters ignore the plane and wrap the offset.
uint8_t VideoAdapter::PlaneByte(int plane, uint32_t offset) const {
  if (!IsEgaClass()) return lo_[offset % lo_.size()];
  if (offset >= planeSize_) return 0xFF;
  return Cell(plane & 3, offset);
}

uint8_t VideoAdapter::Linear(uint32_t offset) const {
  // In odd/even modes byte n of the window is plane (n & 1), offset n >> 1.
  return lo_[offset % lo_.size()];
}

// Repeated calls for one address accumulate their bits. The key holds the plane above bit 32 and
// the offset below it, matching the lookup in MemRead, which forces stuck0 bits to 0 and then
// stuck1 bits to 1.
void VideoAdapter::SetPlaneFault(int plane, uint32_t offset, uint8_t stuck0, uint8_t stuck1) {
  auto& f = planeFaults_[uint64_t(plane & 3) << 32 | offset];
  f.first |= stuck0;
  f.second |= stuck1;
  if (IsEgaClass()) {
    winSize_ = 0;  // decode again, now without the fast path
    Remap();
  }
}

// Each condition rules out something that would make a stored byte differ from the CPU's: stuck
// bits, chained or sequential addressing, other planes, special read or write modes, set/reset,
// rotation or logic, and a partial bit mask. A new feature in MemRead or MemWrite needs its
// condition here.
bool VideoAdapter::FastPathOk() const {
  // Plain odd/even with no logic in the way: byte n of the window is
  // exactly lo_[n], reads and writes alike.
  return planeFaults_.empty() && (seq_[4] & 0x0C) == 0 && (seq_[2] & 0x0F) == 3 && (gc_[5] & 0x1B) == 0x10 &&
         (gc_[1] & 0x03) == 0 && gc_[3] == 0 && gc_[8] == 0xFF;
}

void VideoAdapter::Remap() {
  ++writes_;
  if (!IsEgaClass()) {
    if (winSize_) return;  // fixed decoding, mapped once
    uint8_t* buf = lo_.data();
    auto size = uint32_t(lo_.size());
    if (kind_ == VideoKind::kMda) {
      winBase_ = kMonoWindow, winSize_ = 0x8000;  // 4 KB repeats through B0000h-B7FFFh
    } else if (kind_ == VideoKind::kCga) {
      winBase_ = kColourWindow, winSize_ = 0x8000;  // 16 KB shows twice
    } else {
      winBase_ = kGraphicsWindow, winSize_ = 0x10000;
      // The upper half of the 64 KB appears in both windows: a byte written at B8000h is also seen
      // at A8000h.
      mem_.MapBuffer(kColourWindow, 0x8000, buf + 0x8000, 0x8000, true);
    }
    mem_.MapBuffer(winBase_, winSize_, buf, size, true);
    return;
  }
  uint32_t base, size;
  // Bits 2-3 of graphics register 6 pick the window: 0Eh gives 3, the colour text window, and 0Ah
  // gives 2, the monochrome one.
  switch ((gc_[6] >> 2) & 3) {
    case 0: base = kGraphicsWindow, size = 0x20000; break;
    case 1: base = kGraphicsWindow, size = 0x10000; break;
    case 2: base = kMonoWindow, size = 0x8000; break;
    default: base = kColourWindow, size = 0x8000; break;
  }
  // A window larger than lo_ goes through the device, where MemRead answers FFh beyond the fitted
  // memory. With 64 KB fitted, lo_ is 32 KB and just covers a text window.
  bool fast = FastPathOk() && size <= lo_.size();
  if (base == winBase_ && size == winSize_ && fast == winFast_) return;
  // Frees the old range first; otherwise a move from A0000h to B8000h would leave the adapter
  // answering at both.
  if (winSize_) mem_.MapOpenBus(winBase_, winSize_);
  winBase_ = base, winSize_ = size, winFast_ = fast;
  if (fast)
    mem_.MapBuffer(base, size, lo_.data(), size, true);
  else
    mem_.MapDevice(base, size, this);
}

uint8_t VideoAdapter::MemRead(uint32_t offset) {
  // The bank latch has separate 64 KB banks for reading (high four bits) and writing (low four):
  // 31h reads from 30000h and writes to 10000h, so data can be copied between banks without
  // switching.
  uint32_t a = offset + (kind_ == VideoKind::kSvga ? uint32_t(bank_ >> 4) << 16 : 0);
  int plane;
  uint32_t o;
  if (seq_[4] & 0x08) {  // chain 4: the low two address bits pick the plane
    plane = int(a & 3), o = a >> 2;
  } else if (gc_[5] & 0x10) {  // odd/even
    // Address 5 with read map 2 gives plane 3, offset 2: the address bit picks within the pair,
    // the register picks the pair.
    plane = (gc_[4] & 2) | int(a & 1), o = a >> 1;
  } else {
    plane = gc_[4] & 3, o = a;
  }
  if (o >= planeSize_) return 0xFF;  // no memory fitted there
  // All four latches load whichever plane is returned, because MemWrite merges them into each
  // plane it writes.
  for (int p = 0; p < 4; ++p) latch_[p] = Cell(p, o);
  if (!planeFaults_.empty()) {
    for (int p = 0; p < 4; ++p) {
      auto it = planeFaults_.find(uint64_t(p) << 32 | o);
      // The fault alters what is read, not the stored cell. Since it lands in the latch, a later
      // latched write can carry the wrong bits elsewhere.
      if (it != planeFaults_.end()) latch_[p] = uint8_t((latch_[p] & ~it->second.first) | it->second.second);
    }
  }
  if (gc_[5] & 0x08) {
    // Read mode 1: a 1 for each pixel whose colour matches the colour
    // compare register in the planes color-don't-care selects.
    uint8_t r = 0xFF;
    for (int p = 0; p < 4; ++p) {
      // Planes left out do not take part in the comparison; with none selected every pixel matches
      // and the result is FFh.
      if (!(gc_[7] >> p & 1)) continue;
      uint8_t want = gc_[2] >> p & 1 ? 0xFF : 0x00;
      r &= uint8_t(~(latch_[p] ^ want));
    }
    return r;
  }
  return latch_[plane];
}

void VideoAdapter::MemWrite(uint32_t offset, uint8_t v) {
  ++writes_;
  uint32_t a = offset + (kind_ == VideoKind::kSvga ? uint32_t(bank_ & 0x0F) << 16 : 0);
  uint8_t mask = seq_[2] & 0x0F;
  uint32_t o;
  // Writes take their addressing from the sequencer, while odd/even reads look at bit 4 of
  // graphics register 5. A program has to set both alike to read back what it wrote.
  if (seq_[4] & 0x08) {
    mask &= uint8_t(1u << (a & 3)), o = a >> 2;
  } else if (!(seq_[4] & 0x04)) {  // odd/even: even bytes to planes 0/2, odd to 1/3
    mask &= a & 1 ? 0x0A : 0x05, o = a >> 1;
  } else {
    o = a;
  }
  if (o >= planeSize_) return;
  int mode = gc_[5] & 3;
  // Write mode 3 exists on the VGA class; the EGA treats the value as mode 0.
  if (mode == 3 && !IsVgaClass()) mode = 0;
  int rot = gc_[3] & 7, op = (gc_[3] >> 3) & 3;
  // Rotates right: 81h by 1 gives 40h | 80h = C0h. For a count of 0 the left part falls outside
  // the low byte, leaving v unchanged.
  auto data = uint8_t((v >> rot | v << (8 - rot)) & 0xFF);
  for (int p = 0; p < 4; ++p) {
    if (!(mask >> p & 1)) continue;
    if (mode == 1) {  // write mode 1: the latches go back unchanged
      // Bypasses the logic operation and bit mask, so one read and one write copy four planes at
      // once.
      Cell(p, o) = latch_[p];
      continue;
    }
    uint8_t setReset = gc_[0] >> p & 1 ? 0xFF : 0x00;
    uint8_t val;
    if (mode == 0)
      val = gc_[1] >> p & 1 ? setReset : data;
    else if (mode == 2)
      val = v >> p & 1 ? 0xFF : 0x00;
    else
      val = setReset;
    switch (op) {
      case 1: val &= latch_[p]; break;
      case 2: val |= latch_[p]; break;
      case 3: val ^= latch_[p]; break;
      default: break;
    }
    // In mode 3 the rotated CPU byte narrows the bit mask, and the colour comes from set/reset.
    uint8_t m = mode == 3 ? uint8_t(gc_[8] & data) : gc_[8];
    // Bits outside the mask come from the latches, not from the addressed cell, so a program must
    // read the address first to preserve them. Value FFh, mask 0Fh and latch 30h store 3Fh.
    Cell(p, o) = uint8_t((val & m) | (latch_[p] & ~m));
  }
}

// --- views ---

bool VideoAdapter::IsTextMode() const {
  if (kind_ == VideoKind::kMda) return true;
  if (IsEgaClass()) return !(attr_[0x10] & 0x01);
  if (IsMcga() && (crtc_[0x10] & 0x03)) return false;
  return !(modeReg_ & 0x02);
}

int VideoAdapter::CharHeight() const { return (crtc_[9] & 0x1F) + 1; }

int VideoAdapter::ScanLines() const {
  // The height minus one is spread over registers: DFh in 12h plus bit 1 of 07h is 1DFh, or 480
  // lines. Bit 6 of 07h adds 512 on the VGA.
  int vde = crtc_[0x12] | (crtc_[7] & 0x02) << 7;
  if (IsVgaClass()) vde |= (crtc_[7] & 0x40) << 3;
  return vde + 1;
}

uint32_t VideoAdapter::StartAddress() const {
  uint32_t s = uint32_t(crtc_[0x0C]) << 8 | crtc_[0x0D];
  return IsEgaClass() ? s : s & 0x3FFF;
}

uint64_t VideoAdapter::generation() const {
  // Writes through the fast path never reach the adapter: a hash of the
  // buffer catches them.
  uint64_t h = 0xCBF29CE484222325ull;
  // Off the fast path n is 0, since MemWrite counts its own writes. Flat adapters are mapped
  // directly at all times, so their whole buffer is hashed.
  size_t n = IsEgaClass() ? (winFast_ ? std::min<size_t>(winSize_, lo_.size()) : 0) : lo_.size();
  for (size_t i = 0; i < n; ++i) h = (h ^ lo_[i]) * 0x100000001B3ull;
  // The counter moves once per call however many writes came before, so callers should compare it
  // for equality with the value they last saw.
  if (writes_ != genWrites_ || h != genHash_) {
    ++gen_;
    genWrites_ = writes_;
    genHash_ = h;
  }
  return gen_;
}

TextView VideoAdapter::Text() const {
  TextView v;
  const bool ega = IsEgaClass();
  int cols, rows;
  if (ega) {
    cols = crtc_[1] + 1;
    int dbl = IsVgaClass() && (crtc_[9] & 0x80) ? 2 : 1;
    // CharHeight is at least 1, so the division is defined for any register contents. Double
    // scanning halves the rows: 400 lines of 8-line characters still give 25.
    rows = ScanLines() / (CharHeight() * dbl);
  } else {
    cols = crtc_[1];
    rows = crtc_[6] & 0x7F;
  }
  // Programs can leave these registers at 0 or at odd values in the middle of a mode change; the
  // clamp keeps at least one cell and bounds the allocation.
  v.cols = std::clamp(cols, 1, kMaxCols);
  v.rows = std::clamp(rows, 1, kMaxRows);
  uint32_t start = StartAddress();
  // The MCGA's text buffer is the upper half of its memory (B8000h).
  uint32_t bufBase = IsMcga() ? 0x8000 : 0;
  uint32_t bufSize = IsMcga() ? 0x8000 : uint32_t(lo_.size());
  v.cells.resize(size_t(v.cols) * v.rows);
  for (size_t i = 0; i < v.cells.size(); ++i) {
    // The start address counts cells of two bytes: a start of 80 begins at byte 160, one 80-column
    // row down. The remainder makes a scrolled screen wrap at the end of the buffer.
    uint32_t at = (start * 2 + uint32_t(i) * 2) % bufSize;
    v.cells[i] = uint16_t(lo_[bufBase + at] | lo_[bufBase + (at + 1) % bufSize] << 8);
  }
  uint32_t cursor = uint32_t(crtc_[0x0E]) << 8 | crtc_[0x0F];
  if (!ega) cursor &= 0x3FFF;
  // Signed, so that a cursor address before the start of the screen turns negative and counts as
  // off screen.
  long pos = long(cursor) - long(start);
  // The EGA class hides the cursor with bit 5 alone; the 6845 takes bits 5 and 6 together, where
  // 01 means off.
  bool hidden = ega ? (crtc_[0x0A] & 0x20) != 0 : (crtc_[0x0A] & 0x60) == 0x20;
  bool onScreen = pos >= 0 && pos < long(v.cells.size());
  v.cursorVisible = onScreen && !hidden;
  v.cursorRow = onScreen ? int(pos / v.cols) : 0;
  v.cursorCol = onScreen ? int(pos % v.cols) : 0;
  if (ega) {
    v.palette = true;
    for (int i = 0; i < 16; ++i) v.rgb[size_t(i)] = PaletteRgb(i);
  }
  v.blinkEnabled = ega ? (attr_[0x10] & 0x08) != 0 : (modeReg_ & 0x20) != 0;
  return v;
}

uint32_t VideoAdapter::DacRgb(int i) const {
  const auto& d = dac_[i & 0xFF];
  return Rgb(Scale6(d[0]), Scale6(d[1]), Scale6(d[2]));
}

uint32_t VideoAdapter::PaletteRgb(int i) const {
  uint8_t p = attr_[i & 0x0F] & 0x3F;
  if (IsVgaClass()) {
    uint8_t sel = attr_[0x14];
    // Colour select supplies index bits 6-7, and bits 4-5 too if mode bit 7 is set. With select
    // 05h and palette value 3Eh the index is 5Eh with that bit and 7Eh without it.
    int idx = (sel & 0x0C) << 4 | (attr_[0x10] & 0x80 ? (sel & 3) << 4 | (p & 0x0F) : p);
    return DacRgb(idx & pelMask_);
  }
  // A 200-line EGA mode drives a CGA-type monitor: bit 4 is intensity.
  if (ScanLines() < 300) return CgaRgb((p & 7) | (p & 0x10 ? 8 : 0));
  return EgaRgb(p);
}

GraphicsView VideoAdapter::Graphics() const {
  GraphicsView v;
  if (IsTextMode()) return v;
  if (IsEgaClass()) {
    // Tested before the CGA-style shift bit, so 256-colour mode wins if a program sets both.
    if (IsVgaClass() && (attr_[0x10] & 0x40))
      Graphics256(v);
    else if (gc_[5] & 0x20)
      CgaGraphics(v, true);
    else
      PlanarGraphics(v);
  } else if (IsMcga() && (crtc_[0x10] & 0x03)) {
    McgaGraphics(v);
  } else {
    CgaGraphics(v, false);
  }
  return v;
}

void VideoAdapter::CgaGraphics(GraphicsView& v, bool egaPlanes) const {
  // CGA layout: even lines from 0, odd lines from 2000h, 80 bytes a line.
  bool hires = !egaPlanes && (modeReg_ & 0x10);
  v.width = hires ? 640 : 320;
  v.height = 200;
  v.pixels.assign(size_t(v.width) * v.height, 0);
  // The MCGA's B8000h window is the upper half of its buffer, so CGA-compatible pictures start
  // there.
  uint32_t base = IsMcga() ? 0x8000 : 0;
  uint32_t size = IsMcga() ? 0x8000 : uint32_t(lo_.size());
  for (int y = 0; y < v.height; ++y) {
    uint32_t line = uint32_t(y & 1) * 0x2000 + uint32_t(y >> 1) * 80;
    for (int x = 0; x < v.width; ++x) {
      uint8_t b = lo_[base + (line + uint32_t(hires ? x / 8 : x / 4)) % size];
      // The leftmost pixel is in the highest bits: 1Bh (00 01 10 11) gives colours 0, 1, 2, 3 at
      // four pixels a byte.
      uint8_t px = hires ? (b >> (7 - (x & 7))) & 1 : (b >> ((3 - (x & 3)) * 2)) & 3;
      v.pixels[size_t(y) * v.width + x] = px;
    }
  }
  if (egaPlanes) {
    for (int i = 0; i < 4; ++i) v.rgb[i] = PaletteRgb(i);
  } else if (hires) {
    v.rgb[0] = 0;
    v.rgb[1] = CgaRgb(colorReg_ & 0x0F);
  } else {
    // Colour select: background in bits 0-3, intensity bit 4, palette bit 5;
    // the B/W mode bit gives the third palette (cyan, red, white).
    int bright = colorReg_ & 0x10 ? 8 : 0;
    static constexpr int kPal[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
    // The B/W bit overrides the palette bit. Colour select 30h without it gives palette 1 with
    // intensity: colours 11, 13 and 15.
    int which = modeReg_ & 0x04 ? 2 : (colorReg_ & 0x20 ? 1 : 0);
    v.rgb[0] = CgaRgb(colorReg_ & 0x0F);
    for (int i = 0; i < 3; ++i) v.rgb[i + 1] = CgaRgb(kPal[which][i] + bright);
  }
}

void VideoAdapter::PlanarGraphics(GraphicsView& v) const {
  bool dbl = IsVgaClass() && (crtc_[9] & 0x80);
  bool cgaRows = !(crtc_[0x17] & 0x01);  // row scan bit 0 picks the 2000h bank
  int lines = ScanLines() / (dbl ? 2 : 1);
  v.width = std::min((crtc_[1] + 1) * 8, kMaxWidth);
  // With CGA-style rows the scan lines of a character show different memory, so the height is not
  // divided by the character height.
  v.height = std::min(cgaRows ? lines : lines / CharHeight(), kMaxHeight);
  // The offset register counts units whose size depends on the addressing mode: 28h is 80 bytes a
  // line in byte mode, 160 in word mode and 320 in doubleword mode.
  uint32_t stride = crtc_[0x13] * (crtc_[0x14] & 0x40 ? 8u : crtc_[0x17] & 0x40 ? 2u : 4u);
  uint32_t start = StartAddress();
  uint8_t enable = attr_[0x12] & 0x0F;
  v.pixels.assign(size_t(v.width) * v.height, 0);
  for (int y = 0; y < v.height; ++y) {
    uint32_t line = start + (cgaRows ? uint32_t(y >> 1) * stride + uint32_t(y & 1) * 0x2000
                                     : uint32_t(y) * stride);
    for (int x = 0; x < v.width; ++x) {
      uint32_t o = (line + uint32_t(x) / 8) % planeSize_;
      int bit = 7 - (x & 7);
      uint8_t px = 0;
      // Plane p supplies bit p of the colour, so a pixel set in planes 0 and 2 alone is colour 5.
      // Planes disabled in attribute register 12h are then masked to 0.
      for (int p = 0; p < 4; ++p) px |= uint8_t((Cell(p, o) >> bit & 1) << p);
      v.pixels[size_t(y) * v.width + x] = px & enable;
    }
  }
  for (int i = 0; i < 16; ++i) v.rgb[i] = PaletteRgb(i);
}

void VideoAdapter::Graphics256(GraphicsView& v) const {
  int rowH = CharHeight() * (crtc_[9] & 0x80 ? 2 : 1);
  v.width = std::min((crtc_[1] + 1) * 4, kMaxWidth);
  v.height = std::min(ScanLines() / rowH, kMaxHeight);
  uint32_t stride = crtc_[0x13] * (crtc_[0x14] & 0x40 ? 8u : crtc_[0x17] & 0x40 ? 2u : 4u);
  // One step of the start address moves one byte in all four planes, which is four pixels here.
  uint32_t start = StartAddress() * 4;
  v.pixels.assign(size_t(v.width) * v.height, 0);
  for (int y = 0; y < v.height; ++y) {
    for (int x = 0; x < v.width; ++x) {
      // Pixel n sits in plane n & 3 at n >> 2, as chain 4 stores it.
      uint32_t n = start + uint32_t(y) * stride + uint32_t(x);
      v.pixels[size_t(y) * v.width + x] = Cell(int(n & 3), (n >> 2) % planeSize_) & pelMask_;
    }
  }
  for (int i = 0; i < 256; ++i) v.rgb[i] = DacRgb(i);
}

void VideoAdapter::McgaGraphics(GraphicsView& v) const {
  if (crtc_[0x10] & 0x01) {
    v.width = 320, v.height = 200;
    // The sizes are fixed, so the direct indexing stays inside the 64 KB buffer: 64000 bytes here,
    // and 640 * 480 / 8 = 38400 in the other mode.
    v.pixels.resize(64000);
    for (size_t i = 0; i < v.pixels.size(); ++i) v.pixels[i] = lo_[i] & pelMask_;
  } else {
    // 640x480, one bit a pixel: colour 15 on colour 0.
    v.width = 640, v.height = 480;
    v.pixels.resize(640 * 480);
    for (size_t i = 0; i < v.pixels.size(); ++i)
      v.pixels[i] = (lo_[i / 8] >> (7 - i % 8) & 1) ? 15 : 0;
  }
  for (int i = 0; i < 256; ++i) v.rgb[i] = DacRgb(i);
}

}  // namespace pc
