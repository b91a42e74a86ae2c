#include "modules/command/int_dos_api.h"

#include <algorithm>

#include "dosapi/bios_data_area.h"
#include "dosapi/memory_blocks.h"

namespace cmd {
namespace {

constexpr size_t kMaxEnvironment = 0x8000;  // DOS never copies more

}  // namespace

pc::Regs IntDosApi::Call(pc::Regs r, uint8_t vector) {
  r.SetCf(false);
  cpu_.Int(vector, r);
  return r;
}

IntDosApi::~IntDosApi() { cpu_.RemoveOwner(owner_); }

bool IntDosApi::Init() {
  if (kv::dosapi::Resize(cpu_, psp_, uint16_t(0x10 + kScratchParas)).ok()) {
    seg_ = uint16_t(psp_ + 0x10);
  } else {
    seg_ = kv::dosapi::AllocateSegment(cpu_, kScratchParas);
    if (seg_ == 0) return false;
  }
  // Our own disk-error handler in front of the one we were given. DOS puts
  // the old vector back from our PSP when we end.
  pc::Regs r;
  r.SetAx(0x3524);
  pc::Regs old = Call(r);
  previousInt24_ = pc::FarPtr{old.Bx(), old.es};
  pc::FarPtr stub = cpu_.InstallStub(pc::FarPtr{kCritStub, seg_},
                                     [this](pc::Regs& regs) { OnCriticalError(regs); }, owner_);
  r = {};
  r.SetAx(0x2524);
  r.ds = stub.seg;
  r.SetDx(stub.off);
  Call(r);
  // And our own Ctrl-C handler; DOS puts the old one back when we end.
  pc::FarPtr breakStub = cpu_.InstallStub(pc::FarPtr{kBreakStub, seg_},
                                          [this](pc::Regs& regs) { OnBreak(regs); }, owner_);
  r = {};
  r.SetAx(0x2523);
  r.ds = breakStub.seg;
  r.SetDx(breakStub.off);
  Call(r);
  return true;
}

void IntDosApi::OnBreak(pc::Regs& r) {
  // A program of ours is running: carry set has DOS end it, and EXEC
  // returns to us. The interpreter itself: back to the prompt.
  if (inChild_) {
    r.SetCf(true);
    return;
  }
  throw CommandBreak{};
}

bool IntDosApi::VolumeSerial(uint8_t drive, uint32_t* serial) {
  if (seg_ == 0) return false;
  pc::Regs r;
  r.SetAx(0x440D);
  r.SetBl(uint8_t(drive + 1));
  r.SetCx(0x0866);
  r.ds = seg_;
  r.SetDx(kDirBuffer);
  if (Call(r).Cf()) return false;
  *serial = mem_.Read32(seg_, uint16_t(kDirBuffer + 2));
  return true;
}

void IntDosApi::Abandon() {
  const std::set<uint16_t> left = open_;
  for (uint16_t h : left) Close(h);
  open_.clear();
}

void IntDosApi::OnCriticalError(pc::Regs& r) {
  // Abort would end the process. While one of our programs runs that is the
  // program, as it should be; when it is the interpreter itself, the
  // command in progress is given up instead and the prompt comes back:
  // DOS is told to fail the call (or ignore it, before fail existed) and
  // every further error of the same command fails without asking.
  const uint8_t giveUp = (r.Ah() & 0x08) ? 3 : 0;
  if (aborted_ && !inChild_) {
    r.SetAl(giveUp);
    return;
  }
  if (previousInt24_.IsNull()) {
    r.SetAl(giveUp);
  } else {
    cpu_.CallFar(previousInt24_, r);
  }
  if (r.Al() == 2 && !inChild_) {
    aborted_ = true;
    r.SetAl(giveUp);
  }
}

void IntDosApi::PutPath(uint16_t off, std::string_view path) {
  size_t n = std::min(path.size(), kPathMax);
  mem_.WriteFar(seg_, off, path.data(), n);
  mem_.Write8(seg_, uint16_t(off + n), 0);
}

uint16_t IntDosApi::PathCall(uint16_t ax, std::string_view path, pc::Regs* out) {
  PutPath(kPathA, path);
  pc::Regs r;
  r.SetAx(ax);
  r.ds = seg_;
  r.SetDx(kPathA);
  pc::Regs res = Call(r);
  if (out) *out = res;
  return Result(res);
}

void IntDosApi::Write(std::string_view text) {
  if (seg_ == 0) {
    // No scratch area yet: one character at a time through the console.
    for (char ch : text) {
      pc::Regs c;
      c.SetAh(0x02);
      c.SetDl(uint8_t(ch));
      Call(c);
    }
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    uint16_t n = uint16_t(std::min<size_t>(text.size() - done, kIoBufferSize));
    mem_.WriteFar(seg_, kIoBuffer, text.data() + done, n);
    pc::Regs r;
    r.SetAh(0x40);
    r.SetBx(1);
    r.SetCx(n);
    r.ds = seg_;
    r.SetDx(kIoBuffer);
    pc::Regs res = Call(r);
    if (res.Cf()) {
      // Standard output not open: the console character call still works.
      for (size_t i = done; i < done + n; ++i) {
        pc::Regs c;
        c.SetAh(0x02);
        c.SetDl(uint8_t(text[i]));
        Call(c);
      }
    }
    done += n;
  }
}

std::string IntDosApi::ReadLine() {
  mem_.Write8(seg_, kLineBuffer, 128);
  mem_.Write8(seg_, kLineBuffer + 1, 0);
  pc::Regs r;
  r.SetAh(0x0A);
  r.ds = seg_;
  r.SetDx(kLineBuffer);
  Call(r);
  size_t n = std::min<size_t>(mem_.Read8(seg_, kLineBuffer + 1), 127);
  std::string line(n, '\0');
  mem_.ReadFar(seg_, kLineBuffer + 2, line.data(), n);
  return line;
}

char IntDosApi::ReadKey() {
  pc::Regs r;
  r.SetAh(0x08);
  return char(Call(r).Al());
}

void IntDosApi::ClearScreen() {
  pc::Regs r;
  r.SetAh(0x0F);
  pc::Regs mode = Call(r, 0x10);
  uint8_t cols = mode.Ah() ? mode.Ah() : 80;
  uint8_t rows = uint8_t(mem_.Read8(kv::bda::kSegment, kv::bda::kVideoRows) + 1);
  if (rows < 25 || rows > 60) rows = 25;
  r = {};
  r.SetAx(0x0600);
  r.SetBh(0x07);
  r.SetCx(0);
  r.SetDh(uint8_t(rows - 1));
  r.SetDl(uint8_t(cols - 1));
  Call(r, 0x10);
  r = {};
  r.SetAh(0x02);
  r.SetBh(mode.Bh());
  r.SetDx(0);
  Call(r, 0x10);
}

uint16_t IntDosApi::VersionWord() {
  pc::Regs r;
  r.SetAx(0x3000);
  pc::Regs v = Call(r);
  return uint16_t(v.Al() << 8 | v.Ah());
}

bool IntDosApi::IsDrDos() {
  // DR DOS answers 4452h with its release code; it also reports 3.31.
  pc::Regs r;
  r.SetAx(0x4452);
  r.flags |= pc::kFlagCf;
  cpu_.Int(0x21, r);
  if (!r.Cf() && r.Ax() >= 0x1060 && r.Ax() <= 0x1072) return true;
  return VersionWord() == 0x031F;
}

uint8_t IntDosApi::CurrentDrive() {
  pc::Regs r;
  r.SetAh(0x19);
  return Call(r).Al();
}

void IntDosApi::SelectDrive(uint8_t drive) {
  pc::Regs r;
  r.SetAh(0x0E);
  r.SetDl(drive);
  Call(r);
}

uint16_t IntDosApi::CurrentDir(uint8_t drive, std::string* dir) {
  mem_.Write8(seg_, kDirBuffer, 0);
  pc::Regs r;
  r.SetAh(0x47);
  r.SetDl(uint8_t(drive + 1));
  r.ds = seg_;
  r.SetSi(kDirBuffer);
  pc::Regs res = Call(r);
  if (res.Cf()) return Result(res);
  dir->clear();
  for (uint16_t i = 0; i < 64; ++i) {
    char c = char(mem_.Read8(seg_, uint16_t(kDirBuffer + i)));
    if (!c) break;
    dir->push_back(c);
  }
  return 0;
}

uint16_t IntDosApi::ChangeDir(std::string_view path) { return PathCall(0x3B00, path); }
uint16_t IntDosApi::MakeDir(std::string_view path) { return PathCall(0x3900, path); }
uint16_t IntDosApi::RemoveDir(std::string_view path) { return PathCall(0x3A00, path); }
uint16_t IntDosApi::Delete(std::string_view path) { return PathCall(0x4100, path); }

bool IntDosApi::FreeSpace(uint8_t drive, uint32_t* bytes) {
  pc::Regs r;
  r.SetAh(0x36);
  r.SetDl(uint8_t(drive + 1));
  pc::Regs res = Call(r);
  if (res.Ax() == 0xFFFF) return false;
  uint64_t b = uint64_t(res.Ax()) * res.Bx() * res.Cx();
  *bytes = uint32_t(std::min<uint64_t>(b, 0xFFFFFFFFu));
  return true;
}

void IntDosApi::ReadDta(FindEntry* out) {
  out->attr = mem_.Read8(seg_, kDta + 0x15);
  out->time = mem_.Read16(seg_, kDta + 0x16);
  out->date = mem_.Read16(seg_, kDta + 0x18);
  out->size = mem_.Read32(seg_, kDta + 0x1A);
  out->name.clear();
  for (uint16_t i = 0; i < 13; ++i) {
    char c = char(mem_.Read8(seg_, uint16_t(kDta + 0x1E + i)));
    if (!c) break;
    out->name.push_back(c);
  }
}

uint16_t IntDosApi::FindFirst(std::string_view pattern, uint8_t attr, FindEntry* out) {
  pc::Regs r;
  r.SetAh(0x1A);
  r.ds = seg_;
  r.SetDx(kDta);
  Call(r);
  PutPath(kPathA, pattern);
  r = {};
  r.SetAh(0x4E);
  r.SetCx(attr);
  r.ds = seg_;
  r.SetDx(kPathA);
  pc::Regs res = Call(r);
  if (res.Cf()) return Result(res);
  ReadDta(out);
  return 0;
}

uint16_t IntDosApi::FindNext(FindEntry* out) {
  pc::Regs r;
  r.SetAh(0x1A);
  r.ds = seg_;
  r.SetDx(kDta);
  Call(r);
  r = {};
  r.SetAh(0x4F);
  pc::Regs res = Call(r);
  if (res.Cf()) return Result(res);
  ReadDta(out);
  return 0;
}

uint16_t IntDosApi::GetAttributes(std::string_view path, uint8_t* attr) {
  pc::Regs res;
  uint16_t err = PathCall(0x4300, path, &res);
  if (!err) *attr = res.Cl();
  return err;
}

uint16_t IntDosApi::Rename(std::string_view from, std::string_view to) {
  PutPath(kPathA, from);
  PutPath(kPathB, to);
  pc::Regs r;
  r.SetAh(0x56);
  r.ds = seg_;
  r.SetDx(kPathA);
  r.es = seg_;
  r.SetDi(kPathB);
  return Result(Call(r));
}

uint16_t IntDosApi::Open(std::string_view path, uint8_t mode, uint16_t* handle) {
  pc::Regs res;
  uint16_t err = PathCall(uint16_t(0x3D00 | mode), path, &res);
  if (!err) {
    *handle = res.Ax();
    open_.insert(*handle);
  }
  return err;
}

uint16_t IntDosApi::Create(std::string_view path, uint16_t* handle) {
  PutPath(kPathA, path);
  pc::Regs r;
  r.SetAh(0x3C);
  r.SetCx(0);
  r.ds = seg_;
  r.SetDx(kPathA);
  pc::Regs res = Call(r);
  if (res.Cf()) return Result(res);
  *handle = res.Ax();
  open_.insert(*handle);
  return 0;
}

uint16_t IntDosApi::Read(uint16_t handle, std::vector<uint8_t>* data, uint16_t max) {
  pc::Regs r;
  r.SetAh(0x3F);
  r.SetBx(handle);
  r.SetCx(std::min(max, kIoBufferSize));
  r.ds = seg_;
  r.SetDx(kIoBuffer);
  pc::Regs res = Call(r);
  data->clear();
  if (res.Cf()) return Result(res);
  data->resize(std::min(res.Ax(), kIoBufferSize));
  mem_.ReadFar(seg_, kIoBuffer, data->data(), data->size());
  return 0;
}

uint16_t IntDosApi::WriteHandle(uint16_t handle, const uint8_t* data, uint16_t n, uint16_t* written) {
  *written = 0;
  while (*written < n) {
    uint16_t chunk = std::min<uint16_t>(uint16_t(n - *written), kIoBufferSize);
    mem_.WriteFar(seg_, kIoBuffer, data + *written, chunk);
    pc::Regs r;
    r.SetAh(0x40);
    r.SetBx(handle);
    r.SetCx(chunk);
    r.ds = seg_;
    r.SetDx(kIoBuffer);
    pc::Regs res = Call(r);
    if (res.Cf()) return Result(res);
    *written = uint16_t(*written + std::min(res.Ax(), chunk));
    if (res.Ax() < chunk) break;  // disk full
  }
  return 0;
}

uint16_t IntDosApi::SeekEnd(uint16_t handle) {
  pc::Regs r;
  r.SetAx(0x4202);
  r.SetBx(handle);
  return Result(Call(r));
}

uint16_t IntDosApi::Close(uint16_t handle) {
  pc::Regs r;
  r.SetAh(0x3E);
  r.SetBx(handle);
  open_.erase(handle);
  return Result(Call(r));
}

uint16_t IntDosApi::GetFileTime(uint16_t handle, uint16_t* date, uint16_t* time) {
  pc::Regs r;
  r.SetAx(0x5700);
  r.SetBx(handle);
  pc::Regs res = Call(r);
  if (res.Cf()) return Result(res);
  *time = res.Cx();
  *date = res.Dx();
  return 0;
}

uint16_t IntDosApi::SetFileTime(uint16_t handle, uint16_t date, uint16_t time) {
  pc::Regs r;
  r.SetAx(0x5701);
  r.SetBx(handle);
  r.SetCx(time);
  r.SetDx(date);
  return Result(Call(r));
}

uint16_t IntDosApi::Duplicate(uint16_t handle, uint16_t* copy) {
  pc::Regs r;
  r.SetAh(0x45);
  r.SetBx(handle);
  pc::Regs res = Call(r);
  if (res.Cf()) return Result(res);
  *copy = res.Ax();
  open_.insert(*copy);
  return 0;
}

uint16_t IntDosApi::ForceDuplicate(uint16_t handle, uint16_t target) {
  pc::Regs r;
  r.SetAh(0x46);
  r.SetBx(handle);
  r.SetCx(target);
  return Result(Call(r));
}

uint16_t IntDosApi::Exec(std::string_view path, std::string_view tail, uint8_t* exitCode) {
  PutPath(kPathA, path);
  // Tail: count, the characters, CR (not counted).
  size_t n = std::min<size_t>(tail.size(), 126);
  mem_.Write8(seg_, kTail, uint8_t(n));
  mem_.WriteFar(seg_, kTail + 1, tail.data(), n);
  mem_.Write8(seg_, uint16_t(kTail + 1 + n), 0x0D);
  // A blank FCB: drive 0, name and extension blank.
  mem_.FillFar(seg_, kBlankFcb, 0, 37);
  mem_.FillFar(seg_, kBlankFcb + 1, ' ', 11);
  // Parameter block: environment 0 (a copy of ours), tail, FCB 1, FCB 2.
  mem_.Write16(seg_, kExecBlock + 0, 0);
  mem_.Write16(seg_, kExecBlock + 2, kTail);
  mem_.Write16(seg_, kExecBlock + 4, seg_);
  mem_.Write16(seg_, kExecBlock + 6, kBlankFcb);
  mem_.Write16(seg_, kExecBlock + 8, seg_);
  mem_.Write16(seg_, kExecBlock + 10, kBlankFcb);
  mem_.Write16(seg_, kExecBlock + 12, seg_);
  pc::Regs r;
  r.SetAx(0x4B00);
  r.ds = seg_;
  r.SetDx(kPathA);
  r.es = seg_;
  r.SetBx(kExecBlock);
  inChild_ = true;
  pc::Regs res = Call(r);
  inChild_ = false;
  if (res.Cf()) return Result(res);
  r = {};
  r.SetAh(0x4D);
  *exitCode = Call(r).Al();
  return 0;
}

size_t IntDosApi::EnvironmentCapacity(uint16_t envSeg) {
  uint16_t mcb = uint16_t(envSeg - 1);
  uint8_t kind = mem_.Read8(mcb, 0);
  if (kind == 'M' || kind == 'Z') return std::min<size_t>(size_t(mem_.Read16(mcb, 3)) * 16, kMaxEnvironment);
  return kMaxEnvironment;
}

std::vector<uint8_t> IntDosApi::ReadEnvironment(size_t* capacity) {
  uint16_t envSeg = mem_.Read16(psp_, 0x2C);
  if (envSeg == 0) {
    *capacity = 0;
    return {};
  }
  *capacity = EnvironmentCapacity(envSeg);
  std::vector<uint8_t> bytes(*capacity);
  mem_.ReadFar(envSeg, 0, bytes.data(), bytes.size());
  return bytes;
}

bool IntDosApi::WriteEnvironment(const std::vector<uint8_t>& bytes) {
  uint16_t envSeg = mem_.Read16(psp_, 0x2C);
  if (envSeg == 0 || bytes.size() > EnvironmentCapacity(envSeg)) return false;
  mem_.WriteFar(envSeg, 0, bytes.data(), bytes.size());
  return true;
}

bool IntDosApi::ResizeEnvironment(size_t bytes) {
  bytes = std::min(bytes, kMaxEnvironment);
  uint16_t paras = uint16_t((bytes + 15) / 16);
  uint16_t envSeg = mem_.Read16(psp_, 0x2C);
  if (envSeg != 0 && kv::dosapi::Resize(cpu_, envSeg, paras).ok()) return true;
  const uint16_t fresh = kv::dosapi::AllocateSegment(cpu_, paras);
  if (fresh == 0) return false;
  mem_.FillFar(fresh, 0, 0, size_t(paras) * 16);
  if (envSeg != 0) {
    std::vector<uint8_t> old(std::min(EnvironmentCapacity(envSeg), size_t(paras) * 16));
    mem_.ReadFar(envSeg, 0, old.data(), old.size());
    mem_.WriteFar(fresh, 0, old.data(), old.size());
    kv::dosapi::Free(cpu_, envSeg);
  } else {
    mem_.Write16(fresh, 0, 0);
  }
  mem_.Write16(psp_, 0x2C, fresh);
  return true;
}

void IntDosApi::GetDate(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday) {
  pc::Regs r;
  r.SetAh(0x2A);
  pc::Regs res = Call(r);
  *year = res.Cx();
  *month = res.Dh();
  *day = res.Dl();
  *weekday = res.Al();
}

void IntDosApi::GetTime(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths) {
  pc::Regs r;
  r.SetAh(0x2C);
  pc::Regs res = Call(r);
  *hour = res.Ch();
  *minute = res.Cl();
  *second = res.Dh();
  *hundredths = res.Dl();
}

}  // namespace cmd
