/*
 * Checks the two library formats, their loading and saving, and the tables in their 16384-byte
 * blocks. The format tests work on plain byte vectors; the others go through a ServiceClient to a
 * fake main program that holds files, error lines and open handles. The record helpers build file
 * bytes by hand instead of calling the Format functions, so a mistake shared by parser and writer
 * still shows. The fake keeps its state for a whole test, so loops over cases reset the files and
 * switches they depend on.
 */
#include "sysinfo/libraries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Builds one record: two zero-ended strings, a single byte, then three words with the low byte
// first. "XT" with an eight-character date takes 3 + 9 + 1 + 6 = 19 bytes. An empty description
// would read as the end marker.
std::vector<uint8_t> MlibRecord(std::string_view description, std::string_view date, uint16_t model,
                                uint16_t submodel, uint16_t revision) {
  std::vector<uint8_t> out = Bytes(description);
  out.push_back(0);
  out.insert(out.end(), date.begin(), date.end());
  out.push_back(0);
  // The zero before this one ends the date; this is the separate byte between the date and the
  // numbers.
  out.push_back(0);
  for (uint16_t w : {model, submodel, revision}) {
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(w >> 8));
  }
  return out;
}

// A length of -1 means the true text size. Another value makes the record claim more or less than
// it holds: PosRecord(2, "abc", 9) promises nine characters and supplies three.
std::vector<uint8_t> PosRecord(uint16_t id, std::string_view text, int length = -1) {
  std::vector<uint8_t> out{uint8_t(id), uint8_t(id >> 8), uint8_t(length < 0 ? text.size() : length)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// A part written as {0} is a vector of one zero byte, not an empty one, which is how the cases
// place a bare end marker.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(LibraryFormatTest, ComputerTypeRecordsParseAndRoundTrip) {
  const std::string longDescription(40, 'D');
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<std::string> descriptions;
  } cases[] = {
      {"two records", Join({MlibRecord("AT one", "01/10/84", 0xFC, 0, 1), MlibRecord("XT", "11/08/82", 0xFFFF, 0xFFFF, 0xFFFF)}),
       {"AT one", "XT"}},
      {"empty description ends the file", Join({MlibRecord("A", "x", 1, 2, 3), {0}, MlibRecord("B", "y", 1, 2, 3)}), {"A"}},
      {"oversize fields are cut", MlibRecord(longDescription, "123456789012", 1, 2, 3), {std::string(30, 'D')}},
      {"record cut off in its numbers is dropped", Join({MlibRecord("A", "x", 1, 2, 3), MlibRecord("B", "y", 1, 2, 3)}),
       {"A"}},
      {"record cut off in its text is dropped", Join({MlibRecord("A", "x", 1, 2, 3), Bytes("Trunc")}), {"A"}},
      {"empty file", {}, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    std::vector<uint8_t> file = tc.file;
    // Taking off the last two bytes removes the second record's revision, so B has to go as a
    // whole while A stays.
    if (std::string(tc.what) == "record cut off in its numbers is dropped") file.resize(file.size() - 2);
    const auto entries = ParseComputerTypes(file);
    ASSERT_EQ(entries.size(), tc.descriptions.size());
    // The comparison reads the char array up to its first zero, so it also needs a cut description
    // to be terminated: 30 characters and a zero in 31 bytes.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].description, tc.descriptions[i]);
    // The writer writes exactly the records read back.
    EXPECT_EQ(FormatComputerTypes(ParseComputerTypes(FormatComputerTypes(entries))), FormatComputerTypes(entries));
  }
  const auto e = ParseComputerTypes(MlibRecord("X", "123456789012", 0xFFFF, 0xFC, 0x7F));
  EXPECT_EQ(std::string(e[0].biosDate), "12345678");
  // The unary plus makes an int copy. The packed struct puts model at offset 41, and EXPECT_EQ
  // takes its arguments by reference. The word 0xFFFF becomes -1, while 0xFC stays 252.
  EXPECT_EQ(+e[0].model, -1);
  EXPECT_EQ(+e[0].submodel, 0xFC);
}

TEST(LibraryFormatTest, PosRecordsParseAndRoundTrip) {
  const std::string longText(70, 'L');
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    // Only id 0 ends this format, so an entry with empty text is valid here, unlike in the
    // computer-type file.
    std::vector<std::pair<uint16_t, std::string>> want;
  } cases[] = {
      {"two records", Join({PosRecord(0xDDFF, "Disk"), PosRecord(0xE001, "Memory")}), {{0xDDFF, "Disk"}, {0xE001, "Memory"}}},
      {"length 0", PosRecord(0x1234, ""), {{0x1234, ""}}},
      {"id 0 ends the file", Join({PosRecord(1, "a"), PosRecord(0, "b"), PosRecord(2, "c")}), {{1, "a"}}},
      {"oversize text is cut", PosRecord(7, longText), {{7, std::string(50, 'L')}}},
      {"record cut off is dropped", Join({PosRecord(1, "a"), PosRecord(2, "abc", 9)}), {{1, "a"}}},
      {"a lone byte at the end", Join({PosRecord(1, "a"), {0x05}}), {{1, "a"}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const auto entries = ParsePosLibrary(tc.file);
    ASSERT_EQ(entries.size(), tc.want.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(+entries[i].id, tc.want[i].first);
      EXPECT_EQ(entries[i].description, tc.want[i].second);
    }
    EXPECT_EQ(ParsePosLibrary(FormatPosLibrary(entries)).size(), entries.size());
  }
}

TEST(LibraryFormatTest, ParsingStopsAtTheTablesCapacity) {
  std::vector<uint8_t> mlib, pos;
  for (int i = 0; i < 400; ++i) {
    const auto r = MlibRecord("T" + std::to_string(i), "", 1, 2, 3);  // 12..14 bytes: ~1200 fit
    mlib.insert(mlib.end(), r.begin(), r.end());
  }
  // Ids start at 1 because a record with id 0 would end the file before the capacity is reached.
  for (int i = 1; i <= 400; ++i) {
    const auto r = PosRecord(uint16_t(i), "p");
    pos.insert(pos.end(), r.begin(), r.end());
  }
  EXPECT_EQ(int(ParseComputerTypes(mlib).size()), kComputerTypeCapacity);
  EXPECT_EQ(int(ParsePosLibrary(pos).size()), kPosCapacity);
  // 348 slots of 47 bytes take 16356 of the 16384 bytes. 303 slots of 54 bytes take 16362, and the
  // 22 left over hold the entry count.
  EXPECT_EQ(kComputerTypeSlots, 348);
  EXPECT_EQ(kPosSlots, 303);
}

class LibraryFileTest : public ::testing::Test {
 protected:
  LibraryFileTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {}
  // Must stay declared before client, whose constructor takes this object's processor and memory.
  FakeMainProgram rig;
  ServiceClient client;
  const pc::FarPtr work{0, 0x2100};
};

TEST_F(LibraryFileTest, LoadsBySizeAndRefusesOversizeFiles) {
  // A file of exactly 16384 bytes: one record padded out by its end marker.
  std::vector<uint8_t> full = MlibRecord("Fits", "01/01/90", 1, 2, 3);
  full.resize(16384, 0);
  std::vector<uint8_t> over = full;
  // The extra zero changes nothing the parser would read, so the refusal rests on the size alone.
  over.push_back(0);
  const struct {
    const char* what;
    bool present;
    std::vector<uint8_t> file;
    bool loads;
    int count;
    const char* error;
  } cases[] = {
      {"16384 bytes", true, full, true, 1, nullptr},
      {"16385 bytes", true, over, false, 0, kLibraryCorrupt},
      {"missing", false, {}, true, 0, nullptr},
      {"empty", true, {}, true, 0, nullptr},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    rig.files.clear();
    rig.errorLines.clear();
    if (tc.present) rig.files["C:\\RKV\\MLIB.SPL"] = tc.file;
    // The directory is in lower case and has no final backslash, yet the file must be found under
    // its upper-case path.
    const uint16_t block = LoadLibrary(client, LibraryKind::kComputerType, "c:\\rkv", work);
    EXPECT_EQ(block != 0, tc.loads);
    if (block) {
      EXPECT_EQ(ComputerTypeTable(rig.mem, block).Count(), tc.count);
    }
    if (tc.error) {
      EXPECT_EQ(rig.errorLines, std::vector<std::string>{tc.error});
    } else {
      EXPECT_TRUE(rig.errorLines.empty());
    }
    // Holds for the refused file too: the error path has to close what it opened.
    EXPECT_EQ(rig.openHandles, 0);
    FreeLibrary(client, block);
  }
}

TEST_F(LibraryFileTest, NoMemoryShowsEachLibrarysText) {
  // With the limit at the next segment to be handed out, no block can be allocated, so both loads
  // fail before any table exists.
  rig.segLimit = rig.nextSeg;
  EXPECT_EQ(LoadLibrary(client, LibraryKind::kComputerType, "C:\\RKV\\", work), 0);
  EXPECT_EQ(LoadLibrary(client, LibraryKind::kPos, "C:\\RKV\\", work), 0);
  EXPECT_EQ(rig.errorLines, (std::vector<std::string>{kComputerLibraryNoMemory, kPosLibraryNoMemory}));
}

TEST_F(LibraryFileTest, SaveReplacesTheFileOnlyWhenTheWriteSucceeded) {
  const auto old = Join({PosRecord(0xDDFF, "Old disk")});
  for (const bool failWrite : {false, true}) {
    SCOPED_TRACE(failWrite ? "failing write" : "good write");
    rig.files.clear();
    rig.files["C:\\RKV\\POSLIB.SPL"] = old;
    const uint16_t block = LoadLibrary(client, LibraryKind::kPos, "C:\\RKV", work);
    ASSERT_NE(block, 0);
    PosTable table(rig.mem, block);
    ASSERT_EQ(table.Count(), 1);
    // Index 1 equals the count, so this adds an entry instead of replacing one.
    EXPECT_TRUE(table.Put(1, MakePosEntry(0xE001, "Memory")));
    // Set only after the load, so that the save is the step that fails, and cleared again before
    // the next pass.
    rig.failWrites = failWrite;
    EXPECT_EQ(SaveLibrary(client, LibraryKind::kPos, "C:\\RKV", block, work), !failWrite);
    rig.failWrites = false;
    if (failWrite)
      EXPECT_EQ(rig.files["C:\\RKV\\POSLIB.SPL"], old);
    else
      EXPECT_EQ(rig.files["C:\\RKV\\POSLIB.SPL"], Join({old, PosRecord(0xE001, "Memory")}));
    EXPECT_EQ(rig.files.count("C:\\RKV\\POSLIB.$$$"), 0u);  // no temporary file left
    EXPECT_EQ(rig.openHandles, 0);
    FreeLibrary(client, block);
  }
  // The last pass of the loop was the failing write, so the library on disk still holds the old
  // bytes that this save must also leave alone.
  rig.failCreate = true;
  const uint16_t block = LoadLibrary(client, LibraryKind::kPos, "C:\\RKV", work);
  EXPECT_FALSE(SaveLibrary(client, LibraryKind::kPos, "C:\\RKV", block, work));
  EXPECT_EQ(rig.files["C:\\RKV\\POSLIB.SPL"], old);
}

TEST_F(LibraryFileTest, TablesInsertDeleteAndStayWithinTheirBlocks) {
  // No library file is present in this test, so both tables start out empty.
  const uint16_t block = LoadLibrary(client, LibraryKind::kComputerType, "C:\\", work);
  ComputerTypeTable t(rig.mem, block);
  EXPECT_FALSE(t.Insert(0));  // nothing to insert in front of
  EXPECT_TRUE(t.Put(0, MakeComputerType("B", "", -1, -1, -1)));
  // With one entry, slot 2 would leave a gap at 1. Entries run up to the first empty description,
  // so nothing behind the gap would be found.
  EXPECT_FALSE(t.Put(2, MakeComputerType("gap", "", 0, 0, 0)));
  // The inserted entry has an empty description, which ends the table at 0 until the Put below
  // gives it one.
  EXPECT_TRUE(t.Insert(0));
  EXPECT_TRUE(t.Put(0, MakeComputerType("A", "", 0, 0, 0)));
  EXPECT_EQ(t.Count(), 2);
  t.Delete(0);
  EXPECT_EQ(std::string(t.Get(0).description), "B");
  EXPECT_EQ(t.Get(5).description[0], 0);
  for (int i = t.Count(); i < kComputerTypeCapacity; ++i) ASSERT_TRUE(t.Put(i, MakeComputerType("F", "", 0, 0, 0)));
  // Index 347 is the 348th slot, which has to stay empty as the end of the table. The insert after
  // it would push the last entry into that slot.
  EXPECT_FALSE(t.Put(kComputerTypeCapacity, MakeComputerType("over", "", 0, 0, 0)));
  EXPECT_FALSE(t.Insert(3));
  EXPECT_EQ(t.Count(), kComputerTypeCapacity);
  FreeLibrary(client, block);

  const uint16_t posBlock = LoadLibrary(client, LibraryKind::kPos, "C:\\", work);
  PosTable p(rig.mem, posBlock);
  // This table stores its count and needs no empty slot at the end, so all 303 can be filled.
  // Entry i gets id i + 1, so id 303 sits in the last slot.
  for (int i = 0; i < kPosCapacity; ++i) ASSERT_TRUE(p.Put(i, MakePosEntry(uint16_t(i + 1), "x")));
  EXPECT_FALSE(p.Put(kPosCapacity, MakePosEntry(9999, "over")));
  EXPECT_FALSE(p.Insert(0));
  EXPECT_EQ(p.Lookup(303), "x");
  EXPECT_EQ(p.Lookup(9999), "");
  p.Delete(0);
  EXPECT_EQ(p.Count(), kPosCapacity - 1);
  // The entries behind the deleted one move down, so id 2 is now first.
  EXPECT_EQ(+p.Get(0).id, 2);
  FreeLibrary(client, posBlock);
}

TEST_F(LibraryFileTest, PosLookupReadsTheFirstMatchingEntry) {
  rig.files["C:\\RKV\\POSLIB.SPL"] = Join({PosRecord(0xE001, "First"), PosRecord(0xE001, "Second")});
  EXPECT_EQ(LookupPosAdapter(client, "C:\\RKV\\", 0xE001, work), "First");
  EXPECT_EQ(LookupPosAdapter(client, "C:\\RKV\\", 0x1111, work), "");
  // Each lookup loads the library into a block of its own and frees it, also when the id is not
  // found.
  EXPECT_EQ(rig.freed.size(), 2u);
}

}  // namespace
}  // namespace kv
