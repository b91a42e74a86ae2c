/*
 * Runs the two library editors from scripted field edits and checks the screen, the printed lines
 * and the saved file. A test fills rig.files and queues edits before the editor starts, because
 * the call returns only once the editor is left. The edits are used up in order, one for each
 * field the editor opens, and rig.editCalls records where those fields were. What counts in the
 * end is the library file: changed after a good End, untouched after Esc, a failed write or a
 * refused load.
 */
#include "sysinfo/library_editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/service_numbers.h"
#include "sysinfo/fake_main_program.h"
#include "sysinfo/libraries.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

using testkit::Edit;
using testkit::FakeMainProgram;
namespace k = viewkey;

constexpr char kMlib[] = "C:\\RKV\\MLIB.SPL";
constexpr char kPoslib[] = "C:\\RKV\\POSLIB.SPL";

// Edits that keep the field as it is and end with `key`.
Edit Key(uint16_t key) { return Edit{key, "", 0, false}; }
// The last member says whether the edit changes the field: Text puts in the string, Value the
// number.
Edit Text(uint16_t key, std::string text) { return Edit{key, std::move(text), 0, true}; }
Edit Value(uint16_t key, int value) { return Edit{key, "", value, true}; }

// Both the starting files and the expected ones come from the Format functions, so these tests
// compare editor results and take the file format as given.
std::vector<uint8_t> Mlib(std::initializer_list<ComputerTypeEntry> entries) {
  return FormatComputerTypes(std::vector<ComputerTypeEntry>(entries));
}
std::vector<uint8_t> Poslib(std::initializer_list<PosEntry> entries) {
  return FormatPosLibrary(std::vector<PosEntry>(entries));
}

class LibraryEditorTest : public ::testing::Test {
 protected:
  LibraryEditorTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {}
  void Computer(std::initializer_list<Edit> edits) {
    rig.edits = edits;
    EditComputerTypeLibrary(client, "C:\\RKV", 5, 4);
  }
  void Pos(std::initializer_list<Edit> edits) {
    rig.edits = edits;
    EditPosLibrary(client, "C:\\RKV", 5, 4);
  }
  // Interior of the editor window, opened at (5, 4).
  std::string WindowRow(int row, int column, size_t n) { return rig.At(6 + column, 5 + row, n); }
  FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(LibraryEditorTest, ShowsEntriesWithUnknownNumbersAsDashes) {
  rig.files[kMlib] = Mlib({MakeComputerType("Vexa Desk 286", "03/04/86", 0xFC, 0x01, 0x00),
                           MakeComputerType("Unknown board", "", -1, -1, -1)});
  const auto before = rig.files[kMlib];
  Computer({});
  ASSERT_EQ(rig.windows.size(), 2u);
  // The loading window comes first in the list, so the editor's own window is at index 1.
  EXPECT_EQ(rig.windows[0].width, 35);  // the loading window
  EXPECT_EQ(rig.windows[1].width, 69);
  EXPECT_EQ(rig.windows[1].height, 16);
  EXPECT_TRUE(rig.windows[1].f10);
  EXPECT_EQ(rig.prompts.back(), kLibraryPrompt);
  EXPECT_EQ(WindowRow(0, 1, 68), kComputerLibraryHeading);
  // Numbers show as two hex digits, so a revision of 0 reads 00 and stays distinct from the dashes
  // that stand for -1.
  EXPECT_EQ(WindowRow(1, 1, 65), "Vexa Desk 286                  03/04/86     FC       01        00");
  EXPECT_EQ(WindowRow(2, 1, 65), "Unknown board                               --       --        --");
  EXPECT_EQ(rig.freed.size(), 2u);  // the table and the editor's own block
  EXPECT_EQ(rig.files[kMlib], before);  // Esc saved nothing
  EXPECT_TRUE(rig.renames.empty());
}

TEST_F(LibraryEditorTest, EditsSaveThroughEnd) {
  const auto first = MakeComputerType("First", "01/01/88", 1, 2, 3);
  const auto second = MakeComputerType("Second", "02/02/89", 4, 5, 6);
  const struct {
    const char* what;
    // Enter moves on through description, date, model, submodel and revision. In the adding case
    // two Downs lead from entry 0 to the empty slot 2, and the five edits after them fill its five
    // fields, the submodel with -1 for unknown.
    std::vector<Edit> edits;
    // An inserted entry starts with its numbers at 0, not -1, as the entry "Zero" shows.
    std::vector<ComputerTypeEntry> want;
  } cases[] = {
      {"clearing a description deletes the entry at once", {Text(k::kEnter, ""), Key(k::kEnd)}, {second}},
      {"typing into the slot past the last adds an entry",
       {Key(k::kDown), Key(k::kDown), Text(k::kEnter, "Third"), Text(k::kEnter, "03/03/90"), Value(k::kEnter, 0xFC),
        Value(k::kEnter, -1), Value(k::kEnd, 0x05)},
       {first, second, MakeComputerType("Third", "03/03/90", 0xFC, -1, 5)}},
      {"an empty slot left without a description adds nothing",
       {Key(k::kDown), Key(k::kDown), Key(k::kDown), Key(k::kEnd)}, {first, second}},
      {"Del deletes", {Key(k::kDel), Key(k::kEnd)}, {second}},
      {"Ins makes room in front", {Key(k::kIns), Text(k::kEnter, "Zero"), Key(k::kEnd)},
       {MakeComputerType("Zero", "", 0, 0, 0), first, second}},
      {"Left from the description goes to the revision above",
       {Key(k::kDown), Key(k::kLeft), Value(k::kEnd, 0x33)}, {MakeComputerType("First", "01/01/88", 1, 2, 0x33), second}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    rig.files.clear();
    rig.files[kMlib] = Mlib({first, second});
    rig.edits.assign(tc.edits.begin(), tc.edits.end());
    EditComputerTypeLibrary(client, "C:\\RKV", 5, 4);
    // Compares whole files, so a stray or missing entry shows as well as a wrong field.
    EXPECT_EQ(rig.files[kMlib], FormatComputerTypes(tc.want));
    // An edit left in the queue would mean that the editor closed before the script was through.
    EXPECT_TRUE(rig.edits.empty());
  }
}

TEST_F(LibraryEditorTest, FailedSaveSaysSoAndKeepsTheEdits) {
  rig.files[kMlib] = Mlib({MakeComputerType("Old", "", 1, 1, 1)});
  const auto old = rig.files[kMlib];
  rig.failWrites = true;
  // End tries to save and fails, which keeps the editor open for the second edit; Esc then leaves.
  Computer({Text(k::kEnd, "New"), Key(k::kEsc)});
  EXPECT_EQ(rig.errorLines, std::vector<std::string>{kLibraryWriteError});
  EXPECT_EQ(rig.files[kMlib], old);
  // Still in the editor after the error: the next field was edited.
  EXPECT_EQ(rig.editCalls.size(), 2u);
  rig.failWrites = false;
  rig.errorLines.clear();
  // The failed save left "Old" on disk, so this run starts from the same file and shows that the
  // same edit goes through once writing works.
  Computer({Text(k::kEnd, "New")});
  EXPECT_TRUE(rig.errorLines.empty());
  EXPECT_EQ(rig.files[kMlib], Mlib({MakeComputerType("New", "", 1, 1, 1)}));
}

TEST_F(LibraryEditorTest, PageDownAtTheEndShowsTheLastEntriesAndTheEmptySlot) {
  std::vector<ComputerTypeEntry> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(MakeComputerType("E" + std::to_string(i), "", 0, 0, 0));
  rig.files[kMlib] = FormatComputerTypes(twenty);
  // Entries fill slots 0 to 19 and slot 20 is the empty one. The first PgDn goes from 0 to 14; the
  // second would reach 28 and stops at 20. With 15 rows under the heading, the view then starts at
  // entry 6.
  Computer({Key(k::kPgDn), Key(k::kPgDn), Key(k::kEsc)});
  ASSERT_EQ(rig.editCalls.size(), 3u);
  EXPECT_EQ(rig.editCalls[1].row, 1);   // entry 14 at the top
  EXPECT_EQ(rig.editCalls[2].row, 15);  // the slot past the last, under the last 14
  EXPECT_EQ(WindowRow(1, 1, 3), "E6 ");
  EXPECT_EQ(WindowRow(14, 1, 3), "E19");
  // PgUp goes up 14 entries, the view at most to the top: entry 6 on row 7.
  rig.editCalls.clear();
  Computer({Key(k::kPgDn), Key(k::kPgDn), Key(k::kPgUp), Key(k::kEsc)});
  ASSERT_EQ(rig.editCalls.size(), 4u);
  EXPECT_EQ(rig.editCalls[3].row, 7);
  EXPECT_EQ(WindowRow(1, 1, 3), "E0 ");
}

TEST_F(LibraryEditorTest, PosEditorAddsDeletesAndPrints) {
  rig.files[kPoslib] = Poslib({MakePosEntry(0xDDFF, "Disk adapter"), MakePosEntry(0x1234, "")});
  // F10 prints and leaves the editor open, so a second edit is needed to get out.
  Pos({Key(k::kF10), Key(k::kEsc)});
  EXPECT_EQ(rig.windows[1].width, 60);
  EXPECT_EQ(rig.windows[1].height, 15);
  EXPECT_EQ(WindowRow(0, 1, 18), "I.D.   Description");
  EXPECT_EQ(WindowRow(1, 1, 19), "DDFF   Disk adapter");
  EXPECT_EQ(WindowRow(2, 1, 7), "1234   ");  // length 0: empty description
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"POS Library"});
  EXPECT_EQ(rig.printSubtitles, std::vector<std::string>{"I.D.   Description"});
  // Printed lines begin at the window's column 0, which is blank, hence the leading space that the
  // rows read from column 1 above do not have.
  EXPECT_EQ(rig.printed, (std::vector<std::string>{" DDFF   Disk adapter", " 1234   "}));

  const struct {
    const char* what;
    std::vector<Edit> edits;
    // The entry left at id 0 has to go before the save: written in front of the others, its id
    // would end the file there and the next load would lose them.
    std::vector<PosEntry> want;
  } cases[] = {
      {"id 0 deletes", {Value(k::kEnd, 0)}, {MakePosEntry(0x1234, "")}},
      {"a non-zero id past the last adds",
       {Key(k::kDown), Key(k::kDown), Value(k::kEnter, 0xE001), Text(k::kEnd, "Memory adapter")},
       {MakePosEntry(0xDDFF, "Disk adapter"), MakePosEntry(0x1234, ""), MakePosEntry(0xE001, "Memory adapter")}},
      {"an inserted entry left at id 0 goes", {Key(k::kIns), Key(k::kEnd)},
       {MakePosEntry(0xDDFF, "Disk adapter"), MakePosEntry(0x1234, "")}},
      {"description edit", {Key(k::kRight), Text(k::kEnd, "Fixed disk adapter")},
       {MakePosEntry(0xDDFF, "Fixed disk adapter"), MakePosEntry(0x1234, "")}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // The case before this one has saved its changes, so the file is put back each time.
    rig.files[kPoslib] = Poslib({MakePosEntry(0xDDFF, "Disk adapter"), MakePosEntry(0x1234, "")});
    rig.edits.assign(tc.edits.begin(), tc.edits.end());
    EditPosLibrary(client, "C:\\RKV", 5, 4);
    EXPECT_EQ(rig.files[kPoslib], FormatPosLibrary(tc.want));
  }
}

TEST_F(LibraryEditorTest, CorruptFileEndsTheEditor) {
  // 16385 bytes is the smallest size that is refused.
  rig.files[kMlib] = std::vector<uint8_t>(16385, 'x');
  Computer({Text(k::kEnd, "never")});
  EXPECT_EQ(rig.errorLines, std::vector<std::string>{kLibraryCorrupt});
  // The queued edit was never asked for, so no field was opened after the error.
  EXPECT_TRUE(rig.editCalls.empty());
  EXPECT_EQ(rig.files[kMlib].size(), 16385u);
}

}  // namespace
}  // namespace kv
