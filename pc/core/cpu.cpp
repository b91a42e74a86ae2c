#include "pc/core/cpu.h"

#include <cmath>
#include <cstdio>

#include "pc/core/machine_events.h"

namespace pc {
namespace {
constexpr uint8_t kStubOp = 0xF1;
constexpr uint8_t kStubTag = 'N';
constexpr uint8_t kIret = 0xCF;
}  // namespace

Cpu::Cpu(Memory& memory, Clock& clock, CpuType type) : mem_(memory), clock_(clock), type_(type) {
  stubs_.reserve(256);
}

FarPtr Cpu::InstallStub(FarPtr at, Handler fn, uint32_t owner) {
  uint16_t id;
  if (!freeStubs_.empty()) {
    id = freeStubs_.back();
    freeStubs_.pop_back();
  } else {
    if (stubs_.size() >= 0xFFFF) throw MachineFault("too many handler stubs");
    id = uint16_t(stubs_.size());
    stubs_.emplace_back();
  }
  uint32_t lin = mem_.Linear(at.seg, at.off);
  stubs_[id] = Stub{std::move(fn), lin, owner, true};
  const uint8_t bytes[kStubSize] = {kStubOp, kStubTag, uint8_t(id), uint8_t(id >> 8), kIret};
  // Through Load: a BIOS stub lives in ROM.
  for (size_t i = 0; i < kStubSize; ++i)
    mem_.Load(mem_.Linear(at.seg, uint16_t(at.off + i)), {&bytes[i], 1});
  return at;
}

void Cpu::RemoveOwner(uint32_t owner) {
  for (size_t i = 0; i < stubs_.size(); ++i) {
    if (stubs_[i].live && stubs_[i].owner == owner) {
      stubs_[i] = Stub{};
      freeStubs_.push_back(uint16_t(i));
    }
  }
}

int Cpu::StubAt(FarPtr at) {
  // The stub's bytes as InstallStub laid them out: seg:off onwards, wrapping
  // inside the segment.
  if (mem_.Read16(at.seg, at.off) != (kStubOp | kStubTag << 8)) return -1;
  uint16_t id = mem_.Read16(at.seg, uint16_t(at.off + 2));
  uint32_t lin = mem_.Linear(at.seg, at.off);
  return id < stubs_.size() && stubs_[id].live && stubs_[id].linear == lin ? id : -1;
}

bool Cpu::IsNativeStub(FarPtr at) { return StubAt(at) >= 0; }

FarPtr Cpu::GetVector(uint8_t n) {
  // 0000:0000-03FF is below any wrap, so segment 0 reads it physically.
  uint16_t a = uint16_t(n * 4);
  FarPtr v;
  v.off = mem_.Read16(0, a);
  v.seg = mem_.Read16(0, uint16_t(a + 2));
  return v;
}

void Cpu::SetVector(uint8_t n, FarPtr v) {
  uint32_t a = uint32_t(n) * 4;
  mem_.WritePhys(a, uint8_t(v.off));
  mem_.WritePhys(a + 1, uint8_t(v.off >> 8));
  mem_.WritePhys(a + 2, uint8_t(v.seg));
  mem_.WritePhys(a + 3, uint8_t(v.seg >> 8));
}

void Cpu::Dispatch(FarPtr target, Regs& r, uint8_t vector) {
  int id = StubAt(target);
  if (id >= 0) {
    // Copy: the handler may remove its own owner (a program exiting).
    Handler fn = stubs_[id].fn;
    fn(r);
    return;
  }
  if (mem_.Read8(target.seg, target.off) == kIret) return;  // a dummy handler
  char msg[96];
  std::snprintf(msg, sizeof msg, "INT %02Xh: %04X:%04X holds no code this machine can run",
                unsigned(vector), unsigned(target.seg), unsigned(target.off));
  throw MachineFault(msg);
}

void Cpu::Int(uint8_t n, Regs& r) {
  if (nesting_ >= kMaxNesting) throw MachineFault("interrupt nesting too deep (stack overflow)");
  clock_.AdvanceCpuClocks(intCost_);
  bool savedIf = if_;
  r.SetFlag(kFlagIf, savedIf);
  if_ = false;
  ++nesting_;
  try {
    Dispatch(GetVector(n), r, n);
  } catch (...) {
    --nesting_;
    if_ = savedIf;
    throw;
  }
  --nesting_;
  if_ = savedIf;
  r.SetFlag(kFlagIf, savedIf);
  r.flags |= 0x0002;
  SafePoint();
}

void Cpu::CallFar(FarPtr target, Regs& r) {
  if (nesting_ >= kMaxNesting) throw MachineFault("interrupt nesting too deep (stack overflow)");
  bool savedIf = if_;
  r.SetFlag(kFlagIf, savedIf);
  ++nesting_;
  try {
    Dispatch(target, r, 0xFF);
  } catch (...) {
    --nesting_;
    if_ = savedIf;
    throw;
  }
  --nesting_;
  if_ = savedIf;  // the chained handler's IRET pops the flags PUSHF saved
  r.SetFlag(kFlagIf, savedIf);
}

namespace {
constexpr uint64_t kTimedLoopEntryClocks = 8;  // from the OUT that starts it to the IN that ends it
uint32_t Sixteenths(double clocks) {
  if (!(clocks > 0)) return 16;
  if (clocks > 100000) clocks = 100000;
  return uint32_t(std::llround(clocks * 16));
}
}  // namespace

void Cpu::SetLoopClocks(double cpuLoop, double fpuLoop) {
  loop16_[0] = Sixteenths(cpuLoop);
  loop16_[1] = Sixteenths(fpuLoop);
}

void Cpu::TimedLoop(LoopKind kind, uint32_t passes) {
  const uint64_t sixteenths = uint64_t(passes) * loop16_[kind == LoopKind::kFpu ? 1 : 0];
  clock_.AdvanceCpuClocks(kTimedLoopEntryClocks + (sixteenths + 8) / 16);
}

void Cpu::SetMemoryTiming(uint32_t loopClocks, uint32_t ram, uint32_t rom, uint32_t isa8, uint32_t video) {
  memLoop_ = loopClocks;
  ramAccess_ = ram;
  romAccess_ = rom;
  isa8Access_ = isa8;
  videoAccess_ = video;
}

uint32_t Cpu::TimedReadClocks(uint16_t seg, uint16_t off) const {
  const uint32_t linear = mem_.Linear(seg, off);
  uint32_t access;
  switch (mem_.KindAt(linear)) {
    case RegionKind::kRam:
      access = ramAccess_;
      break;
    case RegionKind::kDevice:
      // Display memory has its wait states; adapter RAM elsewhere (an EMS
      // frame) is plain 8-bit ISA.
      access = linear >= 0xA0000 && linear < 0xC0000 ? videoAccess_ : isa8Access_;
      break;
    case RegionKind::kRom:
      access = linear >= 0xF0000 ? romAccess_ : isa8Access_;
      break;
    default:
      access = isa8Access_;  // nothing answers: an 8-bit ISA cycle
      break;
  }
  return memLoop_ + access;
}

uint16_t Cpu::TimedReads(uint16_t seg, uint16_t off, uint32_t reads) {
  const uint16_t v = uint16_t(mem_.Read8(seg, off) | (mem_.Read8(seg, uint16_t(off + 1)) << 8));
  clock_.AdvanceCpuClocks(kTimedLoopEntryClocks + uint64_t(reads) * TimedReadClocks(seg, off));
  return v;
}

void Cpu::Sti() {
  if_ = true;
  SafePoint();
}

void Cpu::SafePoint() {
  if (nmiPending_ && nesting_ < kMaxNesting) {
    nmiPending_ = false;
    Regs scratch;
    Int(2, scratch);
  }
  // Each delivery runs with IF clear, so this only loops again for requests
  // that arrive while IF is set after the handler returns.
  for (int guard = 0; guard < 16 && if_ && source_ && source_->IntrAsserted(); ++guard) {
    if (nesting_ >= kMaxNesting) return;
    int vec = source_->Acknowledge();
    if (vec < 0) return;
    Regs scratch;  // an ISR saves and restores what it uses
    Int(uint8_t(vec), scratch);
  }
  if (hook_) hook_();
}

uint16_t Cpu::FlagsAfterWrite(uint16_t value) const {
  uint16_t v = uint16_t((value & 0x0FD5) | 0x0002);  // defined flag bits; bit 1 reads 1
  if (Is8086Class()) return uint16_t(v | 0xF000);    // bits 12-15 always set
  if (type_ == CpuType::k80286) return uint16_t(v & 0x0FFF);  // real mode clears 12-15
  return uint16_t(v | (value & 0x7000));  // 386+: IOPL and NT writable, bit 15 clear
}

uint8_t Cpu::ShiftRight8(uint8_t value, uint8_t count) const {
  unsigned c = count;
  if (type_ >= CpuType::k80188) c &= 31;
  return c >= 8 ? 0 : uint8_t(value >> c);
}

uint16_t Cpu::RepLodsWithOverride(uint16_t count) {
  // About 13 clocks an iteration; an interrupt is taken between iterations.
  const uint32_t kPerByte = 13;
  const bool losesRep = type_ == CpuType::k8088 || type_ == CpuType::k8086;
  uint32_t left = count;
  while (left) {
    uint32_t step = left < 64 ? left : 64;
    clock_.AdvanceCpuClocks(uint64_t(step) * kPerByte);
    left -= step;
    if (left && if_ && source_ && source_->IntrAsserted()) {
      SafePoint();
      // The Intel parts resume after the override prefix only: REP is lost.
      if (losesRep) return uint16_t(left);
    }
  }
  return 0;
}

int Cpu::PrefetchQueueBytes() const {
  switch (type_) {
    case CpuType::k8088:
    case CpuType::kV20:
    case CpuType::k80188:
      return 4;
    case CpuType::k8086:
    case CpuType::kV30:
    case CpuType::k80186:
      return 6;
    case CpuType::k80286:
      return 6;
    case CpuType::k80386:
      return 16;
    case CpuType::k80486:
      return 32;
  }
  return 6;
}

uint16_t Cpu::Smsw() const {
  if (type_ < CpuType::k80286) return 0xFFFF;  // no such instruction: not meaningful
  uint16_t msw = type_ == CpuType::k80286 ? 0xFFF0 : 0x0010;  // ET on a 387 board
  return uint16_t(msw | (v86_ ? 1 : 0));
}

uint32_t Cpu::Pushfd() const {
  uint32_t f = 0x0002;
  if (if_) f |= kFlagIf;
  return f;  // VM (bit 17) is never visible to the program itself
}

}  // namespace pc
