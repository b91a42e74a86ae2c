/*
 * Asks for a drive letter, reads sectors through INT 25h, and searches directories through DOS.
 * Searches go through FindInto, which keeps the state of a search in a record in the work memory.
 * FindAll uses one such record for a flat list, while DirectoryWalk gives each level its own slot,
 * so a parent's search can go on after a subdirectory. Both put the caller's disk transfer address
 * back when they finish.
 */
#include "utilities/dos_drive.h"

#include "dosapi/bios_data_area.h"
#include "dosapi/dos_codes.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"

namespace kv {
namespace {

constexpr uint8_t kEquipmentInterrupt = 0x11;
constexpr uint8_t kAbsoluteReadInterrupt = 0x25;
constexpr uint16_t kEquipmentDiskettes = 0x0001;     // bit 0: diskette drives installed
constexpr uint16_t kEquipmentDisketteCount = 0x00C0;  // bits 6-7: drives - 1
constexpr uint16_t kPartitionTooLarge = 0x0207;
// With these bits DOS returns hidden, system, directory and label entries in addition to ordinary
// files.
constexpr uint8_t kSearchAll = dosapi::kAttrReadOnly | dosapi::kAttrHidden | dosapi::kAttrSystem |
                               dosapi::kAttrVolume | dosapi::kAttrDirectory;
constexpr int kKeyLimit = 10000;

pc::Regs Dos(ServiceClient& c, pc::Regs r) {
  c.cpu().Int(0x21, r);
  return r;
}

pc::FarPtr GetDta(ServiceClient& c) {
  pc::Regs r;
  r.SetAh(dosapi::kDosGetDta);
  r = Dos(c, r);
  return {r.Bx(), r.es};
}

void SetDta(ServiceClient& c, pc::FarPtr at) {
  pc::Regs r;
  r.SetAh(dosapi::kDosSetDta);
  r.ds = at.seg;
  r.SetDx(at.off);
  Dos(c, r);
}

void PutString(pc::Memory& m, pc::FarPtr at, const std::string& s) {
  m.WriteFar(at.seg, at.off, s.c_str(), s.size() + 1);
}

// DOS find first (pattern at `pattern`) or find next, through the record
// at `dta`.
bool FindInto(ServiceClient& c, pc::FarPtr dta, pc::FarPtr pattern, bool first, FoundEntry* e) {
  // Find next continues from the record at the current transfer address, so the address is set
  // before both kinds of call. This is what lets searches on several levels take turns.
  SetDta(c, dta);
  pc::Regs r;
  if (first) {
    r.SetAh(dosapi::kDosFindFirst);
    r.SetCx(kSearchAll);
    r.ds = pattern.seg;
    r.SetDx(pattern.off);
  } else {
    r.SetAh(dosapi::kDosFindNext);
  }
  // The end of the matches and a DOS error look the same to the caller, and *e is left as it was.
  if (Dos(c, r).Cf()) return false;
  pc::Memory& m = c.memory();
  e->attribute = m.Read8(dta.seg, uint16_t(dta.off + dosapi::kDtaAttribute));
  e->size = uint32_t(m.Read16(dta.seg, uint16_t(dta.off + dosapi::kDtaSize))) |
            uint32_t(m.Read16(dta.seg, uint16_t(dta.off + dosapi::kDtaSize + 2))) << 16;
  e->name.clear();
  // A name is at most 8 + 1 + 3 characters and a closing zero.
  for (uint16_t i = 0; i < 13; ++i) {
    const uint8_t ch = m.Read8(dta.seg, uint16_t(dta.off + dosapi::kDtaName + i));
    if (ch == 0) break;
    e->name.push_back(char(ch));
  }
  return true;
}

}  // namespace

bool FoundEntry::IsDirectory() const { return (attribute & dosapi::kAttrDirectory) != 0; }

// Returns 0 for A: up to 25 for Z:, or -1 on Esc or after the key limit. Letters from C: on are
// returned without a check that the drive exists.
int SelectDosDrive(ServiceClient& c, int column, int row, bool hardOnly) {
  OpenWindow(c, column, row, 26, 1, c.Text("Select DOS Drive Letter"), false);
  SetPromptLine(c, c.Text(""));
  pc::Regs eq;
  c.cpu().Int(kEquipmentInterrupt, eq);
  const uint16_t equipment = eq.Ax();
  for (int i = 0; i < kKeyLimit; ++i) {
    BlankField(c, 0, 0, 26);
    SetCursor(c, 1, 0);
    const uint16_t key = GetKeyUpper(c);
    if (key == key::kEsc) return -1;
    if (key < 'A' || key > 'Z') continue;
    PutText(c, 1, 0, c.Text(std::string(1, char(key)) + ":"));
    const int n = key - 'A';
    if (n >= 2) return n;
    if (hardOnly || (equipment & kEquipmentDiskettes) == 0) continue;
    // B: needs a nonzero count field: equipment word 0041h means two drives and accepts it, 0001h
    // accepts A: alone.
    if (n == 0 || (equipment & kEquipmentDisketteCount) != 0) return n;
  }
  return -1;
}

bool DosAbsoluteRead(ServiceClient& c, uint8_t drive, uint32_t firstSector, uint16_t count, pc::FarPtr buffer,
                     pc::FarPtr packet) {
  // The register form holds a 16-bit sector number only.
  if (firstSector <= 0xFFFF) {
    pc::Regs r;
    r.SetAl(drive);
    r.SetCx(count);
    r.SetDx(uint16_t(firstSector));
    r.ds = buffer.seg;
    r.SetBx(buffer.off);
    c.cpu().Int(kAbsoluteReadInterrupt, r);
    if (!r.Cf()) return true;
    // This error asks for the packet form, so the read is tried again below; other errors are
    // final.
    if (r.Ax() != kPartitionTooLarge) return false;
  }
  // The request packet: sector (32-bit), count, buffer offset and segment.
  pc::Memory& m = c.memory();
  m.Write16(packet.seg, packet.off, uint16_t(firstSector));
  m.Write16(packet.seg, uint16_t(packet.off + 2), uint16_t(firstSector >> 16));
  m.Write16(packet.seg, uint16_t(packet.off + 4), count);
  m.Write16(packet.seg, uint16_t(packet.off + 6), buffer.off);
  m.Write16(packet.seg, uint16_t(packet.off + 8), buffer.seg);
  pc::Regs p;
  p.SetAl(drive);
  // CX = FFFFh tells DOS that DS:BX points to a packet and not to the data buffer.
  p.SetCx(0xFFFF);
  p.ds = packet.seg;
  p.SetBx(packet.off);
  c.cpu().Int(kAbsoluteReadInterrupt, p);
  return !p.Cf();
}

std::vector<FoundEntry> FindAll(ServiceClient& c, pc::FarPtr dta, const std::string& pattern, size_t limit) {
  std::vector<FoundEntry> found;
  // A pattern too long for its place in the slot gives an empty list without a search.
  if (pattern.size() > DirectoryWalk::kPathMax) return found;
  const pc::FarPtr saved = GetDta(c);
  const pc::FarPtr text{uint16_t(dta.off + DirectoryWalk::kPathOffset), dta.seg};
  PutString(c.memory(), text, pattern);
  FoundEntry e;
  // The limit is tested first, so a limit of 0 makes no DOS search and a full list asks for no
  // further entry.
  for (bool first = true; found.size() < limit && FindInto(c, dta, text, first, &e); first = false)
    found.push_back(e);
  SetDta(c, saved);
  return found;
}

pc::FarPtr DirectoryWalk::Slot(int level) const {
  return {uint16_t(stack_.at.off + level * kSlotBytes), stack_.at.seg};
}

void DirectoryWalk::PutPath(int level, const std::string& path) {
  const pc::FarPtr s = Slot(level);
  PutString(c_.memory(), {uint16_t(s.off + kPathOffset), s.seg}, path + "*.*");
}

bool DirectoryWalk::Find(int level, bool first, FoundEntry* e) {
  const pc::FarPtr s = Slot(level);
  return FindInto(c_, s, {uint16_t(s.off + kPathOffset), s.seg}, first, e);
}

// Goes depth first with two parallel stacks: the open paths, and whether the search of each has
// begun. Returns false when there is no slot, a visitor refuses or the entry limit is passed.
bool DirectoryWalk::Run(uint8_t drive, const Visitor& v) {
  const int depth = stack_.bytes / kSlotBytes;
  skipped_ = 0;
  if (depth == 0) return false;
  const pc::FarPtr saved = GetDta(c_);
  std::vector<std::string> paths{std::string(1, char('A' + drive)) + ":\\"};
  std::vector<bool> started{false};
  PutPath(0, paths[0]);
  bool stopped = v.enter && !v.enter(paths[0]);
  for (int entries = 0; !stopped && !paths.empty();) {
    const int level = int(paths.size()) - 1;
    FoundEntry e;
    const bool got = Find(level, !started.back(), &e);
    started.back() = true;
    if (!got) {
      // True reports a directory searched to its end; the loop at the bottom passes false for
      // those still open when the walk stops.
      if (v.leave) v.leave(paths.back(), true);
      paths.pop_back();
      started.pop_back();
      continue;
    }
    if (++entries > kEntryLimit) {
      stopped = true;
      break;
    }
    // The entries "." and ".." would lead the walk back into directories it is already in.
    if (e.name.empty() || e.name[0] == '.') continue;
    if (v.entry && !v.entry(paths.back(), e)) {
      stopped = true;
      break;
    }
    if (!e.IsDirectory()) continue;
    const std::string child = paths.back() + e.name + "\\";
    // "*.*" has to fit behind the path in the slot.
    if (level + 1 >= depth || child.size() + 3 > kPathMax) {
      // The directory itself has been reported to the visitor, but its contents are not visited.
      // With three slots, this applies to directories found on level 2.
      ++skipped_;
      continue;
    }
    // The child is pushed before enter is asked, so a refused directory still gets its leave call.
    paths.push_back(child);
    started.push_back(false);
    PutPath(level + 1, child);
    if (v.enter && !v.enter(child)) stopped = true;
  }
  for (; !paths.empty(); paths.pop_back())
    if (v.leave) v.leave(paths.back(), false);
  SetDta(c_, saved);
  return !stopped;
}

void SplitFileSpec(const std::string& spec, const std::string& emptyName, const std::string& emptyExtension,
                   std::string* name, std::string* extension) {
  // The split is at the first dot and the extension keeps it: "A.B.C" gives "A" and ".B.C". A lone
  // dot counts as no extension, so "README." takes the default one.
  const size_t dot = spec.find('.');
  *name = spec.substr(0, dot);
  *extension = dot == std::string::npos ? std::string() : spec.substr(dot);
  if (name->empty()) *name = emptyName;
  if (extension->empty() || *extension == ".") *extension = emptyExtension;
}

}  // namespace kv
