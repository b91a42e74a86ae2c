#pragma once
// DOS memory blocks (INT 21h 48h, 49h, 4Ah) as thin calls on whatever
// raises interrupts for the program: pc::Cpu, a MachineAccess, a rig.
#include <cstdint>

#include "dosapi/dos_codes.h"
#include "pc/core/regs.h"

namespace kv::dosapi {

// What DOS answered to an allocate or resize.
struct BlockAnswer {
  uint16_t segment = 0;  // the new block's segment (allocate), 0 on failure
  uint16_t error = 0;    // 0, or the DOS error code
  uint16_t largest = 0;  // on failure: the most paragraphs DOS could give
  bool ok() const { return error == 0; }
};

// Paragraphs that hold `bytes`, or more than 0xFFFF when no block can.
constexpr uint32_t ParagraphsFor(uint32_t bytes) { return (bytes + 15) / 16; }

template <class Cpu>
BlockAnswer Allocate(Cpu& cpu, uint16_t paragraphs) {
  pc::Regs r;
  r.SetAh(kDosAllocate);
  r.SetBx(paragraphs);
  cpu.Int(0x21, r);
  // A segment of 0 is no block, whatever the flags say.
  if (r.Cf() || r.Ax() == 0) return {0, uint16_t(r.Cf() ? r.Ax() : kErrorInsufficientMemory), r.Bx()};
  return {r.Ax(), 0, 0};
}

// The segment of a new block, or 0 when DOS has none that large.
template <class Cpu>
uint16_t AllocateSegment(Cpu& cpu, uint16_t paragraphs) {
  return Allocate(cpu, paragraphs).segment;
}

template <class Cpu>
bool Free(Cpu& cpu, uint16_t segment) {
  pc::Regs r;
  r.SetAh(kDosFree);
  r.es = segment;
  cpu.Int(0x21, r);
  return !r.Cf();
}

template <class Cpu>
BlockAnswer Resize(Cpu& cpu, uint16_t segment, uint16_t paragraphs) {
  pc::Regs r;
  r.SetAh(kDosResize);
  r.es = segment;
  r.SetBx(paragraphs);
  cpu.Int(0x21, r);
  if (r.Cf()) return {segment, r.Ax(), r.Bx()};
  return {segment, 0, 0};
}

}  // namespace kv::dosapi
