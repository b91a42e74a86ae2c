#include "link/dos_transfer_disk.h"

#include <algorithm>
#include <cctype>

#include "dosapi/dos_codes.h"
#include "dosapi/memory_blocks.h"

namespace kv {
namespace {
using dosapi::kAttrDirectory, dosapi::kDtaAttribute, dosapi::kDtaSize, dosapi::kDtaName;
constexpr int kMaxSkipped = 0x10000;  // empty entries one search steps over
}  // namespace

pc::Regs DosTransferDisk::Dos(pc::Regs r) {
  cpu_.Int(0x21, r);
  return r;
}

bool DosTransferDisk::PutPath(int slot, const std::string& text) {
  if (text.size() + 1 > kPathBytes) return false;
  if (work_ == 0) {
    work_ = dosapi::AllocateSegment(cpu_, kWorkParagraphs);
    if (work_ == 0) return false;
  }
  const uint16_t at = uint16_t(slot * kPathBytes);
  for (size_t i = 0; i < text.size(); ++i) memory_.Write8(work_, uint16_t(at + i), uint8_t(text[i]));
  memory_.Write8(work_, uint16_t(at + text.size()), 0);
  return true;
}

pc::Regs DosTransferDisk::PathCall(uint16_t ax, const std::string& path, uint16_t cx) {
  pc::Regs r;
  if (!PutPath(0, path)) {
    r.SetCf(true);
    return r;
  }
  r.SetAx(ax);
  r.SetCx(cx);
  r.ds = work_;
  r.SetDx(0);
  return Dos(r);
}

bool DosTransferDisk::Search(bool first, const std::string& pattern, uint8_t attributes, std::string* name,
                             uint32_t* size, uint8_t* attribute) {
  if (first && !PutPath(0, pattern)) return false;
  if (work_ == 0) return false;
  pc::Regs g;
  g.SetAh(0x2F);
  g = Dos(g);
  pc::Regs s;
  s.SetAh(0x1A);
  s.ds = work_;
  s.SetDx(kDtaOffset);
  Dos(s);
  pc::Regs r;
  r.SetAh(first ? 0x4E : 0x4F);
  r.SetCx(attributes);
  r.ds = work_;
  r.SetDx(0);
  r = Dos(r);
  pc::Regs back;
  back.SetAh(0x1A);
  back.ds = g.es;
  back.SetDx(g.Bx());
  Dos(back);
  if (r.Cf()) return false;
  *attribute = memory_.Read8(work_, uint16_t(kDtaOffset + kDtaAttribute));
  *size = uint32_t(memory_.Read16(work_, uint16_t(kDtaOffset + kDtaSize))) |
          uint32_t(memory_.Read16(work_, uint16_t(kDtaOffset + kDtaSize + 2))) << 16;
  name->clear();
  for (uint16_t i = 0; i < 13; ++i) {
    const uint8_t ch = memory_.Read8(work_, uint16_t(kDtaOffset + kDtaName + i));
    if (ch == 0) break;
    name->push_back(char(ch));
  }
  return true;
}

bool DosTransferDisk::NextNormal(bool first, const std::string& pattern, std::string* name, uint32_t* size) {
  uint8_t attribute = 0;
  for (int i = 0; i < kMaxSkipped; ++i) {
    if (!Search(first, pattern, 0, name, size, &attribute)) return false;
    first = false;
    if (*size != 0 && !(attribute & kAttrDirectory)) return true;
  }
  return false;
}

bool DosTransferDisk::CheckDirectory(std::string& path) {
  std::string s;
  for (char ch : path)
    if (ch != ' ') s.push_back(char(std::toupper(static_cast<unsigned char>(ch))));
  if (s.find_first_of("*?") != std::string::npos) return false;
  if (s.size() < 2 || s[1] != ':') {
    pc::Regs r;
    r.SetAh(0x19);
    r = Dos(r);
    s = std::string(1, char('A' + r.Al())) + ":" + s;
  }
  std::string rest = s.substr(2);
  if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
  while (rest.size() > 1 && rest.back() == '\\') rest.pop_back();
  const std::string bare = s.substr(0, 2) + rest;
  path = rest.size() == 1 ? bare : bare + "\\";
  if (rest.size() == 1) {
    // The root exists when the drive does.
    if (!PutPath(1, "")) return false;
    pc::Regs r;
    r.SetAh(0x47);
    r.SetDl(uint8_t(s[0] - 'A' + 1));
    r.ds = work_;
    r.SetSi(kPathBytes);
    return !Dos(r).Cf();
  }
  std::string name;
  uint32_t size = 0;
  uint8_t attribute = 0;
  return Search(true, bare, kAttrDirectory, &name, &size, &attribute) && (attribute & kAttrDirectory);
}

bool DosTransferDisk::MakeDirectory(const std::string& path) { return !PathCall(0x3900, path).Cf(); }
bool DosTransferDisk::RemoveDirectory(const std::string& path) { return !PathCall(0x3A00, path).Cf(); }
bool DosTransferDisk::Delete(const std::string& path) { return !PathCall(0x4100, path).Cf(); }

bool DosTransferDisk::FindFirst(const std::string& pattern, std::string* name, uint32_t* size) {
  return NextNormal(true, pattern, name, size);
}
bool DosTransferDisk::FindNext(std::string* name, uint32_t* size) { return NextNormal(false, {}, name, size); }

uint16_t DosTransferDisk::Create(const std::string& path) {
  const pc::Regs r = PathCall(0x3C00, path, 0);
  return r.Cf() ? 0 : r.Ax();
}

uint16_t DosTransferDisk::OpenRead(const std::string& path) {
  const pc::Regs r = PathCall(0x3D00, path);
  return r.Cf() ? 0 : r.Ax();
}

long DosTransferDisk::Read(uint16_t handle, uint8_t* data, uint16_t count) {
  if (buffer_ == 0 || count > bufferBytes_) return -1;
  pc::Regs r;
  r.SetAh(0x3F);
  r.SetBx(handle);
  r.SetCx(count);
  r.ds = buffer_;
  r.SetDx(0);
  r = Dos(r);
  if (r.Cf()) return -1;
  const uint16_t got = std::min(r.Ax(), count);
  memory_.ReadFar(buffer_, 0, data, got);
  return got;
}

long DosTransferDisk::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  if (buffer_ == 0 || count > bufferBytes_) return -1;
  memory_.WriteFar(buffer_, 0, data, count);
  pc::Regs r;
  r.SetAh(0x40);
  r.SetBx(handle);
  r.SetCx(count);
  r.ds = buffer_;
  r.SetDx(0);
  r = Dos(r);
  return r.Cf() ? -1 : long(std::min(r.Ax(), count));
}

bool DosTransferDisk::Close(uint16_t handle) {
  pc::Regs r;
  r.SetAh(0x3E);
  r.SetBx(handle);
  return !Dos(r).Cf();
}

bool DosTransferDisk::Rename(const std::string& from, const std::string& to) {
  if (!PutPath(1, to)) return false;
  pc::Regs r;
  if (!PutPath(0, from)) return false;
  r.SetAh(0x56);
  r.ds = work_;
  r.SetDx(0);
  r.es = work_;
  r.SetDi(kPathBytes);
  return !Dos(r).Cf();
}

bool DosTransferDisk::AllocBuffer(uint32_t bytes) {
  FreeBuffer();
  if (bytes == 0 || bytes > 0xFFFF) return false;
  buffer_ = dosapi::AllocateSegment(cpu_, uint16_t(dosapi::ParagraphsFor(bytes)));
  if (buffer_ == 0) return false;
  bufferBytes_ = bytes;
  return true;
}

void DosTransferDisk::FreeBuffer() {
  if (buffer_ == 0) return;
  dosapi::Free(cpu_, buffer_);
  buffer_ = 0;
  bufferBytes_ = 0;
}

void DosTransferDisk::Release() {
  FreeBuffer();
  if (work_ == 0) return;
  dosapi::Free(cpu_, work_);
  work_ = 0;
}

}  // namespace kv
