/*
 * Holds real-mode CPU state as plain values: segment:offset pointers and a register block whose
 * 32-bit fields are read and written through 8- and 16-bit views. The views are shifts and masks
 * over one stored field, so AL, AH, AX and EAX cannot drift apart, and a narrow write leaves the
 * remaining bits alone. Nothing here touches memory or checks a value.
 */
#pragma once
#include <cstdint>

namespace pc {

// FLAGS bits the services and handlers use.
inline constexpr uint16_t kFlagCf = 0x0001;
inline constexpr uint16_t kFlagPf = 0x0004;
inline constexpr uint16_t kFlagAf = 0x0010;
inline constexpr uint16_t kFlagZf = 0x0040;
inline constexpr uint16_t kFlagSf = 0x0080;
inline constexpr uint16_t kFlagTf = 0x0100;
inline constexpr uint16_t kFlagIf = 0x0200;
inline constexpr uint16_t kFlagDf = 0x0400;
inline constexpr uint16_t kFlagOf = 0x0800;

// A real-mode far pointer, stored offset first as in memory.
struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  // The 32-bit result is not wrapped at 1 MB: F000:FFF0 gives FFFF0h, but FFFF:FFFF gives 10FFEFh.
  constexpr uint32_t Linear() const { return (uint32_t(seg) << 4) + off; }
  constexpr bool IsNull() const { return seg == 0 && off == 0; }
  // Compares both halves, not the address they reach: 0040:0000 and 0000:0400 are both linear 400h
  // yet unequal.
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// The register block a program loads before an INT and reads after it.
// General registers are 32 bits wide because 386 code passes EAX to INT 11h.
struct Regs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0x0002;  // bit 1 always reads 1

  uint16_t Ax() const { return uint16_t(eax); }
  uint16_t Bx() const { return uint16_t(ebx); }
  uint16_t Cx() const { return uint16_t(ecx); }
  uint16_t Dx() const { return uint16_t(edx); }
  uint16_t Si() const { return uint16_t(esi); }
  uint16_t Di() const { return uint16_t(edi); }
  uint16_t Bp() const { return uint16_t(ebp); }
  uint8_t Al() const { return uint8_t(eax); }
  uint8_t Ah() const { return uint8_t(eax >> 8); }
  uint8_t Bl() const { return uint8_t(ebx); }
  uint8_t Bh() const { return uint8_t(ebx >> 8); }
  uint8_t Cl() const { return uint8_t(ecx); }
  uint8_t Ch() const { return uint8_t(ecx >> 8); }
  uint8_t Dl() const { return uint8_t(edx); }
  uint8_t Dh() const { return uint8_t(edx >> 8); }

  // The mask keeps bits 16-31, so a 16-bit result does not destroy the upper half that 386 code
  // may hold there.
  void SetAx(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
  void SetBx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
  void SetCx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
  void SetDx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
  void SetSi(uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
  void SetDi(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
  void SetBp(uint16_t v) { ebp = (ebp & 0xFFFF0000u) | v; }
  void SetAl(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
  // With EAX 12345678h, writing ABh here gives 1234AB78h.
  void SetAh(uint8_t v) { eax = (eax & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void SetBl(uint8_t v) { ebx = (ebx & 0xFFFFFF00u) | v; }
  void SetBh(uint8_t v) { ebx = (ebx & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void SetCl(uint8_t v) { ecx = (ecx & 0xFFFFFF00u) | v; }
  void SetCh(uint8_t v) { ecx = (ecx & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void SetDl(uint8_t v) { edx = (edx & 0xFFFFFF00u) | v; }
  void SetDh(uint8_t v) { edx = (edx & 0xFFFF00FFu) | (uint32_t(v) << 8); }

  bool Cf() const { return flags & kFlagCf; }
  bool Zf() const { return flags & kFlagZf; }
  void SetCf(bool on) { SetFlag(kFlagCf, on); }
  void SetZf(bool on) { SetFlag(kFlagZf, on); }
  // The bit argument is a mask, so several flags can change in one call. Clearing ZF in 0042h
  // leaves 0002h, with bit 1 kept.
  void SetFlag(uint16_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};

}  // namespace pc
