/*
 * Carries out the INT 10h video services for MDA, CGA, MCGA, EGA and VGA class adapters. Int10
 * picks a handler by AH; the handlers take mode, page, cursor and columns from the BIOS data area
 * and reach the hardware through port writes and video memory. A mode set programs the registers
 * and then fills in the data area fields that the other calls depend on. The adapter is chosen
 * anew from the equipment word on each lookup. Text cells are written straight to memory, while
 * graphics cells go through helpers that branch on the pixel layout.
 */
#include "pc/bios/int10.h"

#include <algorithm>
#include <vector>

#include "pc/bios/bda.h"
#include "pc/bios/rom_image.h"
#include "pc/devices/video_adapter.h"

namespace pc {
namespace {

// The attribute controller takes index and data in turn through this one port, and a read of CRTC
// base + 6 makes it expect an index again. The other two take the index here and the data at port
// + 1.
constexpr uint16_t kAttrPort = 0x3C0;
constexpr uint16_t kSeqPort = 0x3C4;
constexpr uint16_t kGcPort = 0x3CE;

// 6-bit DAC components of a colour an 8-bit-per-gun value describes.
struct Dac6 {
  uint8_t r, g, b;
};
// Keeps the top six bits of each gun: AAh becomes 2Ah and 55h becomes 15h.
Dac6 FromRgb(uint32_t c) { return {uint8_t((c >> 18) & 0x3F), uint8_t((c >> 10) & 0x3F), uint8_t((c >> 2) & 0x3F)}; }

uint32_t CgaColour(int c) {
  int i = c & 8 ? 0x55 : 0;
  int r = (c & 4 ? 0xAA : 0) + i, g = (c & 2 ? 0xAA : 0) + i, b = (c & 1 ? 0xAA : 0) + i;
  // Dark yellow is shown as brown: colour 6 gives AA5500h instead of AAAA00h. Colour 14 keeps its
  // full green.
  if ((c & 0x0F) == 6) g = 0x55;
  return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Bits 0-2 add AAh to blue, green and red, bits 3-5 add 55h to the same guns. 14h has bits 2 and 4
// set, so it gives red AAh, green 55h, blue 0: brown.
uint32_t EgaColour(int c) {
  auto level = [c](int hi, int lo) { return (c >> hi & 1 ? 0xAA : 0) + (c >> lo & 1 ? 0x55 : 0); };
  return uint32_t(level(2, 5)) << 16 | uint32_t(level(1, 4)) << 8 | uint32_t(level(0, 3));
}

bool TwoHundredLines(uint8_t mode) { return mode <= 6 || mode == 0x0D || mode == 0x0E; }

// Placeholder glyph: an outlined box for anything printable, nothing for
// blanks. Line `y` of a cell `h` lines high.
uint8_t Glyph(uint8_t ch, int y, int h) {
  if (ch == 0 || ch == ' ' || ch == 0xFF) return 0;
  if (ch == 0xDB) return 0xFF;  // full block
  if (y == 0 || y >= h - 1) return 0;
  if (y == 1 || y == h - 2) return 0x7E;
  return 0x42;
}

}  // namespace

VideoBios::VideoBios(Memory& mem, Ports& ports, Cpu& cpu, Clock& clock, VideoAdapter* primary,
                     VideoAdapter* secondary)
    : mem_(mem), ports_(ports), cpu_(cpu), clock_(clock), primary_(primary), secondary_(secondary),
      owner_(cpu.NewOwner()) {}

// The installed stubs capture this, so their owner is removed before the object goes.
VideoBios::~VideoBios() { cpu_.RemoveOwner(owner_); }

// Places the INT 10h handler at stubArea, points the vector there, and builds the option ROM if an
// adapter calls for one. The primary is looked at first, and romBuilt_ keeps a second adapter from
// mapping over the same address.
void VideoBios::Install(FarPtr stubArea) {
  cpu_.InstallStub(stubArea, [this](Regs& r) { Int10(r); }, owner_);
  cpu_.SetVector(0x10, stubArea);
  // A stub placed in the system ROM changes its bytes: keep the sum at 0.
  if (stubArea.Linear() >= kSystemRomBase && mem_.KindAt(stubArea.Linear()) == RegionKind::kRom)
    SealRom(mem_, kSystemRomBase, kSystemRomSize);
  for (VideoAdapter* a : {primary_, secondary_}) {
    if (a && a->IsEgaClass() && a->profile().romPresent && !romBuilt_) BuildOptionRom(a->profile());
  }
}

void VideoBios::BuildOptionRom(const VideoProfile& profile) {
  const uint32_t size = profile.romKb ? uint32_t(profile.romKb) * 1024 : kOptionRomSize;
  std::vector<uint8_t> rom(size, 0);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = uint8_t(size / 512);
  const std::string& text = profile.romCopyright;
  // Cuts the text off before offset 0200h, the address CharGen hands out for the ROM font.
  size_t n = std::min<size_t>(text.size(), 0x200 - kOptionRomText);
  std::copy_n(text.begin(), n, rom.begin() + kOptionRomText);
  mem_.MapRom(kOptionRomBase, size);
  mem_.Load(kOptionRomBase, rom);
  const uint16_t seg = uint16_t(kOptionRomBase >> 4);
  const FarPtr entry{0x0008, seg};
  // Vector 10h changes only when this init entry is called. The test keeps a second init from
  // pointing 42h at the card's own entry and losing the old handler.
  cpu_.InstallStub(FarPtr{0x0003, seg}, [this, entry](Regs&) {
    // ROM init: the card's BIOS takes INT 10h; the old handler moves to 42h.
    if (cpu_.GetVector(0x10) != entry) cpu_.SetVector(0x42, cpu_.GetVector(0x10));
    cpu_.SetVector(0x10, entry);
  }, owner_);
  cpu_.InstallStub(entry, [this](Regs& r) { Int10(r); }, owner_);
  // The checksum covers the stub bytes as well, so sealing has to follow both installs.
  SealRom(mem_, kOptionRomBase, size);
  // Shadowing copies the ROM into RAM at the same address: same bytes, writable.
  if (profile.romShadowed) mem_.MapRam(kOptionRomBase, size);
  romBuilt_ = true;
}

// Returns the adapter that calls act on. With two adapters, equipment word bits 4-5 equal to 11b
// ask for the mono one and other values for the colour one; if neither fits, the primary is used.
// A single adapter is returned whatever the word says, and with none the result is null, which
// callers must test for.
VideoAdapter* VideoBios::Active() const {
  if (!primary_ || !secondary_) return primary_ ? primary_ : secondary_;
  bool monoWanted = ((const_cast<Memory&>(mem_).Read16(kBdaSeg, kBdaEquipment) >> 4) & 3) == 3;
  if (primary_->IsMonoKind() == monoWanted) return primary_;
  if (secondary_->IsMonoKind() == monoWanted) return secondary_;
  return primary_;
}

// Codes reported by INT 10h function 1Ah; an absent adapter gives 0, no display.
uint8_t VideoBios::CombinationCode(const VideoAdapter* a) {
  if (!a) return 0;
  switch (a->kind()) {
    case VideoKind::kMda: return 0x01;
    case VideoKind::kCga: return 0x02;
    case VideoKind::kEga: return 0x04;
    case VideoKind::kEgaMono: return 0x05;
    case VideoKind::kVgaMono: return 0x07;
    case VideoKind::kVga:
    case VideoKind::kSvga: return 0x08;
    case VideoKind::kMcgaMono: return 0x0B;
    case VideoKind::kMcga: return 0x0C;
    default: return 0;
  }
}

// Looks up the mode byte of the data area for the active adapter. The result is null without an
// adapter, and the services that draw or move the cursor then do nothing.
const VideoModeInfo* VideoBios::Current() const {
  VideoAdapter* a = Active();
  uint8_t mode = const_cast<Memory&>(mem_).Read8(kBdaSeg, kBdaVideoMode);
  return a ? FindVideoMode(mode, a->kind()) : nullptr;
}

void VideoBios::Crtc(uint8_t index, uint8_t value) {
  uint16_t base = CrtcBase();
  ports_.Out(base, index);
  ports_.Out(uint16_t(base + 1), value);
}

// The data area holds the row count less one, so 24 means 25 rows. Adapters that do not keep that
// field take the count from the mode table.
int VideoBios::Rows() {
  VideoAdapter* a = Active();
  if (a && (a->IsEgaClass() || a->IsMcga())) return B8(kBdaVideoRows) + 1;
  const VideoModeInfo* m = Current();
  return m ? m->rows : 25;
}

int VideoBios::CharHeight() {
  VideoAdapter* a = Active();
  return a ? CharHeightFor(a->kind(), B8(kBdaVideoMode)) : 8;
}

// --- mode set ---

void VideoBios::SetMode(uint8_t al) {
  const bool keep = al & 0x80;
  // Bit 7 asks to keep video memory: AL=83h sets mode 3 without clearing.
  const uint8_t mode = al & 0x7F;
  VideoAdapter* a = Active();
  // A mode the adapter lacks leaves registers and data area as they were. The lookup below is
  // dereferenced without a test, so it relies on this check.
  if (!a || !AdapterSupportsMode(a->kind(), mode)) return;
  const VideoModeInfo& m = *FindVideoMode(mode, a->kind());
  const bool ega = a->IsEgaClass();
  if (ega)
    ProgramEga(*a, mode);
  else
    ProgramCga(*a, mode);

  const CgaRegisterSet cga = CgaRegisters(mode);
  W8(kBdaVideoMode, mode);
  W16(kBdaVideoColumns, m.cols);
  W16(kBdaVideoPageSize, m.pageSize);
  W16(kBdaVideoPageStart, 0);
  for (int p = 0; p < 8; ++p) W16(uint16_t(kBdaCursorPos + 2 * p), 0);
  W8(kBdaVideoPage, 0);
  // The EGA's CRTC address follows bit 0 of the misc register, which ProgramEga has just written.
  W16(kBdaCrtcBase, ega ? uint16_t(a->misc() & 1 ? 0x3D4 : 0x3B4) : a->crtcPort());
  W8(kBdaCrtModeReg, cga.modeReg);
  W8(kBdaCrtPalette, cga.colourReg);
  if (ega || a->IsMcga()) {
    W8(kBdaVideoRows, uint8_t(m.rows - 1));
    W16(kBdaCharHeight, CharHeightFor(a->kind(), mode));
  }
  if (ega) {
    // 0087h: bit 7 memory kept, bits 5-6 memory size, bit 1 mono monitor.
    uint8_t memCode = uint8_t(std::min<uint32_t>(a->memoryKb() / 64, 4) - 1);
    // A 256 KB card gives 256 / 64 - 1 = 3, and larger ones are held at 3 to fit two bits.
    // Function 0Fh later reports bit 7 back in AL.
    W8(kBdaEgaInfo, uint8_t((keep ? 0x80 : 0) | memCode << 5 | (a->IsMonoKind() ? 0x02 : 0)));
    W8(kBdaEgaSwitches, a->IsMonoKind() ? 0xFB : 0xF9);
    if (a->IsVgaClass())
      W8(kBdaVgaFlags, uint8_t(0x11 | (a->IsMonoKind() ? 0x04 : 0)));
  }

  // Clearing comes after the registers are programmed, so that the writes land in the new mode's
  // memory window.
  if (!keep) ClearMemory(*a, m);
  if (!ega) ports_.Out(uint16_t(a->crtcPort() + 4), cga.modeReg);  // video back on
  // The colour shape is given in 8-line terms and SetCursorShape stretches it for taller cells.
  // Both cursor calls read mode, columns and page start back from the data area, so they must come
  // last.
  SetCursorShape(mode == 7 ? 0x0B0C : 0x0607);
  ProgramCursor();
}

void VideoBios::ProgramEga(VideoAdapter& a, uint8_t mode) {
  const bool vga = a.IsVgaClass();
  EgaRegisterSet r = EgaRegisters(mode, vga);
  // On a mono monitor the CRTC answers at 3B4h instead of 3D4h, chosen by misc bit 0.
  if (a.IsMonoKind() && (mode == 7 || mode == 0x0F)) r.misc &= 0xFE;
  ports_.Out(kSeqPort, 0x00);
  ports_.Out(kSeqPort + 1, 0x01);  // synchronous reset while the clocks change
  for (int i = 0; i < 4; ++i) {
    ports_.Out(kSeqPort, uint8_t(i + 1));
    ports_.Out(kSeqPort + 1, r.seq[i]);
  }
  ports_.Out(0x3C2, r.misc);
  ports_.Out(kSeqPort, 0x00);
  // Ends the reset begun above, now that the clock choice in the misc register is in place.
  ports_.Out(kSeqPort + 1, 0x03);
  // Taken from the value just written, because SetMode updates the data area's CRTC base only
  // after this returns.
  const uint16_t base = r.misc & 1 ? 0x3D4 : 0x3B4;
  auto crtc = [&](uint8_t i, uint8_t v) {
    ports_.Out(base, i);
    ports_.Out(uint16_t(base + 1), v);
  };
  crtc(0x11, r.crtc[0x11] & 0x7F);  // lift the VGA's write protect first
  // Register 11h comes round again at i = 17 with its table value, by which time the protected
  // registers 0-7 are written.
  for (int i = 0; i < 25; ++i) crtc(uint8_t(i), r.crtc[i]);
  ports_.In(uint16_t(base + 6));  // attribute flip-flop to index
  // These index writes have bit 5 clear, which blanks the display and gives access to the palette
  // until 20h is written below.
  for (int i = 0; i < 20; ++i) {
    ports_.Out(kAttrPort, uint8_t(i));
    ports_.Out(kAttrPort, r.attr[i]);
  }
  // Attribute register 14h, the colour select, exists on the VGA but not on the EGA.
  if (vga) {
    ports_.Out(kAttrPort, 0x14);
    ports_.Out(kAttrPort, 0x00);
  }
  for (int i = 0; i < 9; ++i) {
    ports_.Out(kGcPort, uint8_t(i));
    ports_.Out(kGcPort + 1, r.gc[i]);
  }
  ports_.Out(kAttrPort, 0x20);  // palette done: screen on
  if (a.kind() == VideoKind::kSvga) ports_.Out(0x3CD, 0x00);
  if (vga) LoadDac(a, mode);
}

void VideoBios::ProgramCga(VideoAdapter& a, uint8_t mode) {
  const CgaRegisterSet c = CgaRegisters(mode);
  const uint16_t base = a.crtcPort();
  // Bit 3 enables video. SetMode writes the full value once memory is cleared, so the old contents
  // are not shown in the new mode.
  ports_.Out(uint16_t(base + 4), uint8_t(c.modeReg & ~0x08));  // video off meanwhile
  for (int i = 0; i < 16; ++i) {
    ports_.Out(base, uint8_t(i));
    ports_.Out(uint16_t(base + 1), c.crtc[i]);
  }
  if (a.IsMcga()) {
    ports_.Out(base, 0x10);
    ports_.Out(uint16_t(base + 1), mode == 0x13 ? 0x01 : mode == 0x11 ? 0x02 : 0x00);
  }
  // The MDA has no colour select register.
  if (a.kind() != VideoKind::kMda) ports_.Out(uint16_t(base + 5), c.colourReg);
  if (a.IsMcga()) LoadDac(a, mode);
}

// Fills all 256 DAC entries with colours suited to the mode. The index is set once; the DAC steps
// to the next entry after every third write to 3C9h, so each entry needs exactly red, green and
// blue.
void VideoBios::LoadDac(VideoAdapter& a, uint8_t mode) {
  ports_.Out(0x3C6, 0xFF);
  ports_.Out(0x3C8, 0x00);
  for (int i = 0; i < 256; ++i) {
    uint32_t c;
    if (mode == 0x13 || a.IsMcga()) {
      // Entries 0-15 are the CGA colours and 16-31 a grey ramp in steps of 11h, so 17 is 111111h.
      // The rest split the index into 3 bits red, 3 green and 2 blue: E0h gives red 7 * 36 = 252
      // and no green or blue.
      if (i < 16)
        c = CgaColour(i);
      else if (i < 32)
        c = uint32_t((i - 16) * 17) * 0x010101u;  // grey ramp
      else
        c = uint32_t(((i >> 5) & 7) * 36) << 16 | uint32_t(((i >> 2) & 7) * 36) << 8 | uint32_t((i & 3) * 85);
    } else if (mode == 7) {
      // Mono attributes use bit 3 for normal and bit 4 for extra brightness: 08h gives AAh, 18h
      // gives FFh.
      int level = (i & 0x08 ? 0xAA : 0) + (i & 0x10 ? 0x55 : 0);
      c = uint32_t(level) * 0x010101u;
    } else if (TwoHundredLines(mode)) {
      // For example, 14h becomes CGA colour 12, light red.
      c = CgaColour((i & 7) | (i & 0x10 ? 8 : 0));  // bit 4 is intensity
    } else {
      // The attribute value has six bits, so the 64 colours repeat four times over the table.
      c = EgaColour(i & 0x3F);
    }
    Dac6 d = FromRgb(c);
    ports_.Out(0x3C9, d.r);
    ports_.Out(0x3C9, d.g);
    ports_.Out(0x3C9, d.b);
  }
}

void VideoBios::ClearMemory(VideoAdapter& a, const VideoModeInfo& m) {
  if (m.text()) {
    uint32_t bytes = a.kind() == VideoKind::kMda ? 0x1000 : a.kind() == VideoKind::kCga ? 0x4000 : 0x8000;
    // Each cell becomes a space with attribute 07h. Zero bytes would leave attribute 0, black on
    // black, and later writes that keep the attribute would be invisible.
    for (uint32_t off = 0; off < bytes; off += 2) mem_.Write16(m.segment, uint16_t(off), 0x0720);
    return;
  }
  uint32_t bytes = m.layout == PixelLayout::kCga4 || m.layout == PixelLayout::kCga2 ? 0x4000 : 0x10000;
  // The counter is wider than 16 bits because it has to reach 10000h for the loop to end.
  for (uint32_t off = 0; off < bytes; ++off) mem_.Write8(m.segment, uint16_t(off), 0);
}

// The status read comes first so that the index is not taken as data. The closing 20h gives the
// palette back to the display; without it the screen would stay blank.
void VideoBios::SetAttrReg(uint8_t index, uint8_t value) {
  ports_.In(uint16_t(CrtcBase() + 6));
  ports_.Out(kAttrPort, index);
  ports_.Out(kAttrPort, value);
  ports_.Out(kAttrPort, 0x20);
}

uint8_t VideoBios::GetAttrReg(uint8_t index) {
  ports_.In(uint16_t(CrtcBase() + 6));
  ports_.Out(kAttrPort, index);
  uint8_t v = ports_.In(0x3C1);
  // The index write left the port expecting data, so it is reset again before 20h goes out as an
  // index.
  ports_.In(uint16_t(CrtcBase() + 6));
  ports_.Out(kAttrPort, 0x20);
  return v;
}

// --- cursor and pages ---

void VideoBios::SetCursorShape(uint16_t shape) {
  // The data area keeps the shape as the caller gave it, so function 03h returns the unscaled
  // value.
  W16(kBdaCursorShape, shape);
  uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
  VideoAdapter* a = Active();
  const VideoModeInfo* m = Current();
  int h = CharHeight();
  // Cursor emulation: CGA-style 8-line values scale to taller cells.
  if (a && (a->IsEgaClass() || a->IsMcga()) && m && m->text() && h > 8 && !(start & 0x20) &&
      start <= 7 && end <= 7) {
    auto scale = [h](int v) { return v >= 6 ? h - (8 - v) - 1 : v * h / 8; };
    start = uint8_t(scale(start));
    end = uint8_t(scale(end));
  }
  Crtc(0x0A, start);
  Crtc(0x0B, end);
}

// Each of the eight pages has its own position, row in the high byte. The hardware cursor moves
// only when the page is the one on display.
void VideoBios::SetCursorPos(uint8_t page, uint8_t row, uint8_t col) {
  W16(uint16_t(kBdaCursorPos + 2 * (page & 7)), uint16_t(row << 8 | col));
  if ((page & 7) == B8(kBdaVideoPage)) ProgramCursor();
}

void VideoBios::ProgramCursor() {
  const VideoModeInfo* m = Current();
  if (!m || !m->text()) return;
  uint8_t page = B8(kBdaVideoPage) & 7;
  uint16_t pos = B16(uint16_t(kBdaCursorPos + 2 * page));
  // The CRTC counts character cells, not bytes, hence the halved page start. With a start of 1000h
  // and 80 columns, row 2, column 5 is 800h + 160 + 5 = 8A5h.
  uint32_t at = B16(kBdaVideoPageStart) / 2 + uint32_t(pos >> 8) * B16(kBdaVideoColumns) + (pos & 0xFF);
  Crtc(0x0E, uint8_t(at >> 8));
  Crtc(0x0F, uint8_t(at));
}

void VideoBios::SetPage(uint8_t page) {
  VideoAdapter* a = Active();
  const VideoModeInfo* m = Current();
  // A page beyond what the adapter's memory holds in this mode is ignored.
  if (!a || !m || page >= PagesFor(a->kind(), a->memoryKb(), *m)) return;
  uint16_t start = uint16_t(page * B16(kBdaVideoPageSize));
  W8(kBdaVideoPage, page);
  W16(kBdaVideoPageStart, start);
  // Text modes give the start address in cells of two bytes, graphics modes in bytes.
  uint16_t crtcStart = m->text() ? uint16_t(start / 2) : start;
  Crtc(0x0C, uint8_t(crtcStart >> 8));
  Crtc(0x0D, uint8_t(crtcStart));
  ProgramCursor();
}

// --- text ---

void VideoBios::Scroll(bool up, Regs& r) {
  const VideoModeInfo* m = Current();
  if (!m) return;
  int cols = B16(kBdaVideoColumns), rows = Rows();
  // CH,CL is the top left and DH,DL the bottom right of the window. The far corner is pulled back
  // onto the screen; a window left empty is ignored.
  int r0 = r.Ch(), c0 = r.Cl(), r1 = std::min<int>(r.Dh(), rows - 1), c1 = std::min<int>(r.Dl(), cols - 1);
  if (r0 > r1 || c0 > c1) return;
  int height = r1 - r0 + 1;
  // AL = 0, or more lines than the window has, blanks the whole window.
  int lines = r.Al() == 0 || r.Al() > height ? height : r.Al();
  uint8_t attr = r.Bh();
  for (int i = 0; i < height; ++i) {
    // Rows are walked in the direction of the scroll, so each source row is read before it is
    // overwritten. Scrolling rows 5-9 up by 2 copies 7, 8 and 9 to 5, 6 and 7, then fills 8 and 9.
    int dst = up ? r0 + i : r1 - i;
    int src = up ? dst + lines : dst - lines;
    bool fill = i >= height - lines;
    if (m->text()) {
      uint16_t base = B16(kBdaVideoPageStart);
      for (int c = c0; c <= c1; ++c) {
        auto at = [&](int row) { return uint16_t(base + (row * cols + c) * 2); };
        uint16_t cell = fill ? uint16_t(0x20 | attr << 8) : mem_.Read16(m->segment, at(src));
        mem_.Write16(m->segment, at(dst), cell);
      }
    } else if (fill) {
      GfxFillRow(*m, dst, c0, c1, attr);
    } else {
      GfxCopyRow(*m, dst, src, c0, c1);
    }
  }
}

void VideoBios::ReadCell(Regs& r) {
  const VideoModeInfo* m = Current();
  if (!m) return;
  if (!m->text()) {
    r.SetAx(0);  // no character generator to match glyphs against
    return;
  }
  uint8_t page = r.Bh() & 7;
  uint16_t pos = B16(uint16_t(kBdaCursorPos + 2 * page));
  uint16_t off = uint16_t(page * B16(kBdaVideoPageSize) + ((pos >> 8) * B16(kBdaVideoColumns) + (pos & 0xFF)) * 2);
  // One word read gives both results: the character in AL and the attribute in AH.
  r.SetAx(mem_.Read16(m->segment, off));
}

// Writes CX copies of AL from the page's cursor onward, without moving the cursor. Tty relies on
// that and advances the position itself.
void VideoBios::WriteCells(Regs& r, bool withAttr) {
  const VideoModeInfo* m = Current();
  if (!m) return;
  uint8_t page = r.Bh() & 7;
  uint16_t pos = B16(uint16_t(kBdaCursorPos + 2 * page));
  int cols = B16(kBdaVideoColumns), rows = Rows();
  int cell = (pos >> 8) * cols + (pos & 0xFF);
  // At cell 1999 of an 80 by 25 page at most one copy fits; a cursor beyond the page would give a
  // negative number, which max turns into zero.
  int count = std::min<int>(r.Cx(), std::max(0, cols * rows - cell));  // not past the page
  if (m->text()) {
    uint16_t base = uint16_t(page * B16(kBdaVideoPageSize));
    for (int i = 0; i < count; ++i) {
      uint16_t off = uint16_t(base + (cell + i) * 2);
      // Character and attribute are written as separate bytes, so function 0Ah can leave the
      // attribute alone.
      mem_.Write8(m->segment, off, r.Al());
      if (withAttr) mem_.Write8(m->segment, uint16_t(off + 1), r.Bl());
    }
    return;
  }
  for (int i = 0; i < count; ++i) GfxGlyph(*m, (cell + i) / cols, (cell + i) % cols, r.Al(), r.Bl());
}

// Writes one character at the cursor of the active page and moves on. Control codes only change
// row and column, except the bell, which returns at once. Any scroll happens before the new
// position is stored.
void VideoBios::Tty(uint8_t ch, uint8_t colour) {
  const VideoModeInfo* m = Current();
  if (!m) return;
  uint8_t page = B8(kBdaVideoPage) & 7;
  uint16_t pos = B16(uint16_t(kBdaCursorPos + 2 * page));
  int row = pos >> 8, col = pos & 0xFF;
  int cols = B16(kBdaVideoColumns), rows = Rows();
  switch (ch) {
    case 0x07: Beep(); return;
    case 0x08: if (col > 0) --col; break;
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    default: {
      Regs w;
      w.SetAl(ch);
      w.SetBh(page);
      w.SetBl(colour);
      w.SetCx(1);
      // In text modes the character takes on the attribute already in the cell; the colour counts
      // only in graphics modes.
      WriteCells(w, !m->text());
      if (++col >= cols) col = 0, ++row;
      break;
    }
  }
  if (row >= rows) {
    // Scroll the page up a line, filling with the attribute under the cursor.
    uint8_t fill = 0;
    if (m->text()) {
      // The trailing + 1 picks the attribute byte of the cell. Graphics modes keep a fill of 0.
      uint16_t off = uint16_t(page * B16(kBdaVideoPageSize) + ((rows - 1) * cols + std::min(col, cols - 1)) * 2 + 1);
      fill = mem_.Read8(m->segment, off);
    }
    Regs s;
    // Function 06h by one line, over a window covering the whole screen.
    s.SetAx(0x0601);
    s.SetBh(fill);
    s.SetCx(0);
    s.SetDx(uint16_t((rows - 1) << 8 | (cols - 1)));
    Scroll(true, s);
    row = rows - 1;
  }
  SetCursorPos(page, uint8_t(row), uint8_t(col));
}

void VideoBios::Beep() {
  // About 1 kHz for a tenth of a second from PIT channel 2 through the speaker gate.
  constexpr uint16_t kDivisor = 1193;
  // Mode B6h makes channel 2 a square wave loaded low byte first, so the order of the next two
  // writes matters.
  ports_.Out(0x43, 0xB6);
  ports_.Out(0x42, uint8_t(kDivisor & 0xFF));
  ports_.Out(0x42, uint8_t(kDivisor >> 8));
  uint8_t gate = ports_.In(0x61);
  ports_.Out(0x61, uint8_t(gate | 0x03));
  Ticks until = clock_.Now() + Clock::FromMs(100);
  // Waits on the clock and lets interrupts be served meanwhile. The guard bounds the number of
  // rounds if time fails to advance.
  for (int guard = 0; guard < 10000 && clock_.Now() < until; ++guard) {
    clock_.WaitForEvent(until - clock_.Now());
    cpu_.SafePoint();
  }
  ports_.Out(0x61, uint8_t(gate & ~0x03));
}

// --- graphics cells ---

uint16_t VideoBios::GfxLineOffset(const VideoModeInfo& m, int y) {
  switch (m.layout) {
    case PixelLayout::kCga4:
    case PixelLayout::kCga2: return uint16_t((y & 1) * 0x2000 + (y >> 1) * 80);
    case PixelLayout::kPlanar: return uint16_t(B16(kBdaVideoPageStart) + y * m.bytesPerLine());
    default: return uint16_t(y * m.bytesPerLine());
  }
}

// Bytes per pixel line of an 8-pixel-wide cell: 2 bits a pixel take 2, 8 bits take 8, and 1 bit
// (per plane) takes 1.
int VideoBios::GfxCellBytes(const VideoModeInfo& m) {
  switch (m.layout) {
    case PixelLayout::kCga4: return 2;
    case PixelLayout::kLinear256: return 8;
    default: return 1;
  }
}

void VideoBios::GfxCopyRow(const VideoModeInfo& m, int dst, int src, int c0, int c1) {
  const int h = CharHeight(), w = GfxCellBytes(m);
  const bool planar = m.layout == PixelLayout::kPlanar;
  if (planar) {  // write mode 1: each byte copies all four planes through the latches
    ports_.Out(kSeqPort, 0x02), ports_.Out(kSeqPort + 1, 0x0F);
    ports_.Out(kGcPort, 0x05), ports_.Out(kGcPort + 1, 0x01);
  }
  for (int y = 0; y < h; ++y) {
    uint16_t from = uint16_t(GfxLineOffset(m, src * h + y) + c0 * w);
    uint16_t to = uint16_t(GfxLineOffset(m, dst * h + y) + c0 * w);
    // In the planar case the read fills the latches and the write stores them, so the value passed
    // along does not matter, but the read must happen for each byte.
    for (int i = 0; i < (c1 - c0 + 1) * w; ++i)
      mem_.Write8(m.segment, uint16_t(to + i), mem_.Read8(m.segment, uint16_t(from + i)));
  }
  // Back to write mode 0; otherwise later writes would store old latch contents instead of their
  // data.
  if (planar) ports_.Out(kGcPort, 0x05), ports_.Out(kGcPort + 1, 0x00);
}

void VideoBios::GfxFillRow(const VideoModeInfo& m, int row, int c0, int c1, uint8_t colour) {
  const int h = CharHeight(), w = GfxCellBytes(m);
  uint8_t fill;
  switch (m.layout) {
    // Repeats the 2-bit colour over four pixels: colour 2 gives AAh.
    case PixelLayout::kCga4: fill = uint8_t((colour & 3) * 0x55); break;
    case PixelLayout::kCga2:
    case PixelLayout::kLinear2: fill = colour & 1 ? 0xFF : 0x00; break;
    case PixelLayout::kLinear256: fill = colour; break;
    // The planar case does not depend on this value, since set/reset supplies the data for all
    // four planes.
    default: fill = 0xFF; break;
  }
  const bool planar = m.layout == PixelLayout::kPlanar;
  if (planar) {  // set/reset paints the colour into every plane
    ports_.Out(kSeqPort, 0x02), ports_.Out(kSeqPort + 1, 0x0F);
    ports_.Out(kGcPort, 0x00), ports_.Out(kGcPort + 1, colour & 0x0F);
    ports_.Out(kGcPort, 0x01), ports_.Out(kGcPort + 1, 0x0F);
  }
  for (int y = 0; y < h; ++y) {
    uint16_t to = uint16_t(GfxLineOffset(m, row * h + y) + c0 * w);
    for (int i = 0; i < (c1 - c0 + 1) * w; ++i) mem_.Write8(m.segment, uint16_t(to + i), fill);
  }
  // Turns set/reset off again so that the glyph code's bytes reach the planes.
  if (planar) ports_.Out(kGcPort, 0x01), ports_.Out(kGcPort + 1, 0x00);
}

void VideoBios::GfxGlyph(const VideoModeInfo& m, int row, int col, uint8_t ch, uint8_t colour) {
  const int h = CharHeight(), w = GfxCellBytes(m);
  // Bit 7 of the colour asks for XOR, so drawing the same glyph twice restores the picture.
  // Without it the cell's background is overwritten with 0.
  const bool xorOn = colour & 0x80;
  auto put = [&](uint16_t off, uint8_t v) {
    mem_.Write8(m.segment, off, xorOn ? uint8_t(mem_.Read8(m.segment, off) ^ v) : v);
  };
  for (int y = 0; y < h; ++y) {
    uint8_t bits = Glyph(ch, y, h);
    uint16_t off = uint16_t(GfxLineOffset(m, row * h + y) + col * w);
    switch (m.layout) {
      case PixelLayout::kCga4: {
        uint16_t px = 0;
        for (int k = 0; k < 8; ++k)
          if (bits >> (7 - k) & 1) px |= uint16_t((colour & 3) << (14 - 2 * k));
        put(off, uint8_t(px >> 8));
        put(uint16_t(off + 1), uint8_t(px));
        break;
      }
      case PixelLayout::kLinear256:
        for (int k = 0; k < 8; ++k) put(uint16_t(off + k), bits >> (7 - k) & 1 ? uint8_t(colour & 0x7F) : 0);
        break;
      case PixelLayout::kPlanar:
        for (int p = 0; p < 4; ++p) {
          // The write mask and the read select must name the same plane, or the XOR would mix in
          // another plane's bits. Colour 5 puts the pattern into planes 0 and 2 and clears 1 and
          // 3.
          ports_.Out(kSeqPort, 0x02), ports_.Out(kSeqPort + 1, uint8_t(1 << p));
          ports_.Out(kGcPort, 0x04), ports_.Out(kGcPort + 1, uint8_t(p));
          put(off, colour >> p & 1 ? bits : 0);
        }
        // Opens all planes again for whatever writes memory next.
        ports_.Out(kSeqPort, 0x02), ports_.Out(kSeqPort + 1, 0x0F);
        ports_.Out(kGcPort, 0x04), ports_.Out(kGcPort + 1, 0x00);
        break;
      default:
        put(off, colour & 1 ? bits : 0);
        break;
    }
  }
}

// --- palettes, character generator, information ---

void VideoBios::CgaPalette(Regs& r) {
  VideoAdapter* a = Active();
  if (!a || a->kind() == VideoKind::kMda) return;
  // The colour select register cannot be read back, so the data area copy is the starting point.
  // BH = 0 replaces the low five bits, BH = 1 only the palette bit.
  uint8_t pal = B8(kBdaCrtPalette);
  if (r.Bh() == 0)
    pal = uint8_t((pal & 0xE0) | (r.Bl() & 0x1F));
  else if (r.Bh() == 1)
    pal = uint8_t((pal & 0xDF) | (r.Bl() & 1 ? 0x20 : 0));
  else
    return;
  W8(kBdaCrtPalette, pal);
  if (!a->IsEgaClass()) {
    ports_.Out(0x3D9, pal);
    return;
  }
  // The EGA shows the CGA palettes through its attribute registers.
  uint8_t mode = B8(kBdaVideoMode);
  // Moves intensity to bit 4, the place LoadDac expects it in 200-line modes: colour 12 becomes
  // 14h.
  auto ega = [](int c) { return uint8_t((c & 7) | (c & 8 ? 0x10 : 0)); };
  if (mode == 4 || mode == 5) {
    int bright = pal & 0x10 ? 8 : 0;
    static constexpr int kPal[2][3] = {{2, 4, 6}, {3, 5, 7}};
    SetAttrReg(0x00, ega(pal & 0x0F));
    // With 30h, bit 5 picks the second row and bit 4 adds 8, so colours 11, 13 and 15 go out as
    // 13h, 15h and 17h.
    for (int i = 0; i < 3; ++i) SetAttrReg(uint8_t(i + 1), ega(kPal[pal & 0x20 ? 1 : 0][i] + bright));
  }
  SetAttrReg(0x11, ega(pal & 0x0F));
}

void VideoBios::Palette(Regs& r) {
  VideoAdapter* a = Active();
  if (!a) return;
  const bool ega = a->IsEgaClass(), vga = a->IsVgaClass(), dac = a->HasDac();
  // Reads from the table at ES:DX; the offset wraps within the segment.
  auto farByte = [&](uint16_t i) { return mem_.Read8(r.es, uint16_t(r.Dx() + i)); };
  switch (r.Al()) {
    case 0x00: if (ega && r.Bl() < 0x14) SetAttrReg(r.Bl(), r.Bh()); break;
    case 0x01: if (ega) SetAttrReg(0x11, r.Bh()); break;
    case 0x02:
      if (!ega) break;
      // The table has 17 bytes: sixteen palette registers, then the border colour.
      for (uint8_t i = 0; i < 16; ++i) SetAttrReg(i, farByte(i));
      SetAttrReg(0x11, farByte(16));
      break;
    case 0x03: {
      if (!ega || r.Bl() > 1) break;
      // EGA attribute registers cannot be read, so there the starting value is the mode's table
      // entry.
      uint8_t v = vga ? GetAttrReg(0x10) : EgaRegisters(B8(kBdaVideoMode), false).attr[0x10];
      // Bit 3 chooses whether attribute bit 7 blinks (BL = 1) or brightens the background. The
      // mode register copy records the choice in bit 5.
      SetAttrReg(0x10, uint8_t(r.Bl() ? v | 0x08 : v & ~0x08));
      W8(kBdaCrtModeReg, uint8_t(r.Bl() ? B8(kBdaCrtModeReg) | 0x20 : B8(kBdaCrtModeReg) & ~0x20));
      break;
    }
    case 0x07: if (vga && r.Bl() < 0x14) r.SetBh(GetAttrReg(r.Bl())); break;
    case 0x08: if (vga) r.SetBh(GetAttrReg(0x11)); break;
    case 0x09:
      if (!vga) break;
      for (uint8_t i = 0; i < 16; ++i) mem_.Write8(r.es, uint16_t(r.Dx() + i), GetAttrReg(i));
      mem_.Write8(r.es, uint16_t(r.Dx() + 16), GetAttrReg(0x11));
      break;
    case 0x10:
      if (!dac) break;
      ports_.Out(0x3C8, r.Bl());
      // The DAC takes red, green and blue in this order, from DH, CH and CL.
      ports_.Out(0x3C9, r.Dh()), ports_.Out(0x3C9, r.Ch()), ports_.Out(0x3C9, r.Cl());
      break;
    case 0x12:
      if (!dac) break;
      ports_.Out(0x3C8, r.Bl());
      // The count is held to the 256 entries of the DAC, at most 768 bytes.
      for (uint32_t i = 0; i < std::min<uint32_t>(r.Cx(), 256) * 3; ++i) ports_.Out(0x3C9, farByte(uint16_t(i)));
      break;
    case 0x15:
      if (!dac) break;
      ports_.Out(0x3C7, r.Bl());
      r.SetDh(ports_.In(0x3C9)), r.SetCh(ports_.In(0x3C9)), r.SetCl(ports_.In(0x3C9));
      break;
    case 0x17:
      if (!dac) break;
      ports_.Out(0x3C7, r.Bl());
      for (uint32_t i = 0; i < std::min<uint32_t>(r.Cx(), 256) * 3; ++i)
        mem_.Write8(r.es, uint16_t(r.Dx() + i), ports_.In(0x3C9));
      break;
    case 0x1A: {
      if (!vga) break;
      uint8_t modeCtl = GetAttrReg(0x10), sel = GetAttrReg(0x14);
      bool p54 = modeCtl & 0x80;
      r.SetBl(p54 ? 1 : 0);
      // Bit 7 of the mode control selects sixteen pages of 16 colours over four pages of 64. In
      // the latter case the page is in bits 2-3, so 0Ch means page 3.
      r.SetBh(p54 ? sel & 0x0F : (sel >> 2) & 3);
      break;
    }
    default: break;
  }
}

void VideoBios::CharGen(Regs& r) {
  VideoAdapter* a = Active();
  // Only the information call is answered; other subfunctions return with the registers unchanged.
  if (!a || !(a->IsEgaClass() || a->IsMcga()) || r.Al() != 0x30) return;
  // 1130h: the current cell height and rows, and where a font is.
  FarPtr font;
  if (r.Bh() == 0)
    font = cpu_.GetVector(0x1F);
  else if (r.Bh() == 1)
    font = cpu_.GetVector(0x43);
  else
    font = romBuilt_ ? FarPtr{0x0200, uint16_t(kOptionRomBase >> 4)} : cpu_.GetVector(0x43);
  r.es = font.seg;
  r.SetBp(font.off);
  r.SetCx(B16(kBdaCharHeight));
  r.SetDl(B8(kBdaVideoRows));
}

void VideoBios::AltSelect(Regs& r) {
  VideoAdapter* a = Active();
  if (!a || !a->IsEgaClass() || r.Bl() != 0x10) return;
  // EGA information: BH 0 colour / 1 mono, BL memory 0-3 (64 KB steps),
  // CH feature bits, CL switch settings.
  r.SetBh(CrtcBase() == 0x3B4 ? 1 : 0);
  r.SetBl(uint8_t(std::min<uint32_t>(a->memoryKb() / 64, 4) - 1));
  r.SetCh(0);
  // Only the four switch bits are returned: the F9h stored by SetMode comes back as 9, FBh as 0Bh.
  r.SetCl(B8(kBdaEgaSwitches) & 0x0F);
}

void VideoBios::DisplayCombination(Regs& r) {
  VideoAdapter* a = Active();
  if (!a || !(a->IsVgaClass() || a->IsMcga())) return;
  if (r.Al() == 0x00) {
    // BL describes the active adapter and BH the other one, 0 if there is none.
    VideoAdapter* other = a == primary_ ? secondary_ : primary_;
    r.SetBl(CombinationCode(a));
    r.SetBh(CombinationCode(other));
    // AL = 1Ah tells the caller that the function exists. Adapters outside the VGA class and MCGA
    // return above without setting it.
    r.SetAl(0x1A);
  } else if (r.Al() == 0x01) {
    r.SetAl(0x1A);  // the combination is fixed by the hardware here
  }
}

void VideoBios::Int10(Regs& r) {
  switch (r.Ah()) {
    case 0x00: SetMode(r.Al()); break;
    case 0x01: SetCursorShape(r.Cx()); break;
    case 0x02:
      // Charges the emulated machine for the time of the call.
      clock_.AdvanceCpuClocks(cursorClocks_);
      SetCursorPos(r.Bh(), r.Dh(), r.Dl());
      break;
    case 0x03: {
      uint16_t pos = B16(uint16_t(kBdaCursorPos + 2 * (r.Bh() & 7)));
      r.SetDx(pos);
      r.SetCx(B16(kBdaCursorShape));
      break;
    }
    case 0x05: SetPage(r.Al()); break;
    case 0x06: Scroll(true, r); break;
    case 0x07: Scroll(false, r); break;
    case 0x08: ReadCell(r); break;
    case 0x09:
      clock_.AdvanceCpuClocks(charClocks_);
      WriteCells(r, true);
      break;
    case 0x0A: WriteCells(r, false); break;
    case 0x0B: CgaPalette(r); break;
    case 0x0E: Tty(r.Al(), r.Bl()); break;
    case 0x0F: {
      VideoAdapter* a = Active();
      // Reports whether the last mode set kept memory, as bit 7 of the mode number.
      uint8_t keep = a && a->IsEgaClass() ? B8(kBdaEgaInfo) & 0x80 : 0;
      r.SetAl(uint8_t(B8(kBdaVideoMode) | keep));
      r.SetAh(uint8_t(B16(kBdaVideoColumns)));
      r.SetBh(B8(kBdaVideoPage));
      break;
    }
    case 0x10: Palette(r); break;
    case 0x11: CharGen(r); break;
    case 0x12: AltSelect(r); break;
    case 0x1A: DisplayCombination(r); break;
    default: break;  // unsupported: registers unchanged
  }
}

}  // namespace pc
