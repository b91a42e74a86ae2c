/*
 * Tests base, extended, EMS and XMS memory in small chunks, one subgroup after another from
 * RunGroup, which ends with the video memory. AnnounceRange sets the range shared by the block
 * grid, its cell texts and ShowBlockState, so it has to come before them. For plain addresses
 * ChunkTest lets RunChunkRoutine fill errorMap_ with failing bits, and ReportChunkErrors turns
 * nonzero bytes into log lines and a failed result. The EMS and XMS read/write tests go through
 * the memory managers, write patterns only to blocks they allocated themselves and use the same
 * map and report. Tested bytes get their old contents back.
 */
#include "tests/memory_diag.h"

#include <cstdio>
#include <vector>

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "tests/video_ram_diag.h"

namespace kv {
namespace {

// System board port B and C, the AT's CMOS index and the XT's NMI latch.
constexpr uint16_t kPortB = 0x61, kPortC = 0x62, kCmosIndex = 0x70, kCmosData = 0x71, kXtNmi = 0xA0;
constexpr uint8_t kAtCheckBits = 0x0C;  // parity and channel check disables
constexpr uint8_t kXtCheckBits = 0x30;
constexpr uint8_t kParityLatched = 0x80;

// Two complementary pairs, so a bit is seen both at 0 and at 1, then the two end bits alone.
constexpr uint8_t kAddressPatterns[] = {0xFF, 0x00, 0x55, 0xAA, 0x80, 0x01};

// Ten rows of four cells make a page of 40 blocks; a cell is 8 characters and a frame line.
constexpr int kGridColumn = 40, kGridTopRow = 4, kGridRows = 10, kCellWidth = 9;
constexpr int kErrorRow = 15;

// Save, write, read back, restore: the failing bits of one pattern.
inline uint8_t Probe(pc::Memory& mem, uint32_t a, uint8_t pattern) {
  // The old byte goes back before the comparison. The XOR leaves a 1 for a bit that read wrong:
  // pattern 0x55 read as 0x54 gives 0x01.
  const uint8_t saved = mem.ReadPhys(a);
  mem.WritePhys(a, pattern);
  const uint8_t read = mem.ReadPhys(a);
  mem.WritePhys(a, saved);
  return uint8_t(read ^ pattern);
}

// Sets and clears the check-disable bits to reset the latch, reads the byte so that bad parity
// latches, and writes it back. The answer is 0xFF or 0, because the latch tells that a byte is bad
// but not which bit. Checking is left on, whatever its state was before.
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

// Routine 8 runs the same patterns as 4 but is reported as a plain memory error.
ChunkErrorType ChunkErrorTypeOf(int test) {
  switch (test) {
    case 3: return ChunkErrorType::kParity;
    case 4: return ChunkErrorType::kAddressing;
    default: return ChunkErrorType::kMemory;
  }
}

// The two machines have opposite polarity: bit 7 set in port 70h masks the NMI on the AT, while
// bit 7 set in port A0h enables it on the XT. The read of 71h completes the index and data pair
// the clock chip expects.
void MaskNmi(ChunkMachine& m, bool masked) {
  if (m.atClass) {
    m.ports.Out(kCmosIndex, masked ? 0x80 : 0x00);
    (void)m.ports.In(kCmosData);
  } else {
    m.ports.Out(kXtNmi, masked ? 0x00 : 0x80);
  }
}

// Call it while the NMI is still masked. The check bits end up cleared, so checking is on
// afterwards.
void ClearParityLatch(ChunkMachine& m) {
  const uint8_t checks = m.atClass ? kAtCheckBits : kXtCheckBits;
  const uint8_t b = m.ports.In(kPortB);
  m.ports.Out(kPortB, uint8_t(b | checks));
  m.ports.Out(kPortB, uint8_t(b & ~checks));
}

// Writes one result byte per address into `errors`, replacing what was there, with a 1 for a
// failing bit. The map must hold kChunkBytes entries. An unknown test number touches no memory and
// reports no errors.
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
        // A single 1 walks through the byte; a bit stuck at 0 fails on its own pattern.
        for (int b = 0; b < 8; ++b) bits |= Probe(mem, a, uint8_t(1u << b));
        break;
      // A single 0 walks through the byte: with bit 3 stuck at 1, 0xF7 reads back as 0xFF and the
      // XOR gives 0x08.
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
        // Good memory gives r1 = 0xFF and r2 = 0, so ~r1 holds the bits that would not go to 1 and
        // r2 those that would not go to 0.
        bits = uint8_t(~r1 | r2);
        break;
      }
      case 6: bits = Probe(mem, a, 0xAA); break;
      case 7: bits = Probe(mem, a, 0x55); break;
      default: break;
    }
    errors[k] = bits;
  }
  // Only when they were on at entry, so a caller that had interrupts off keeps them off.
  if (wasEnabled) m.cpu.Sti();
}

// The layout is fixed because ReportChunkErrors cuts pieces out by position: 20 columns for the
// kind, 16 for the address, and the last 9 for the bits. A failing bit shows as a star in place of
// its digit, so 0x05 reads 76543*1*p; a parity error puts the star in the p place instead.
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

// Counts whole 16K blocks: 0 to 650 gives 40 and leaves the last 10K out. An end at or below the
// start gives 0 instead of wrapping around.
uint32_t BlockCount(uint32_t startKb, uint32_t endKb) { return endKb > startKb ? (endKb - startKb) / kBlockKb : 0; }

// Sets the range fields even when the answer is false, which means the range holds no whole block.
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
  // Block 40 of a range from 0 is 640 * 1024 = 655360, shown in hexadecimal as 00A0000h.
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
  // Remembered so that ShowBlockState can find a block's cell and knows when the page is used up.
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
  // This number counts from address 0, not from the start of the range: the block at 1024K is
  // shown as 64.
  PutUint32(c, 25, 3, startKb / kBlockKb, 5);
  PutText(c, 10, 4, c.Text(PadTo(std::to_string(startKb) + "K", 8, ' ')));
  PutText(c, 25, 4, c.Text(PadTo(std::to_string(startKb + kBlockKb) + "K", 8, ' ')));
  // With the page starting at block 40, block 45 is cell 5: column 40 + 1 + 9 = 50, row 4 + 1 + 1
  // = 6.
  const uint32_t cell = block - firstShown_;
  const int column = kGridColumn + 1 + kCellWidth * int(cell % 4), row = kGridTopRow + 1 + int(cell / 4);
  std::string text;
  // The state words are 8 characters wide, the width of a cell, so they cover what stood there. A
  // failure takes precedence over an abort.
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

// Expects errorMap_ filled for the chunk at `linear` and logs one line per bad byte. blockFailed_
// stays set until the test clears it for the next block, so one bad byte marks the whole block.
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

// True when codeLinear_ lies within kChunkBytes of the chunk's start on either side, so a
// neighbouring chunk can be left out too. With 1K chunks and codeLinear_ at 0x20200, those at
// 0x20000 and 0x20400 are skipped. Addresses up to 0x400F are never skipped.
bool MemoryDiag::SkipsItself(uint32_t linear) const {
  if (linear / 16 <= 0x400) return false;
  return codeLinear_ + kChunkBytes >= linear && codeLinear_ <= linear + kChunkBytes;
}

// `test` is the number given to the runner, `routine` the patterns to run. AnnounceRange must have
// been called for the same start, as the grid takes its addresses from there. CheckInterrupt is
// asked before a chunk is touched, so a stop does not leave one half tested.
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
      // For startKb 0, block 2 and chunk 3 this is (32 + 3) * 1024 = 0x8C00.
      const uint32_t linear = (startKb + i * kBlockKb + chunk) * 1024u;
      if (SkipsItself(linear)) continue;
      // Masked for one chunk at a time: a parity error caused by the test cannot interrupt it, and
      // the NMI is back on by the next CheckInterrupt.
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
  // Test and routine numbers are the same here. Without a whole block the tests are still called,
  // with 0 blocks, so that they report themselves as not applicable.
  for (uint32_t t = 1; t <= 8; ++t) ChunkTest(t, int(t), startKb, blocks ? rangeBlocks_ : 0);
  r_.GroupEnd();
}

void MemoryDiag::EmsSubgroup() {
  if (r_.SubgroupStart(kEmsSubgroup) != 0) return;
  const uint16_t frame = r_.facts().ems.pageFrame;
  if (IsSelected(r_.settings(), MakeTestId(kMemoryGroup, kEmsSubgroup, 1))) {
    // The frame is a segment, 64 paragraphs to the kilobyte: 0xE000 / 64 = 896, so its 64K window
    // runs from 896K to 960K, four blocks.
    if (frame >= 0x40 && AnnounceRange(frame / 64u, frame / 64u + 64)) {
      ChunkTest(1, 1, frame / 64u, rangeBlocks_);
    } else {
      // An empty range, which puts "No memory to test." on the screen and in the log.
      AnnounceRange(896, 896);
      r_.TestStart(1);
      // The word is out before the detail, so the test line stays whole.
      r_.AbortGroup();
      r_.log().LogDetail("No EMS Pageframe allocated.");
      PutTextCentred(r_.client(), 40, 4, "No EMS Pageframe allocated.");
      r_.ReportTestResult();
    }
  }
  EmsReadWrite();
  r_.GroupEnd();
}

void MemoryDiag::XmsSubgroup() {
  if (r_.SubgroupStart(kXmsSubgroup) != 0) return;
  // The 64K just above 1 MB, four blocks, tested by address; the XMS manager comes in only with
  // XmsReadWrite.
  const bool blocks = AnnounceRange(1024, 1088);
  ChunkTest(1, 1, 1024, blocks ? rangeBlocks_ : 0);
  XmsReadWrite();
  r_.GroupEnd();
}

namespace {

constexpr uint8_t kRwPatterns[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x55, 0xAA, 0xFF};
constexpr uint32_t kEmsPageBytes = 16384;
constexpr uint16_t kUnmapPage = 0xFFFF;
constexpr uint8_t kEmsNoHandle = 0x85;
constexpr int kHandleDirectoryBytes = 2550;  // 255 handles of 10 bytes
constexpr int kXmsHandleLimit = 200;

// The manager answers in AH with 0 for success, so a true result in a condition means failure.
uint8_t Ems(ChunkMachine& m, pc::Regs& r) {
  m.cpu.Int(0x67, r);
  return r.Ah();
}

}  // namespace

// Bits are ORed into errorMap_, so the caller clears it first. The index wraps at kChunkBytes; a
// longer range would fold several addresses onto one entry.
void MemoryDiag::PatternCompare(uint32_t linear, uint32_t bytes) {
  pc::Memory& mem = m_.memory;
  for (uint32_t k = 0; k < bytes; ++k) {
    const uint32_t a = linear + k;
    const uint8_t saved = mem.ReadPhys(a);
    uint8_t bits = 0;
    for (uint8_t p : kRwPatterns) {
      mem.WritePhys(a, p);
      bits |= uint8_t(mem.ReadPhys(a) ^ p);
    }
    mem.WritePhys(a, saved);
    errorMap_[k % kChunkBytes] |= bits;
  }
}

// Uses two handles: mapHandle, one page, holds the saved page map, and ownHandle takes what free
// pages it can get. Pages of both are written; those of other handles are only mapped and read.
// The early exits release what was taken so far.
void MemoryDiag::EmsReadWrite() {
  if (r_.TestStart(2) != 0) {
    r_.ReportTestResult();
    return;
  }
  ServiceClient& c = r_.client();
  TestSettings& s = r_.settings();
  AnnounceRange(s.emsStartKb, s.emsEndKb);
  DrawBlockGrid(0);
  const uint16_t frame = r_.facts().ems.pageFrame;
  if (frame < 0x40) {
    r_.SkipTest();
    r_.log().LogDetail("No EMS Pageframe allocated");
    return;
  }
  const uint16_t buffer = AllocateMemory(c, kEmsPageBytes);
  if (buffer == 0) {
    r_.SkipTest();
    r_.log().LogDetail("Insufficient main memory to run EMM tests");
    return;
  }
  pc::Regs r;
  r.SetAh(0x43);
  r.SetBx(1);
  if (uint8_t st = Ems(m_, r)) {
    ShowErrorLine(c, c.Text(st == kEmsNoHandle ? "No more handles available" : "No more EMS memory available"));
    r_.SkipTest();
    FreeMemory(c, buffer);
    return;
  }
  const uint16_t mapHandle = r.Dx();
  r = {};
  r.SetAh(0x47);
  r.SetDx(mapHandle);
  if (Ems(m_, r)) {
    ShowErrorLine(c, c.Text("Can't save page map"));
    r = {};
    r.SetAh(0x45);
    r.SetDx(mapHandle);
    Ems(m_, r);
    r_.SkipTest();
    r_.log().LogDetail("Can't save EMS page map");
    FreeMemory(c, buffer);
    return;
  }
  // All free EMS memory goes to a handle of the test's own: those pages,
  // and only those, are written.
  r = {};
  r.SetAh(0x42);
  Ems(m_, r);
  uint16_t ownHandle = 0;
  bool haveOwn = false;
  // BX is the number of free pages. The request shrinks by a page until the manager grants one;
  // with no free pages haveOwn stays false.
  for (uint16_t pages = r.Bx(); pages > 0 && !haveOwn; --pages) {
    pc::Regs a;
    a.SetAh(0x43);
    a.SetBx(pages);
    if (Ems(m_, a) == 0) {
      ownHandle = a.Dx();
      haveOwn = true;
    }
  }
  // The directory, read into a buffer that holds every handle there can be.
  const uint16_t directory = AllocateMemory(c, kHandleDirectoryBytes);
  int handles = 0;
  // Without the directory `handles` stays 0, so the page loop is skipped but the clean-up below
  // still happens.
  if (directory != 0) {
    r = {};
    r.SetAx(0x5400);
    r.es = directory;
    r.SetDi(0);
    if (Ems(m_, r) == 0) handles = r.Al();
  } else {
    r_.SkipTest();
    r_.log().LogDetail("Too many EMS handles allocated");
  }
  const uint32_t frameLinear = uint32_t(frame) << 4;
  uint32_t block = 0;
  int answer = 0;
  for (int i = 0; i < handles && answer == 0; ++i) {
    // A directory entry is 10 bytes: the handle in the first word, then an 8-byte name.
    const uint16_t handle = m_.memory.Read16(directory, uint16_t(i * 10));
    const bool own = (haveOwn && handle == ownHandle) || handle == mapHandle;
    pc::Regs q;
    q.SetAh(0x4C);
    q.SetDx(handle);
    if (Ems(m_, q)) continue;
    const uint16_t pages = q.Bx();
    // `block` runs on across handles, so the grid shows their pages as one sequence.
    for (uint16_t page = 0; page < pages; ++page, ++block) {
      answer = r_.CheckInterrupt(true);
      if (answer != 0) {
        r_.SetTestResult(answer);
        r_.ReportTestResult();
        break;
      }
      ShowBlockState(block, true, false, 0);
      blockFailed_ = false;
      pc::Regs mp;
      // AL = 0 maps logical page BX into the first 16K of the frame. Reported addresses therefore
      // lie in the frame and do not tell which page was mapped.
      mp.SetAx(0x4400);
      mp.SetBx(page);
      mp.SetDx(handle);
      if (Ems(m_, mp)) {
        // A page that cannot be mapped is a fault of the expanded memory.
        r_.SetTestResult(kResultFailed);
        r_.log().LogDetail("EMS page map error");
        blockFailed_ = true;
      } else {
        std::vector<uint8_t> copy(kEmsPageBytes);
        m_.memory.ReadBlock(frameLinear, copy.data(), copy.size());
        m_.memory.WriteFar(buffer, 0, copy.data(), copy.size());
        if (own) {
          for (uint32_t chunk = 0; chunk < kEmsPageBytes / kChunkBytes; ++chunk) {
            errorMap_.fill(0);
            PatternCompare(frameLinear + chunk * kChunkBytes, kChunkBytes);
            ReportChunkErrors(frameLinear + chunk * kChunkBytes, ChunkErrorType::kMemory);
          }
        }
        if (waitMs_) waitMs_(1000);
        mp = {};
        mp.SetAx(0x4400);
        mp.SetBx(kUnmapPage);
        mp.SetDx(handle);
        Ems(m_, mp);
      }
      ShowBlockState(block, false, blockFailed_, 0);
    }
  }
  if (haveOwn) {
    r = {};
    r.SetAh(0x45);
    r.SetDx(ownHandle);
    Ems(m_, r);
  }
  // The map is restored before its handle is released, because the manager keeps the saved map
  // under that handle.
  r = {};
  r.SetAh(0x48);
  r.SetDx(mapHandle);
  if (Ems(m_, r)) ShowErrorLine(c, c.Text("Can't restore page map"));
  r = {};
  r.SetAh(0x45);
  r.SetDx(mapHandle);
  Ems(m_, r);
  if (directory) FreeMemory(c, directory);
  FreeMemory(c, buffer);
  r_.ReportTestResult();
}

// Success is 1 in AX. Function 08h returns a size there instead, so its caller ignores this answer
// and reads the register.
bool MemoryDiag::XmsCall(uint8_t function, pc::Regs& r) {
  const XmsInfo& x = r_.facts().xms;
  r.SetAh(function);
  m_.cpu.CallFar(pc::FarPtr{x.entryOffset, x.entrySegment}, r);
  return r.Ax() == 1;
}

// Builds the 16-byte move block in scratch_: length at 0, source handle at 4 and offset at 6,
// destination handle at 10 and offset at 12. Handle 0 means conventional memory, and the offset is
// then a segment:offset pointer.
bool MemoryDiag::XmsMove(uint32_t length, uint16_t srcHandle, uint32_t srcOffset, uint16_t dstHandle,
                         uint32_t dstOffset) {
  pc::Memory& mem = m_.memory;
  const pc::FarPtr at = scratch_;
  mem.Write32(at.seg, at.off, length);
  mem.Write16(at.seg, uint16_t(at.off + 4), srcHandle);
  mem.Write32(at.seg, uint16_t(at.off + 6), srcOffset);
  mem.Write16(at.seg, uint16_t(at.off + 10), dstHandle);
  mem.Write32(at.seg, uint16_t(at.off + 12), dstOffset);
  pc::Regs r;
  r.ds = at.seg;
  r.SetSi(at.off);
  return XmsCall(0x0B, r);
}

// Allocates the largest free block, searches the handle numbers to learn its address and size, and
// tests it 1K at a time through two conventional buffers, one for the old contents and one for the
// patterns.
void MemoryDiag::XmsReadWrite() {
  if (r_.TestStart(2) != 0) {
    r_.ReportTestResult();
    return;
  }
  ServiceClient& c = r_.client();
  TestSettings& s = r_.settings();
  AnnounceRange(s.xmsStartKb, s.xmsEndKb);
  DrawBlockGrid(0);
  const uint16_t saveBuf = AllocateMemory(c, kChunkBytes);
  const uint16_t testBuf = saveBuf ? AllocateMemory(c, kChunkBytes) : 0;
  if (testBuf == 0 || scratch_.IsNull()) {
    r_.SkipTest();
    r_.log().LogDetail("Insufficient main memory to run XMM tests");
    MessageBox(c, c.Text("Insufficient main memory to run XMM tests"));
    if (saveBuf) FreeMemory(c, saveBuf);
    return;
  }
  UseInfoColor1(c);
  PutText(c, 2, 11, c.Text("Searching for XMS Handles,"));
  PutText(c, 2, 13, c.Text("please wait..."));
  pc::Regs r;
  XmsCall(0x08, r);
  uint16_t ownHandle = 0;
  if (r.Ax() != 0) {
    const uint16_t largest = r.Ax();
    pc::Regs a;
    a.SetDx(largest);
    if (XmsCall(0x09, a)) ownHandle = a.Dx();
  }
  struct Found {
    uint16_t handle;
    uint32_t address;
    uint32_t sizeKb;
  };
  std::vector<Found> found;
  uint32_t totalKb = 0;
  // Handles are found by trying the numbers in turn; the search stops early once kXmsHandleLimit
  // usable ones are found.
  for (uint32_t h = 0; h < 0xFFFE && found.size() < kXmsHandleLimit; ++h) {
    if (h % 1024 == 0) PutUint32(c, 22, 13, h, 5);
    pc::Regs q;
    q.SetDx(uint16_t(h));
    if (!XmsCall(0x0E, q) || q.Dx() == 0) continue;
    const uint32_t sizeKb = q.Dx();
    totalKb += sizeKb;
    pc::Regs l;
    l.SetDx(uint16_t(h));
    // A block that will not lock has no address to report errors at.
    if (!XmsCall(0x0C, l)) continue;
    // The lock returns the linear address in DX:BX. It is undone at once, since a locked block
    // could not be freed at the end.
    const uint32_t address = (uint32_t(l.Dx()) << 16) | l.Bx();
    pc::Regs u;
    u.SetDx(uint16_t(h));
    XmsCall(0x0D, u);
    found.push_back({uint16_t(h), address, sizeKb});
  }
  BlankField(c, 1, 11, 38);
  BlankField(c, 1, 13, 38);
  uint32_t testedKb = 0, block = 0;
  int answer = 0;
  // Segment in the high word and offset 0, the form a move with handle 0 takes.
  const uint32_t saveFar = uint32_t(saveBuf) << 16, testFar = uint32_t(testBuf) << 16;
  for (const Found& f : found) {
    // Other programs' blocks are theirs: only the test's own is written.
    if (ownHandle == 0 || f.handle != ownHandle) continue;
    for (uint32_t j = 0; j < f.sizeKb && answer == 0; ++j) {
      if (j % kBlockKb == 0) {
        ShowBlockState(block, true, false, 0);
        blockFailed_ = false;
      }
      errorMap_.fill(0);
      // For each pattern the old 1K is saved, the pattern written, read back and compared, and the
      // old contents restored. The interrupt check comes before the save, so a stop finds the
      // memory already restored.
      for (uint8_t p : kRwPatterns) {
        answer = r_.CheckInterrupt(true);
        if (answer != 0) break;
        XmsMove(kChunkBytes, f.handle, j * kChunkBytes, 0, saveFar);
        m_.memory.FillFar(testBuf, 0, p, kChunkBytes);
        XmsMove(kChunkBytes, 0, testFar, f.handle, j * kChunkBytes);
        XmsMove(kChunkBytes, f.handle, j * kChunkBytes, 0, testFar);
        for (uint32_t k = 0; k < kChunkBytes; ++k)
          errorMap_[k] |= uint8_t(m_.memory.Read8(testBuf, uint16_t(k)) ^ p);
        XmsMove(kChunkBytes, 0, saveFar, f.handle, j * kChunkBytes);
      }
      if (answer != 0) {
        r_.SetTestResult(answer);
        r_.ReportTestResult();
        break;
      }
      ReportChunkErrors(f.address + j * kChunkBytes, ChunkErrorType::kMemory);
      ++testedKb;
      // Closes a grid block at its 16th kilobyte or at the end of the handle: 40K closes at j =
      // 15, 31 and 39.
      if (j % kBlockKb == kBlockKb - 1 || j + 1 == f.sizeKb) ShowBlockState(block++, false, blockFailed_, answer);
    }
  }
  r_.SetTestResult(answer);
  r_.ReportTestResult();
  if (ownHandle) {
    pc::Regs fr;
    fr.SetDx(ownHandle);
    XmsCall(0x0A, fr);
  }
  FreeMemory(c, testBuf);
  FreeMemory(c, saveBuf);
  const uint32_t configured = r_.facts().block.cmosExtMemKb;
  // The condition keeps the unsigned subtraction from wrapping. With 3072K configured and 2048K
  // tested, the line names 1024K.
  if (testedKb < configured) {
    const std::string first = std::to_string(configured - testedKb) + "K extended memory not tested, it is";
    const char second[] = "currently being used by another driver.";
    UseInfoColor1(c);
    PutTextCentred(c, 20, 12, first);
    PutTextCentred(c, 20, 13, second);
    r_.log().LogInfo(first);
    r_.log().LogInfo(second);
  }
}

// The base, extended, EMS and XMS subgroups ask SubgroupStart themselves and return at once on a
// nonzero answer, so the ones after them are still called.
void MemoryDiag::RunGroup() {
  if (r_.GroupStart(MakeTestId(kMemoryGroup, 0, 0)) != 0) return;
  TestSettings& s = r_.settings();
  // Base memory ends at 1 MB whatever the settings say.
  RangeSubgroup(kBaseSubgroup, s.baseStartKb, s.baseEndKb < 1024 ? s.baseEndKb : 1024);
  RangeSubgroup(kExtendedSubgroup, s.extStartKb, s.extEndKb);
  EmsSubgroup();
  XmsSubgroup();
  VideoRamSubgroup(r_, m_, waitMs_);
}

}  // namespace kv
