/*
 * Resolves priorities for one or two 8259 controllers and turns the winner into a vector. RaiseIrq
 * latches a request, Update recomputes intr_ from the master, and Acknowledge takes the winning
 * request into service and returns its vector. The slave's request is not latched in the master:
 * SlaveLevel derives it on demand and it is passed in as extra request bit 2. Port reads also end
 * in Update, because a poll read accepts a request.
 */
#include "pc/devices/pic.h"

namespace pc {

// Scans from the highest priority down, starting just after lowest_. With lowest_ at 7 the order
// is 0 to 7; with 2 it is 3 to 7, then 0 to 2. Returns -1 when no bit is set.
int Pic8259::HighestIn(uint8_t bits) const {
  for (int p = 0; p < 8; ++p) {
    int line = (lowest_ + 1 + p) & 7;
    if (bits & (1u << line)) return line;
  }
  return -1;
}

int Pic8259::Pending(uint8_t extraIrr) const {
  uint8_t req = uint8_t((irr_ | extraIrr) & ~imr_);
  if (req == 0) return -1;
  int best = HighestIn(req);
  // Fully nested: an in-service level blocks itself and everything below it.
  // In special mask mode a masked in-service level blocks nothing.
  uint8_t blocking = specialMask_ ? uint8_t(isr_ & ~imr_) : isr_;
  int busy = HighestIn(blocking);
  // A smaller Priority value ranks higher. In the default order, IR3 in service holds back IR3 to
  // IR7 but lets IR1 through.
  if (busy >= 0 && Priority(busy) <= Priority(best)) return -1;
  return best;
}

void Pic8259::Accept(int line) {
  irr_ &= uint8_t(~(1u << line));
  // With automatic EOI no in-service bit is set, so the accepted level blocks nothing afterwards.
  if (autoEoi_) {
    if (rotateAutoEoi_) lowest_ = uint8_t(line);
  } else {
    isr_ |= uint8_t(1u << line);
  }
}

void Pic8259::Eoi(int line) {
  if (line >= 0) isr_ &= uint8_t(~(1u << line));
}

uint8_t Pic8259::Read(bool odd, uint8_t extraIrr) {
  if (odd) return imr_;
  if (pollNext_) {
    // Poll: the read is the INTA, answering 80h + level when one is pending.
    pollNext_ = false;
    int p = Pending(extraIrr);
    if (p < 0) return 0x00;
    Accept(p);
    return uint8_t(0x80 | p);
  }
  return readIsr_ ? isr_ : uint8_t(irr_ | extraIrr);
}

void Pic8259::Write(bool odd, uint8_t value) {
  if (!odd) {
    if (value & 0x10) {
      // ICW1 restarts initialisation: mask cleared, IR7 lowest, IRR selected.
      initStep_ = 2;
      needIcw4_ = (value & 0x01) != 0;
      single_ = (value & 0x02) != 0;
      irr_ = isr_ = imr_ = 0;
      lowest_ = 7;
      autoEoi_ = rotateAutoEoi_ = false;
      readIsr_ = pollNext_ = specialMask_ = false;
      return;
    }
    if (value & 0x08) {  // OCW3
      if (value & 0x04) pollNext_ = true;
      if (value & 0x02) readIsr_ = (value & 0x01) != 0;
      if (value & 0x40) specialMask_ = (value & 0x20) != 0;
      return;
    }
    // OCW2
    int level = value & 7;
    switch (value >> 5) {
      case 0: rotateAutoEoi_ = false; break;
      case 4: rotateAutoEoi_ = true; break;
      case 1: Eoi(HighestIn(isr_)); break;
      case 5: {
        // The line must be looked up before Eoi clears its bit. It then becomes the lowest, so
        // after IR3 ends, IR4 ranks first.
        int line = HighestIn(isr_);
        Eoi(line);
        if (line >= 0) lowest_ = uint8_t(line);
        break;
      }
      case 3: Eoi(level); break;
      case 7: Eoi(level); lowest_ = uint8_t(level); break;
      case 6: lowest_ = uint8_t(level); break;
      default: break;  // 2: no operation
    }
    return;
  }
  // Odd-port writes step through the initialisation words: single mode skips ICW3, and ICW1 with
  // bit 0 clear skips ICW4. After that they set the mask.
  switch (initStep_) {
    case 2:
      vectorBase_ = value & 0xF8;
      initStep_ = single_ ? (needIcw4_ ? 4 : 0) : 3;
      return;
    case 3:  // ICW3: the cascade wiring is fixed by the board
      initStep_ = needIcw4_ ? 4 : 0;
      return;
    case 4:
      autoEoi_ = (value & 0x02) != 0;
      initStep_ = 0;
      return;
    default:
      imr_ = value;  // OCW1
  }
}

PicPair::PicPair(Ports& ports, bool hasSlave) : hasSlave_(hasSlave) {
  masterPorts_ = ports.Claim(
      "master PIC", 0x20, 2, [this](uint16_t p) {
        uint8_t v = master_.Read(p & 1, SlaveLevel());
        Update();
        return v;
      },
      [this](uint16_t p, uint8_t v) {
        master_.Write(p & 1, v);
        Update();
      });
  if (hasSlave_) {
    slavePorts_ = ports.Claim(
        "slave PIC", 0xA0, 2, [this](uint16_t p) {
          uint8_t v = slave_.Read(p & 1, 0);
          Update();
          return v;
        },
        [this](uint16_t p, uint8_t v) {
          slave_.Write(p & 1, v);
          Update();
        });
  }
}

uint8_t PicPair::SlaveLevel() const {
  return hasSlave_ && slave_.Pending(0) >= 0 ? 0x04 : 0x00;
}

void PicPair::Update() { intr_ = master_.Pending(SlaveLevel()) >= 0; }

void PicPair::RaiseIrq(int line) {
  if (line < 0 || line > 15) return;
  // On the AT bus the slot's IRQ2 pin is wired to IRQ9.
  if (hasSlave_ && line == 2) line = 9;
  if (deadLines_ & (1u << line)) return;
  lines_ |= uint16_t(1u << line);
  if (line < 8) {
    master_.Request(line);
  } else if (hasSlave_) {
    slave_.Request(line - 8);
  }
  Update();
}

void PicPair::SetDeadLine(int line, bool dead) {
  if (line < 0 || line > 15) return;
  if (dead) deadLines_ |= uint16_t(1u << line);
  else deadLines_ &= uint16_t(~(1u << line));
}

void PicPair::LowerIrq(int line) {
  if (line < 0 || line > 15) return;
  if (hasSlave_ && line == 2) line = 9;
  // Just the line state changes here; a request already passed to a controller is not withdrawn.
  lines_ &= uint16_t(~(1u << line));
}

int PicPair::Acknowledge() {
  int m = master_.Pending(SlaveLevel());
  if (m < 0) {
    // The request went away before INTA: the 8259 answers with IR7's vector
    // and sets no in-service bit.
    return master_.vectorBase() + 7;
  }
  int vector;
  if (m == 2 && hasSlave_) {
    int s = slave_.Pending(0);
    master_.Accept(2);
    if (s < 0) {
      vector = slave_.vectorBase() + 7;
    } else {
      slave_.Accept(s);
      vector = slave_.vectorBase() + s;
    }
  } else {
    master_.Accept(m);
    vector = master_.vectorBase() + m;
  }
  Update();
  return vector;
}

}  // namespace pc
