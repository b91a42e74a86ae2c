/*
 * Runs OverlayEntry against a simulated processor whose two interrupt stubs play DOS and the main
 * program's block service. The fixture lays out a main block and gives each record its own fill
 * pattern. Each test then writes a command tail and calls Enter, and some change the overlay's
 * copies and call Leave. Results are read back from simulated memory and from the lists the stubs
 * fill. The live pointer carries the block's current place from one service call to the next, so a
 * run that should start from the main block needs it reset first.
 */
#include "overlay/entry/overlay_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "overlay/records/batch_file.h"
#include "overlay/records/record_io.h"
#include "overlay/records/test_settings.h"
#include "overlay/service_numbers.h"
#include "pc/core/clock.h"
#include "pc/core/ports.h"

namespace kv {
namespace {

// A bare processor and memory with the two things an overlay's entry asks
// of the outside: DOS (resize own block, write to a handle) and the main
// program's MoveOverlayBlock, which copies the live block and moves it.
class OverlayEntryTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kPsp = 0x2000;
  // FarPtr takes the offset first, so this is 3000:0010. The command tails below name the same
  // place in decimal: /S:12288 is 0x3000 and /O:16 is 0x10.
  static constexpr pc::FarPtr kMainBlock{0x0010, 0x3000};
  static constexpr uint16_t kRecordSeg = 0x4000;

  // Entries without a size, apart from LogControl, keep a null address in the block's table.
  OverlayEntryTest() : ports(clock), cpu(mem, clock, pc::CpuType::k80286), client(cpu, mem) {
    const uint32_t owner = cpu.NewOwner();
    cpu.SetVector(0x21, cpu.InstallStub({0x00, 0x0050}, [this](pc::Regs& r) { Dos(r); }, owner));
    cpu.SetVector(0xFE, cpu.InstallStub({0x10, 0x0050}, [this](pc::Regs& r) { Service(r); }, owner));
    live = kMainBlock;
    OverlayBlock block{};
    for (int e = 0; e < kRecordEntries; ++e) {
      const auto entry = RecordEntry(e);
      if (RecordSize(entry) == 0 && entry != kLogControlEntry) continue;
      SetRecordAddress(block, entry, MainRecord(entry));
      mem.FillFar(kRecordSeg, MainRecord(entry).off, Pattern(entry), kStride);
    }
    block.keyResult = 0x1234;
    WriteRecord(mem, kMainBlock, block);
  }

  static constexpr uint16_t kStride = 0x1200;  // room for the largest record and a margin
  static pc::FarPtr MainRecord(RecordEntry e) { return {uint16_t(kStride * e), kRecordSeg}; }
  // Entry 0 gives 0x11, entry 1 gives 0x22 and so on, so a record copied from the wrong place
  // shows, and none looks like the zeros of an unfilled copy.
  static uint8_t Pattern(RecordEntry e) { return uint8_t(0x11 * (e + 1)); }

  // Lays the tail out as DOS does in the PSP: the count at 0x80 leaves out the carriage return
  // that ends the text.
  void SetTail(const std::string& tail) {
    mem.Write8(kPsp, 0x80, uint8_t(tail.size()));
    mem.WriteFar(kPsp, 0x81, tail.data(), tail.size());
    mem.Write8(kPsp, uint16_t(0x81 + tail.size()), '\r');
  }
  // Enter reports currentMenu as action(), and for overlay 0 it decides whether Leave gives
  // anything back.
  void ResetMainBlock(uint8_t action) {
    auto b = ReadRecord<OverlayBlock>(mem, kMainBlock);
    b.currentMenu = action;
    b.keyResult = 0x1234;
    WriteRecord(mem, kMainBlock, b);
  }
  // Every byte of `size` at `at` equals `value`.
  bool Filled(pc::FarPtr at, uint8_t value, size_t size) {
    std::vector<uint8_t> bytes(size);
    mem.ReadFar(at.seg, at.off, bytes.data(), size);
    for (uint8_t b : bytes)
      if (b != value) return false;
    return true;
  }

  void Dos(pc::Regs& r) {
    if (r.Ah() == 0x4A) {
      resizes.push_back(r.Bx());
      r.SetCf(resizeFails);
      if (resizeFails) r.SetAx(8);
    } else if (r.Ah() == 0x40) {
      std::string s(r.Cx(), '\0');
      mem.ReadFar(r.ds, r.Dx(), s.data(), s.size());
      if (r.Bx() == 1) output += s;
      r.SetAx(r.Cx());
      r.SetCf(false);
    }
  }
  void Service(pc::Regs& r) {
    ASSERT_EQ(r.Ah(), service::MoveOverlayBlock);
    const pc::FarPtr to{r.Di(), r.ds};
    moves.push_back(to);
    // The copy comes from wherever the block lives now. Enter's call thus brings the main block to
    // the overlay, and Leave's call carries the overlay's changes back.
    WriteRecord(mem, to, ReadRecord<OverlayBlock>(mem, live));
    live = to;
  }

  // Members are built in declaration order, and cpu, client and env take ones declared above them,
  // so this order matters.
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Ports ports;
  pc::Cpu cpu;
  ServiceClient client;
  pc::ProgramEnv env{mem, ports, cpu, kPsp};
  pc::FarPtr live;
  std::vector<pc::FarPtr> moves;
  std::vector<uint16_t> resizes;
  bool resizeFails = false;
  std::string output;
};

TEST_F(OverlayEntryTest, EachOverlayCopiesItsRecordsInAndBack) {
  const RecordEntry copied[] = {kOptionsRecordEntry, kMemoryMapEntry, kEmsInfoEntry,
                                kXmsInfoEntry, kTestSettingsEntry, kBatchFileEntry};
  const struct {
    int overlay;
    uint8_t action;
    std::vector<RecordEntry> in, back;
    bool blockBack;  // overlay 0: the block itself comes back
  } cases[] = {
      {0, kActionInventory, {kMemoryMapEntry, kEmsInfoEntry, kXmsInfoEntry},
       {kMemoryMapEntry, kEmsInfoEntry, kXmsInfoEntry}, true},
      {0, kActionHelpViewer, {kMemoryMapEntry, kEmsInfoEntry, kXmsInfoEntry}, {}, false},
      {1, 0, {kOptionsRecordEntry, kMemoryMapEntry, kEmsInfoEntry, kXmsInfoEntry,
              kTestSettingsEntry, kBatchFileEntry}, {}, false},
      {2, 0, {kMemoryMapEntry, kEmsInfoEntry, kXmsInfoEntry}, {}, false},
      {3, 1, {kOptionsRecordEntry, kMemoryMapEntry, kEmsInfoEntry, kXmsInfoEntry,
              kTestSettingsEntry, kBatchFileEntry}, {kTestSettingsEntry, kBatchFileEntry}, false},
      {4, 2, {kMemoryMapEntry}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("overlay " + std::to_string(c.overlay) + " action " + std::to_string(c.action));
    moves.clear();
    live = kMainBlock;
    // An earlier case may have left 0xEE in the records it gave back.
    for (RecordEntry e : copied) mem.FillFar(kRecordSeg, MainRecord(e).off, Pattern(e), kStride);
    ResetMainBlock(c.action);
    SetTail(" /S:12288 /O:16");

    OverlayEntry entry(env, client, c.overlay);
    ASSERT_EQ(entry.Enter(), OverlayEntry::Start::kReady);
    EXPECT_EQ(entry.commandLineBlock(), kMainBlock);
    EXPECT_EQ(entry.action(), c.action);
    // This local hides the fixture's list of the same name, hence this->moves from here on.
    const bool moves = c.overlay != 0;
    ASSERT_EQ(this->moves.size(), moves ? 1u : 0u);
    if (moves) {
      EXPECT_EQ(this->moves[0], entry.ownBlock());
    }
    EXPECT_EQ(+entry.ReadBlock().keyResult, 0x1234);
    for (RecordEntry e : copied) {
      const bool in = std::find(c.in.begin(), c.in.end(), e) != c.in.end();
      // Enter zeroes the data area before it copies, so a record outside the overlay's copyIn mask
      // reads as zeros: overlay 4 gets its memory map and five zero records.
      EXPECT_TRUE(Filled(entry.RecordAt(e), in ? Pattern(e) : 0, RecordSize(e))) << "in " << e;
    }
    // LogControl is used in place.
    EXPECT_EQ(entry.RecordAt(kLogControlEntry), MainRecord(kLogControlEntry));

    // The overlay changes its copies of everything and its block.
    for (RecordEntry e : copied) {
      pc::FarPtr at = entry.RecordAt(e);
      // Even the copies that should stay behind are changed, so a record given back by mistake
      // would show 0xEE in the main program.
      mem.FillFar(at.seg, at.off, 0xEE, RecordSize(e));
    }
    OverlayBlock mine = entry.ReadBlock();
    mine.keyResult = 27;
    entry.WriteBlock(mine);
    entry.Leave();

    if (moves) {
      ASSERT_EQ(this->moves.size(), 2u);
      EXPECT_EQ(this->moves[1], kMainBlock);
      EXPECT_EQ(live, kMainBlock);
    }
    const bool blockChanged = moves || c.blockBack;
    // Overlay 0 after the help viewer gives nothing back, so 0x1234 is still there; in the other
    // cases the 27 arrives.
    EXPECT_EQ(+ReadRecord<OverlayBlock>(mem, kMainBlock).keyResult, blockChanged ? 27 : 0x1234);
    for (RecordEntry e : copied) {
      const bool back = std::find(c.back.begin(), c.back.end(), e) != c.back.end();
      EXPECT_TRUE(Filled(MainRecord(e), back ? 0xEE : Pattern(e), RecordSize(e))) << "back " << e;
    }
    // The records never spill over their neighbours.
    EXPECT_TRUE(Filled(pc::FarPtr{uint16_t(MainRecord(kTestSettingsEntry).off + sizeof(TestSettings)),
                                  kRecordSeg},
                       Pattern(kTestSettingsEntry), kStride - sizeof(TestSettings)));
  }
}

TEST_F(OverlayEntryTest, StartedByHandPrintsTheTextAndTouchesNothing) {
  // No tail, a null address, an extra argument, and a segment of 70000, which does not fit in 16
  // bits.
  for (const char* tail : {"", " /S:0 /O:0", " /S:1 /O:2 /X:3", " /S:70000 /O:1"}) {
    SCOPED_TRACE(tail);
    output.clear();
    // Written afresh each round, since the printed text goes over the tail at 0x80 of the PSP.
    SetTail(tail);
    OverlayEntry entry(env, client, 1);
    EXPECT_EQ(entry.Enter(), OverlayEntry::Start::kNotStarted);
    EXPECT_EQ(output, "\r\nThis is not an executable program.\r\n");
    // Leave returns at once when Enter did not reach kReady, so no block is moved.
    entry.Leave();
  }
  EXPECT_TRUE(moves.empty());
  EXPECT_TRUE(resizes.empty());
  EXPECT_EQ(live, kMainBlock);
}

TEST_F(OverlayEntryTest, OwnMemoryShrinksToThePspAndTheDataArea) {
  SetTail(" /S:12288 /O:16");
  OverlayEntry entry(env, client, 2);
  ASSERT_EQ(entry.Enter(), OverlayEntry::Start::kReady);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0], 0x10 + OverlayEntry::DataParagraphs());
  // Every copy lies inside that area, after the PSP.
  EXPECT_EQ(entry.ownBlock().seg, kPsp + 0x10);
  pc::FarPtr last = entry.RecordAt(kBatchFileEntry);
  EXPECT_LE(last.off + sizeof(BatchFile), OverlayEntry::DataParagraphs() * 16u);

  resizeFails = true;
  OverlayEntry starved(env, client, 2);
  // A failed resize ends Enter before the block is moved, so the live block stays where it was.
  EXPECT_EQ(starved.Enter(), OverlayEntry::Start::kNoMemory);
  EXPECT_EQ(moves.size(), 1u);  // only the first overlay's hand-over
}

TEST_F(OverlayEntryTest, TestsMenuTakesTheCommandLineBlockOverTheMovedCopy) {
  // The live block the main program moves is not the one on the command
  // line: overlay 3 ends up with the command-line block, overlay 1 with
  // the live one.
  const pc::FarPtr elsewhere{0x0000, 0x3800};
  OverlayBlock other = ReadRecord<OverlayBlock>(mem, kMainBlock);
  other.keyResult = 99;
  WriteRecord(mem, elsewhere, other);
  for (int overlay : {1, 3}) {
    // The first round leaves live at the overlay's own block, as Leave is not called here.
    live = elsewhere;
    SetTail(" /S:12288 /O:16");
    OverlayEntry entry(env, client, overlay);
    ASSERT_EQ(entry.Enter(), OverlayEntry::Start::kReady);
    EXPECT_EQ(+entry.ReadBlock().keyResult, overlay == 3 ? 0x1234 : 99) << overlay;
  }
}

TEST_F(OverlayEntryTest, NullRecordAddressesAreNeitherReadNorWritten) {
  OverlayBlock b = ReadRecord<OverlayBlock>(mem, kMainBlock);
  SetRecordAddress(b, kTestSettingsEntry, {});
  WriteRecord(mem, kMainBlock, b);
  // A vector table full of non-zero bytes, keeping the two vectors in use.
  const pc::FarPtr dos = cpu.GetVector(0x21), services = cpu.GetVector(0xFE);
  // The real-mode vector table takes the first 0x400 bytes, 256 vectors of 4 bytes, which is where
  // a null far address points. The fill also wipes the two stub vectors, so they are put back.
  mem.FillFar(0, 0, 0x5A, 0x400);
  cpu.SetVector(0x21, dos);
  cpu.SetVector(0xFE, services);
  std::vector<uint8_t> before(0x400), after(0x400);
  mem.ReadFar(0, 0, before.data(), before.size());

  SetTail(" /S:12288 /O:16");
  OverlayEntry entry(env, client, 3);
  ASSERT_EQ(entry.Enter(), OverlayEntry::Start::kReady);
  EXPECT_TRUE(Filled(entry.RecordAt(kTestSettingsEntry), 0, sizeof(TestSettings)));
  pc::FarPtr at = entry.RecordAt(kTestSettingsEntry);
  // Gives Leave something to write: overlay 3 copies its test settings back, and through a null
  // address the 0xEE bytes would land on the vectors.
  mem.FillFar(at.seg, at.off, 0xEE, sizeof(TestSettings));
  entry.Leave();
  mem.ReadFar(0, 0, after.data(), after.size());
  EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace kv
