/*
 * Edits a private copy of the settings in a key loop: each key changes the copy, which is then
 * normalised and redrawn, and only Enter writes it back. Rows 3 to 10 are tied to the eight range
 * fields by arithmetic, with odd rows for starts and even rows for ends, and labels, enabling and
 * limits all lean on that order. The stepping and range rules need no screen, so they can be
 * called on their own. Screen and help topic are put back whichever way the loop ends.
 */
#include "tests/test_settings_dialog.h"

#include <charconv>
#include <string>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr uint16_t kF2 = key::kF2;
constexpr int kRows = 11;
// Bounds the key loop, which then ends as if cancelled even if neither Enter nor Esc arrives.
constexpr int kStepLimit = 100000;
constexpr uint32_t kPassesLimit = 10000;
// 300 doubled nine times is 153600, so halving and doubling visit the same ten rates without a
// remainder.
constexpr uint32_t kLowestBaud = 300, kHighestBaud = 153600;
constexpr uint32_t kUncheckedBaseLimitKb = 704;
constexpr uint8_t kCheckMark = 254;

// The index is the row number. Moving a label means changing RangeField, KindOfRow and the row
// tests in the dialog too.
constexpr const char* kLabels[kRows] = {
    "Number of passes", "Pause", "Serial port maximum baudrate", "Base memory start test range",
    "Base memory end test range", "Extended memory start test range", "Extended memory end test range",
    "EMS memory start test range", "EMS memory end test range", "XMS memory start test range",
    "XMS memory end test range",
};
// All four are padded to 19 characters, so a shorter text wipes out a longer one drawn before it.
constexpr const char* kPauseTexts[] = {"No pause           ", "When errors occur  ", "Between test groups",
                                       "Between test passes"};
// The octal codes are PC screen characters: a vertical bar, then the up, down, left and right
// arrows.
constexpr char kValuePrompt[] = "\263\030\031 Select setting\263\033\032 Change setting\263Enter Save";
constexpr char kRangePrompt[] = "\263F2 All memory\263\030\031 Select settings\263Type in size\263Enter Save";

// Gives a pointer into the record itself, so writing through it changes the settings; rows outside
// 3 to 10 give null.
uint32_t* RangeField(TestSettings& s, int row) {
  uint32_t* fields[] = {&s.baseStartKb, &s.baseEndKb, &s.extStartKb, &s.extEndKb,
                        &s.emsStartKb,  &s.emsEndKb,  &s.xmsStartKb, &s.xmsEndKb};
  return row >= 3 && row <= 10 ? fields[row - 3] : nullptr;
}
// Two rows share a kind: rows 3 and 4 give 1, rows 9 and 10 give 4.
int KindOfRow(int row) { return row >= 3 && row <= 10 ? (row - 3) / 2 + 1 : kNoMemoryKind; }

}  // namespace

uint32_t PassesLeft(uint32_t p) {
  if (p == 0) return kPassesLimit;
  // The comparisons are strict, so a round number takes the smaller step: 1000 goes to 900, while
  // 1001 goes to 1.
  if (p > 1000) return p - 1000;
  if (p > 100) return p - 100;
  if (p > 10) return p - 10;
  return p - 1;
}

uint32_t PassesRight(uint32_t p) {
  if (p >= kPassesLimit) return 0;
  // Going up, a round number takes the larger step: 10 goes to 20, which PassesLeft takes back to
  // 10.
  uint32_t next = p < 10 ? p + 1 : p < 100 ? p + 10 : p < 1000 ? p + 100 : p + 1000;
  // 9999 would become 10999 and is held at 10000; the next step wraps to 0, meaning endless.
  return next > kPassesLimit ? kPassesLimit : next;
}

// The limits also catch values beyond them, so 0 goes to 153600 instead of staying at 0.
uint32_t BaudLeft(uint32_t b) { return b <= kLowestBaud ? kHighestBaud : b / 2; }
uint32_t BaudRight(uint32_t b) { return b >= kHighestBaud ? kLowestBaud : b * 2; }

void NormaliseRanges(TestSettings& s) {
  for (int row = 3; row <= 10; row += 2) {
    uint32_t& start = *RangeField(s, row);
    uint32_t& end = *RangeField(s, row + 1);
    // Clearing the low four bits rounds down to a multiple of 16: 1030 becomes 1024 and 2047
    // becomes 2032.
    uint32_t a = start & ~15u, b = end & ~15u;
    // Compared after rounding. The test for 16 keeps the unsigned subtraction from wrapping when
    // the end is 0.
    if (a > b) a = b >= 16 ? b - 16 : 0;
    start = a;
    end = b;
  }
}

void ApplyTypedRange(TestSettings& s, int row, uint32_t value, uint32_t baseLimitKb) {
  uint32_t* field = RangeField(s, row);
  if (!field) return;
  const int kind = KindOfRow(row);
  const bool isEnd = (row - 3) % 2 == 1;
  if (row == 4 && value > baseLimitKb) value = baseLimitKb;
  if (row == 5 && value < 1024) value = 1024;
  // 1040 is the lowest extended start, 1024, plus one 16 KB step.
  if (row == 6 && value < 1040) value = 1040;
  if (isEnd) {
    const uint32_t start = *RangeField(s, row - 1);
    // With a start of 496, a typed end of 100 becomes 512. A typed start is not checked against
    // its end here; NormaliseRanges settles that at the next draw.
    if (value <= start) value = start + 16;
  }
  *field = value;
  s.allMemory[kind - 1] = 0;
}

bool MemoryKindExists(const MachineFacts& f, int kind) {
  switch (kind) {
    case kBaseKind: return true;
    // Extended memory counts only while neither an EMS nor an XMS version is present.
    case kExtendedKind: return f.block.cmosExtMemCfgKb != 0 && f.ems.version == 0 && f.xms.version == 0;
    case kEmsKind: return f.ems.state == 2;
    case kXmsKind: return f.xms.version != 0;
    default: return false;
  }
}

void ToggleAllMemory(TestSettings& s, const MachineFacts& f, int kind) {
  // Keeps the flag index within 0 to 3; kAllMemoryKinds is turned away too.
  if (kind < kBaseKind || kind > kXmsKind) return;
  uint8_t& flag = s.allMemory[kind - 1];
  flag = flag ? 0 : 1;
  // Switching off leaves the range as it stands.
  if (!flag) return;
  uint32_t* start = RangeField(s, 3 + 2 * (kind - 1));
  // Relies on each end field directly following its start field in TestSettings.
  uint32_t* end = start + 1;
  switch (kind) {
    case kBaseKind: *start = 0, *end = f.block.cmosBaseMemKb; break;
    case kExtendedKind:
      if (f.block.cmosExtMemCfgKb != 0)
        *start = 1024, *end = 1024u + f.block.cmosExtMemCfgKb;
      else
        *start = 0, *end = 0;
      break;
    case kEmsKind: *start = 0, *end = f.ems.totalKb; break;
    // XMS starts at 0 and takes its size from cmosExtMemKb, not from the field used for extended
    // memory.
    case kXmsKind: *start = 0, *end = f.block.cmosExtMemKb; break;
  }
}

int EditTestSettings(ServiceClient& c, const MachineFacts& f, TestSettings& settings, int rowOffset, bool baudRow,
                     int memoryKind, bool checkAvailability, bool printOnly) {
  TestSettings w = settings;  // the working copy; Esc leaves the record as it was
  // The rows not listed start as false and are settled in the loop below.
  bool enabled[kRows] = {true, true, baudRow};
  for (int row = 3; row < kRows; ++row) {
    const int kind = KindOfRow(row);
    enabled[row] = (memoryKind == kind || memoryKind == kAllMemoryKinds) &&
                   (!checkAvailability || MemoryKindExists(f, kind));
  }
  // The memory map's figure comes first, with the CMOS figure standing in when it is 0.
  const uint32_t baseLimit = checkAvailability ? BaseMemoryKb(f.map) != 0 ? BaseMemoryKb(f.map) : f.block.cmosBaseMemKb
                                               : kUncheckedBaseLimitKb;
  // Copied before the topic is changed, as the end of the function rebuilds it from this text.
  const std::string previousTopic(FieldText(f.block.helpTopic));
  SetHelpTopic(c, c.Text("TEST"), 2);
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, 5, rowOffset + 5, 68, kRows, pc::FarPtr{}, false);
  auto draw = [&] {
    // Normalising first means the screen shows the values that Enter would store.
    NormaliseRanges(w);
    for (int row = 0; row < kRows; ++row) {
      if (enabled[row])
        UseHeadingColor(c);
      else
        UseInactiveColor(c);
      PutLabel(c, 35, row, kLabels[row]);
      if (enabled[row]) UseInfoColor1(c);
      if (row == 0) {
        // The text for endless passes is longer than a number and would leave its tail behind.
        ClearToEndOfRow(c, 36, 0);
        if (w.passes == 0)
          PutText(c, 36, 0, c.Text("Continue until Escape pressed"));
        else
          PutUint32(c, 36, 0, w.passes, 5);
      } else if (row == 1) {
        // The mask keeps a stray mode within the four texts.
        PutText(c, 36, 1, c.Text(kPauseTexts[w.pauseMode & 3]));
      } else if (row == 2) {
        PutUint32(c, 35, 2, w.serialMaxBaud, 7);
      } else {
        PutUint32(c, 35, row, *RangeField(w, row), 7);
        PutText(c, 42, row, c.Text("K"));
        if (row % 2 == 1) {
          PutText(c, 45, row, c.Text("[ ] All memory"));
          if (enabled[row]) UseOptionKeyColor(c);
          RepeatCharAcross(c, 46, row, w.allMemory[KindOfRow(row) - 1] ? kCheckMark : ' ', 1);
        }
      }
    }
  };
  draw();
  int result = 0;
  if (printOnly) {
    PrintWindow(c, c.Text("Test Settings"), true);
  } else {
    int row = 0;
    auto move = [&](int dir) {
      for (int i = 0; i < kRows; ++i) {
        // Adding kRows keeps the remainder from going negative when moving up from row 0.
        row = (row + dir + kRows) % kRows;
        if (enabled[row]) return;
      }
    };
    for (int step = 0; step < kStepLimit; ++step) {
      HighlightRow(c, uint16_t(row));
      uint16_t key;
      if (row <= 2) {
        SetPromptLine(c, c.Text(kValuePrompt));
        key = GetKeyUpper(c);
      } else {
        SetPromptLine(c, c.Text(kRangePrompt));
        const uint32_t before = *RangeField(w, row);
        // A zero is offered as an empty field.
        std::string text = before ? std::to_string(before) : std::string();
        pc::FarPtr buffer = c.Text(text, 1);
        key = EditText(c, 35, row, 7, buffer);
        char typed[16] = {};
        // Seven characters and the terminator make 8 bytes; the zeroed array ends the text in any
        // case.
        c.memory().ReadFar(buffer.seg, buffer.off, typed, 8);
        uint32_t value = 0;
        const char* end = typed;
        while (*end == ' ') ++end;
        // from_chars does not skip blanks, hence the loop before it. With no digits it leaves
        // value at 0, so an emptied field means 0.
        std::from_chars(end, typed + std::char_traits<char>::length(typed), value);
        // An unchanged value is not applied, because that would clear the "All memory" flag on
        // merely passing through the row.
        if (key != key::kEsc && value != before) ApplyTypedRange(w, row, value, baseLimit);
      }
      UnhighlightRow(c, uint16_t(row));
      if (key == key::kEsc) break;
      if (key == key::kEnter) {
        // Enter leaves before the next draw, so a value typed just now has not been normalised
        // yet.
        NormaliseRanges(w);
        settings.passes = w.passes;
        settings.pauseMode = w.pauseMode;
        settings.serialMaxBaud = w.serialMaxBaud;
        for (int r = 3; r <= 10; ++r) *RangeField(settings, r) = *RangeField(w, r);
        for (int k = 0; k < 4; ++k) settings.allMemory[k] = w.allMemory[k];
        result = 1;
        break;
      }
      switch (key) {
        case key::kUp: move(-1); break;
        case key::kDown: move(1); break;
        case key::kLeft:
        case key::kRight: {
          const bool left = key == key::kLeft;
          if (row == 0) w.passes = left ? PassesLeft(w.passes) : PassesRight(w.passes);
          // Adding 3 modulo 4 steps back by one without going below zero.
          if (row == 1) w.pauseMode = uint8_t(left ? (w.pauseMode + 3) % 4 : (w.pauseMode + 1) % 4);
          if (row == 2) w.serialMaxBaud = left ? BaudLeft(w.serialMaxBaud) : BaudRight(w.serialMaxBaud);
          break;
        }
        case kF2:
          if (row >= 3) ToggleAllMemory(w, f, KindOfRow(row));
          break;
        case key::kClickNothing: {
          uint16_t column = 0, clicked = 0;
          GetMouseCell(c, &column, &clicked);
          // The range test must come first, since it protects the index into enabled.
          if (clicked >= kRows || !enabled[clicked]) break;
          row = clicked;
          // The "[ ] All memory" mark of a start row.
          if (column >= 45 && row >= 3 && row % 2 == 1) ToggleAllMemory(w, f, KindOfRow(row));
          break;
        }
        default: break;
      }
      draw();
    }
  }
  if (saved) RestoreScreen(c, saved);
  uint16_t index = 0;
  if (previousTopic.size() > 4) {
    const char d = previousTopic[4];
    // The fifth character is a hex digit in either case: 'c' is raised to 'C' and gives 12. A
    // topic of four characters or fewer keeps index 0.
    index = uint16_t(d >= 'A' ? (d & 0xDF) - 'A' + 10 : d - '0') & 0x0F;
  }
  SetHelpTopic(c, c.Text(previousTopic.substr(0, 4)), index);
  return result;
}

}  // namespace kv
