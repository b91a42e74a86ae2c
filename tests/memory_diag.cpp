#include "tests/memory_diag.h"

#include <cstdio>

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

// System board port B and C, the AT's CMOS index and the XT's NMI latch.
constexpr uint16_t kPortB = 0x61, kPortC = 0x62, kCmosIndex = 0x70, kCmosData = 0x71, kXtNmi = 0xA0;
constexpr uint8_t kAtCheckBits = 0x0C;  // parity and channel check disables
constexpr uint8_t kXtCheckBits = 0x30;
constexpr uint8_t kParityLatched = 0x80;

constexpr uint8_t kAddressPatterns[] = {0xFF, 0x00, 0x55, 0xAA, 0x80, 0x01};

constexpr int kGridColumn = 40, kGridTopRow = 4, kGridRows = 10, kCellWidth = 9;
constexpr int kErrorRow = 15;

// Save, write, read back, restore: the failing bits of one pattern.
inline uint8_t Probe(pc::Memory& mem, uint32_t a, uint8_t pattern) {
  const uint8_t saved = mem.ReadPhys(a);
  mem.WritePhys(a, pattern);
  const uint8_t read = mem.ReadPhys(a);
  mem.WritePhys(a, saved);
  return uint8_t(read ^ pattern);
}

uint8_t ParityProbe(ChunkMachine& m, uint32_t a) {
  const uint8_t checks = m.atClass ? kAtCheckBits : kXtCheckBits;
  const uint8_t b = m.ports.In(kPortB);
  m.ports.Out(kPortB, uint8_t(b | checks));   // clears the latch
  m.ports.Out(kPortB, uint8_t(b & ~checks));  // checking on
  const uint8_t v = m.memory.ReadPhys(a);
  m.memory.WritePhys(a, v);
  // The XT shows its latch in port C; port B only reads back as written.
  const uint8_t status = m.ports.In(m.atClass ? kPortB : kPortC);
  return (status & kParityLatched) ? 0xFF : 0x00;
}

}  // namespace

ChunkErrorType ChunkErrorTypeOf(int test) {
  switch (test) {
    case 3: return ChunkErrorType::kParity;
    case 4: return ChunkErrorType::kAddressing;
    default: return ChunkErrorType::kMemory;
  }
}

void MaskNmi(ChunkMachine& m, bool masked) {
  if (m.atClass) {
    m.ports.Out(kCmosIndex, masked ? 0x80 : 0x00);
    (void)m.ports.In(kCmosData);
  } else {
    m.ports.Out(kXtNmi, masked ? 0x00 : 0x80);
  }
}

void ClearParityLatch(ChunkMachine& m) {
  const uint8_t checks = m.atClass ? kAtCheckBits : kXtCheckBits;
  const uint8_t b = m.ports.In(kPortB);
  m.ports.Out(kPortB, uint8_t(b | checks));
  m.ports.Out(kPortB, uint8_t(b & ~checks));
}

void RunChunkRoutine(int test, ChunkMachine& m, uint32_t linear, ErrorMap& errors) {
  pc::Memory& mem = m.memory;
  // Interrupts come only at port accesses and STI, so one CLI for the
  // chunk keeps every save-write-read-restore whole, as the per-byte CLI
  // of a real routine does.
  const bool wasEnabled = m.cpu.InterruptsEnabled();
  m.cpu.Cli();
  for (uint32_t k = 0; k < kChunkBytes; ++k) {
    const uint32_t a = linear + k;
    uint8_t bits = 0;
    switch (test) {
      case 1:
        for (int b = 0; b < 8; ++b) bits |= Probe(mem, a, uint8_t(1u << b));
        break;
      case 2:
        // The failing bits, not the failing patterns: a bit stuck at 1
        // must name that bit for the chip map.
        for (int b = 0; b < 8; ++b) bits |= Probe(mem, a, uint8_t(~(1u << b)));
        break;
      case 3: bits = ParityProbe(m, a); break;
      case 4:
      case 8:
        for (uint8_t p : kAddressPatterns) bits |= Probe(mem, a, p);
        break;
      case 5: {
        const uint8_t saved = mem.ReadPhys(a);
        mem.WritePhys(a, 0xFF);
        const uint8_t r1 = mem.ReadPhys(a);
        mem.WritePhys(a, saved);
        mem.WritePhys(a, 0x00);
        const uint8_t r2 = mem.ReadPhys(a);
        mem.WritePhys(a, saved);
        bits = uint8_t(~r1 | r2);
        break;
      }
      case 6: bits = Probe(mem, a, 0xAA); break;
      case 7: bits = Probe(mem, a, 0x55); break;
      default: break;
    }
    errors[k] = bits;
  }
  if (wasEnabled) m.cpu.Sti();
}

std::string ChunkErrorLine(ChunkErrorType type, uint32_t address, uint8_t bits) {
  static constexpr const char* kWords[] = {"Memory", "Parity", "Addressing", "Unknown"};
  std::string text = std::string(kWords[int(type) & 3]) + " error";
  text.resize(20, ' ');
  char hex[12];
  std::snprintf(hex, sizeof hex, "%08X", address);
  text += "Address ";
  text += hex;
  text += ", Error bits ";
  if (type == ChunkErrorType::kParity) {
    text += "76543210*";
  } else {
    for (int b = 7; b >= 0; --b) text += (bits & (1u << b)) ? '*' : char('0' + b);
    text += 'p';
  }
  return text;
}

uint32_t BlockCount(uint32_t startKb, uint32_t endKb) { return endKb > startKb ? (endKb - startKb) / kBlockKb : 0; }

bool MemoryDiag::AnnounceRange(uint32_t startKb, uint32_t endKb) {
  ServiceClient& c = r_.client();
  const uint32_t blocks = BlockCount(startKb, endKb);
  rangeStartKb_ = startKb;
  rangeBlocks_ = blocks;
  ClearToEndOfRow(c, 0, 1);
  UseInfoColor1(c);
  const uint32_t size = endKb > startKb ? endKb - startKb : 0;
  PutTextCentred(c, 38, 1,
                 "Testing from " + std::to_string(startKb) + "K to " + std::to_string(endKb) + "K, " +
                     std::to_string(size) + "K memory.");
  if (blocks == 0) {
    PutTextCentred(c, 40, 3, "No memory to test.");
    r_.log().LogDetail("No memory to test.");
    return false;
  }
  ClearToEndOfRow(c, 40, 3);
  PutTextCentred(c, 57, 3, std::to_string(blocks) + " 16K blocks.");
  UseFrameColor(c);
  PutText(c, kGridColumn, kGridTopRow,
          c.Text("\332\304\304\304\304\304\304\304\304\302\304\304\304\304\304\304\304\304\302\304\304\304\304\304"
                 "\304\304\304\302\304\304\304\304\304\304\304\304\277"));
  return true;
}

std::string MemoryDiag::CellText(uint32_t block) const {
  const uint32_t address = (rangeStartKb_ + block * kBlockKb) * 1024u;
  char text[16];
  if (GetDisplayFormat(r_.client()) == 1)
    std::snprintf(text, sizeof text, "%8u", address);
  else
    std::snprintf(text, sizeof text, "%07Xh", address & 0x0FFFFFFFu);
  return text;
}

void MemoryDiag::DrawBlockGrid(uint32_t firstBlock) {
  ServiceClient& c = r_.client();
  firstShown_ = firstBlock;
  for (int row = 0; row < kGridRows; ++row) {
    UseFrameColor(c);
    PutText(c, kGridColumn, kGridTopRow + 1 + row,
            c.Text("\263        \263        \263        \263        \263"));
    UseInfoColor1(c);
    for (int col = 0; col < 4; ++col) {
      const uint32_t block = firstBlock + uint32_t(row * 4 + col);
      if (block < rangeBlocks_) PutText(c, kGridColumn + 1 + kCellWidth * col, kGridTopRow + 1 + row, c.Text(CellText(block)));
    }
  }
  UseFrameColor(c);
  PutText(c, kGridColumn, kGridTopRow + 1 + kGridRows,
          c.Text("\300\304\304\304\304\304\304\304\304\301\304\304\304\304\304\304\304\304\301\304\304\304\304\304"
                 "\304\304\304\301\304\304\304\304\304\304\304\304\331"));
  BlankField(c, 1, 3, 39);
  BlankField(c, 1, 4, 39);
  UseHeadingColor(c);
  PutTextRight(c, 25, 3, "Testing block");
  PutTextRight(c, 10, 4, "From");
  PutTextRight(c, 25, 4, "to");
}

void MemoryDiag::ShowBlockState(uint32_t block, bool starting, bool failed, int result) {
  ServiceClient& c = r_.client();
  // The grid moves on once the 41st block of the page starts.
  if (block >= firstShown_ + kGridCells) DrawBlockGrid(block - (block - firstShown_) % kGridCells);
  const uint32_t startKb = rangeStartKb_ + block * kBlockKb;
  UseInfoColor1(c);
  PutUint32(c, 25, 3, startKb / kBlockKb, 5);
  PutText(c, 10, 4, c.Text(PadTo(std::to_string(startKb) + "K", 8, ' ')));
  PutText(c, 25, 4, c.Text(PadTo(std::to_string(startKb + kBlockKb) + "K", 8, ' ')));
  const uint32_t cell = block - firstShown_;
  const int column = kGridColumn + 1 + kCellWidth * int(cell % 4), row = kGridTopRow + 1 + int(cell / 4);
  std::string text;
  if (starting) {
    UseOptionKeyColor(c);
    text = "Testing ";
  } else if (failed) {
    UseOptionKeyColor(c);
    text = " FAILED ";
  } else if (result == kResultSkipped) {
    UseOptionKeyColor(c);
    text = "ABORTED ";
  } else {
    text = CellText(block);
  }
  PutText(c, column, row, c.Text(text));
}

void MemoryDiag::ReportChunkErrors(uint32_t linear, ChunkErrorType type) {
  for (uint32_t k = 0; k < kChunkBytes; ++k) {
    if (errorMap_[k] == 0) continue;
    r_.SetTestResult(kResultFailed);
    blockFailed_ = true;
    const std::string line = ChunkErrorLine(type, linear + k, errorMap_[k]);
    r_.log().LogErrorLine(line);
    // The latest fault also shows below the test lines.
    ServiceClient& c = r_.client();
    UseOptionKeyColor(c);
    BlankField(c, 1, kErrorRow, 38);
    PutText(c, 1, kErrorRow, c.Text(line.substr(20, 16) + " bits " + line.substr(line.size() - 9)));
  }
}

bool MemoryDiag::SkipsItself(uint32_t linear) const {
  if (linear / 16 <= 0x400) return false;
  return codeLinear_ + kChunkBytes >= linear && codeLinear_ <= linear + kChunkBytes;
}

void MemoryDiag::ChunkTest(uint32_t test, int routine, uint32_t startKb, uint32_t blocks) {
  if (r_.TestStart(test) != 0) {
    r_.ReportTestResult();
    return;
  }
  if (blocks == 0) {
    // Nothing was tested, so nothing may read "Passed".
    r_.SetTestResult(kResultNotApplicable);
    r_.ReportTestResult();
    return;
  }
  const ChunkErrorType type = ChunkErrorTypeOf(routine);
  DrawBlockGrid(0);
  int answer = 0;
  for (uint32_t i = 0; i < blocks && answer == 0; ++i) {
    ShowBlockState(i, true, false, 0);
    blockFailed_ = false;
    for (uint32_t chunk = 0; chunk < kChunksPerBlock; ++chunk) {
      answer = r_.CheckInterrupt(true);
      if (answer != 0) {
        r_.SetTestResult(answer);
        r_.ReportTestResult();
        break;
      }
      const uint32_t linear = (startKb + i * kBlockKb + chunk) * 1024u;
      if (SkipsItself(linear)) continue;
      MaskNmi(m_, true);
      // Each chunk is run and reported twice.
      for (int run = 0; run < 2; ++run) {
        RunChunkRoutine(routine, m_, linear, errorMap_);
        ReportChunkErrors(linear, type);
      }
      // A parity error latched while NMI was masked must not fire when it
      // is unmasked.
      ClearParityLatch(m_);
      MaskNmi(m_, false);
    }
    ShowBlockState(i, false, blockFailed_, answer);
  }
  r_.SetTestResult(answer);
  r_.ReportTestResult();
}

void MemoryDiag::RangeSubgroup(uint32_t subgroup, uint32_t startKb, uint32_t endKb) {
  if (r_.SubgroupStart(subgroup) != 0) return;
  const bool blocks = AnnounceRange(startKb, endKb);
  for (uint32_t t = 1; t <= 8; ++t) ChunkTest(t, int(t), startKb, blocks ? rangeBlocks_ : 0);
  r_.GroupEnd();
}

void MemoryDiag::EmsSubgroup() {
  if (r_.SubgroupStart(kEmsSubgroup) != 0) return;
  const uint16_t frame = r_.facts().ems.pageFrame;
  if (IsSelected(r_.settings(), MakeTestId(kMemoryGroup, kEmsSubgroup, 1))) {
    if (frame >= 0x40 && AnnounceRange(frame / 64u, frame / 64u + 64)) {
      ChunkTest(1, 1, frame / 64u, rangeBlocks_);
    } else {
      AnnounceRange(896, 896);
      r_.TestStart(1);
      // The word is out before the detail, so the test line stays whole.
      r_.AbortGroup();
      r_.log().LogDetail("No EMS Pageframe allocated.");
      PutTextCentred(r_.client(), 40, 4, "No EMS Pageframe allocated.");
      r_.ReportTestResult();
    }
  }
  // EMS read/write is not built yet.
  if (r_.TestStart(2) == 0) r_.SetTestResult(kResultNotApplicable);
  r_.ReportTestResult();
  r_.GroupEnd();
}

void MemoryDiag::XmsSubgroup() {
  if (r_.SubgroupStart(kXmsSubgroup) != 0) return;
  const bool blocks = AnnounceRange(1024, 1088);
  ChunkTest(1, 1, 1024, blocks ? rangeBlocks_ : 0);
  // XMS read/write is not built yet.
  if (r_.TestStart(2) == 0) r_.SetTestResult(kResultNotApplicable);
  r_.ReportTestResult();
  r_.GroupEnd();
}

void MemoryDiag::RunGroup() {
  if (r_.GroupStart(MakeTestId(kMemoryGroup, 0, 0)) != 0) return;
  TestSettings& s = r_.settings();
  // Base memory ends at 1 MB whatever the settings say.
  RangeSubgroup(kBaseSubgroup, s.baseStartKb, s.baseEndKb < 1024 ? s.baseEndKb : 1024);
  RangeSubgroup(kExtendedSubgroup, s.extStartKb, s.extEndKb);
  EmsSubgroup();
  XmsSubgroup();
  // Video RAM is not built yet.
  r_.NotApplicableSubgroup(kVideoRamSubgroup);
}

}  // namespace kv
