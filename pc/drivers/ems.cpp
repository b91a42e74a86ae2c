/*
 * Answers INT 67h as an expanded memory manager whose pages are real buffers. Install points the
 * vector at a stub that runs Int67, which handles the older calls itself and hands the rest to
 * Functions40 when the profile is 4.0. Handles list pool indices, map_ says which handle and
 * logical page each physical page shows, and Show carries one map_ entry over to the machine's
 * memory. So a change to map_ has to be followed by Show, and by then the entry may not name a
 * page its handle has lost.
 */
#include "pc/drivers/ems.h"

#include <algorithm>
#include <cstring>

namespace pc::drivers {
namespace {
// Status codes in AH.
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kMalfunction = 0x80;
constexpr uint8_t kBadHandle = 0x83;
constexpr uint8_t kBadFunction = 0x84;
constexpr uint8_t kNoHandles = 0x85;
constexpr uint8_t kContextSaved = 0x86;
constexpr uint8_t kMoreThanTotal = 0x87;
constexpr uint8_t kMoreThanFree = 0x88;
constexpr uint8_t kZeroPages = 0x89;
constexpr uint8_t kBadLogical = 0x8A;
constexpr uint8_t kBadPhysical = 0x8B;
constexpr uint8_t kAlreadySaved = 0x8D;
constexpr uint8_t kNotSaved = 0x8E;
constexpr uint8_t kBadSubfunction = 0x8F;
constexpr uint8_t kNameNotFound = 0xA0;
constexpr uint8_t kNameExists = 0xA1;

constexpr uint16_t kConventionalFirst = 0x4000;  // the lowest page DOS can spare
constexpr uint16_t kRawPageParas = 0x0400;       // raw pages are 16 KB
constexpr uint16_t kAlternateSets = 7;
}  // namespace

ExpandedMemory::ExpandedMemory(Memory& mem, Cpu& cpu, const EmsProfile& profile, uint32_t baseKb)
    : mem_(mem), cpu_(cpu), profile_(profile), owner_(cpu.NewOwner()) {
  // Only empty slots are made here; Resize creates a page's buffer the first time the page is
  // handed out.
  pool_.resize(profile_.pages);
  poolUsed_.assign(profile_.pages, false);
  handles_.resize(profile_.handles);
  // Physical pages in address order: conventional memory (4.0) first, then
  // the frame; the frame's pages are numbered 0-3 wherever they sit.
  if (Is40() && profile_.conventional) {
    uint16_t n = 4;
    // baseKb * 64 is the end of base memory in paragraphs. With 640 KB that is 0xA000, so segments
    // 0x4000 to 0x9C00 give 24 pages, numbered 4 to 27.
    for (uint32_t seg = kConventionalFirst; seg + 0x400 <= baseKb * 64 && seg < 0xA000; seg += 0x400)
      phys_.push_back({uint16_t(seg), n++});
  }
  for (uint16_t i = 0; i < 4; ++i) phys_.push_back({uint16_t(profile_.frame + i * 0x400), i});
  // map_ runs parallel to phys_ by index, so this order must not change once map_ is in use.
  std::sort(phys_.begin(), phys_.end(), [](auto& a, auto& b) { return a.segment < b.segment; });
  map_.resize(phys_.size());

  // Handle 0 belongs to the operating system; then what programs loaded
  // before ours hold.
  handles_[0].open = true;
  uint16_t h = 0;
  for (uint16_t i = 0; i < profile_.usedHandles; ++i) {
    // The first handle takes the remainder: 9 pages over 2 handles give 5 and 4. A count of 0
    // handles never reaches the division.
    uint16_t share = uint16_t(profile_.usedPages / profile_.usedHandles +
                              (i == 0 ? profile_.usedPages % profile_.usedHandles : 0));
    Allocate(share, &h, true);
  }
}

ExpandedMemory::~ExpandedMemory() {
  // The pool goes with the driver: give every mapped page its own memory back.
  for (size_t i = 0; i < phys_.size(); ++i)
    if (map_[i].handle != kUnmapped) mem_.MapRam(uint32_t(phys_[i].segment) << 4, kPageBytes);
  // Has to follow the loop, which turns mapped frame pages into plain RAM.
  if (frameMapped_) mem_.MapOpenBus(uint32_t(profile_.frame) << 4, 4 * kPageBytes);
  // The stub holds a pointer to this object, so it must not outlive it.
  cpu_.RemoveOwner(owner_);
}

void ExpandedMemory::MapFrame() {
  mem_.MapRam(uint32_t(profile_.frame) << 4, 4 * kPageBytes);
  frameMapped_ = true;
}

void ExpandedMemory::Install(uint16_t driverSeg, uint16_t entryOff) {
  FarPtr entry{entryOff, driverSeg};
  cpu_.InstallStub(entry, [this](Regs& r) { Int67(r); }, owner_);
  cpu_.SetVector(0x67, entry);
}

uint16_t ExpandedMemory::freePages() const {
  return uint16_t(std::count(poolUsed_.begin(), poolUsed_.end(), false));
}

uint16_t ExpandedMemory::openHandles() const {
  return uint16_t(std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.open; }));
}

// Page numbers are not indices: with 24 conventional pages below the frame, page 0 is index 24 and
// page 4 is index 0. Returns -1 for an unknown number.
int ExpandedMemory::PhysIndex(uint16_t number) const {
  for (size_t i = 0; i < phys_.size(); ++i)
    if (phys_[i].number == number) return int(i);
  return -1;
}

// A zero count is checked first, then free handles, then total and free pages, so a request that
// is wrong in several ways gets the first of these codes. *handle is written only on success.
uint8_t ExpandedMemory::Allocate(uint16_t count, uint16_t* handle, bool allowZero) {
  if (count == 0 && !allowZero) return kZeroPages;
  int free = -1;
  for (size_t i = 1; i < handles_.size(); ++i)
    if (!handles_[i].open) {
      free = int(i);
      break;
    }
  if (free < 0) return kNoHandles;
  if (count > profile_.pages) return kMoreThanTotal;
  if (count > freePages()) return kMoreThanFree;
  Handle& h = handles_[size_t(free)];
  h = Handle{};
  h.open = true;
  if (uint8_t e = Resize(uint16_t(free), count)) {
    h.open = false;
    return e;
  }
  *handle = uint16_t(free);
  return kOk;
}

// 0 can stand for failure because Allocate never returns handle 0. Names are cut at eight
// characters and padded with NULs, with no check for duplicates.
uint16_t ExpandedMemory::AllocateResident(uint16_t pages, const char* name, uint8_t fill) {
  uint16_t h = 0;
  if (Allocate(pages, &h, false) != kOk) return 0;
  std::array<char, 8> n{};
  for (size_t i = 0; i < n.size() && name[i]; ++i) n[i] = name[i];
  handles_[h].name = n;
  for (uint16_t page : handles_[h].pages) pool_[page]->fill(fill);
  return h;
}

std::vector<uint8_t> ExpandedMemory::PageBytes(uint16_t handle, uint16_t logical) const {
  if (handle >= handles_.size() || !handles_[handle].open || logical >= handles_[handle].pages.size()) return {};
  // A mapped page shows these very bytes in the frame.
  const auto& page = *pool_[handles_[handle].pages[logical]];
  return std::vector<uint8_t>(page.begin(), page.end());
}

// Grows or shrinks a handle's page list. Both refusals come before the first change, so a failed
// call leaves the handle as it was. Going from 2 to 5 pages needs 3 free ones.
uint8_t ExpandedMemory::Resize(uint16_t handle, uint16_t count) {
  Handle& h = handles_[handle];
  if (count > profile_.pages) return kMoreThanTotal;
  if (count > h.pages.size() && count - h.pages.size() > freePages()) return kMoreThanFree;
  while (h.pages.size() > count) {
    // Taking pages from the end keeps the logical numbers of the others. The page is popped before
    // map_ is searched, so going from 3 to 2 pages finds the mappings of logical page 2.
    uint16_t p = h.pages.back();
    h.pages.pop_back();
    poolUsed_[p] = false;
    // A page that goes away is no longer shown anywhere.
    for (size_t i = 0; i < map_.size(); ++i)
      if (map_[i].handle == handle && map_[i].logical >= h.pages.size()) {
        map_[i] = Mapping{};
        Show(i);
      }
  }
  for (uint16_t p = 0; h.pages.size() < count && p < poolUsed_.size(); ++p) {
    if (poolUsed_[p]) continue;
    poolUsed_[p] = true;
    if (!pool_[p]) pool_[p] = std::make_unique<std::array<uint8_t, kPageBytes>>();
    // A reused buffer still holds its last owner's bytes.
    pool_[p]->fill(0);
    h.pages.push_back(p);
  }
  return kOk;
}

// Makes the machine's memory match map_[i]. The entry must be unmapped or name a page the handle
// has, as nothing is checked here.
void ExpandedMemory::Show(size_t i) {
  const uint32_t at = uint32_t(phys_[i].segment) << 4;
  const Mapping& m = map_[i];
  if (m.handle == kUnmapped) {
    mem_.MapRam(at, kPageBytes);
    return;
  }
  uint8_t* bytes = pool_[handles_[m.handle].pages[m.logical]]->data();
  // The buffer itself is mapped, so writes land in the pool and nothing is copied back on a remap.
  // Two windows showing one logical page share its bytes.
  mem_.MapBuffer(at, kPageBytes, bytes, kPageBytes, true);
}

// Unmapping needs a valid handle too, since that check comes first.
uint8_t ExpandedMemory::Map(uint16_t physNumber, uint16_t logical, uint16_t handle) {
  if (!ValidHandle(handle)) return kBadHandle;
  int i = PhysIndex(physNumber);
  if (i < 0) return kBadPhysical;
  // With 3.2, 0xFFFF is taken as a logical page and refused as out of range.
  if (logical == kUnmapped && Is40()) {
    map_[size_t(i)] = Mapping{};
  } else {
    if (logical >= handles_[handle].pages.size()) return kBadLogical;
    map_[size_t(i)] = Mapping{handle, logical};
  }
  Show(size_t(i));
  return kOk;
}

std::vector<uint32_t> ExpandedMemory::Context() const {
  std::vector<uint32_t> ctx;
  // Handle in the high word, logical page in the low: handle 1, page 2 is 0x00010002, and an
  // unmapped entry is 0xFFFFFFFF.
  for (const Mapping& m : map_) ctx.push_back(uint32_t(m.handle) << 16 | m.logical);
  return ctx;
}

// Entries may come straight from a program's memory, so each is checked before Show uses it as an
// index. A wrong length changes nothing.
bool ExpandedMemory::SetContext(const std::vector<uint32_t>& ctx) {
  if (ctx.size() != map_.size()) return false;
  for (size_t i = 0; i < ctx.size(); ++i) {
    Mapping m{uint16_t(ctx[i] >> 16), uint16_t(ctx[i])};
    // A context naming pages that are gone maps nothing there.
    if (m.handle != kUnmapped && (!ValidHandle(m.handle) || m.logical >= handles_[m.handle].pages.size()))
      m = Mapping{};
    map_[i] = m;
    Show(i);
  }
  return true;
}

void ExpandedMemory::Int67(Regs& r) {
  const uint8_t fn = r.Ah();
  auto status = [&](uint8_t s) { r.SetAh(s); };
  if (!profile_.active) return status(kMalfunction);
  const size_t contextBytes = map_.size() * 4;
  switch (fn) {
    case 0x40: return status(kOk);
    case 0x41:
      r.SetBx(profile_.frame);
      return status(kOk);
    case 0x42:
      r.SetBx(faults_.noPages ? 0 : freePages());
      r.SetDx(profile_.pages);
      return status(kOk);
    case 0x43: {
      if (faults_.noHandles) return status(kNoHandles);
      if (faults_.noPages) return status(kMoreThanFree);
      uint16_t h = 0;
      uint8_t s = Allocate(r.Bx(), &h, false);
      if (s == kOk) r.SetDx(h);
      return status(s);
    }
    case 0x44: {
      // 3.2 knows only the four frame pages.
      if (!Is40() && r.Al() > 3) return status(kBadPhysical);
      // Unmapping, with BX 0xFFFF, gets past this fault.
      if (faults_.mapError && r.Bx() != kUnmapped) return status(kBadLogical);
      return status(Map(r.Al(), r.Bx(), r.Dx()));
    }
    case 0x45: {
      uint16_t h = r.Dx();
      if (!ValidHandle(h)) return status(kBadHandle);
      if (handles_[h].saved) return status(kContextSaved);
      // Empties the list first, so that windows showing these pages are cleared and the pool gets
      // them back before the handle is reset.
      Resize(h, 0);
      // The operating system's handle stays open with no pages.
      if (h != 0) handles_[h] = Handle{};
      return status(kOk);
    }
    case 0x46:
      r.SetAl(Is40() ? 0x40 : 0x32);
      return status(kOk);
    case 0x47: {
      uint16_t h = r.Dx();
      if (!ValidHandle(h)) return status(kBadHandle);
      if (handles_[h].saved) return status(kAlreadySaved);
      // Covers every physical page, not just those showing this handle.
      handles_[h].saved = Context();
      return status(kOk);
    }
    case 0x48: {
      uint16_t h = r.Dx();
      if (!ValidHandle(h)) return status(kBadHandle);
      if (!handles_[h].saved) return status(kNotSaved);
      SetContext(*handles_[h].saved);
      // A second restore then gets 8Eh, and 45h can release the handle again.
      handles_[h].saved.reset();
      return status(kOk);
    }
    case 0x4B:
      r.SetBx(openHandles());
      return status(kOk);
    case 0x4C:
      if (!ValidHandle(r.Dx())) return status(kBadHandle);
      r.SetBx(uint16_t(handles_[r.Dx()].pages.size()));
      return status(kOk);
    case 0x4D: {
      uint16_t n = 0;
      for (size_t h = 0; h < handles_.size(); ++h) {
        if (!handles_[h].open) continue;
        mem_.Write16(r.es, uint16_t(r.Di() + n * 4), uint16_t(h));
        mem_.Write16(r.es, uint16_t(r.Di() + n * 4 + 2), uint16_t(handles_[h].pages.size()));
        ++n;
      }
      r.SetBx(n);
      return status(kOk);
    }
    case 0x4E: {
      auto save = [&] {
        std::vector<uint32_t> ctx = Context();
        for (size_t i = 0; i < ctx.size(); ++i) mem_.Write32(r.es, uint16_t(r.Di() + i * 4), ctx[i]);
      };
      auto load = [&] {
        std::vector<uint32_t> ctx(map_.size());
        for (size_t i = 0; i < ctx.size(); ++i) ctx[i] = mem_.Read32(r.ds, uint16_t(r.Si() + i * 4));
        SetContext(ctx);
      };
      switch (r.Al()) {
        case 0x00: save(); return status(kOk);
        case 0x01: load(); return status(kOk);
        // Saving must come first, or the array at ES:DI would hold the new mapping.
        case 0x02: save(); load(); return status(kOk);
        // Four bytes per physical page: 28 pages make 112.
        case 0x03: r.SetAl(uint8_t(contextBytes)); return status(kOk);
        default: return status(kBadSubfunction);
      }
    }
    case 0x60:
      // The EEMS physical window array: only managers that speak EEMS.
      if (!profile_.eems || r.Al() != 0x00) return status(kBadFunction);
      for (size_t i = 0; i < phys_.size(); ++i) mem_.Write16(r.es, uint16_t(r.Di() + i * 2), phys_[i].segment);
      r.SetAl(uint8_t(phys_.size()));
      return status(kOk);
    default:
      if (!Is40()) return status(kBadFunction);
      return Functions40(r);
  }
}

void ExpandedMemory::Functions40(Regs& r) {
  auto status = [&](uint8_t s) { r.SetAh(s); };
  switch (r.Ah()) {
    case 0x51: {
      uint16_t h = r.Dx();
      if (!ValidHandle(h)) return status(kBadHandle);
      uint8_t s = Resize(h, r.Bx());
      // BX reports the real size even on a refusal: a handle of 2 pages asking for too many gets 2
      // back.
      r.SetBx(uint16_t(handles_[h].pages.size()));
      return status(s);
    }
    case 0x53: {
      uint16_t h = r.Dx();
      if (!ValidHandle(h)) return status(kBadHandle);
      if (r.Al() == 0x00) {
        mem_.WriteFar(r.es, r.Di(), handles_[h].name.data(), 8);
        return status(kOk);
      }
      if (r.Al() != 0x01) return status(kBadSubfunction);
      std::array<char, 8> name{};
      mem_.ReadFar(r.ds, r.Si(), name.data(), 8);
      // Blank names skip the duplicate test, so that several handles can stay unnamed or lose
      // their name.
      const bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == 0; });
      for (size_t o = 0; o < handles_.size() && !blank; ++o)
        if (o != h && handles_[o].open && handles_[o].name == name) return status(kNameExists);
      handles_[h].name = name;
      return status(kOk);
    }
    case 0x54:
      switch (r.Al()) {
        case 0x00: {
          uint8_t n = 0;
          for (size_t h = 0; h < handles_.size(); ++h) {
            if (!handles_[h].open) continue;
            mem_.Write16(r.es, uint16_t(r.Di() + n * 10), uint16_t(h));
            mem_.WriteFar(r.es, uint16_t(r.Di() + n * 10 + 2), handles_[h].name.data(), 8);
            ++n;
          }
          r.SetAl(n);
          return status(kOk);
        }
        case 0x01: {
          std::array<char, 8> name{};
          mem_.ReadFar(r.ds, r.Si(), name.data(), 8);
          for (size_t h = 0; h < handles_.size(); ++h)
            if (handles_[h].open && handles_[h].name == name) {
              r.SetDx(uint16_t(h));
              return status(kOk);
            }
          return status(kNameNotFound);
        }
        case 0x02:
          r.SetBx(profile_.handles);
          return status(kOk);
        default: return status(kBadSubfunction);
      }
    case 0x58:
      // Subfunction 0 writes the segment and number pairs, lowest segment first; both subfunctions
      // return the count in CX.
      if (r.Al() == 0x00) {
        for (size_t i = 0; i < phys_.size(); ++i) {
          mem_.Write16(r.es, uint16_t(r.Di() + i * 4), phys_[i].segment);
          mem_.Write16(r.es, uint16_t(r.Di() + i * 4 + 2), phys_[i].number);
        }
      } else if (r.Al() != 0x01) {
        return status(kBadSubfunction);
      }
      r.SetCx(uint16_t(phys_.size()));
      return status(kOk);
    case 0x59:
      if (r.Al() == 0x00) {
        // Raw page size, alternate register sets, context save area size,
        // DMA register sets, DMA channel operation.
        const uint16_t words[5] = {kRawPageParas, kAlternateSets, uint16_t(map_.size() * 4), 0, 0};
        for (int i = 0; i < 5; ++i) mem_.Write16(r.es, uint16_t(r.Di() + i * 2), words[i]);
        return status(kOk);
      }
      if (r.Al() == 0x01) {
        r.SetBx(freePages());
        r.SetDx(profile_.pages);
        return status(kOk);
      }
      return status(kBadSubfunction);
    default:
      return status(kBadFunction);
  }
}

}  // namespace pc::drivers
