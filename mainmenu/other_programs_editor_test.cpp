/*
 * Drives the editor with scripted edits, each naming the key that ends it, and checks the stored
 * options, the cell positions and the Other list built from the result. Slot 1 starts with a title
 * and a program, the other slots empty.
 */
#include "mainmenu/other_programs_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "mainmenu/main_menu.h"
#include "overlay/key_codes.h"
#include "overlay/records/options_record.h"
#include "overlay/records/record_io.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::Edit;
constexpr pc::FarPtr kOptions{0, 0x1000};

// Type replaces the field's text before its key; Leave below ends the edit with the text as it
// was.
Edit Type(uint16_t key, std::string text) { return Edit{key, std::move(text), 0, true}; }
Edit Leave(uint16_t key) { return Edit{key, "", 0, false}; }

class OtherProgramsEditorTest : public ::testing::Test {
 protected:
  OtherProgramsEditorTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    OptionsRecord o{};
    SetFieldText(o.userTitle[0], "Editor");
    SetFieldText(o.userProgram[0], "EDIT.COM");
    WriteRecord(rig.mem, kOptions, o);
  }
  int Run(std::initializer_list<Edit> edits) {
    rig.edits = edits;
    return EditOtherPrograms(client, 40, 3, kOptions);
  }
  OptionsRecord Options() { return ReadRecord<OptionsRecord>(rig.mem, kOptions); }
  testkit::FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(OtherProgramsEditorTest, FieldsAreTrimmedAndEndKeepsThem) {
  // Down reaches slot 2, Enter carries the cursor from its title to its program, and End stores
  // that last field too.
  EXPECT_EQ(Run({Leave(key::kDown), Type(key::kEnter, "  Checker  "), Type(key::kEnd, "  CHK.EXE  ")}), 1);
  const OptionsRecord o = Options();
  EXPECT_EQ(std::string(FieldText(o.userTitle[1])), "Checker");
  EXPECT_EQ(std::string(FieldText(o.userProgram[1])), "CHK.EXE");
  EXPECT_EQ(rig.windows[0].width, 75);
  EXPECT_EQ(rig.windows[0].height, 5);
  EXPECT_EQ(rig.prompts.back(), kOtherProgramsPrompt);
  // The new slot is in the Other list.
  const OtherList list = BuildOtherList(o);
  EXPECT_EQ(list.items, "Run a program$OS shell$Editor$Checker$");
  // Position 3 is slot 2, and 2 + (2 - 1) gives request 3.
  EXPECT_EQ(list.requests[3], 3);
}

TEST_F(OtherProgramsEditorTest, CursorMovesAroundTheGridWithWrap) {
  // Enter from the last cell of row 4 goes to row 1's title.
  Run({Leave(key::kUp), Leave(key::kLeft), Leave(key::kEnter), Leave(key::kRight), Leave(key::kDown),
       Leave(key::kEsc)});
  // The column is 25 * cell + 1 and the row is the slot: up from slot 1 wraps to 4, left from the
  // title wraps to column 51.
  const int want[][2] = {{1, 1}, {1, 4}, {51, 4}, {1, 1}, {26, 1}, {26, 2}};
  ASSERT_EQ(rig.editCalls.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rig.editCalls[i].column, want[i][0]) << i;
    EXPECT_EQ(rig.editCalls[i].row, want[i][1]) << i;
  }
}

TEST_F(OtherProgramsEditorTest, EscRestoresEveryFieldChangedBefore) {
  const OptionsRecord before = Options();
  EXPECT_EQ(Run({Type(key::kRight, "Gone"), Type(key::kDown, "GONE.EXE"), Type(key::kEsc, "half")}), 0);
  const OptionsRecord after = Options();
  // Comparing whole records also catches a change outside the three edited arrays.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(BuildOtherList(after).items, "Run a program$OS shell$Editor$");
}

TEST_F(OtherProgramsEditorTest, F10PrintsAndStartsAgainOnTheFirstCell) {
  Run({Leave(key::kDown), Leave(key::kF10), Leave(key::kEsc)});
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{kOtherProgramsPrintTitle});
  EXPECT_EQ(rig.windows.size(), 2u);
  // Down had moved to slot 2, so column 1, row 1 shows the return to the start.
  EXPECT_EQ(rig.editCalls.back().column, 1);
  EXPECT_EQ(rig.editCalls.back().row, 1);
}

}  // namespace
}  // namespace kv
