/*
 * Shows expanded and extended memory figures, gathered beforehand by the caller, in two windows
 * that stay up until Esc. Each Show function saves the screen, opens its window, draws it and
 * hands the keys to Serve, then puts the screen back. Serve gets the draw routine as a callback,
 * because a change of number format has to redraw the figures. The draw routines therefore blank
 * their rows first and can run again over their own output.
 */
#include "sysinfo/memory_managers_view.h"

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "sysinfo/system_config.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

// KB figures go through the size-in-K routine, which takes bytes.
void PutKb(ServiceClient& c, int column, int row, uint32_t kb, int width) {
  // At 0x400000 KB, which is 4 GB, the product would wrap to 0. From there on the figure stays at
  // 0xFFFFFC00, the largest whole number of KB that fits in 32 bits of bytes.
  PutSizeK(c, column, row, kb >= 0x400000u ? 0xFFFFFC00u : kb * 1024u, width);
}

// Leaves the value colour selected, so the caller has to draw the value straight after it.
void Value(ServiceClient& c, int column, int row, const char* label) {
  PutLabel(c, column, row, label);
  UseInfoColor1(c);
}

constexpr int kWidth = 42;
// Used both for the window height and for the blanking, so a line added below row 16 needs a
// larger count; kXmmRows works the same way with row 11.
constexpr int kEmmRows = 17;
constexpr int kXmmRows = 12;

// "3.00", "2.60": hundreds, then the rest in two digits.
void PutVersion100(ServiceClient& c, int row, uint16_t value) {
  PutUint32(c, 20, row, value / 100u, 3);
  // The zeros go down first and the remainder is written over them. 305 puts its 5 in column 25
  // and keeps the zero in 24, giving 3.05; 260 covers both, giving 2.60.
  Put(c, 23, row, ".00");
  if (value % 100 < 10)
    PutUint32(c, 25, row, value % 100u, 1);
  else
    PutUint32(c, 24, row, value % 100u, 2);
}

template <typename Draw>
void Serve(ServiceClient& c, const char* printTitle, Draw draw) {
  SetFormatPrompt(c, true);
  // The loop is bounded, so the view closes after kViewKeyLimit keys even if Esc never comes.
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = GetKeyUpper(c);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF10) {
      PrintWindow(c, c.Text(printTitle), true);
    } else if (key == viewkey::kF2) {
      ChooseDisplayFormat(c, 1);
      draw();
      SetFormatPrompt(c, true);
    }
  }
}

}  // namespace

std::string_view UmbAllocationName(uint32_t umbTotal, uint8_t umbProvider) {
  // The total decides first: with no upper memory the answer is "None" whatever the provider code
  // says. A code without a case, such as 1, gives "Unknown".
  if (umbTotal == 0) return "None";
  switch (umbProvider) {
    case 0: return "None";
    case 2: return "QEMM UMBs";
    case 3: return "386MAX UMBs";
    case 4: return "Turbo EMS UMBs";
    case 5: return "DOS 5.x UMBs";
    case 6: return "DRDOS UMBs";
    default: return "Unknown";
  }
}

void DrawEmmInformation(ServiceClient& c, const EmsInfo& e, const MemoryMap& map) {
  for (int row = 0; row < kEmmRows; ++row) BlankField(c, 0, row, kWidth);
  UseInfoColor1(c);
  PutWrapped(c, 21, 0, FieldText(e.managerText), 40, 3, true);
  // Only state 2 has figures to show. The upper memory lines further down are drawn in either
  // case, since they come from the memory map.
  if (e.state == 2) {
    Value(c, 18, 4, "EMS Version");
    // The version is held in tenths: 32 is drawn as 3.2 and 40 as 4.0.
    PutUint32(c, 18, 4, e.version / 10u, 2);
    Put(c, 20, 4, ".");
    PutUint32(c, 21, 4, e.version % 10u, 1);
    if (e.eems) Put(c, 23, 4, "(also EEMS 3.2)");
    Value(c, 18, 5, "Page Frame");
    PutHex16(c, 19, 5, e.pageFrame);
    const struct {
      int row;
      const char* label;
      uint16_t value;
      uint16_t freeValue;
      // False where no free count exists; the 0 beside it is then a filler and is not drawn.
      bool hasFree;
    } rows[] = {
        {6, "Physical Pages", e.physicalPages, 0, false}, {7, "Logical Pages", e.totalPages, e.freePages, true},
        {8, "Handles", e.totalHandles, e.freeHandles, true}, {9, "Alternate Maps", e.alternateSets, 0, false},
        {10, "Raw Page size", e.rawPageSize, 0, false},    {11, "Raw Pages", e.rawPages, e.freeRawPages, true},
    };
    for (const auto& r : rows) {
      Value(c, 18, r.row, r.label);
      PutUint32(c, 18, r.row, r.value, 6);
      if (r.hasFree) {
        Value(c, 32, r.row, "Free");
        PutUint32(c, 32, r.row, r.freeValue, 6);
      }
    }
    Value(c, 18, 13, "Expanded Memory");
    PutKb(c, 18, 13, e.totalKb, 7);
    Value(c, 32, 13, "Free");
    PutKb(c, 32, 13, e.freeKb, 7);
  } else {
    PutTextCentred(c, 21, 6, kEmsInactive);
  }
  Value(c, 18, 15, "Upper Memory");
  // The map's sizes go in unscaled, as bytes, whereas the EMS totals are in KB and need PutKb.
  PutSizeK(c, 18, 15, map.umbTotal, 7);
  Value(c, 32, 15, "Free");
  PutSizeK(c, 32, 15, map.umbFree, 7);
  Value(c, 18, 16, "Allocation type");
  Put(c, 19, 16, UmbAllocationName(map.umbTotal, map.umbProvider));
}

void DrawXmmInformation(ServiceClient& c, const XmsInfo& x, uint32_t cmosExtMemKb) {
  for (int row = 0; row < kXmmRows; ++row) BlankField(c, 0, row, kWidth);
  UseInfoColor1(c);
  PutWrapped(c, 21, 0, FieldText(x.driverText), 40, 3, true);
  Value(c, 20, 4, "XMS Version");
  PutVersion100(c, 4, x.version);
  Value(c, 20, 5, "Internal revision");
  PutVersion100(c, 5, x.revision);
  Value(c, 20, 6, "Driver entry point");
  PutSegOff(c, 21, 6, x.entrySegment, x.entryOffset);
  Value(c, 20, 7, "High Memory Area");
  Put(c, 21, 7, x.hma == 1 ? "Avalable" : x.hma == 2 ? "Currently used" : "Does not exist");
  Value(c, 20, 8, "A20 Line");
  // A value above 2 leaves the field blank beside its label.
  if (x.a20 <= 2) Put(c, 21, 8, x.a20 == 0 ? "Disabled" : x.a20 == 1 ? "Enabled" : "Not supported");
  Value(c, 20, 9, "Handles available");
  PutUint32(c, 20, 9, x.freeHandles, 6);
  Value(c, 20, 11, "Extended Memory");
  PutKb(c, 20, 11, cmosExtMemKb, 7);
  Value(c, 34, 11, "Free");
  // The free figure comes from the XMS record and the total above from the separate cmosExtMemKb
  // argument, so neither is worked out from the other.
  PutKb(c, 34, 11, x.freeKb, 7);
}

void ShowEmmInformation(ServiceClient& c, const EmsInfo& ems, const MemoryMap& map) {
  // Taken before the window opens, so that the window is not part of the saved picture. A result
  // of 0 means there is nothing to restore.
  const uint16_t saved = SaveScreen(c);
  OpenItemWindow(c, kWidth, kEmmRows, c.Text(kEmmTitle));
  DrawEmmInformation(c, ems, map);
  Serve(c, kEmmPrintTitle, [&] { DrawEmmInformation(c, ems, map); });
  if (saved) RestoreScreen(c, saved);
}

void ShowXmmInformation(ServiceClient& c, const XmsInfo& xms, uint32_t cmosExtMemKb) {
  const uint16_t saved = SaveScreen(c);
  OpenItemWindow(c, kWidth, kXmmRows, {});
  DrawXmmInformation(c, xms, cmosExtMemKb);
  Serve(c, kXmmPrintTitle, [&] { DrawXmmInformation(c, xms, cmosExtMemKb); });
  if (saved) RestoreScreen(c, saved);
}

}  // namespace kv
