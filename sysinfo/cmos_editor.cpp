/*
 * Shows a window in which the AT CMOS settings can be changed, and writes the result to the CMOS
 * registers and the inventory record. The editor copies the record at the live address, keeps the
 * starting settings beside a working set, and hands the current row to a field method, which
 * returns the key that ended it. Time and date take effect at once through DOS and the BIOS; the
 * other rows change only the working set. End compares the two sets, asks, and stores. Only a
 * stored change makes the editor report true, and that calls the caller's reboot function.
 */
#include "sysinfo/cmos_editor.h"

#include <algorithm>
#include <cctype>

#include "dosapi/io_ports.h"
#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "probe/probe_services.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

namespace k = viewkey;

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

constexpr int kValueColumn = 21;
// The longest values, such as "Not Installed" and "CGA 40 Column", are exactly 13 characters.
constexpr int kFieldWidth = 13;
// Fifty polls with a wait of 1 ms each: the clock rows are redrawn about every 50 ms while no key
// comes.
constexpr int kKeyPolls = 50;
constexpr int kEditKeyLimit = 10000;
constexpr uint8_t kBar = 0xB3;

// Two decimal digits, one per nibble: 59 becomes 59h. Hundreds are dropped, so a year has to be
// passed in halves, 1994 as 19 and 94.
uint8_t Bcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Keys that leave a field and keep its value. Esc is not among them, because it drops the change,
// and F9 never gets here, because WaitKey handles it.
bool Accepts(int key) {
  return key == k::kEnter || key == k::kUp || key == k::kDown || key == k::kEnd || key == k::kF10;
}

// Probe needs a place for its messages. Here they are discarded, so that reading or writing
// registers draws nothing over the editor's window.
class SilentServices final : public ProbeServices {
 public:
  void ShowErrorLine(std::string_view) override {}
  void Progress(std::string_view) override {}
  void ScanAddress(uint32_t) override {}
  std::string IdString() override { return {}; }
};

// start_ is not changed after construction and cur_ takes the edits; Finish compares them. block_
// is a private copy of the record at live_ and goes back there only after a store.
class Editor {
 public:
  Editor(ServiceClient& c, pc::FarPtr liveBlock, MachineAccess& m, Probe& probe)
      : c_(c), live_(liveBlock), m_(m), probe_(probe) {
    block_ = ReadRecord<OverlayBlock>(c_.memory(), live_);
    cur_ = start_ = SettingsFromInventory(block_);
  }

  // True when the user chose to store and reboot.
  bool Run();

 private:
  int WaitKey(int editing, int cursorColumn, int cursorRow);
  void DrawValue(int row);
  void DrawAll();
  void SetFieldPrompt(std::string_view legend);
  int ClockField(bool date);
  int SelectField(int row, uint32_t limit, std::string_view legend);
  int NumberField(int row, int digits, uint32_t maximum, std::string_view legend);
  bool Finish();
  void DriveTypeTable();

  ServiceClient& c_;
  pc::FarPtr live_;
  MachineAccess& m_;
  Probe& probe_;
  OverlayBlock block_{};
  CmosSettings cur_, start_;
};

// Waits for a key while the clock rows keep running, and returns it in upper case. F9 is served
// here, so the drive type table opens from any field and the field then goes on waiting. When the
// limit runs out the result is Esc, which callers treat as a cancel.
int Editor::WaitKey(int editing, int cursorColumn, int cursorRow) {
  for (int round = 0; round < kEditKeyLimit; ++round) {
    bool pending = false;
    for (int i = 0; i < k::kViewKeyLimit && !pending; ++i) {
      // Drawing the clock changes the colour and moves the cursor, so both are put back for the
      // field being edited.
      const uint8_t attribute = GetAttribute(c_);
      UseInfoColor1(c_);
      // The row being edited is left out; otherwise the running clock would overwrite the digits
      // typed so far.
      if (editing != kCmosTime) PutText(c_, kValueColumn, kCmosTime, GetTimeText(c_));
      if (editing != kCmosDate) PutText(c_, kValueColumn, kCmosDate, GetDateText(c_));
      SetAttribute(c_, attribute);
      SetCursor(c_, cursorColumn, cursorRow);
      for (int poll = 0; poll < kKeyPolls && !pending; ++poll) {
        pending = PeekKey(c_) != 0;
        if (!pending) m_.WaitMs(1);
      }
    }
    const int key = GetKeyUpper(c_);
    if (key != k::kF9) return key;
    DriveTypeTable();
  }
  return k::kEsc;
}

void Editor::DrawValue(int row) {
  // Blanking starts one column before the value column, because the memory sizes are right-aligned
  // in the six columns from 20 on.
  BlankField(c_, kValueColumn - 1, row, kFieldWidth + 1);
  UseInfoColor1(c_);
  const uint32_t v = cur_.value[size_t(row)];
  switch (row) {
    case kCmosTime: PutText(c_, kValueColumn, row, GetTimeText(c_)); break;
    case kCmosDate: PutText(c_, kValueColumn, row, GetDateText(c_)); break;
    case kCmosDiskette0:
    case kCmosDiskette1: Put(c_, kValueColumn, row, DisketteTypeName(v)); break;
    case kCmosFixed0:
    case kCmosFixed1:
      // Entries 4 and 5 of driveType belong to the two fixed disks. They decide whether type 0
      // reads "Type 0" or "Not Installed".
      Put(c_, kValueColumn, row, FixedDiskTypeName(v, block_.driveType[4 + row - kCmosFixed0] != 0));
      break;
    case kCmosBase:
    case kCmosExtended: PutUint32(c_, 20, row, v, 6); break;
    case kCmosMonitor: Put(c_, kValueColumn, row, MonitorTypeName(v)); break;
    default: break;
  }
}

void Editor::DrawAll() {
  // Indexed by row, so the order must match the row constants.
  static const char* kLabels[] = {"Time(hh:mm:ss)",  "Date(mm-dd-yyyy)",   "Diskette Drive 0",
                                  "Diskette Drive 1", "Fixed Disk Drive 0", "Fixed Disk Drive 1",
                                  "Base Memory",      "Extended Memory",    "Monitor Type"};
  for (int row = 0; row < kCmosRows; ++row) {
    PutLabel(c_, 20, row, kLabels[row]);
    DrawValue(row);
  }
}

void Editor::SetFieldPrompt(std::string_view legend) {
  std::string p;
  p += char(kBar);
  p += "\x18\x19 Select setting";
  p += char(kBar);
  p += legend;
  p += char(kBar);
  p += "End Save";
  p += char(kBar);
  SetPromptLine(c_, c_.Text(p));
  SetCancelPrompt(c_);
}

// The digits go into a template at the positions listed in slots, and typed counts how many are
// filled, so the separators are stepped over by themselves. Nothing reaches the clock until a key
// that Accepts knows ends the field with at least one digit typed.
int Editor::ClockField(bool date) {
  const int row = date ? kCmosDate : kCmosTime;
  const std::string templ = date ? "mm:dd:yyyy" : "hh:mm:ss";
  const std::vector<int> slots = date ? std::vector<int>{0, 1, 3, 4, 6, 7, 8, 9}
                                      : std::vector<int>{0, 1, 3, 4, 6, 7};
  SetFieldPrompt(date ? "Type in new date" : "Type in new time");
  std::string text = templ;
  size_t typed = 0;
  auto show = [&] {
    BlankField(c_, kValueColumn, row, kFieldWidth);
    UseInfoColor1(c_);
    Put(c_, kValueColumn, row, text);
  };
  show();
  for (int i = 0; i < kEditKeyLimit; ++i) {
    // The cursor stands on the next open position, or just behind the text when all digits are in;
    // a further digit is then ignored.
    const int column = kValueColumn + (typed < slots.size() ? slots[typed] : int(templ.size()));
    const int key = WaitKey(row, column, row);
    if (key >= '0' && key <= '9') {
      if (typed < slots.size()) text[size_t(slots[typed++])] = char(key);
      show();
      continue;
    }
    if (key == k::kBackspace) {
      if (typed > 0) {
        --typed;
        text[size_t(slots[typed])] = templ[size_t(slots[typed])];
      }
      show();
      continue;
    }
    if (key == k::kEsc) {
      DrawValue(row);
      return key;
    }
    if (!Accepts(key)) continue;
    // Merely passing through the row must not set the clock.
    if (typed == 0) {
      DrawValue(row);
      return key;
    }
    pc::Regs r;
    if (!date) {
      std::string t = text;
      // Missing digits count as zeros: "12" means 12:00:00, and a single "1" means 10:00:00.
      for (size_t s = typed; s < slots.size(); ++s) t[size_t(slots[s])] = '0';
      const int h = std::stoi(t.substr(0, 2)), mi = std::stoi(t.substr(3, 2)), se = std::stoi(t.substr(6, 2));
      r.SetAh(0x2D);
      r.SetCh(uint8_t(h));
      r.SetCl(uint8_t(mi));
      r.SetDh(uint8_t(se));
      r.SetDl(0);
      m_.Int(0x21, r);
      // DOS checks the ranges and returns a non-zero AL for an impossible time. The field then
      // starts again from the template, and the BIOS clock has not been touched.
      if (r.Al() != 0) {
        text = templ;
        typed = 0;
        show();
        continue;
      }
      // Four consecutive registers from status A on. The value for B selects 24-hour mode with BCD
      // digits, the form in which the BIOS call below passes the time, so it is written first.
      const uint8_t status[] = {0x26, 0x02, 0x03, 0x00};
      for (int s = 0; s < 4; ++s) probe_.cmosWrite(uint8_t(cmos::kStatusA + s), status[s]);
      pc::Regs q;
      q.SetAh(0x03);
      q.SetCh(Bcd(h));
      q.SetCl(Bcd(mi));
      q.SetDh(Bcd(se));
      q.SetDl(0);
      m_.Int(0x1A, q);
      // The DOS time is already set by now, so a clock that refuses only causes a beep.
      if (q.Cf()) Beep(c_);
    } else {
      // Only the typed digits count.
      auto number = [&](size_t from, size_t count) {
        int v = 0;
        for (size_t s = from; s < from + count && s < typed; ++s) v = v * 10 + (text[size_t(slots[s])] - '0');
        return v;
      };
      // Missing digits are not filled with zeros here: after 0704199 the year is 199, which DOS
      // refuses, so in practice the whole year must be typed.
      const int month = number(0, 2), day = number(2, 2), year = number(4, 4);
      r.SetAh(0x2B);
      r.SetCx(uint16_t(year));
      r.SetDh(uint8_t(month));
      r.SetDl(uint8_t(day));
      m_.Int(0x21, r);
      if (r.Al() != 0) {
        text = templ;
        typed = 0;
        show();
        continue;
      }
      pc::Regs q;
      q.SetAh(0x05);
      q.SetCh(Bcd(year / 100));
      q.SetCl(Bcd(year % 100));
      q.SetDh(Bcd(month));
      q.SetDl(Bcd(day));
      m_.Int(0x1A, q);
      if (q.Cf()) Beep(c_);
    }
    DrawValue(row);
    return key;
  }
  return k::kEsc;
}

// Left and Right step through 0 to limit and wrap at both ends. The choice is written to cur_ at
// once because DrawValue reads it from there; Esc puts the old value back. A stored value above
// limit is kept until a key changes it: with limit 47, 60 goes to 0 on Right and to 59 on Left.
int Editor::SelectField(int row, uint32_t limit, std::string_view legend) {
  std::string l = "\x1B\x1A ";
  l += legend;
  SetFieldPrompt(l);
  const uint32_t old = cur_.value[size_t(row)];
  uint32_t v = old;
  for (int i = 0; i < kEditKeyLimit; ++i) {
    cur_.value[size_t(row)] = v;
    DrawValue(row);
    const int key = WaitKey(row, kValueColumn, row);
    if (key == k::kLeft) v = v == 0 ? limit : v - 1;
    else if (key == k::kRight) v = v >= limit ? 0 : v + 1;
    else if (key == k::kEsc) break;
    else if (Accepts(key)) return key;
  }
  cur_.value[size_t(row)] = old;
  DrawValue(row);
  return k::kEsc;
}

int Editor::NumberField(int row, int digits, uint32_t maximum, std::string_view legend) {
  SetFieldPrompt(legend);
  // The field holds the value shown; the first digit typed starts a new
  // number, Backspace edits the one there. Passing through keeps it.
  const uint32_t old = cur_.value[size_t(row)];
  std::string text = old ? std::to_string(old) : "";
  bool fresh = true;
  auto show = [&] {
    BlankField(c_, 20, row, 6);
    UseInfoColor1(c_);
    // Right-aligned to end in column 25, where DrawValue ends its number too, so the digits do not
    // jump when the field is left.
    Put(c_, 26 - int(text.size()), row, text);
  };
  show();
  for (int i = 0; i < kEditKeyLimit; ++i) {
    const int key = WaitKey(row, 26, row);
    if (key >= '0' && key <= '9') {
      if (fresh) text.clear();
      fresh = false;
      if (int(text.size()) < digits) text += char(key);
      show();
    } else if (key == k::kBackspace) {
      fresh = false;
      if (!text.empty()) text.pop_back();
      show();
    } else if (key == k::kEsc) {
      DrawValue(row);
      return key;
    } else if (Accepts(key)) {
      // An empty field means 0. With at most five digits the conversion cannot overflow; 70000
      // gets this far, is above the maximum and keeps the user in the field.
      const uint32_t v = text.empty() ? 0 : uint32_t(std::stoul(text));
      // Five digits can exceed the 16-bit register pair.
      if (v > maximum) {
        Beep(c_);
        continue;
      }
      cur_.value[size_t(row)] = v;
      DrawValue(row);
      return key;
    }
  }
  DrawValue(row);
  return k::kEsc;
}

bool Editor::Finish() {
  bool changed = false;
  // Starts below the time and date rows, as those are set on the spot and hold nothing to store.
  // Without a change there is no question and no reboot.
  for (int row = kCmosDiskette0; row < kCmosRows; ++row) changed |= cur_.value[size_t(row)] != start_.value[size_t(row)];
  if (!changed) return false;
  const uint16_t saved = SaveScreen(c_);
  OpenWindow(c_, 2, 16, 44, 5, {}, false);
  UseOptionKeyColor(c_);
  PutTextCentred(c_, 22, 0, "WARNING: Some computers do not use standard");
  PutTextCentred(c_, 22, 1, "AT CMOS configuration formats and should be");
  PutTextCentred(c_, 22, 2, "configured using their own setup diskette.");
  Beep(c_);
  if (AskYesNo(c_, 1, 4, c_.Text(kStoreQuestion)) != 1) {
    if (saved) RestoreScreen(c_, saved);
    return false;
  }
  // The store comes first because it also puts the masked values into block_, which is then
  // written to the live record.
  StoreCmosSettings(probe_, cur_, block_);
  WriteRecord(c_.memory(), live_, block_);
  for (int row : {0, 1, 2, 4}) BlankField(c_, 0, row, 44);
  UseOptionKeyColor(c_);
  PutTextCentred(c_, 22, 1, "Configuration record stored,");
  PutTextCentred(c_, 22, 3, "Rebooting the system...");
  Beep(c_);
  return true;
}

// Lists the BIOS's fixed disk types. The vector for interrupt 41h points at the entry of the type
// in use, so that type must be known before any other entry can be located; if it is 0 for both
// drives, only a message is shown.
void Editor::DriveTypeTable() {
  uint32_t inUse = 0;
  if (block_.cmosKind != 0) {
    const uint8_t r12 = probe_.cmosRead(cmos::kFixedDiskTypes);
    // The high nibble is drive 0, the low one drive 1, and 15 refers to a full byte elsewhere. F0h
    // with 47 in that byte gives type 47.
    inUse = r12 >> 4;
    if (inUse == cmos::kFixedDiskTypeExtended) inUse = probe_.cmosRead(cmos::kFixedDisk0Type);
    if (inUse == 0) {
      inUse = r12 & 15;
      if (inUse == cmos::kFixedDiskTypeExtended) inUse = probe_.cmosRead(cmos::kFixedDisk1Type);
    }
  }
  if (inUse == 0) {
    MessageBox(c_, c_.Text(kDriveTableUnused));
    return;
  }
  const uint16_t saved = SaveScreen(c_);
  const uint8_t format = GetDisplayFormat(c_);
  SetDisplayFormat(c_, 1);
  const pc::FarPtr vector = m_.Vector(0x41);
  constexpr char kHeading[] = "Type   Cylinders   Heads     WPC     Landing Zone   Defect Map   Sectors";
  auto line = [&](int type) {
    std::string s = std::to_string(type);
    s = PadTo(s, 9, ' ');
    if (type == 0) return s + "- No fixed disk drive installed -";
    if (type == 15) return s + "- Reserved -";
    // Entry t lies (t - type in use) paragraphs from the vector's entry.
    const uint16_t seg = uint16_t(vector.seg + (type - int(inUse)));
    const uint16_t off = vector.off;
    const uint16_t wpc = m_.Read16(seg, uint16_t(off + 5));
    s = PadTo(s + std::to_string(m_.Read16(seg, off)), 20, ' ') + std::to_string(m_.Read8(seg, uint16_t(off + 2)));
    // The write precompensation word has two special values: FFFFh for no cylinder and 0 for all
    // of them.
    s = PadTo(s, 28, ' ') + (wpc == 0xFFFF ? "(None)" : wpc == 0 ? "(All)" : std::to_string(wpc));
    s = PadTo(s, 40, ' ') + std::to_string(m_.Read16(seg, uint16_t(off + 12)));
    s = PadTo(s, 55, ' ') + ((m_.Read8(seg, uint16_t(off + 8)) & 0x20) ? "Yes" : "No");
    return PadTo(s, 66, ' ') + std::to_string(m_.Read8(seg, uint16_t(off + 14)));
  };
  constexpr int kRows = 8, kTypes = 256;
  OpenWindow(c_, 0, 7, 76, kRows + 1, c_.Text(kDriveTableTitle), true);
  UseHeadingColor(c_);
  Put(c_, 1, 0, kHeading);
  uint16_t cursor = 0, top = 0;
  auto draw = [&] {
    UseInfoColor1(c_);
    for (int row = 0; row < kRows; ++row) {
      BlankField(c_, 0, row + 1, 76);
      Put(c_, 1, row + 1, line(top + row));
    }
  };
  draw();
  SetDumpPrompt(c_);
  for (int i = 0; i < k::kViewKeyLimit; ++i) {
    const uint16_t shownTop = top;
    const int key = ScrollList(c_, 1, kRows, kTypes, &cursor, &top);
    if (key == k::kEsc) break;
    if (key == k::kF10) {
      if (BeginPrint(c_, c_.Text(kDriveTableTitle), c_.Text(kHeading, 1), true)) {
        PrintEchoOn(c_);
        for (int t = 0; t < kTypes; ++t) Put(c_, 1, t, line(t));
        PrintEchoOff(c_);
        EndPrint(c_);
      }
      SetDumpPrompt(c_);
    }
    if (top != shownTop || key == k::kF2) draw();
  }
  SetDisplayFormat(c_, format);
  if (saved) RestoreScreen(c_, saved);
}

// Opens the window on the first diskette row and passes control from field to field until Esc or
// End. A return of true leaves the screen as it is, with the reboot notice on it.
bool Editor::Run() {
  const uint16_t saved = SaveScreen(c_);
  OpenWindow(c_, 3, 4, 34, 9, {}, true);
  DrawAll();
  int row = kCmosDiskette0;
  bool reboot = false;
  for (int i = 0; i < kEditKeyLimit; ++i) {
    HighlightRow(c_, uint16_t(row));
    int key = k::kEsc;
    switch (row) {
      case kCmosTime: key = ClockField(false); break;
      case kCmosDate: key = ClockField(true); break;
      case kCmosDiskette0:
      // The limits are the highest values the name functions know: 4 is 1.44M, and 3 for the
      // monitor is MDA.
      case kCmosDiskette1: key = SelectField(row, 4, "Change drive type"); break;
      case kCmosFixed0:
      case kCmosFixed1: key = SelectField(row, 47, "Change fixed disk type"); break;
      case kCmosBase: key = NumberField(row, 3, 999, "Type in base memory"); break;
      case kCmosExtended: key = NumberField(row, 5, 0xFFFF, "Type in extended memory"); break;
      default: key = SelectField(row, 3, "Change monitor type"); break;
    }
    UnhighlightRow(c_, uint16_t(row));
    if (key == k::kEsc) break;
    // Moving wraps around: below the monitor comes the time row, and above the time row the
    // monitor.
    if (key == k::kEnter || key == k::kDown) row = row == kCmosMonitor ? 0 : row + 1;
    else if (key == k::kUp) row = row == 0 ? kCmosMonitor : row - 1;
    else if (key == k::kF10) PrintWindow(c_, c_.Text(kCmosTitle), true);
    else if (key == k::kEnd) {
      reboot = Finish();
      break;
    }
  }
  if (!reboot && saved) RestoreScreen(c_, saved);
  return reboot;
}

}  // namespace

// Time and date are not filled in, since their rows are drawn from the running clock.
CmosSettings SettingsFromInventory(const OverlayBlock& b) {
  CmosSettings s;
  s.value[kCmosDiskette0] = b.cmosDiskette[0];
  s.value[kCmosDiskette1] = b.cmosDiskette[1];
  s.value[kCmosFixed0] = b.cmosFixedDisk[0];
  s.value[kCmosFixed1] = b.cmosFixedDisk[1];
  s.value[kCmosBase] = b.cmosBaseMemKb;
  s.value[kCmosExtended] = b.cmosExtMemCfgKb;
  s.value[kCmosMonitor] = b.cmosDisplay;
  return s;
}

std::string DisketteTypeName(uint32_t type) {
  switch (type) {
    case 0: return "Not Installed";
    case 1: return "360K";
    case 2: return "1.2M";
    case 3: return "720K";
    case 4: return "1.44M";
    default: return "error";
  }
}

// Type 0 with a disk present is shown as a number, because the disk exists although CMOS names no
// type for it.
std::string FixedDiskTypeName(uint32_t type, bool diskPresent) {
  if (type > 0 || diskPresent) return "Type " + std::to_string(type);
  return "Not Installed";
}

std::string MonitorTypeName(uint32_t type) {
  switch (type) {
    case 0: return "EGA/VGA/PGA";
    case 1: return "CGA 40 Column";
    case 2: return "CGA 80 Column";
    case 3: return "MDA";
    default: return "ERROR";
  }
}

// Writes the settings, then the checksum over them, and finally copies the masked values into b,
// so the record agrees with what the registers were given.
void StoreCmosSettings(Probe& probe, const CmosSettings& s, OverlayBlock& b) {
  const uint32_t d0 = s.value[kCmosDiskette0] & 15, d1 = s.value[kCmosDiskette1] & 15;
  const uint32_t f0 = s.value[kCmosFixed0] & 0xFF, f1 = s.value[kCmosFixed1] & 0xFF;
  const uint32_t base = s.value[kCmosBase] & 0xFFFF, ext = s.value[kCmosExtended] & 0xFFFF;
  const uint32_t monitor = s.value[kCmosMonitor] & 3;
  // Read before it is overwritten, because bit 1, the coprocessor, is carried over.
  const uint8_t oldEquipment = probe.cmosRead(cmos::kEquipment);
  probe.cmosWrite(cmos::kDisketteTypes, uint8_t(d0 << 4 | d1));
  // A type of 15 or more lives in 19h/1Ah: nibble 15 says "look there".
  auto nibble = [](uint32_t t) { return std::min<uint32_t>(t, cmos::kFixedDiskTypeExtended); };
  // Types 47 and 2 give F2h here, then 47 in the first extended byte and 0 in the second.
  probe.cmosWrite(cmos::kFixedDiskTypes, uint8_t(nibble(f0) << 4 | nibble(f1)));
  if (b.mcaBus != 1) {
    probe.cmosWrite(cmos::kFixedDisk0Type, uint8_t(f0 >= cmos::kFixedDiskTypeExtended ? f0 : 0));
    probe.cmosWrite(cmos::kFixedDisk1Type, uint8_t(f1 >= cmos::kFixedDiskTypeExtended ? f1 : 0));
  }
  // Bit 0 says that there is a diskette drive, bit 6 that there is a second, bits 4 and 5 hold the
  // monitor. Two drives, monitor 0 and a coprocessor make 43h.
  uint8_t equipment = uint8_t((d1 ? 0x40 : 0) + monitor * 16 + (oldEquipment & 0x02) + (d0 + d1 ? 1 : 0));
  probe.cmosWrite(cmos::kEquipment, equipment);
  probe.cmosWrite(cmos::kBaseMemoryLow, uint8_t(base));
  probe.cmosWrite(cmos::kBaseMemoryHigh, uint8_t(base >> 8));
  probe.cmosWrite(cmos::kExtendedMemoryLow, uint8_t(ext));
  probe.cmosWrite(cmos::kExtendedMemoryHigh, uint8_t(ext >> 8));
  probe.cmosWrite(0x30, uint8_t(ext));
  probe.cmosWrite(0x31, uint8_t(ext >> 8));
  probe.cmosWrite(0x33, base == 640 ? 0x80 : 0x00);
  uint16_t sum = 0;
  // Must follow the writes to 10h-2Dh, as the sum is read back from the registers; a later change
  // there would make the BIOS reject the checksum at startup. Registers 30h, 31h and 33h lie
  // outside the range.
  for (uint8_t reg = 0x10; reg <= 0x2D; ++reg) sum = uint16_t(sum + probe.cmosRead(reg));
  probe.cmosWrite(0x2E, uint8_t(sum >> 8));
  probe.cmosWrite(0x2F, uint8_t(sum));
  probe.cmosWrite(cmos::kDiagnostic, 0);
  // A shutdown code of 0 makes the next reset an ordinary start instead of a return into a running
  // program.
  probe.cmosWrite(cmos::kShutdown, 0);

  b.cmosDiskette[0] = uint16_t(d0);
  b.cmosDiskette[1] = uint16_t(d1);
  b.cmosFixedDisk[0] = uint16_t(f0);
  b.cmosFixedDisk[1] = uint16_t(f1);
  b.cmosBaseMemKb = uint16_t(base);
  b.cmosExtMemCfgKb = uint16_t(ext);
  b.cmosDisplay = uint16_t(monitor);
}

void JumpToResetAddress(MachineAccess& machine) {
  machine.DisableInterrupts();
  // FFFF:0000 holds a far jump; follow it as the processor would.
  if (machine.Read8(0xFFFF, 0) != 0xEA) return;
  const pc::FarPtr target{machine.Read16(0xFFFF, 1), machine.Read16(0xFFFF, 3)};
  pc::Regs r;
  machine.CallFar(target, r);
}

void RunCmosEditor(ServiceClient& c, pc::FarPtr liveBlock, MachineAccess& machine,
                   const std::function<void()>& reboot) {
  // Declared in this order because the probe refers to quiet and the editor to the probe; each has
  // to outlive the next.
  SilentServices quiet;
  Probe probe(machine, quiet);
  Editor editor(c, liveBlock, machine, probe);
  // The callback may be empty; a stored change then simply returns to the caller.
  if (editor.Run() && reboot) reboot();
}

}  // namespace kv
