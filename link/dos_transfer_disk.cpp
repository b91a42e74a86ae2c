#include "link/dos_transfer_disk.h"

#include "dosapi/dos_codes.h"
#include "dosapi/memory_blocks.h"

namespace kv {

pc::Regs DosTransferDisk::Dos(pc::Regs r) {
  cpu_.Int(0x21, r);
  return r;
}

pc::FarPtr DosTransferDisk::PutPath(int slot, const std::string& text) {
  if (text.size() + 1 > kPathBytes) return {};
  if (work_ == 0) {
    work_ = dosapi::AllocateSegment(cpu_, kWorkParagraphs);
    if (work_ == 0) return {};
  }
  const uint16_t at = uint16_t(slot * kPathBytes);
  memory_.WriteFar(work_, at, text.data(), text.size());
  memory_.Write8(work_, uint16_t(at + text.size()), 0);
  return {at, work_};
}

std::string DosTransferDisk::ReadText(pc::FarPtr at, size_t max) {
  std::string s;
  for (size_t i = 0; i < max; ++i) {
    const uint8_t ch = memory_.Read8(at.seg, uint16_t(at.off + i));
    if (ch == 0) break;
    s.push_back(char(ch));
  }
  return s;
}

bool DosTransferDisk::DirectoryCall(uint8_t function, const std::string& path) {
  const pc::FarPtr p = PutPath(0, path);
  if (p.IsNull()) return false;
  pc::Regs r;
  r.SetAh(function);
  r.ds = p.seg;
  r.SetDx(p.off);
  return !Dos(r).Cf();
}

bool DosTransferDisk::CheckDirectory(std::string& path) {
  const pc::FarPtr p = PutPath(0, path);
  if (p.IsNull()) return false;
  const bool exists = files_.CheckDirectory(p) == 1;
  // The services normalise the text in place, whatever the answer.
  path = ReadText(p, kPathBytes);
  return exists;
}

bool DosTransferDisk::MakeDirectory(const std::string& path) {
  return DirectoryCall(dosapi::kDosMakeDirectory, path);
}

bool DosTransferDisk::RemoveDirectory(const std::string& path) {
  return DirectoryCall(dosapi::kDosRemoveDirectory, path);
}

bool DosTransferDisk::Found(uint32_t size, std::string* name, uint32_t* sizeOut) {
  if (size == 0) return false;
  *name = ReadText({kNameOffset, work_}, kNameBytes);
  *sizeOut = size;
  return true;
}

bool DosTransferDisk::FindFirst(const std::string& pattern, std::string* name, uint32_t* size) {
  const pc::FarPtr p = PutPath(0, pattern);
  if (p.IsNull()) return false;
  return Found(files_.FindFirstFile({kNameOffset, work_}, p), name, size);
}

bool DosTransferDisk::FindNext(std::string* name, uint32_t* size) {
  if (work_ == 0) return false;
  return Found(files_.FindNextFile({kNameOffset, work_}), name, size);
}

uint16_t DosTransferDisk::Create(const std::string& path) {
  const pc::FarPtr p = PutPath(0, path);
  return p.IsNull() ? 0 : files_.CreateFile(p);
}

uint16_t DosTransferDisk::OpenRead(const std::string& path) {
  const pc::FarPtr p = PutPath(0, path);
  return p.IsNull() ? 0 : files_.OpenFileRead(p);
}

long DosTransferDisk::Read(uint16_t handle, uint8_t* data, uint16_t count) {
  if (buffer_ == 0 || count > bufferBytes_) return -1;
  const long got = files_.ReadBytes(handle, {0, buffer_}, count);
  if (got > 0) memory_.ReadFar(buffer_, 0, data, size_t(got));
  return got;
}

long DosTransferDisk::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  if (buffer_ == 0 || count > bufferBytes_) return -1;
  memory_.WriteFar(buffer_, 0, data, count);
  // The services write all of it or report a failure.
  return files_.WriteFile(handle, {0, buffer_}, count) ? long(count) : -1;
}

bool DosTransferDisk::Close(uint16_t handle) { return files_.CloseFile(handle) == 1; }

bool DosTransferDisk::Delete(const std::string& path) {
  const pc::FarPtr p = PutPath(0, path);
  return !p.IsNull() && files_.DeleteFile(p);
}

bool DosTransferDisk::Rename(const std::string& from, const std::string& to) {
  const pc::FarPtr f = PutPath(0, from), t = PutPath(1, to);
  return !f.IsNull() && !t.IsNull() && files_.RenameFile(f, t);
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
