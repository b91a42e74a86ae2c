#pragma once
// The Memory group: base and extended memory in 16 KB blocks of 1 KB
// chunks, tested by eight per-byte routines that leave an error map; the
// EMS page frame and the high memory area with the Walking 1s routine. Each
// faulty byte is logged with its address and the bits in error.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "tests/test_runner.h"

namespace kv {

inline constexpr uint32_t kChunkBytes = 1024;
inline constexpr uint32_t kBlockKb = 16;
inline constexpr uint32_t kChunksPerBlock = 16;
inline constexpr uint32_t kGridCells = 40;

enum class ChunkErrorType : uint8_t { kMemory = 0, kParity = 1, kAddressing = 2, kUnknown = 3 };
using ErrorMap = std::array<uint8_t, kChunkBytes>;

// Parity, Address and the rest, by test number 1..8.
ChunkErrorType ChunkErrorTypeOf(int test);

// What the chunk routines touch: memory by linear address (above 1 MB as
// well, whatever A20 says), the system board ports and the NMI mask.
struct ChunkMachine {
  pc::Memory& memory;
  pc::Ports& ports;
  pc::Cpu& cpu;
  bool atClass;   // processor code 7 and above: NMI mask in port 70h
};

// Masks or unmasks NMI the way the processor class does it.
void MaskNmi(ChunkMachine& m, bool masked);
// Clears a parity latch left set (the check is switched off and on again).
void ClearParityLatch(ChunkMachine& m);
// Runs routine `test` (1..8) over the 1 KB at `linear` and fills `errors`
// with the failing bits of each byte. Every byte is given back its value.
void RunChunkRoutine(int test, ChunkMachine& m, uint32_t linear, ErrorMap& errors);

// 'Memory error        Address 0009C400, Error bits 7654*210p'.
std::string ChunkErrorLine(ChunkErrorType type, uint32_t address, uint8_t bits);
// Blocks of 16 KB between two KB values; none when end is not above start.
uint32_t BlockCount(uint32_t startKb, uint32_t endKb);

class MemoryDiag {
 public:
  // `codeLinear`: where the running routines notionally live, so the
  // chunk holding them is left alone.
  // `scratch`: 16 bytes of conventional memory for driver request blocks.
  MemoryDiag(TestRunner& runner, ChunkMachine machine, uint32_t codeLinear, pc::FarPtr scratch = {})
      : r_(runner), m_(machine), codeLinear_(codeLinear), scratch_(scratch) {}

  // How the test lets time pass (the EMS test waits a second per page).
  void SetWait(std::function<void(uint32_t ms)> waitMs) { waitMs_ = std::move(waitMs); }

  // The group handler of group 1.
  void RunGroup();

  bool AnnounceRange(uint32_t startKb, uint32_t endKb);
  void DrawBlockGrid(uint32_t firstBlock);
  void ShowBlockState(uint32_t block, bool starting, bool failed, int result);
  void ReportChunkErrors(uint32_t linear, ChunkErrorType type);

  const ErrorMap& errorMap() const { return errorMap_; }

 private:
  void RangeSubgroup(uint32_t subgroup, uint32_t startKb, uint32_t endKb);
  void EmsSubgroup();
  void XmsSubgroup();
  void EmsReadWrite();
  void XmsReadWrite();
  // Writes and compares patterns over `bytes` at `linear`, giving every
  // byte its value back; the failing bits go into the error map.
  void PatternCompare(uint32_t linear, uint32_t bytes);
  bool XmsCall(uint8_t function, pc::Regs& r);
  bool XmsMove(uint32_t length, uint16_t srcHandle, uint32_t srcOffset, uint16_t dstHandle, uint32_t dstOffset);
  // The chunk protocol of one test over the blocks from startKb.
  void ChunkTest(uint32_t test, int routine, uint32_t startKb, uint32_t blocks);
  bool SkipsItself(uint32_t linear) const;
  std::string CellText(uint32_t block) const;

  TestRunner& r_;
  ChunkMachine m_;
  uint32_t codeLinear_;
  pc::FarPtr scratch_;
  std::function<void(uint32_t)> waitMs_;
  ErrorMap errorMap_{};
  uint32_t rangeStartKb_ = 0;
  uint32_t rangeBlocks_ = 0;
  uint32_t firstShown_ = 0;
  bool blockFailed_ = false;
};

}  // namespace kv
