/*
 * Draws two labelled text fields in a window and edits them in turn until Enter or Esc. Edits
 * collect in a local copy of the record, which replaces the caller's record only on Enter; the
 * other ways out leave that record untouched.
 */
#include "kernel/site_settings.h"

#include <string>

#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr int kLabelEnd = 35;  // labels end at column 34
constexpr int kValueColumn = 36;
// Edits the dialog runs at most before it gives up as if Esc was pressed:
// only a runaway key source ever gets there.
constexpr int kMaxEdits = 100'000;

}  // namespace

int SiteSettingsDialog(PickLists& lists, PromptLine& prompt, FieldEditor& fields, int x, int y,
                       OptionsRecord& options) {
  Screen& screen = lists.screen();
  OptionsRecord work = options;
  lists.windows().OpenWindow(x, y, 70, 2, "", false);
  screen.UseHeadingColor();
  screen.PutTextBefore(kLabelEnd, 0, "Remote site name:");
  screen.PutTextBefore(kLabelEnd, 1, "Controller's support phone number:");
  screen.UseInfoColor1();
  // Cut to the field width so that a longer stored text can't run past its field.
  screen.PutText(kValueColumn, 0, FieldText(work.siteName).substr(0, kSiteNameWidth));
  screen.PutText(kValueColumn, 1, FieldText(work.supportPhone).substr(0, kSupportPhoneWidth));

  int line = 0;
  for (int n = 0; n < kMaxEdits; ++n) {
    prompt.SetPromptLine(line == 0 ? kSiteNamePrompt : kSupportNumberPrompt);
    prompt.SetCancelPrompt();
    lists.HighlightRow(line);
    screen.UseInfoColor1();
    int k;
    if (line == 0) {
      std::string name(FieldText(work.siteName));
      k = fields.EditText(kValueColumn, 0, kSiteNameWidth, name);
      // The text is stored on leaving the row, so switching rows keeps it.
      if (k != key::kEsc) SetFieldText(work.siteName, name);
    } else {
      std::string phone(FieldText(work.supportPhone));
      k = fields.EditText(kValueColumn, 1, kSupportPhoneWidth, phone);
      if (k != key::kEsc) SetFieldText(work.supportPhone, phone);
    }
    lists.UnhighlightRow(line);
    if (k == key::kEnter) {
      options = work;
      return 1;
    }
    if (k == key::kEsc) return 0;
    // With two rows Up and Down both flip 0 and 1; other keys edit the same row again.
    if (k == key::kUp || k == key::kDown) line = 1 - line;
  }
  return 0;
}

}  // namespace kv
