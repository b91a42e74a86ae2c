#pragma once
// The Remote Site settings dialog of the Offline menu: the site's name (the
// Controller sees it in the hello) and the Controller's support number,
// edited on a working copy of the options record.
#include "overlay/records/options_record.h"
#include "ui/fields.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"

namespace kv {

inline constexpr char kSiteNamePrompt[] = "\263Type in your site name\263Enter Save";
inline constexpr char kSupportNumberPrompt[] = "\263Type in support number\263Enter Save";
inline constexpr int kSiteNameWidth = 30;
inline constexpr int kSupportPhoneWidth = int(sizeof(OptionsRecord::supportPhone)) - 1;

// 1 when saved with Enter (the copy written back into `options`), 0 on Esc
// with `options` unchanged.
int SiteSettingsDialog(PickLists& lists, PromptLine& prompt, FieldEditor& fields, int x, int y,
                       OptionsRecord& options);

}  // namespace kv
