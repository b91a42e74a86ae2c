#include "pc/devices/dma.h"

namespace pc {

Dma::Dma(Ports& ports, bool second) : second_(second) {
  firstReg_ = ports.Claim(
      "DMA controller 1", 0x00, 16, [this](uint16_t p) { return ReadReg(0, p & 0x0F); },
      [this](uint16_t p, uint8_t v) { WriteReg(0, p & 0x0F, v); });
  if (second_) {
    // Registers sit on even ports; the odd ones are not decoded.
    secondReg_ = ports.Claim(
        "DMA controller 2", 0xC0, 32,
        [this](uint16_t p) -> uint8_t { return (p & 1) ? 0xFF : ReadReg(1, (p - 0xC0) >> 1); },
        [this](uint16_t p, uint8_t v) {
          if (!(p & 1)) WriteReg(1, (p - 0xC0) >> 1, v);
        });
    // AT: the whole 80h-8Fh block is latched; the unused ones are scratch
    // registers (80h doubles as the POST code port).
    pageReg_ = ports.Claim(
        "DMA page registers", 0x80, 16, [this](uint16_t p) { return ReadPage(p); },
        [this](uint16_t p, uint8_t v) { WritePage(p, v); });
  } else {
    // XT: only the four page registers of channels 0-3 exist.
    const uint16_t xtPages[4] = {0x81, 0x82, 0x83, 0x87};
    for (int i = 0; i < 4; ++i) {
      pageRegs_[i] = ports.Claim(
          "DMA page registers", xtPages[i], 1, [this](uint16_t p) { return ReadPage(p); },
          [this](uint16_t p, uint8_t v) { WritePage(p, v); });
    }
  }
}

int Dma::PageChannel(uint16_t port) {
  switch (port) {
    case 0x87: return 0;
    case 0x83: return 1;
    case 0x81: return 2;
    case 0x82: return 3;
    case 0x8F: return 4;
    case 0x8B: return 5;
    case 0x89: return 6;
    case 0x8A: return 7;
    default: return -1;
  }
}

void Dma::SetDeadRegister(int ch, bool count, bool dead) {
  uint8_t& bits = count ? deadCount_ : deadAddr_;
  const uint8_t bit = uint8_t(1u << (ch & 7));
  bits = dead ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
}

uint8_t Dma::ReadPage(uint16_t port) { return pages_[port & 0x0F]; }

void Dma::WritePage(uint16_t port, uint8_t value) {
  pages_[port & 0x0F] = value;
  int ch = PageChannel(port);
  if (ch >= 0) chan_[ch].page = value;
}

uint8_t Dma::ReadReg(int ctl, int reg) {
  Controller& c = ctl_[ctl];
  if (reg < 8) {
    // Current address (even) or count (odd), low byte then high.
    const int n = ctl * 4 + reg / 2;
    DmaChannel& ch = chan_[n];
    uint16_t v = (reg & 1) ? ch.curCount : ch.curAddr;
    if (((reg & 1) ? deadCount_ : deadAddr_) & (1u << n)) v = 0xFFFF;
    uint8_t b = c.flipFlop ? uint8_t(v >> 8) : uint8_t(v);
    c.flipFlop = !c.flipFlop;
    return b;
  }
  switch (reg) {
    case 0x8: {
      // Reading the status clears the terminal count bits.
      uint8_t v = c.status;
      c.status &= 0xF0;
      return v;
    }
    case 0xD:
      return c.temp;
    case 0xF: {
      // Later chipsets return the mask bits here; an 8237 leaves the bus idle
      // in the high nibble.
      uint8_t m = 0xF0;
      for (int i = 0; i < 4; ++i)
        if (chan_[ctl * 4 + i].masked) m |= uint8_t(1u << i);
      return m;
    }
    default:
      return 0xFF;  // write-only registers
  }
}

void Dma::WriteReg(int ctl, int reg, uint8_t value) {
  Controller& c = ctl_[ctl];
  if (reg < 8) {
    // A write sets the base and the current register together.
    DmaChannel& ch = chan_[ctl * 4 + reg / 2];
    uint16_t& base = (reg & 1) ? ch.baseCount : ch.baseAddr;
    uint16_t& cur = (reg & 1) ? ch.curCount : ch.curAddr;
    base = c.flipFlop ? uint16_t((base & 0x00FF) | (value << 8)) : uint16_t((base & 0xFF00) | value);
    cur = base;
    c.flipFlop = !c.flipFlop;
    return;
  }
  const int sel = value & 3;
  switch (reg) {
    case 0x8: c.command = value; break;
    case 0x9:
      if (value & 4) {
        c.status |= uint8_t(0x10 << sel);
      } else {
        c.status &= uint8_t(~(0x10 << sel));
      }
      break;
    case 0xA: chan_[ctl * 4 + sel].masked = (value & 4) != 0; break;
    case 0xB: chan_[ctl * 4 + sel].mode = value; break;
    case 0xC: c.flipFlop = false; break;
    case 0xD:
      // Master clear: like a hardware reset, every channel masked.
      c.command = c.status = c.temp = 0;
      c.flipFlop = false;
      for (int i = 0; i < 4; ++i) chan_[ctl * 4 + i].masked = true;
      break;
    case 0xE:
      for (int i = 0; i < 4; ++i) chan_[ctl * 4 + i].masked = false;
      break;
    case 0xF:
      for (int i = 0; i < 4; ++i) chan_[ctl * 4 + i].masked = (value >> i) & 1;
      break;
    default: break;
  }
}

uint32_t Dma::Address(int ch) const {
  const DmaChannel& c = chan_[ch & 7];
  // Word channels shift the address left one; the page's bit 0 is unused.
  if ((ch & 7) >= 4) return (uint32_t(c.page & 0xFE) << 16) | (uint32_t(c.curAddr) << 1);
  return (uint32_t(c.page) << 16) | c.curAddr;
}

uint32_t Dma::Transfer(int ch, uint32_t bytes) {
  ch &= 7;
  if (ch >= 4 && !second_) return 0;
  DmaChannel& c = chan_[ch];
  if (c.masked) return 0;
  const bool word = ch >= 4;
  uint32_t units = word ? bytes / 2 : bytes;
  const bool down = (c.mode & 0x20) != 0;
  const bool autoInit = (c.mode & 0x10) != 0;
  Controller& ctl = ctl_[ch >> 2];
  uint32_t done = 0;
  // Each pass runs to terminal count at most; auto-initialise makes the
  // passes repeat, so bound them by the units asked for.
  while (units > 0) {
    const uint32_t left = uint32_t(c.curCount) + 1;  // the count register holds N-1
    const uint32_t n = units < left ? units : left;
    c.curAddr = down ? uint16_t(c.curAddr - n) : uint16_t(c.curAddr + n);
    c.curCount = uint16_t(c.curCount - n);
    done += n;
    units -= n;
    if (n < left) break;
    ctl.status |= uint8_t(1u << (ch & 3));  // terminal count
    ctl.status &= uint8_t(~(0x10 << (ch & 3)));
    if (autoInit) {
      c.curAddr = c.baseAddr;
      c.curCount = c.baseCount;
      // Whole further passes end where they start: count them, skip them.
      const uint32_t period = uint32_t(c.baseCount) + 1;
      done += units - units % period;
      units %= period;
    } else {
      c.masked = true;
      break;
    }
  }
  return word ? done * 2 : done;
}

}  // namespace pc
