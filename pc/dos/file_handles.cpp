/*
 * Keeps the system file table as a vector and the per-process job file tables in emulated memory,
 * where each used byte is an index into that vector. A handle is resolved by reading its byte from
 * the PSP's table and checking it against the vector, and reference counts track how many slots
 * name an entry. A new entry is first found with Allocate, then filled in by the caller, then
 * given a handle by Install. Dropping the last reference runs finalClose and frees the entry,
 * unless it is one of the permanent devices.
 */
#include "pc/dos/file_handles.h"

#include <algorithm>
#include <cstring>

namespace pc::dos {
namespace {

// The first three SFT entries are the devices DOS opens at boot; the
// standard JFT points handles 0-2 at CON, 3 at AUX and 4 at PRN.
constexpr uint8_t kStdJft[5] = {1, 1, 1, 0, 2};

uint16_t DeviceInfoFor(DosDevice d) {
  switch (d) {
    case DosDevice::kCon: return 0x80D3;  // device, console in/out, INT 29h output
    case DosDevice::kNul: return 0x80C4;
    case DosDevice::kClock: return 0x80C8;
    default: return 0x80C0;
  }
}

}  // namespace

FileHandles::FileHandles(Memory& mem, DosState& state, KernelTables* tables)
    : mem_(mem), state_(state), tables_(tables) {
  SetLimit(20);
}

void FileHandles::SetLimit(int files) {
  // The top of 254 keeps indexes at 253 or below, so none can equal kJftUnused (FFh).
  files = std::clamp(files, 8, 254);
  // Resizing may move the entries, so OpenFile pointers taken earlier must not be used afterwards.
  sft_.resize(size_t(files));
  const DosDevice std3[3] = {DosDevice::kAux, DosDevice::kCon, DosDevice::kPrn};
  const char* names[3] = {"AUX", "CON", "PRN"};
  for (int i = 0; i < 3; ++i) {
    OpenFile& f = sft_[size_t(i)];
    // A repeated call must not reset the reference counts of devices already set up.
    if (f.used) continue;
    f.used = f.permanent = true;
    f.device = std3[i];
    f.dosName = names[i];
    f.mode = 2;
    f.deviceInfo = DeviceInfoFor(std3[i]);
  }
  MirrorAll();
}

FileHandles::Jft FileHandles::JftOf(uint16_t psp) {
  Jft j;
  if (psp == 0) return j;
  j.size = std::min<uint16_t>(mem_.Read16(psp, kPspJftSize), 255);
  j.table.off = mem_.Read16(psp, kPspJftPointer);
  j.table.seg = mem_.Read16(psp, kPspJftPointer + 2);
  if (j.table.IsNull()) j.size = 0;
  return j;
}

// The table lies in memory the program can write, so the byte is checked for range and for a used
// entry before it may index sft_.
int FileHandles::SlotSft(const Jft& j, uint16_t handle) {
  if (handle >= j.size) return -1;
  uint8_t v = mem_.Read8(j.table.seg, uint16_t(j.table.off + handle));
  if (v == kJftUnused || v >= sft_.size() || !sft_[v].used) return -1;
  return v;
}

// Counts are added per handle: one call raises CON by three, AUX and PRN by one each.
void FileHandles::InitProcess(uint16_t psp) {
  mem_.Write16(psp, kPspJftSize, kDefaultJftSize);
  mem_.Write16(psp, kPspJftPointer, kPspJft);
  mem_.Write16(psp, kPspJftPointer + 2, psp);
  for (int h = 0; h < kDefaultJftSize; ++h) {
    uint8_t v = h < 5 ? kStdJft[h] : kJftUnused;
    mem_.Write8(psp, uint16_t(kPspJft + h), v);
    if (v != kJftUnused) {
      ++sft_[v].refs;
      Mirror(v);
    }
  }
}

void FileHandles::Inherit(uint16_t parentPsp, uint16_t childPsp) {
  // A parent table shorter than 20 slots yields -1 past its end, so the child's remaining slots
  // become unused. A parent of 0 gives a child with no open handles.
  Jft pj = JftOf(parentPsp);
  mem_.Write16(childPsp, kPspJftSize, kDefaultJftSize);
  mem_.Write16(childPsp, kPspJftPointer, kPspJft);
  mem_.Write16(childPsp, kPspJftPointer + 2, childPsp);
  for (int h = 0; h < kDefaultJftSize; ++h) {
    int s = SlotSft(pj, uint16_t(h));
    if (s >= 0 && (sft_[size_t(s)].mode & 0x80)) s = -1;  // opened no-inherit
    mem_.Write8(childPsp, uint16_t(kPspJft + h), s < 0 ? kJftUnused : uint8_t(s));
    if (s >= 0) {
      ++sft_[size_t(s)].refs;
      Mirror(s);
    }
  }
}

void FileHandles::CloseAll(uint16_t psp) {
  Jft j = JftOf(psp);
  for (uint16_t h = 0; h < j.size; ++h) {
    int s = SlotSft(j, h);
    if (s < 0) continue;
    mem_.Write8(j.table.seg, uint16_t(j.table.off + h), kJftUnused);
    Release(s);
  }
}

OpenFile* FileHandles::Get(uint16_t handle) {
  int s = SlotSft(JftOf(state_.currentPsp), handle);
  return s < 0 ? nullptr : &sft_[size_t(s)];
}

// Nothing is reserved here: the entry counts as free until used is set, so the caller must fill it
// in before allocating again.
int FileHandles::Allocate() {
  for (size_t i = 0; i < sft_.size(); ++i)
    if (!sft_[i].used) return int(i);
  return -1;
}

// Takes the lowest free slot, as programs expect when they close a standard handle and duplicate
// another into its place.
DosError FileHandles::Install(int sft, uint16_t* handle) {
  Jft j = JftOf(state_.currentPsp);
  for (uint16_t h = 0; h < j.size; ++h) {
    if (mem_.Read8(j.table.seg, uint16_t(j.table.off + h)) != kJftUnused) continue;
    mem_.Write8(j.table.seg, uint16_t(j.table.off + h), uint8_t(sft));
    ++sft_[size_t(sft)].refs;
    sft_[size_t(sft)].used = true;
    Mirror(sft);
    *handle = h;
    return kErrNone;
  }
  return kErrTooManyOpenFiles;
}

void FileHandles::Release(int index) {
  OpenFile& f = sft_[size_t(index)];
  if (f.refs > 0) --f.refs;
  if (f.refs == 0 && !f.permanent) {
    // The callback needs the descriptor and times, so it runs before the entry is wiped.
    if (finalClose) finalClose(f);
    f = OpenFile{};
    if (tables_ && index < tables_->SftCount()) tables_->ClearSftEntry(index);
    return;
  }
  Mirror(index);
}

DosError FileHandles::Close(uint16_t handle) {
  Jft j = JftOf(state_.currentPsp);
  int s = SlotSft(j, handle);
  if (s < 0) return kErrInvalidHandle;
  mem_.Write8(j.table.seg, uint16_t(j.table.off + handle), kJftUnused);
  Release(s);
  return kErrNone;
}

DosError FileHandles::Dup(uint16_t handle, uint16_t* newHandle) {
  int s = SlotSft(JftOf(state_.currentPsp), handle);
  if (s < 0) return kErrInvalidHandle;
  return Install(s, newHandle);
}

DosError FileHandles::ForceDup(uint16_t handle, uint16_t target) {
  Jft j = JftOf(state_.currentPsp);
  int s = SlotSft(j, handle);
  if (s < 0 || target >= j.size) return kErrInvalidHandle;
  if (handle == target) return kErrNone;
  // If target already names the same entry, two references drop to one here and return to two
  // below; the source handle's own reference keeps the entry from being freed in between.
  if (SlotSft(j, target) >= 0) Close(target);
  mem_.Write8(j.table.seg, uint16_t(j.table.off + target), uint8_t(s));
  ++sft_[size_t(s)].refs;
  Mirror(s);
  return kErrNone;
}

void FileHandles::Mirror(int index) {
  // The kernel's table may hold fewer entries than sft_; those beyond it exist in the vector
  // alone.
  if (!tables_ || index >= tables_->SftCount()) return;
  const OpenFile& f = sft_[size_t(index)];
  if (!f.used) {
    tables_->ClearSftEntry(index);
    return;
  }
  SftInfo info;
  info.handleCount = uint16_t(f.refs);
  info.openMode = f.mode;
  info.attribute = f.attribute;
  info.deviceInfo = f.deviceInfo;
  info.time = f.time;
  info.date = f.date;
  info.size = f.size;
  info.position = f.position;
  auto fcb = ToFcbName(f.dosName);
  std::memcpy(info.name, fcb.data(), 11);
  info.ownerPsp = f.ownerPsp;
  tables_->WriteSftEntry(index, info);
}

void FileHandles::MirrorAll() {
  for (size_t i = 0; i < sft_.size(); ++i) Mirror(int(i));
}

uint16_t DeviceInfoForDevice(DosDevice d) { return DeviceInfoFor(d); }

}  // namespace pc::dos
