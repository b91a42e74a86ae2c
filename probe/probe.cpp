#include "probe/probe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "dosapi/io_ports.h"

namespace kv {

namespace {

// The cast keeps bytes of 80h and up from reaching toupper as negative values, which it does not
// accept.
char Upper(int c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// Must stay in upper case, because Matches folds only the memory byte and not the form.
constexpr std::string_view kNoticeForms[] = {"(C)", "COPR.", "COPYRIGHT"};
constexpr std::string_view kDoubledForms[] = {"((CC))", "CCOOPPRR..", "CCOOPPYYRRIIGGHHTT"};
// The first 6, 10 and 18 characters of the quadrupled forms.
constexpr std::string_view kQuadForms[] = {"((((CC", "CCCCOOOOPP", "CCCCOOOOPPPPYYYYRR"};

// A byte window over memory; positions past the end read as -1.
struct Window {
  // Only a reference: the vector has to outlive the window.
  const std::vector<uint8_t>& bytes;
  // Returning int keeps the end marker -1 apart from a real FFh byte, which reads as 255.
  int At(uint64_t p) const { return p < bytes.size() ? bytes[p] : -1; }
  bool Matches(uint64_t p, std::string_view form) const {
    for (size_t i = 0; i < form.size(); ++i) {
      const int c = At(p + i);
      if (c < 0 || Upper(c) != form[i]) return false;
    }
    return true;
  }
  bool AnyNotice(uint64_t p) const {
    for (auto f : kNoticeForms)
      if (Matches(p, f)) return true;
    return false;
  }
};

// Reads one byte, then skips stride - 1; blanks, CR, LF and "$" fold into
// one blank between words; a control byte after the text ends it.
std::string Extract(const Window& w, uint64_t p, int stride) {
  // At most 128 bytes are sampled, so a stride of 4 covers 512 bytes. The callers read that much
  // beyond their last start position.
  std::string out;
  bool blank = false;
  for (int i = 0; i < 128; ++i) {
    const int c = w.At(p + uint64_t(i) * stride);
    if (c < 0) break;
    if (c == ' ' || c == '\r' || c == '\n' || c == '$') {
      // A blank is only noted here and written when another printable byte follows; blanks before
      // the first word are dropped. "$(C)  1990" gives "(C) 1990".
      blank = !out.empty();
      continue;
    }
    if (c >= 0x21 && c <= 0x7F) {
      if (blank && out.size() < kNoticeMax) out += ' ';
      blank = false;
      if (out.size() >= kNoticeMax) break;
      out += char(c);
    } else if (!out.empty()) {
      break;
    }
  }
  return out;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
  if (what.empty()) return true;
  // Adding on the left avoids subtracting sizes, which would wrap around when the searched text is
  // shorter than the pattern.
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (EqualNoCase(text.substr(i, what.size()), what)) return true;
  return false;
}

// May still issue INT 67h, so the machine behind m_ has to be usable when a Probe is destroyed.
Probe::~Probe() { emsReleasePageMapHandle(); }

std::vector<uint8_t> Probe::ReadLinearBlock(uint32_t linear, uint32_t n) {
  if (linear >= MachineAccess::kLinearLimit) return {};
  // Cuts the request at the end of the HMA, so the result can be shorter than asked; callers go by
  // its size.
  n = std::min(n, MachineAccess::kLinearLimit - linear);
  std::vector<uint8_t> out(n);
  uint32_t done = 0;
  while (done < n) {
    const uint32_t a = linear + done;
    // Below FFFF0h the offset is at most 0Fh, so a chunk of 8000h bytes cannot wrap within its
    // segment. Above that the clamp on n ends the read at FFFF:FFFF.
    const uint32_t chunk = std::min<uint32_t>(n - done, 0x8000);
    m_.ReadBytes(MachineAccess::SegOf(a), MachineAccess::OffOf(a), out.data() + done, chunk);
    done += chunk;
  }
  return out;
}

// --- device chain ---

void Probe::FillDevice(uint16_t seg, uint16_t off, DeviceInfo& info, int firstDrive) {
  // The header holds the link at 0, the attribute at 4, the strategy and interrupt offsets at 6
  // and 8, and at 10 the name or, for a block device, the unit count. A negative firstDrive asks
  // for the drive number to be worked out by a walk of the chain.
  uint8_t h[18];
  m_.ReadBytes(seg, off, h, sizeof h);
  auto word = [&](int i) { return uint16_t(h[i] | (h[i + 1] << 8)); };
  // Clears what an earlier device left. seg and off are copies, so nextDevice can pass link fields
  // of the very record that is reset here.
  info = DeviceInfo{};
  info.segment = seg;
  info.offset = off;
  info.nextOffset = word(0);
  info.nextSegment = word(2);
  info.attribute = word(4);
  info.strategy = word(6);
  info.interrupt = word(8);
  if (!info.IsCharacter()) {
    info.units = h[10] ? h[10] : 1;
    info.firstDrive = uint8_t(firstDrive >= 0 ? firstDrive : FirstDriveOf(seg, off));
  }
  if (h[10] >= 0x20) {
    std::memcpy(info.name, h + 10, 8);
    return;
  }
  // Here byte 10 is no printable character, so the seven bytes after it are tried as a name.
  // Unprintable ones become NUL and end the text.
  for (int i = 0; i < 7; ++i) info.name[i] = (h[11 + i] >= 0x20 && h[11 + i] <= 0x7F) ? char(h[11 + i]) : 0;
  if (info.name[0] != 0) return;
  if (info.IsCharacter()) {
    std::snprintf(info.name, sizeof info.name, "CHAR");
    return;
  }
  // Without a name the drive letters serve as one: first drive 2 gives "C:" for one unit, "C:, D:"
  // for two and "C: - E:" for three.
  const char first = char('A' + info.firstDrive);
  const char last = char(first + info.units - 1);
  if (info.units == 1)
    std::snprintf(info.name, sizeof info.name, "%c:", first);
  else
    std::snprintf(info.name, sizeof info.name, "%c:%s%c:", first, info.units == 2 ? ", " : " - ", last);
}

int Probe::findFirstDevice(DeviceInfo& info) {
  static constexpr char kNul[] = "NUL    ";
  // NUL never moves: a remembered position is checked, not searched again.
  if (nulKnown_) {
    char name[7];
    m_.ReadBytes(nulSeg_, uint16_t(nulOff_ + 10), name, sizeof name);
    // Name and attribute must both still match; otherwise the position is forgotten and the
    // segment is searched again.
    if (std::memcmp(name, kNul, 7) == 0 && m_.Read16(nulSeg_, uint16_t(nulOff_ + 4)) == 0x8004) {
      FillDevice(nulSeg_, nulOff_, info, 0);
      return 1;
    }
    nulKnown_ = false;
  }
  std::vector<uint8_t> seg(0x10000);
  m_.ReadBytes(0x0070, 0, seg.data(), seg.size());
  // Starts at 10 because the name lies 10 bytes into the header, so the header offset cannot fall
  // below zero.
  for (uint32_t name = 10; name + 7 <= seg.size(); ++name) {
    if (std::memcmp(&seg[name], kNul, 7) != 0) continue;
    // The attribute is 6 bytes before the name: a name at 12h means a header at 08h with its
    // attribute at 0Ch.
    if ((seg[name - 6] | (seg[name - 5] << 8)) != 0x8004) continue;
    nulKnown_ = true;
    nulSeg_ = 0x0070;
    nulOff_ = uint16_t(name - 10);
    FillDevice(nulSeg_, nulOff_, info, 0);
    return 1;
  }
  return 0;
}

int Probe::nextDevice(DeviceInfo& info) {
  // An offset of FFFFh marks the end of the chain; info then keeps the last device. Loops are not
  // detected here, so a caller that steps repeatedly needs its own bound, as deviceAt has.
  if (info.offset == 0xFFFF || info.nextOffset == 0xFFFF) return 0;
  FillDevice(info.nextSegment, info.nextOffset, info, -1);
  return 1;
}

int Probe::deviceAt(int n, DeviceInfo& info) {
  // Device 0 is NUL. The upper bound also keeps the index into seen within the array.
  if (n < 0 || n >= kChainLimit) return 0;
  DeviceInfo d;
  if (!findFirstDevice(d)) return 0;
  uint32_t seen[kChainLimit];
  seen[0] = d.Linear();
  for (int i = 1; i <= n; ++i) {
    if (!nextDevice(d)) return 0;
    for (int j = 0; j < i; ++j)
      if (seen[j] == d.Linear()) return 0;  // a loop: the chain has no n-th device
    seen[i] = d.Linear();
  }
  // Written only on success, so a failed call leaves the caller's record alone.
  info = d;
  return 1;
}

std::vector<DeviceInfo> Probe::DeviceChain() {
  std::vector<DeviceInfo> chain;
  DeviceInfo d;
  if (!findFirstDevice(d)) return chain;
  chain.push_back(d);
  while (int(chain.size()) < kChainLimit) {
    const DeviceInfo& cur = chain.back();
    if (cur.offset == 0xFFFF || cur.nextOffset == 0xFFFF) break;
    DeviceInfo next;
    // Drive 0 is a placeholder that spares a walk of the whole chain per block device; the
    // backward pass below sets the real number.
    FillDevice(cur.nextSegment, cur.nextOffset, next, 0);
    const bool revisit = std::any_of(chain.begin(), chain.end(),
                                     [&](const DeviceInfo& x) { return x.Linear() == next.Linear(); });
    if (revisit) break;
    // This may move the vector's storage, so cur must not be used after it.
    chain.push_back(next);
  }
  // Drive letters run backwards along the chain: a block device's first
  // drive is the number of units of the block devices after it.
  int after = 0;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it->IsCharacter()) continue;
    // Filled again, not just patched, because a name made of drive letters depends on the first
    // drive. With block devices of 2 and then 3 units, the later one gets A: to C: and the earlier
    // one D: and E:.
    FillDevice(it->segment, it->offset, *it, after);
    after += it->units;
  }
  return chain;
}

uint8_t Probe::FirstDriveOf(uint16_t seg, uint16_t off) {
  if (!nulKnown_) {
    // Called for its side effect of setting nulSeg_ and nulOff_. It passes a first drive of 0 to
    // FillDevice, so that does not call back into this method.
    DeviceInfo nul;
    if (!findFirstDevice(nul)) return 0;
  }
  const uint32_t target = (uint32_t(seg) << 4) + off;
  uint16_t s = nulSeg_, o = nulOff_;
  int total = 0, running = 0;
  bool found = false;
  std::vector<uint32_t> seen;
  for (int step = 0; step < kChainLimit; ++step) {
    const uint32_t here = (uint32_t(s) << 4) + o;
    if (std::find(seen.begin(), seen.end(), here) != seen.end()) break;
    seen.push_back(here);
    const uint16_t attr = m_.Read16(s, uint16_t(o + 4));
    if (!(attr & 0x8000)) {
      const uint8_t u = m_.Read8(s, uint16_t(o + 10));
      total += u ? u : 1;
    }
    if (here == target) {
      found = true;
      // Taken after the target's own units were added, so total - running counts just the units
      // behind it. For units 2 and 3 and the first device as target, that is 5 - 2 = 3, drive D:.
      running = total;
    }
    const uint16_t nextOff = m_.Read16(s, o);
    const uint16_t nextSeg = m_.Read16(s, uint16_t(o + 2));
    // Tested after the device was counted, so the last one in the chain is included.
    if (o == 0xFFFF || nextOff == 0xFFFF) break;
    s = nextSeg;
    o = nextOff;
  }
  return found ? uint8_t(total - running) : 0;
}

std::string Probe::RawDeviceName(const DeviceInfo& info) {
  // Taken from memory again because info.name may hold a made-up text. The result always has 8
  // characters, which can include NULs.
  char n[8];
  m_.ReadBytes(info.segment, uint16_t(info.offset + 10), n, 8);
  return std::string(n, 8);
}

// --- copyright notices ---

int Probe::scanCopyright(uint16_t seg, uint32_t limit, std::string& text) {
  text.clear();
  // Start positions 0 to limit are tried, and 512 more bytes let a text at the last one be read at
  // stride 4. The 64-bit sum and its cap keep a very large limit from overflowing.
  const auto bytes = ReadLinearBlock(uint32_t(seg) << 4, uint32_t(std::min<uint64_t>(uint64_t(limit) + 1 + 512, 0x200000)));
  const Window w{bytes};
  uint64_t passed = 0;
  for (uint64_t p = 0; p < bytes.size(); ++p) {
    const int c = w.At(p);
    // The notice forms of all three strides begin with one of these characters, so other positions
    // can be skipped cheaply.
    if (c == 'C' || c == 'c' || c == '(') {
      int stride = 0;
      if (w.AnyNotice(p)) stride = 1;
      for (auto f : kDoubledForms) {
        if (stride || !w.Matches(p, f)) continue;
        bool pairs = true;
        // Requires 32 equal pairs, not just a matching form, before taking the bytes as doubled.
        // The test for >= 0 matters because past the end both sides read -1 and would compare
        // equal.
        for (int k = 0; k < 32 && pairs; ++k) pairs = w.At(p + 2 * k) >= 0 && w.At(p + 2 * k) == w.At(p + 2 * k + 1);
        if (pairs) stride = 2;
      }
      for (auto f : kQuadForms) {
        if (stride || !w.Matches(p, f)) continue;
        bool groups = true;
        // Compares the first and last byte of each group of four; the two between are not looked
        // at.
        for (int k = 0; k < 32 && groups; ++k)
          groups = w.At(p + 4 * k) >= 0 && w.At(p + 4 * k) == w.At(p + 4 * k + 3);
        if (groups) stride = 4;
      }
      if (stride) {
        text = Extract(w, p, stride);
        return 1;
      }
    }
    if (++passed > limit) break;
  }
  return 0;
}

int Probe::scanDriverCopyright(uint16_t seg, uint32_t limit, std::string& text) {
  text.clear();
  const auto bytes = ReadLinearBlock(uint32_t(seg) << 4, uint32_t(std::min<uint64_t>(uint64_t(limit) + 1 + 128, 0x200000)));
  const Window w{bytes};
  uint64_t passed = 0;
  for (uint64_t p = 0; p < bytes.size(); ++p) {
    if (w.AnyNotice(p)) {
      // Back over the printable run so the product name comes along.
      uint64_t s = p;
      // Goes back at most 64 bytes. Extract counts its 128 bytes from the new start, so at least
      // 64 remain from the notice onwards.
      for (int back = 0; back < 64 && s > 0; ++back) {
        const int c = w.At(s - 1);
        if (!((c >= 0x20 && c <= 0x80) || c == '\r' || c == '\n')) break;
        --s;
      }
      text = Extract(w, s, 1);
      return 1;
    }
    if (++passed > limit) break;
  }
  return 0;
}

// --- MCBs, owners, environments ---

int Probe::readMcb(uint32_t linear, McbInfo& mcb) {
  // Rounds down to a paragraph, where memory blocks begin. mcb is written only once the signature
  // has been accepted.
  const uint32_t a = linear & ~0xFu;
  if (a + 16 > MachineAccess::kLinearLimit) return 0;
  const char sig = char(m_.ReadLinear(a));
  if (sig != 'M' && sig != 'Z') return 0;
  mcb.signature = sig;
  mcb.owner = m_.ReadLinear16(a + 1);
  // The header counts paragraphs without itself; the extra 16 adds it, so 10h paragraphs give 272
  // bytes and address + size is the next block.
  mcb.size = uint32_t(m_.ReadLinear16(a + 3)) * 16 + 16;
  return 1;
}

uint32_t Probe::firstMcbAddress() const { return map_ ? uint32_t(map_->firstMcb) << 4 : 0; }

int Probe::envString(int index, uint16_t envSeg, std::string& out, size_t maxLength) {
  out.clear();
  uint32_t pos = 0;
  for (int i = 0;; ++i) {
    // Bounds the walk when the segment holds no proper environment.
    if (pos > 0x7FFF) return 0;
    char s[240];
    m_.ReadBytes(envSeg, uint16_t(pos), s, sizeof s);
    const size_t len = size_t(std::find(s, s + sizeof s, '\0') - s);
    if (len == 0) {
      // An empty string ends the variables, and a word of 1 after it announces the program's path.
      // The path lands in out although the result is 0, and this happens for any index that
      // matched no variable.
      if (m_.Read8(envSeg, uint16_t(pos + 1)) == 1 && m_.Read8(envSeg, uint16_t(pos + 2)) == 0) {
        for (uint32_t k = 0; k < maxLength; ++k) {
          const char c = char(m_.Read8(envSeg, uint16_t(pos + 3 + k)));
          if (c == 0) break;
          out += c;
        }
      }
      return 0;
    }
    // A string without a NUL in 240 bytes, or without "=", means this is no environment, so the
    // walk stops with out empty.
    if (len >= sizeof s) return 0;
    if (std::find(s, s + len, '=') == s + len) return 0;
    if (i == index) {
      out.assign(s, std::min(len, maxLength));
      // Counts the bytes the variable occupies, whatever maxLength cut: "A=B" gives 4, or 5 when
      // it is the last one and the closing NUL belongs to it.
      int r = int(len) + 1;
      if (m_.Read8(envSeg, uint16_t(pos + len + 1)) == 0) ++r;
      return r;
    }
    pos += uint32_t(len) + 1;
  }
}

std::string Probe::EnvProgramPath(uint16_t envSeg) {
  std::string path;
  // Index -1 matches no variable, so the walk runs through to the path.
  envString(-1, envSeg, path, 127);
  return path;
}

std::string Probe::OwnerNameText(uint16_t psp, int* found) {
  if (found) *found = 1;
  const uint16_t env = m_.Read16(psp, 0x2C);
  McbInfo mcb;
  // The environment's own memory block must belong to the same PSP; otherwise the segment may have
  // been freed and reused, and its path would name another program.
  if (env != 0 && readMcb(uint32_t(uint16_t(env - 1)) << 4, mcb) && mcb.owner == psp) {
    const std::string path = EnvProgramPath(env);
    const size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!name.empty()) {
      for (char& c : name) c = Upper(c);
      return name;
    }
  }
  const uint8_t kind = map_ ? map_->dosKind : 0;
  const uint8_t major = map_ ? map_->dosMajor : 0;
  // MCB names exist from DOS 4 on (DR DOS too) and in upper memory blocks.
  if (kind == 4 || kind == 5 || kind == 7 || major >= 4 || psp > 0xA000) {
    uint8_t raw[8];
    // The block header is one paragraph below the PSP and has its name field at offset 8.
    m_.ReadBytes(uint16_t(psp - 1), 8, raw, 8);
    const bool maxBlank = psp > 0xA000 && ems_ && ems_->manager == 4;
    std::string name;
    bool valid = true;
    for (int i = 0; i < 8; ++i) {
      const char c = Upper(raw[i]);
      if (c >= 'A' && c <= 'Z') {
        name += c;
        continue;
      }
      // A name is letters only, ended by NUL or by the eighth character, or by a blank where
      // maxBlank allows it. Any other character, or an end at the first position, rejects it and
      // leads to the "MCB" text.
      valid = i > 0 && (c == 0 || (c == ' ' && maxBlank));
      break;
    }
    if (valid && !name.empty()) return name;
  }
  if (found) *found = 0;
  char text[16];
  std::snprintf(text, sizeof text, "MCB %04Xh", psp);
  return text;
}

int Probe::ownerName(uint16_t psp, char* out, size_t outSize) {
  int found = 0;
  const std::string name = OwnerNameText(psp, &found);
  if (out && outSize > 0) {
    // Leaves room for the NUL. The fallback text is copied too, so a result of 0 still comes with
    // something to show.
    const size_t n = std::min(name.size(), outSize - 1);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
  }
  return found;
}

// --- EMS ---

int Probe::emsDriverState() {
  for (const DeviceInfo& d : DeviceChain()) {
    const std::string n = RawDeviceName(d);
    // "XMMXXXX0" is the XMS driver, not an expanded memory manager.
    if (!EqualNoCase(n.substr(1), "MMXXXX0") || Upper(n[0]) == 'X') continue;
    // The first matching driver in the chain decides: "EMMXXXX0" gives 2, and another first
    // character gives 1.
    return Upper(n[0]) == 'E' ? 2 : 1;
  }
  return 0;
}

int Probe::emsSavePageMap() {
  emsReleasePageMapHandle();  // a second save must not orphan the first handle
  pc::Regs r;
  // Allocates one page just to obtain a handle, since function 47h stores the page map under a
  // handle.
  r.SetAx(0x4300);
  r.SetBx(1);
  m_.Int(0x67, r);
  if (r.Ah() != 0) {
    services_.ShowErrorLine(r.Ah() == 0x85 ? "No more handles available" : "No more EMS memory available");
    return 0;
  }
  handle_ = r.Dx();
  // Set before the map is saved, so that the failure path below can release the handle.
  handleKept_ = true;
  pc::Regs s;
  s.SetAx(0x4700);
  s.SetDx(handle_);
  m_.Int(0x67, s);
  if (s.Ah() != 0) {
    services_.ShowErrorLine("Can't save page map");
    emsReleasePageMapHandle();
    return 0;
  }
  return 1;
}

int Probe::emsRestorePageMap() {
  if (!handleKept_) {
    services_.ShowErrorLine("Can't restore page map");
    return 0;
  }
  pc::Regs r;
  r.SetAx(0x4800);
  r.SetDx(handle_);
  m_.Int(0x67, r);
  if (r.Ah() != 0) {
    // The handle stays for another try; emsReleasePageMapHandle (or the
    // destructor) gives it back before the program ends.
    services_.ShowErrorLine("Can't restore page map");
    return 0;
  }
  // After this a further restore reports an error until the map is saved again.
  emsReleasePageMapHandle();
  return 1;
}

void Probe::emsReleasePageMapHandle() {
  if (!handleKept_) return;
  pc::Regs r;
  r.SetAx(0x4500);
  r.SetDx(handle_);
  m_.Int(0x67, r);
  handleKept_ = false;
}

uint16_t Probe::emsHandlePages(uint16_t handle) {
  pc::Regs r;
  r.SetAx(0x4C00);
  r.SetDx(handle);
  m_.Int(0x67, r);
  return r.Ah() == 0 ? r.Bx() : 0;
}

uint16_t Probe::emsPhysicalPage(uint16_t seg, uint16_t scratchSeg) {
  if (!ems_ || ems_->state != 2 || scratchSeg == 0) return 0;
  pc::Regs r;
  // Asks for the table of mappable pages at ES:DI, one pair of segment and page number each. The
  // driver writes to scratchSeg, so the caller must own that memory.
  r.SetAx(0x5800);
  r.es = scratchSeg;
  r.SetDi(0);
  m_.Int(0x67, r);
  if (r.Ah() != 0) return 0;  // a 3.2 driver leaves the buffer as it was
  // Looks at no more than 512 pairs, which is 2048 bytes of the buffer.
  const int pairs = std::min<int>(ems_->physicalPages, 2048 / 4);
  for (int i = 0; i < pairs; ++i) {
    if (m_.Read16(scratchSeg, uint16_t(i * 4)) == seg) return m_.Read16(scratchSeg, uint16_t(i * 4 + 2));
  }
  return 0;
}

// --- XMS, EBDA, CMOS ---

int Probe::xmsCall(pc::Regs& r) {
  // An entry point of 0:0 counts as no driver. A result of 1 only says the call was made; the
  // driver's own answer is in r.
  if (!xms_ || (xms_->entrySegment == 0 && xms_->entryOffset == 0)) return 0;
  m_.CallFar(pc::FarPtr{xms_->entryOffset, xms_->entrySegment}, r);
  return 1;
}

uint16_t Probe::ebdaSegment() {
  pc::Regs r;
  r.SetAx(0xC100);
  m_.Int(0x15, r);
  // Carry set means the BIOS does not offer the function, and ES then holds no segment.
  return r.Cf() ? 0 : r.es;
}

uint8_t Probe::cmosRead(uint8_t reg) {
  // The index written here selects the register the data port answers for, so it has to come
  // first.
  m_.Out(cmos::kIndex, reg);
  return m_.In(cmos::kData);
}

void Probe::cmosWrite(uint8_t reg, uint8_t value) {
  m_.Out(cmos::kIndex, reg);
  m_.Out(cmos::kData, value);
}

uint8_t Probe::extCmosRead(uint16_t address) {
  // Both address halves go out before the data access: 0123h sends 23h, then 01h.
  m_.Out(cmos::kExtendedLow, uint8_t(address));
  m_.Out(cmos::kExtendedHigh, uint8_t(address >> 8));
  return m_.In(cmos::kExtendedData);
}

void Probe::extCmosWrite(uint16_t address, uint8_t value) {
  m_.Out(cmos::kExtendedLow, uint8_t(address));
  m_.Out(cmos::kExtendedHigh, uint8_t(address >> 8));
  m_.Out(cmos::kExtendedData, value);
}

}  // namespace kv
