/*
 * Routes ports 94h, 96h and 100h-107h to the system board's setup bytes or to one adapter slot's.
 * Writes to 94h and 96h only store a selection; each access to 100h-107h decodes it afresh through
 * Selected(), so the selection must be written first.
 */
#include "pc/devices/pos.h"

namespace pc {
namespace {
constexpr int kNone = -1;
constexpr int kBoard = -2;
}  // namespace

// subaddr_ is sized from slots_ because the parameter is already moved from; slots_ must stay
// declared before it.
PosRegisters::PosRegisters(Ports& ports, std::vector<McaSlot> slots)
    : slots_(std::move(slots)), subaddr_(slots_.size(), {0, 0}) {
  auto rd = [this](uint16_t p) { return OnRead(p); };
  auto wr = [this](uint16_t p, uint8_t v) { OnWrite(p, v); };
  setupPorts94_ = ports.Claim("POS setup", 0x94, 1, rd, wr);
  setupPorts96_ = ports.Claim("POS adapter setup", 0x96, 1, rd, wr);
  posPorts_ = ports.Claim("POS registers", 0x100, 8, rd, wr);
}

uint16_t PosRegisters::AdapterId(int slot) const {
  if (slot < 0 || size_t(slot) >= slots_.size() || slots_[slot].adapterId == 0) return kEmptyId;
  return slots_[slot].adapterId;
}

bool PosRegisters::CardEnabled(int slot) const {
  // The id test comes first because it also rejects slot numbers outside slots_.
  return AdapterId(slot) != kEmptyId && (slots_[slot].pos[0] & 0x01);
}

// The board wins whatever 96h holds. With 94h = FFh, 96h = 0Ah picks slot 2 if occupied; a result
// of 0 or more is a valid slots_ index.
int PosRegisters::Selected() const {
  if (!(port94_ & 0x80)) return kBoard;
  if (!(port96_ & 0x08)) return kNone;
  int slot = port96_ & 0x07;
  return AdapterId(slot) == kEmptyId ? kNone : slot;
}

uint8_t PosRegisters::OnRead(uint16_t port) {
  if (port == 0x94) return port94_;
  if (port == 0x96) return port96_;
  int sel = Selected();
  int reg = port - 0x100;
  if (sel == kBoard) return reg >= 2 && reg <= 5 ? boardPos_[reg - 2] : 0xFF;
  if (sel == kNone) return 0xFF;
  const McaSlot& s = slots_[sel];
  switch (reg) {
    case 0: return uint8_t(s.adapterId);
    case 1: return uint8_t(s.adapterId >> 8);
    case 6:
    case 7: return subaddr_[sel][reg - 6];
    // Only 2 to 5 arrive here: 102h reads pos[0], which holds the enable bit.
    default: return s.pos[reg - 2];
  }
}

void PosRegisters::OnWrite(uint16_t port, uint8_t value) {
  if (port == 0x94) {
    port94_ = value;
    return;
  }
  if (port == 0x96) {
    port96_ = value;
    return;
  }
  int sel = Selected();
  int reg = port - 0x100;
  if (reg < 2 || sel == kNone) return;  // the id registers are read-only
  if (sel == kBoard) {
    if (reg <= 5) boardPos_[reg - 2] = value;
    return;
  }
  if (reg >= 6) {
    subaddr_[sel][reg - 6] = value;
  } else {
    slots_[sel].pos[reg - 2] = value;
  }
}

}  // namespace pc
