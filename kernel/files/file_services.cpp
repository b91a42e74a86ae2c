#include "kernel/files/file_services.h"

#include "dosapi/dos_codes.h"

namespace kv {

namespace {

// Workspace layout.
constexpr uint16_t kSearchDta = 0x000;  // FindFirstFile/FindNextFile
constexpr uint16_t kLookupDta = 0x080;  // CheckDirectory, GetFileSize, FindEntry
constexpr uint16_t kPathBuffer = 0x100;
constexpr uint16_t kByteBuffer = 0x180;
constexpr uint16_t kDirBuffer = 0x190;  // 47h writes up to 64 bytes
constexpr size_t kDirBufferBytes = 64;
static_assert(kDirBuffer + kDirBufferBytes <= FileServices::kWorkspaceBytes);

using dosapi::kDtaAttribute, dosapi::kDtaSize, dosapi::kDtaName;
constexpr size_t kDtaNameBytes = 13;

using dosapi::kAttrHidden, dosapi::kAttrSystem, dosapi::kAttrDirectory;

constexpr uint8_t kOpenRead = 0x00;
constexpr uint8_t kOpenReadWrite = 0x02;
constexpr uint8_t kEndOfFileMark = 26;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A directory part of a path CheckDirectory accepts: no wildcards, no
// extension (so no file name), not empty; "." and ".." are left to DOS.
bool IsPlainDirectoryPart(std::string_view part) {
  if (part.empty()) return false;
  if (part == "." || part == "..") return true;
  return part.find_first_of("*?.") == std::string_view::npos;
}

}  // namespace

FileServices::FileServices(pc::Memory& memory, pc::Cpu& cpu, DiskErrorFlag& flag, pc::FarPtr workspace)
    : memory_(memory), cpu_(cpu), flag_(flag), workspace_(workspace) {}

// --- DOS calls ---

pc::Regs FileServices::Dos(pc::Regs r) {
  cpu_.Int(0x21, r);
  return r;
}

pc::Regs FileServices::DosAt(uint16_t ax, pc::FarPtr dsdx, uint16_t bx, uint16_t cx) {
  pc::Regs r;
  r.SetAx(ax);
  r.SetBx(bx);
  r.SetCx(cx);
  r.ds = dsdx.seg;
  r.SetDx(dsdx.off);
  return Dos(r);
}

std::optional<std::string> FileServices::ReadText(pc::FarPtr at, size_t maxBytes) {
  std::string s;
  for (size_t i = 0; i < maxBytes; ++i) {
    const uint8_t c = memory_.Read8(at.seg, uint16_t(at.off + i));
    if (c == 0) return s;
    s.push_back(char(c));
  }
  return std::nullopt;  // not terminated where a text of this kind must be
}

bool FileServices::PutPath(std::string_view text) {
  if (text.size() + 1 > kMaxPathBytes) return false;
  const pc::FarPtr at = At(kPathBuffer);
  memory_.WriteFar(at.seg, at.off, text.data(), text.size());
  memory_.Write8(at.seg, uint16_t(at.off + text.size()), 0);
  return true;
}

uint16_t FileServices::Open(pc::FarPtr name, uint8_t mode) {
  const pc::Regs r = DosAt(uint16_t(0x3D00 | mode), name);
  return r.Cf() ? 0 : r.Ax();
}

bool FileServices::Close(uint16_t handle) {
  pc::Regs r;
  r.SetAx(0x3E00);
  r.SetBx(handle);
  return !Dos(r).Cf();
}

bool FileServices::WriteAll(uint16_t handle, pc::FarPtr data, uint16_t count) {
  const pc::Regs r = DosAt(0x4000, data, handle, count);
  // A full disk writes short without an error: that is a failure too.
  return !r.Cf() && r.Ax() == count;
}

bool FileServices::Search(pc::FarPtr dta, bool first, pc::FarPtr pattern, uint8_t attributes,
                          FoundFile* out) {
  pc::Regs get;
  get.SetAx(0x2F00);
  get = Dos(get);
  const pc::FarPtr callerDta{get.Bx(), get.es};
  DosAt(0x1A00, dta);
  const pc::Regs r = first ? DosAt(0x4E00, pattern, 0, attributes) : DosAt(0x4F00, dta);
  const bool found = !r.Cf();
  if (found && out) {
    out->attribute = memory_.Read8(dta.seg, uint16_t(dta.off + kDtaAttribute));
    out->size = memory_.Read32(dta.seg, uint16_t(dta.off + kDtaSize));
    out->name = ReadText({uint16_t(dta.off + kDtaName), dta.seg}, kDtaNameBytes).value_or("");
  }
  DosAt(0x1A00, callerDta);
  return found;
}

// --- directories and searches ---

uint16_t FileServices::CheckDirectory(pc::FarPtr path) {
  flag_.Clear();
  std::optional<std::string> text = ReadText(path, kMaxPathBytes);
  if (!text) return 0;
  std::string s = std::move(*text);
  for (char& c : s) c = Upper(c);
  // The normalised text goes back in place whatever the answer.
  auto store = [&] {
    if (s.size() + 1 > kMaxPathBytes) return false;
    memory_.WriteFar(path.seg, path.off, s.c_str(), s.size() + 1);
    return true;
  };
  auto done = [&](uint16_t result) -> uint16_t { return store() ? result : 0; };
  if (s.empty() || s[0] < 'A' || s[0] > 'Z') return done(0);
  if (s.size() == 1) {
    s += ":\\";
    return done(1);
  }
  if (s[1] != ':') return done(0);
  if (s.size() == 2) {
    s += "\\";
    return done(1);
  }
  if (s[2] != '\\') s.insert(2, "\\");
  if (s.size() == 3) return done(1);
  if (s.back() != '\\') s += '\\';

  const std::string_view dirs = std::string_view(s).substr(3, s.size() - 4);
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find('\\', start);
    if (!IsPlainDirectoryPart(dirs.substr(start, end == std::string_view::npos ? end : end - start)))
      return done(0);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The caller keeps the "X:\DIR\" form; DOS finds a directory only by its
  // name without the trailing backslash.
  if (!store()) return 0;
  std::optional<FoundFile> found = FindEntry(std::string_view(s).substr(0, s.size() - 1), kAttrDirectory);
  return found && (found->attribute & kAttrDirectory) ? 1 : 0;
}

uint32_t FileServices::NextNonEmpty(pc::FarPtr nameOut, bool first, pc::FarPtr pattern) {
  FoundFile f;
  for (int i = 0; i < kMaxSkippedEntries; ++i) {
    if (!Search(At(kSearchDta), first && i == 0, pattern, 0, &f)) return 0;
    if (f.size == 0) continue;  // empty files are not worth offering
    memory_.WriteFar(nameOut.seg, nameOut.off, f.name.c_str(), f.name.size() + 1);
    return f.size;
  }
  return 0;
}

uint32_t FileServices::FindFirstFile(pc::FarPtr nameOut, pc::FarPtr pattern) {
  flag_.Clear();
  return NextNonEmpty(nameOut, true, pattern);
}

uint32_t FileServices::FindNextFile(pc::FarPtr nameOut) {
  flag_.Clear();
  return NextNonEmpty(nameOut, false, {});
}

std::optional<FoundFile> FileServices::FindEntry(std::string_view pattern, uint8_t attributes) {
  if (!PutPath(pattern)) return std::nullopt;
  FoundFile f;
  if (!Search(At(kLookupDta), true, At(kPathBuffer), attributes, &f)) return std::nullopt;
  return f;
}

uint16_t FileServices::GetCurrentDirectory(pc::FarPtr driveSpec, pc::FarPtr out, size_t capacity) {
  flag_.Clear();
  const char first = Upper(char(memory_.Read8(driveSpec.seg, driveSpec.off)));
  int drive = 0;
  if (first == 0) {
    pc::Regs r;
    r.SetAx(0x1900);
    drive = Dos(r).Al();
  } else if (first >= 'A' && first <= 'Z') {
    drive = first - 'A';
  } else {
    return 0;
  }
  pc::Regs r;
  r.SetAx(0x4700);
  r.SetDl(uint8_t(drive + 1));
  r.ds = At(kDirBuffer).seg;
  r.SetSi(At(kDirBuffer).off);
  r = Dos(r);
  if (r.Cf()) return 0;
  std::optional<std::string> dir = ReadText(At(kDirBuffer), kDirBufferBytes);
  if (!dir) return 0;
  std::string text = std::string(1, char('A' + drive)) + ":\\" + *dir;
  if (!dir->empty()) text += '\\';
  if (text.size() + 1 > capacity) return 0;
  memory_.WriteFar(out.seg, out.off, text.c_str(), text.size() + 1);
  return 1;
}

// --- opening and closing ---

uint16_t FileServices::CreateFile(pc::FarPtr name) {
  flag_.Clear();
  const pc::Regs r = DosAt(0x3C00, name, 0, 0);
  return r.Cf() ? 0 : r.Ax();
}

uint16_t FileServices::OpenFileRead(pc::FarPtr name) {
  flag_.Clear();
  return Open(name, kOpenRead);
}

uint16_t FileServices::OpenFileAppend(pc::FarPtr name) {
  flag_.Clear();
  const uint16_t handle = Open(name, kOpenReadWrite);
  if (handle == 0) return 0;
  pc::Regs r;
  r.SetAx(0x4202);
  r.SetBx(handle);
  if (Dos(r).Cf()) {
    Close(handle);
    return 0;
  }
  return handle;
}

uint16_t FileServices::CloseFile(uint16_t handle) {
  flag_.Clear();
  if (handle == 0) return 0;  // "no file"; DOS handle 0 is the console
  return Close(handle) ? 1 : 0;
}

uint16_t FileServices::FileExists(pc::FarPtr name) {
  flag_.Clear();
  const uint16_t handle = Open(name, kOpenRead);
  if (handle == 0) return 0;
  Close(handle);
  return 1;
}

uint32_t FileServices::GetFileSize(pc::FarPtr name) {
  flag_.Clear();
  FoundFile f;
  if (!Search(At(kLookupDta), true, name, kAttrHidden | kAttrSystem | kAttrDirectory, &f)) return 0;
  return f.size;
}

// --- reading and writing ---

uint16_t FileServices::ReadFile(uint16_t handle, pc::FarPtr buffer, uint16_t count) {
  return ReadBytes(handle, buffer, count) > 0 ? 1 : 0;
}

long FileServices::ReadBytes(uint16_t handle, pc::FarPtr buffer, uint16_t count) {
  if (flag_.IsSet() || handle == 0) return -1;
  const pc::Regs r = DosAt(0x3F00, buffer, handle, count);
  if (r.Cf()) return -1;
  return r.Ax() < count ? r.Ax() : count;
}

bool FileServices::DeleteFile(pc::FarPtr name) {
  flag_.Clear();
  return !DosAt(0x4100, name).Cf();
}

bool FileServices::RenameFile(pc::FarPtr from, pc::FarPtr to) {
  flag_.Clear();
  pc::Regs r;
  r.SetAx(0x5600);
  r.ds = from.seg;
  r.SetDx(from.off);
  r.es = to.seg;
  r.SetDi(to.off);
  return !Dos(r).Cf();
}

uint16_t FileServices::WriteFile(uint16_t handle, pc::FarPtr buffer, uint16_t count) {
  if (flag_.IsSet() || handle == 0) return 0;
  // Nothing to write; a DOS write of 0 bytes would cut the file off here.
  if (count == 0) return 1;
  return WriteAll(handle, buffer, count) ? 1 : 0;
}

uint16_t FileServices::SeekFile(uint16_t handle, uint32_t position) {
  if (flag_.IsSet() || handle == 0) return 0;
  pc::Regs r;
  r.SetAx(0x4200);
  r.SetBx(handle);
  r.SetCx(uint16_t(position >> 16));
  r.SetDx(uint16_t(position));
  return Dos(r).Cf() ? 0 : 1;
}

int FileServices::ReadByte(uint16_t handle) {
  if (flag_.IsSet() || handle == 0) return -1;
  const pc::Regs r = DosAt(0x3F00, At(kByteBuffer), handle, 1);
  if (r.Cf() || r.Ax() != 1) return -1;
  return memory_.Read8(At(kByteBuffer).seg, At(kByteBuffer).off);
}

int FileServices::WriteByte(uint16_t handle, uint8_t value) {
  if (flag_.IsSet() || handle == 0) return -1;
  memory_.Write8(At(kByteBuffer).seg, At(kByteBuffer).off, value);
  return WriteAll(handle, At(kByteBuffer), 1) ? 1 : -1;
}

int FileServices::ReadLine(uint16_t handle, pc::FarPtr buffer, uint16_t count) {
  std::string line;
  size_t consumed = 0;
  bool ended = false;
  while (line.size() < count && consumed < kMaxLineBytes) {
    const int b = ReadByte(handle);
    if (b < 0) {
      ended = true;
      break;
    }
    ++consumed;
    if (b == '\r') continue;
    if (b == '\n') break;
    line.push_back(char(b));
  }
  memory_.WriteFar(buffer.seg, buffer.off, line.c_str(), line.size() + 1);
  if (ended && consumed == 0) return -1;
  return int(consumed);
}

uint16_t FileServices::WriteLine(uint16_t handle, pc::FarPtr text) {
  if (flag_.IsSet() || handle == 0) return 0;
  std::optional<std::string> s = ReadText(text, kMaxLineBytes + 1);
  if (!s) return 0;
  if (!s->empty() && !WriteAll(handle, text, uint16_t(s->size()))) return 0;
  const pc::FarPtr crlf = At(kByteBuffer);
  memory_.Write8(crlf.seg, crlf.off, '\r');
  memory_.Write8(crlf.seg, uint16_t(crlf.off + 1), '\n');
  return WriteAll(handle, crlf, 2) ? 1 : 0;
}

int FileServices::WriteEndOfFile(uint16_t handle) { return WriteByte(handle, kEndOfFileMark); }

// --- whole files ---

long FileServices::ReadWholeFile(std::string_view name, pc::FarPtr buffer, uint16_t capacity) {
  flag_.Clear();
  if (!PutPath(name)) return -1;
  const uint16_t handle = Open(At(kPathBuffer), kOpenRead);
  if (handle == 0) return -1;
  const pc::Regs r = DosAt(0x3F00, buffer, handle, capacity);
  Close(handle);
  return r.Cf() ? -1 : long(r.Ax());
}

bool FileServices::WriteWholeFile(std::string_view name, pc::FarPtr data, uint16_t count) {
  flag_.Clear();
  if (!PutPath(name)) return false;
  const pc::Regs c = DosAt(0x3C00, At(kPathBuffer), 0, 0);
  if (c.Cf()) return false;
  const uint16_t handle = c.Ax();
  const bool written = count == 0 || WriteAll(handle, data, count);
  return Close(handle) && written;
}

}  // namespace kv
