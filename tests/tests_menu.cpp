/*
 * Leads the user from the pull-down menu through group, subgroup, test and device lists to a run.
 * The lists leave their choices in the shared settings record, and a true answer from a list means
 * the run may go ahead. The order matters: the test list clears the old selection before it builds
 * a new one, and devices are asked for only after tests were accepted. Windows are drawn over a
 * saved screen that the calling menu restores after the run or a cancel.
 */
#include "tests/tests_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr uint16_t kF3 = 317;
constexpr uint16_t kSpace = ' ';
constexpr uint8_t kCheckMark = 254;
constexpr char kNotAvailableText[] = "This function is not available";

// Pick-list items with bit 7 of the first character set show disabled.
std::string ItemText(std::string_view text, bool enabled) {
  std::string item(text);
  // The cast avoids sign trouble where char is signed, and the check for an empty text protects
  // item[0].
  if (!enabled && !item.empty()) item[0] = char(uint8_t(item[0]) | 0x80);
  // The "$" closes an item, which lets the callers join a whole list into one string.
  return item + "$";
}

}  // namespace

void TestsMenu::NotAvailable() { ShowErrorLine(client_, client_.Text(kNotAvailableText)); }

void TestsMenu::Run() {
  for (int step = 0; step < kStepLimit; ++step) {
    const uint16_t item = PullDownMenu(client_);
    if (item > kTestSettingsItem) break;  // Esc, Left, Right: back to the main menu
    switch (item) {
      case kRunIndividuallyItem: RunIndividually(); break;
      case kBatchTestingItem:
        if (batch_)
          batch_();
        else
          NotAvailable();
        break;
      case kTestSettingsItem:
        if (settings_)
          settings_(5, true, true);
        else
          NotAvailable();
        break;
    }
  }
}

void TestsMenu::RunIndividually() {
  TestSettings& s = r_.settings();
  const int column = r_.testsColumn();
  for (int step = 0; step < kStepLimit; ++step) {
    BuildTestList(s, column);
    std::string items;
    for (uint32_t g = 0; g < kGroupCount; ++g)
      items += ItemText(std::string(GroupName(g)) + " Tests", TestApplies(s, r_.facts(), g << 16));
    const uint16_t group =
        PickList(client_, column + 2, 3, lastGroup_, client_.Text("TG"), r_.LongText(items));
    // Answers past the last group mean that the list was left without a choice.
    if (group >= kGroupCount) return;
    // Remembered so that the bar returns to this group when the list comes up again.
    lastGroup_ = group;
    if (SubgroupCount(group) != 0) {
      SubgroupMenu(group);
      continue;
    }
    const uint16_t saved = SaveScreen(client_);
    bool run = CheckList(group, 0);
    // Esc in the device list drops the run and leads back to the group list, although tests are
    // already selected.
    if (run && DeviceItemCount(group) != 0) run = DeviceList(group);
    if (run) r_.RunSelection();
    if (saved) RestoreScreen(client_, saved);
  }
}

void TestsMenu::SubgroupMenu(uint32_t group) {
  TestSettings& s = r_.settings();
  const int column = r_.testsColumn();
  const int count = SubgroupCount(group);
  for (int step = 0; step < kStepLimit; ++step) {
    std::string items;
    for (int sub = 1; sub <= count; ++sub)
      items += ItemText(std::string(SubgroupName(group, uint32_t(sub))) + " tests",
                        TestApplies(s, r_.facts(), MakeTestId(group, uint32_t(sub), 0)));
    const uint16_t choice = PickList(client_, column + 4, int(group) + 5, lastSubgroup_[group],
                                     client_.Text(group == kMemoryGroup ? "TMEM" : "TVID"), r_.LongText(items));
    if (choice >= count) return;
    lastSubgroup_[group] = choice;
    const uint16_t saved = SaveScreen(client_);
    // The pick list counts from 0 but subgroups count from 1; subgroup 0 stands for a group
    // without any.
    if (CheckList(group, uint32_t(choice) + 1)) r_.RunSelection();
    if (saved) RestoreScreen(client_, saved);
  }
}

bool TestsMenu::CheckList(uint32_t group, uint32_t subgroup) {
  TestSettings& s = r_.settings();
  MachineFacts& f = r_.facts();
  // Each list starts from nothing ticked, so an earlier subgroup's choice
  // does not run again with this one.
  ClearTestSelection(s);
  const uint32_t base = MakeTestId(group, subgroup, 0);
  const int n = TestCount(group, subgroup);
  std::vector<std::string> titles;
  std::vector<bool> applies;
  for (int t = 1; t <= n; ++t) {
    DescribeTest(s, base + uint32_t(t), r_.testsColumn());
    // DescribeTest leaves each title in the same field, so it must be copied before the next call.
    titles.emplace_back(FieldText(s.testTitle));
    applies.push_back(TestApplies(s, f, base + uint32_t(t)));
  }
  // The headings are selected along with the tests, since ticking a test does not select its group
  // or subgroup.
  auto selectHeadings = [&] {
    SetTestSelected(s, MakeTestId(group, 0, 0), true);
    if (subgroup != 0) SetTestSelected(s, base, true);
  };
  // A single test leaves nothing to choose, so no window is opened.
  if (n == 1) {
    SetTestSelected(s, base + 1, true);
    selectHeadings();
    return true;
  }
  // 16 is the length of "Select all tests", which starts in the same column as the titles.
  size_t longest = 16;
  for (const auto& t : titles) longest = std::max(longest, t.size());
  int x = r_.testsColumn() + 4, y = int(group) + 5;
  if (subgroup != 0) x += 2, y += int(subgroup) + 1;
  // The extra row is row 0, "Select all tests", so row numbers equal test numbers. The 5 columns
  // make room for the mark.
  OpenWindow(client_, x, y, int(longest) + 5, n + 1, pc::FarPtr{}, false);
  // Settings come with the memory kinds and the serial ports only.
  int kind = 0;
  // The first memory subgroups carry the same numbers as the memory kinds of the settings dialog.
  if (group == kMemoryGroup && subgroup <= kXmsSubgroup) kind = int(subgroup);
  const bool settingsKey = (group == kMemoryGroup && kind != 0) || group == kSerialGroup;
  std::string prompt = settingsKey ? "\263F3 Settings" : "";
  prompt += "\263\030\031 Choose test\263Spacebar Select on/off\263Enter Done";
  SetPromptLine(client_, r_.LongText(prompt));
  UseInfoColor1(client_);
  PutText(client_, 1, 0, client_.Text("[ ] Select all tests"));
  for (int t = 1; t <= n; ++t) {
    if (applies[size_t(t - 1)])
      UseInfoColor1(client_);
    else
      UseInactiveColor(client_);
    PutText(client_, 1, t, client_.Text("[ ]"));
    PutText(client_, 5, t, client_.Text(titles[size_t(t - 1)]));
  }
  auto drawMarks = [&](int cursor) {
    UseOptionKeyColor(client_);
    for (int t = 1; t <= n; ++t) {
      // On row 0 all applicable tests are shown ticked without touching the selection; moving off
      // the row brings the user's own ticks back.
      const bool on = applies[size_t(t - 1)] && (cursor == 0 || IsSelected(s, base + uint32_t(t)));
      RepeatCharAcross(client_, 2, t, on ? kCheckMark : ' ', 1);
    }
  };
  auto step = [&](int row, int dir) {
    for (int i = 0; i <= n; ++i) {
      row = (row + dir + n + 1) % (n + 1);
      // Row 0 is accepted at once, so the search ends even when no test applies.
      if (row == 0 || applies[size_t(row - 1)]) return row;
    }
    return row;
  };
  int cursor = 0;
  for (int k = 0; k < kStepLimit; ++k) {
    drawMarks(cursor);
    HighlightRow(client_, uint16_t(cursor));
    const uint16_t key = GetKeyUpper(client_);
    UnhighlightRow(client_, uint16_t(cursor));
    switch (key) {
      case key::kUp: cursor = step(cursor, -1); break;
      case key::kDown: cursor = step(cursor, 1); break;
      case key::kHome:
      case key::kPgUp: cursor = 0; break;
      case key::kEnd:
      // If the last test does not apply, the cursor goes to the nearest usable row above it.
      case key::kPgDn: cursor = n; if (!applies[size_t(n - 1)]) cursor = step(n, -1); break;
      case key::kClickNothing: {
        // A click on an enabled test row moves there and toggles it.
        uint16_t column = 0, row = 0;
        GetMouseCell(client_, &column, &row);
        // The bounds come before the lookup. Row 0 is left out, so clicking "Select all tests"
        // does nothing.
        if (row < 1 || row > n || !applies[size_t(row - 1)]) break;
        cursor = row;
        const uint32_t id = base + uint32_t(cursor);
        SetTestSelected(s, id, !IsSelected(s, id));
        break;
      }
      case kSpace:
        if (cursor > 0) {
          const uint32_t id = base + uint32_t(cursor);
          SetTestSelected(s, id, !IsSelected(s, id));
        }
        break;
      case kF3:
        if (settingsKey && settings_) settings_(group == kSerialGroup ? 0 : kind, group == kSerialGroup, true);
        break;
      case key::kEnter: {
        bool any = false;
        for (int t = 1; t <= n; ++t) {
          const uint32_t id = base + uint32_t(t);
          // Stores what the marks show, so Enter on row 0 takes all applicable tests and tests
          // that do not apply are cleared.
          const bool on = applies[size_t(t - 1)] && (cursor == 0 || IsSelected(s, id));
          SetTestSelected(s, id, on);
          any = any || on;
        }
        // This break leaves the switch, not the key loop: the list stays open until something is
        // ticked.
        if (!any) break;
        selectHeadings();
        return true;
      }
      case key::kEsc: return false;
      default: break;
    }
  }
  return false;
}

bool TestsMenu::DeviceList(uint32_t group) {
  TestSettings& s = r_.settings();
  const OverlayBlock& b = r_.facts().block;
  const int n = DeviceItemCount(group);
  std::vector<bool> available;
  size_t longest = 0;
  for (int i = 0; i < n; ++i) {
    available.push_back(DeviceExists(b, group, i));
    longest = std::max(longest, DeviceItemName(group, i).size());
  }
  // Without this exit the search for the first cursor row below would run past the end of the
  // vector.
  if (std::find(available.begin(), available.end(), true) == available.end()) return false;
  // Indexed by group number, so a group above 5 must not get here.
  const int rows[] = {0, 0, 14, 16, 15, 15};
  OpenWindow(client_, r_.testsColumn() + 6, rows[group], int(longest) + 6, n, pc::FarPtr{}, false);
  // Changes are made to this copy, so Esc leaves the stored mask as it was.
  uint8_t mask = DeviceMask(s, group);
  for (int i = 0; i < n; ++i) {
    if (available[size_t(i)])
      UseInfoColor1(client_);
    else
      UseInactiveColor(client_);
    PutText(client_, 1, i, client_.Text("[ ]"));
    PutText(client_, 5, i, client_.Text(DeviceItemName(group, i)));
  }
  int cursor = 0;
  while (!available[size_t(cursor)]) ++cursor;
  auto step = [&](int row, int dir) {
    for (int i = 0; i < n; ++i) {
      row = (row + dir + n) % n;
      if (available[size_t(row)]) return row;
    }
    return row;
  };
  for (int k = 0; k < kStepLimit; ++k) {
    UseOptionKeyColor(client_);
    // Bit i belongs to item i. A bit set for an absent device is not shown as ticked.
    for (int i = 0; i < n; ++i)
      RepeatCharAcross(client_, 2, i, available[size_t(i)] && (mask & (1u << i)) ? kCheckMark : ' ', 1);
    HighlightRow(client_, uint16_t(cursor));
    const uint16_t key = GetKeyUpper(client_);
    UnhighlightRow(client_, uint16_t(cursor));
    switch (key) {
      case key::kUp: cursor = step(cursor, -1); break;
      case key::kDown: cursor = step(cursor, 1); break;
      case kSpace: mask = uint8_t(mask ^ (1u << cursor)); break;
      case key::kClickNothing: {
        uint16_t column = 0, row = 0;
        GetMouseCell(client_, &column, &row);
        if (row >= n || !available[size_t(row)]) break;
        cursor = row;
        mask = uint8_t(mask ^ (1u << cursor));
        break;
      }
      case key::kEnter:
        // An empty mask is refused and the list stays open, as a run needs a device.
        if (mask == 0) break;
        // DeviceMask gives access to the settings field itself, so this assignment is what saves
        // the choice.
        DeviceMask(s, group) = mask;
        return true;
      case key::kEsc: return false;
      default: break;
    }
  }
  return false;
}

}  // namespace kv
