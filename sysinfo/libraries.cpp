/*
 * Turns library files into fixed-slot tables, edits the tables in place in a DOS memory block, and
 * writes them back. A load goes from file bytes through a Parse function to a vector of entries
 * and then through Fill into the block; a save goes the other way through All and a Format
 * function. The block's segment number carries the table from load to edit to save, and goes to
 * FreeLibrary at the end. Load and save both overwrite the work area their caller supplies.
 */
#include "sysinfo/libraries.h"

#include <algorithm>
#include <cstring>

#include "overlay/client/client_routines.h"

namespace kv {
namespace {

// Layout of the work area: library name in bytes 0-127, temporary name in 128-255, transfer chunk
// in 512-1023. WriteName fills at most 128 bytes, so a long library name cannot run into the
// temporary one.
constexpr uint16_t kNameOffset = 0;
constexpr uint16_t kTempNameOffset = 128;
constexpr uint16_t kChunkOffset = 512;
constexpr uint16_t kChunkSize = 512;

// The field is zeroed first, so the text ends in a NUL and no stray bytes follow it. For a 52-byte
// field with max 50, at most 50 characters are copied and two zero bytes remain.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text, size_t max) {
  std::memset(field, 0, N);
  const size_t n = std::min({text.size(), max, N - 1});
  std::memcpy(field, text.data(), n);
}

template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return {field, n};
}

// A NUL-terminated text from pos; false when the file ends first.
bool TakeText(std::span<const uint8_t> file, size_t& pos, std::string& out) {
  out.clear();
  while (pos < file.size()) {
    const uint8_t ch = file[pos++];
    if (ch == 0) return true;
    out.push_back(char(ch));
  }
  return false;
}

// Low byte first. The caller must make sure at + 1 lies inside the file. Bytes FF FF give -1, the
// value for an unknown model.
int16_t Word(std::span<const uint8_t> file, size_t at) {
  return int16_t(file[at] | file[at + 1] << 8);
}

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void WriteName(pc::Memory& m, pc::FarPtr at, std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), 127);
  for (size_t i = 0; i < n; ++i) m.Write8(at.seg, uint16_t(at.off + i), uint8_t(name[i]));
  m.Write8(at.seg, uint16_t(at.off + n), 0);
}

pc::FarPtr At(pc::FarPtr work, uint16_t offset) { return {uint16_t(work.off + offset), work.seg}; }

// DOS rename (INT 21h AH=56h); fails when the new name exists.
bool RenameFile(ServiceClient& c, pc::FarPtr from, pc::FarPtr to) {
  pc::Regs r;
  r.SetAh(0x56);
  r.ds = from.seg;
  r.SetDx(from.off);
  r.es = to.seg;
  r.SetDi(to.off);
  c.cpu().Int(0x21, r);
  return !r.Cf();
}

}  // namespace

ComputerTypeEntry MakeComputerType(std::string_view description, std::string_view date, int16_t model,
                                   int16_t submodel, int16_t revision) {
  ComputerTypeEntry e{};
  CopyText(e.description, description, kComputerTypeDescriptionMax);
  CopyText(e.biosDate, date, kComputerTypeDateMax);
  e.model = model;
  e.submodel = submodel;
  e.revision = revision;
  return e;
}

PosEntry MakePosEntry(uint16_t id, std::string_view description) {
  PosEntry e{};
  e.id = id;
  CopyText(e.description, description, kPosDescriptionMax);
  return e;
}

std::vector<ComputerTypeEntry> ParseComputerTypes(std::span<const uint8_t> file) {
  std::vector<ComputerTypeEntry> out;
  size_t pos = 0;
  std::string description, date;
  while (pos < file.size() && file[pos] != 0 && int(out.size()) < kComputerTypeCapacity) {
    if (!TakeText(file, pos, description) || !TakeText(file, pos, date)) break;
    // Seven bytes follow the two texts: one that is skipped, then model, submodel and revision as
    // words at pos + 1, + 3 and + 5. The record "XT", "11/08/82" thus takes 3 + 9 + 7 = 19 bytes.
    if (file.size() - pos < 7) break;  // cut off by the end of the file
    out.push_back(MakeComputerType(description, date, Word(file, pos + 1), Word(file, pos + 3),
                                   Word(file, pos + 5)));
    pos += 7;
  }
  return out;
}

// Writes no end marker: the end of the file ends the list. An empty description would read back as
// the end, but entries from ComputerTypeTable::All have at least one character.
std::vector<uint8_t> FormatComputerTypes(std::span<const ComputerTypeEntry> entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries) {
    const auto d = TextOf(e.description), t = TextOf(e.biosDate);
    out.insert(out.end(), d.begin(), d.end());
    out.push_back(0);
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
    // The byte that the parser skips; it is written as zero whatever reserved holds.
    out.push_back(0);
    PutWord(out, uint16_t(e.model));
    PutWord(out, uint16_t(e.submodel));
    PutWord(out, uint16_t(e.revision));
  }
  return out;
}

std::vector<PosEntry> ParsePosLibrary(std::span<const uint8_t> file) {
  std::vector<PosEntry> out;
  size_t pos = 0;
  // pos never passes the end, since a record is accepted only when its whole length is there, so
  // the unsigned subtraction cannot wrap.
  while (file.size() - pos >= 3 && int(out.size()) < kPosCapacity) {
    const uint16_t id = uint16_t(Word(file, pos));
    if (id == 0) break;
    const size_t length = file[pos + 2];
    if (file.size() - pos - 3 < length) break;  // cut off by the end of the file
    const std::string_view text(reinterpret_cast<const char*>(file.data() + pos + 3), length);
    // Text after an embedded NUL is dropped and the rest is cut to 50 characters, yet pos moves on
    // by the stored length. A length of 70 keeps 50 characters and advances 73 bytes, to the next
    // record's id.
    out.push_back(MakePosEntry(id, text.substr(0, text.find('\0'))));
    pos += 3 + length;
  }
  return out;
}

std::vector<uint8_t> FormatPosLibrary(std::span<const PosEntry> entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries) {
    if (e.id == 0) continue;  // would end the file early
    const auto d = TextOf(e.description).substr(0, kPosDescriptionMax);
    PutWord(out, e.id);
    out.push_back(uint8_t(d.size()));
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

// --- computer-type table ---

int ComputerTypeTable::Count() const {
  // The description sits at offset 0 of an entry, so one byte tells whether the slot is used.
  int n = 0;
  while (n < kComputerTypeCapacity && memory_.Read8(seg_, Offset(n)) != 0) ++n;
  return n;
}

ComputerTypeEntry ComputerTypeTable::Get(int index) const {
  ComputerTypeEntry e{};
  if (index < 0 || index >= Count()) return e;
  memory_.ReadFar(seg_, Offset(index), &e, sizeof e);
  e.description[30] = 0;
  e.biosDate[8] = 0;
  return e;
}

// The description is not checked: storing an empty one makes Count stop at this slot, which hides
// the later entries until it is filled or deleted.
bool ComputerTypeTable::Put(int index, const ComputerTypeEntry& entry) {
  const int count = Count();
  if (index < 0 || index > count || index >= kComputerTypeCapacity) return false;
  ComputerTypeEntry e = entry;
  e.description[30] = 0;
  e.biosDate[8] = 0;
  memory_.WriteFar(seg_, Offset(index), &e, sizeof e);
  return true;
}

// The new slot is blank, so Count returns index until a description is put there; the entries
// behind it are still in the block. With B in slot 0, Insert(0) moves B to slot 1 and Count gives
// 0; a Put(0) of A then brings it to 2.
bool ComputerTypeTable::Insert(int index) {
  const int count = Count();
  if (index < 0 || index >= count || count >= kComputerTypeCapacity) return false;
  for (int i = count; i > index; --i) {
    ComputerTypeEntry e{};
    memory_.ReadFar(seg_, Offset(i - 1), &e, sizeof e);
    memory_.WriteFar(seg_, Offset(i), &e, sizeof e);
  }
  const ComputerTypeEntry empty{};
  memory_.WriteFar(seg_, Offset(index), &empty, sizeof empty);
  return true;
}

void ComputerTypeTable::Delete(int index) {
  // Counted past a cleared slot, so an entry just blanked by the editor
  // goes too.
  int count = 0;
  // With slots A, blank, C and index 1 this gives 3, where Count would give 1.
  while (count < kComputerTypeCapacity &&
         (memory_.Read8(seg_, Offset(count)) != 0 || count == index))
    ++count;
  if (index < 0 || index >= count) return;
  for (int i = index; i + 1 < count; ++i) {
    ComputerTypeEntry e{};
    memory_.ReadFar(seg_, Offset(i + 1), &e, sizeof e);
    memory_.WriteFar(seg_, Offset(i), &e, sizeof e);
  }
  const ComputerTypeEntry empty{};
  memory_.WriteFar(seg_, Offset(count - 1), &empty, sizeof empty);
}

void ComputerTypeTable::Clear() { memory_.FillFar(seg_, 0, 0, kLibraryBlockSize); }

// Clearing first makes each Put land on the slot Count returns, so entries are appended in order.
// An empty description stops the filling, as nothing behind it would be counted.
void ComputerTypeTable::Fill(std::span<const ComputerTypeEntry> entries) {
  Clear();
  int i = 0;
  for (const auto& e : entries) {
    if (i >= kComputerTypeCapacity || e.description[0] == 0) break;
    Put(i++, e);
  }
}

std::vector<ComputerTypeEntry> ComputerTypeTable::All() const {
  std::vector<ComputerTypeEntry> out;
  const int n = Count();
  for (int i = 0; i < n; ++i) out.push_back(Get(i));
  return out;
}

// --- POS table ---

int PosTable::Count() const {
  // The count is stored at offset 303 * 54 = 16362, right behind the last slot. Capping it at 303
  // keeps a damaged value from sending reads or writes past the slots.
  return std::min<int>(memory_.Read16(seg_, kPosCountOffset), kPosCapacity);
}

void PosTable::SetCount(int count) { memory_.Write16(seg_, kPosCountOffset, uint16_t(count)); }

PosEntry PosTable::Get(int index) const {
  PosEntry e{};
  if (index < 0 || index >= Count()) return e;
  memory_.ReadFar(seg_, Offset(index), &e, sizeof e);
  e.description[kPosDescriptionMax] = 0;
  return e;
}

bool PosTable::Put(int index, const PosEntry& entry) {
  const int count = Count();
  if (index < 0 || index > count || index >= kPosCapacity) return false;
  PosEntry e = entry;
  e.description[kPosDescriptionMax] = 0;
  e.description[kPosDescriptionMax + 1] = 0;
  memory_.WriteFar(seg_, Offset(index), &e, sizeof e);
  if (index == count) SetCount(count + 1);
  return true;
}

// Unlike the computer-type table, this one also accepts index == count, since the stored count
// covers blank entries. A blank has id 0; left unfilled, it is skipped by FormatPosLibrary and
// does not reach the file.
bool PosTable::Insert(int index) {
  const int count = Count();
  if (index < 0 || index > count || count >= kPosCapacity) return false;
  for (int i = count; i > index; --i) {
    PosEntry e{};
    memory_.ReadFar(seg_, Offset(i - 1), &e, sizeof e);
    memory_.WriteFar(seg_, Offset(i), &e, sizeof e);
  }
  const PosEntry empty{};
  memory_.WriteFar(seg_, Offset(index), &empty, sizeof empty);
  SetCount(count + 1);
  return true;
}

void PosTable::Delete(int index) {
  const int count = Count();
  if (index < 0 || index >= count) return;
  for (int i = index; i + 1 < count; ++i) {
    PosEntry e{};
    memory_.ReadFar(seg_, Offset(i + 1), &e, sizeof e);
    memory_.WriteFar(seg_, Offset(i), &e, sizeof e);
  }
  const PosEntry empty{};
  memory_.WriteFar(seg_, Offset(count - 1), &empty, sizeof empty);
  SetCount(count - 1);
}

// The count lies inside the block, so the fill resets it as well.
void PosTable::Clear() { memory_.FillFar(seg_, 0, 0, kLibraryBlockSize); }

void PosTable::Fill(std::span<const PosEntry> entries) {
  Clear();
  int i = 0;
  for (const auto& e : entries) {
    if (i >= kPosCapacity) break;
    Put(i++, e);
  }
}

std::vector<PosEntry> PosTable::All() const {
  std::vector<PosEntry> out;
  const int n = Count();
  for (int i = 0; i < n; ++i) out.push_back(Get(i));
  return out;
}

std::string PosTable::Lookup(uint16_t id) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    const PosEntry e = Get(i);
    if (e.id == id) return std::string(TextOf(e.description));
  }
  return {};
}

// --- files ---

std::string LibraryFileName(LibraryKind kind, std::string_view programDirectory) {
  return MakePath("", programDirectory, kind == LibraryKind::kComputerType ? "MLIB" : "POSLIB", ".SPL");
}

uint16_t LoadLibrary(ServiceClient& c, LibraryKind kind, std::string_view programDirectory,
                     pc::FarPtr work) {
  pc::Memory& m = c.memory();
  const uint16_t block = AllocateMemory(c, kLibraryBlockSize);
  if (block == 0) {
    ShowErrorLine(c, c.Text(kind == LibraryKind::kComputerType ? kComputerLibraryNoMemory
                                                               : kPosLibraryNoMemory));
    return 0;
  }
  m.FillFar(block, 0, 0, kLibraryBlockSize);
  const pc::FarPtr name = At(work, kNameOffset);
  WriteName(m, name, LibraryFileName(kind, programDirectory));
  const uint32_t size = GetFileSize(c, name);
  if (size == 0) return block;
  // Failures after the allocation end here, so the block is released and the caller gets 0.
  auto corrupt = [&] {
    FreeMemory(c, block);
    ShowErrorLine(c, c.Text(kLibraryCorrupt));
    return uint16_t(0);
  };
  if (size >= kLibraryFileRefused) return corrupt();
  const uint16_t handle = OpenFileRead(c, name);
  if (handle == 0) return corrupt();
  std::vector<uint8_t> bytes(size);
  const pc::FarPtr chunk = At(work, kChunkOffset);
  bool ok = true;
  // The file comes in through the chunk in machine memory, as DOS cannot reach the vector. A size
  // of 1300 takes reads of 512, 512 and 276 bytes.
  for (uint32_t done = 0; done < size && ok;) {
    const uint16_t n = uint16_t(std::min<uint32_t>(kChunkSize, size - done));
    ok = ReadFile(c, handle, chunk, n);
    if (ok) m.ReadFar(chunk.seg, chunk.off, bytes.data() + done, n);
    done += n;
  }
  CloseFile(c, handle);
  // An unreadable library is not edited as an empty one: saving it would
  // throw its entries away.
  if (!ok) return corrupt();
  if (kind == LibraryKind::kComputerType)
    ComputerTypeTable(m, block).Fill(ParseComputerTypes(bytes));
  else
    PosTable(m, block).Fill(ParsePosLibrary(bytes));
  return block;
}

bool SaveLibrary(ServiceClient& c, LibraryKind kind, std::string_view programDirectory, uint16_t block,
                 pc::FarPtr work) {
  pc::Memory& m = c.memory();
  const std::vector<uint8_t> bytes =
      kind == LibraryKind::kComputerType ? FormatComputerTypes(ComputerTypeTable(m, block).All())
                                         : FormatPosLibrary(PosTable(m, block).All());
  const pc::FarPtr name = At(work, kNameOffset), temp = At(work, kTempNameOffset);
  WriteName(m, name, LibraryFileName(kind, programDirectory));
  WriteName(m, temp,
            MakePath("", programDirectory, kind == LibraryKind::kComputerType ? "MLIB" : "POSLIB", ".$$$"));
  const uint16_t handle = CreateFile(c, temp);
  if (handle == 0) return false;
  const pc::FarPtr chunk = At(work, kChunkOffset);
  bool ok = true;
  for (size_t done = 0; done < bytes.size() && ok;) {
    const uint16_t n = uint16_t(std::min<size_t>(kChunkSize, bytes.size() - done));
    m.WriteFar(chunk.seg, chunk.off, bytes.data() + done, n);
    ok = WriteFile(c, handle, chunk, n);
    done += n;
  }
  // CloseFile stands first in the expression so that it runs even after a failed write; a failing
  // close also counts as a failed save.
  ok = CloseFile(c, handle) && ok;
  if (!ok) {
    DeleteFile(c, temp);
    return false;
  }
  // The complete copy takes the library's place; DOS renames only onto a
  // free name.
  if (FileExists(c, name) && !DeleteFile(c, name)) {
    DeleteFile(c, temp);
    return false;
  }
  // Should the rename fail now, the new contents stay in the temporary file.
  return RenameFile(c, temp, name);
}

// Block 0 is ignored, so the result of a failed LoadLibrary can be passed in.
void FreeLibrary(ServiceClient& c, uint16_t block) {
  if (block != 0) FreeMemory(c, block);
}

// Reads the whole library on each call. The text is a copy, so it stays valid after the block is
// freed.
std::string LookupPosAdapter(ServiceClient& c, std::string_view programDirectory, uint16_t id,
                             pc::FarPtr work) {
  const uint16_t block = LoadLibrary(c, LibraryKind::kPos, programDirectory, work);
  if (block == 0) return {};
  std::string text = PosTable(c.memory(), block).Lookup(id);
  FreeLibrary(c, block);
  return text;
}

}  // namespace kv
