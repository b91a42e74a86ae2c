#include "pc/bios/bda.h"
#include "pc/bios/bios.h"

namespace pc {
namespace {

// A status poll is a few dozen instructions.
constexpr uint64_t kPollClocks = 400;

uint16_t NextSlot(uint16_t at, uint16_t start, uint16_t end) {
  at = uint16_t(at + 2);
  return at >= end ? start : at;
}

// What the original functions 00h/01h make of a stored key: grey keys lose
// their E0h marks, keys only the enhanced functions know are dropped.
bool ToBasic(uint16_t& word) {
  uint8_t scan = uint8_t(word >> 8), ch = uint8_t(word);
  if (scan == 0xE0) {
    scan = (ch == 0x0D || ch == 0x0A) ? 0x1C : 0x35;
  } else if (scan > 0x84) {
    return false;
  } else if (scan != 0 && ch == 0xF0) {
    return false;
  } else if (scan != 0 && ch == 0xE0) {
    ch = 0;
  }
  word = uint16_t(scan << 8 | ch);
  return true;
}

uint16_t ToEnhanced(uint16_t word) {
  if ((word >> 8) != 0 && uint8_t(word) == 0xF0) return uint16_t(word & 0xFF00);
  return word;
}

}  // namespace

bool Bios::StoreKey(uint16_t word) {
  uint16_t start = mem_.Read16(kBdaSeg, kBdaKbStart), end = mem_.Read16(kBdaSeg, kBdaKbEnd);
  uint16_t tail = mem_.Read16(kBdaSeg, kBdaKbTail);
  uint16_t next = NextSlot(tail, start, end);
  if (next == mem_.Read16(kBdaSeg, kBdaKbHead)) return false;  // one slot stays free
  mem_.Write16(kBdaSeg, tail, word);
  mem_.Write16(kBdaSeg, kBdaKbTail, next);
  return true;
}

bool Bios::PeekRaw(uint16_t* word) {
  uint16_t head = mem_.Read16(kBdaSeg, kBdaKbHead);
  if (head == mem_.Read16(kBdaSeg, kBdaKbTail)) return false;
  *word = mem_.Read16(kBdaSeg, head);
  return true;
}

void Bios::DropKey() {
  uint16_t head = mem_.Read16(kBdaSeg, kBdaKbHead);
  if (head == mem_.Read16(kBdaSeg, kBdaKbTail)) return;
  mem_.Write16(kBdaSeg, kBdaKbHead,
               NextSlot(head, mem_.Read16(kBdaSeg, kBdaKbStart), mem_.Read16(kBdaSeg, kBdaKbEnd)));
}

void Bios::FlushKeys() {
  mem_.Write16(kBdaSeg, kBdaKbHead, mem_.Read16(kBdaSeg, kBdaKbTail));
}

void Bios::Int16(Regs& r) {
  const uint8_t fn = r.Ah();
  const bool enhanced = fn >= 0x10;
  // Peeks at the next key the caller's function can return, dropping
  // keys the original functions do not know.
  auto next = [&](uint16_t* word) {
    for (int guard = 0; guard < 256; ++guard) {
      uint16_t w;
      if (!PeekRaw(&w)) return false;
      if (enhanced) {
        *word = ToEnhanced(w);
        return true;
      }
      if (ToBasic(w)) {
        *word = w;
        return true;
      }
      DropKey();
    }
    return false;
  };

  switch (fn) {
    case 0x00:
    case 0x10: {
      uint16_t w = 0;
      WaitUntil([&] { return next(&w); }, UINT64_MAX);
      DropKey();
      r.SetAx(w);
      break;
    }
    case 0x01:
    case 0x11: {
      cpu_.Sti();  // let a pending keystroke in
      clock_.AdvanceCpuClocks(kPollClocks);
      uint16_t w = 0;
      bool have = next(&w);
      r.SetZf(!have);
      if (have) r.SetAx(w);
      break;
    }
    case 0x02:
      r.SetAl(mem_.Read8(kBdaSeg, kBdaKbFlags));
      break;
    case 0x12: {
      uint8_t f2 = mem_.Read8(kBdaSeg, kBdaKbFlags2), f3 = mem_.Read8(kBdaSeg, kBdaKbStatus);
      uint8_t hi = uint8_t((f2 & (kKf2LeftCtrl | kKf2LeftAlt)) | (f3 & (kKs3RightCtrl | kKs3RightAlt)) |
                           (f2 & (kKf2ScrollDown | kKf2NumDown | kKf2CapsDown)) |
                           ((f2 & kKf2SysReq) ? 0x80 : 0));
      r.SetAx(uint16_t(hi << 8 | mem_.Read8(kBdaSeg, kBdaKbFlags)));
      break;
    }
    case 0x05:
      r.SetAl(StoreKey(r.Cx()) ? 0 : 1);
      break;
    default:
      break;  // typematic and other functions: nothing to change here
  }
}

}  // namespace pc
