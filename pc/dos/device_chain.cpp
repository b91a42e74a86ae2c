/*
 * Works on device drivers as DOS sees them in machine memory: one routine pair converts headers
 * between bytes and structs, and DeviceChain follows their links. FindNul yields the address a
 * chain can start from, Walk collects the headers, and the name lookup searches what Walk returns.
 * Nothing is cached between calls. DescribeDriver stands apart: it touches no memory and turns a
 * configuration line into the data a driver image is made from.
 */
#include "pc/dos/device_chain.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace pc::dos {

// The name field has no terminator, so the length 8 is passed explicitly; an all-blank name gives
// an empty string.
std::string DeviceHeader::Name() const {
  std::string s(name, 8);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Offsets are cut to 16 bits, so a header near the end of a segment wraps to its start: at offset
// FFFEh the attribute is read from offset 2.
DeviceHeader ReadDeviceHeader(Memory& memory, FarPtr at) {
  DeviceHeader h;
  h.at = at;
  h.next.off = memory.Read16(at.seg, at.off);
  h.next.seg = memory.Read16(at.seg, uint16_t(at.off + 2));
  h.attribute = memory.Read16(at.seg, uint16_t(at.off + 4));
  h.strategy = memory.Read16(at.seg, uint16_t(at.off + 6));
  h.interrupt = memory.Read16(at.seg, uint16_t(at.off + 8));
  memory.ReadFar(at.seg, uint16_t(at.off + 10), h.name, 8);
  return h;
}

// The target address is h.at, not a parameter. Field offsets must stay in step with
// ReadDeviceHeader.
void WriteDeviceHeader(Memory& memory, const DeviceHeader& h) {
  memory.Write16(h.at.seg, h.at.off, h.next.off);
  memory.Write16(h.at.seg, uint16_t(h.at.off + 2), h.next.seg);
  memory.Write16(h.at.seg, uint16_t(h.at.off + 4), h.attribute);
  memory.Write16(h.at.seg, uint16_t(h.at.off + 6), h.strategy);
  memory.Write16(h.at.seg, uint16_t(h.at.off + 8), h.interrupt);
  memory.WriteFar(h.at.seg, uint16_t(h.at.off + 10), h.name, 8);
}

std::optional<FarPtr> DeviceChain::FindNul(Memory& memory) {
  static constexpr char kName[] = "NUL     ";
  // The name needs the attribute word 6 bytes before it: start at offset 6.
  for (uint32_t off = 6; off + 8 <= 0x10000; ++off) {
    if (memory.Read8(kDosBiosSeg, uint16_t(off)) != 'N') continue;
    char buf[8];
    memory.ReadFar(kDosBiosSeg, uint16_t(off), buf, 8);
    if (std::memcmp(buf, kName, 8) != 0) continue;
    if (memory.Read16(kDosBiosSeg, uint16_t(off - 6)) != kAttrNul) continue;
    // The name is 10 bytes into the header: a name at 030Ah has its attribute at 0304h and gives
    // 0300h.
    return FarPtr{uint16_t(off - 10), kDosBiosSeg};
  }
  return std::nullopt;
}

// There are three ways out: the end mark, a repeated header, or kMaxHeaders reached with both
// flags false. The headers gathered so far are returned in each case, and a repeated one is not
// added twice.
ChainWalk DeviceChain::Walk() const {
  ChainWalk w;
  std::set<uint32_t> seen;
  FarPtr at = nul_;
  for (int i = 0; i < kMaxHeaders; ++i) {
    // Two far pointers can name one header: compare linear addresses.
    if (!seen.insert(at.Linear()).second) {
      w.cyclic = true;
      return w;
    }
    DeviceHeader h = ReadDeviceHeader(memory_, at);
    w.headers.push_back(h);
    if (h.IsLast()) {
      w.terminated = true;
      return w;
    }
    at = h.next;
  }
  return w;
}

// The first match in chain order wins, so a driver linked in nearer to NUL hides a later one of
// the same name. The wanted name is upper-cased but the header's is not.
std::optional<DeviceHeader> DeviceChain::FindCharacterDevice(std::string_view name) const {
  std::string want;
  for (char c : name) {
    if (c == ' ' || c == '\0') break;
    want += char(std::toupper(static_cast<unsigned char>(c)));
  }
  if (!want.empty() && want.back() == ':') want.pop_back();
  // Checked after the colon is dropped, so "MS$MOUSE:" still counts as 8 characters. Longer names
  // are refused, not cut.
  if (want.empty() || want.size() > 8) return std::nullopt;
  for (const DeviceHeader& h : Walk().headers) {
    if (h.IsCharacter() && h.Name() == want) return h;
  }
  return std::nullopt;
}

namespace {

// A header string must have 8 characters, because DescribeDriver copies that many. The size in
// paragraphs has to hold the header and the sign-on text.
struct KnownDriver {
  const char* file;
  const char* header;  // nullptr: block device
  uint16_t attribute;
  uint8_t units;
  uint16_t paras;
  const char* what;
};

// Usual header names and resident sizes of common drivers.
constexpr KnownDriver kKnown[] = {
    {"HIMEM", "XMMXXXX0", 0xA000, 0, 0x0046, "XMS driver"},
    {"EMM386", "EMMXXXX0", 0xC000, 0, 0x0120, "expanded memory manager"},
    {"EMM", "EMMXXXX0", 0xC000, 0, 0x0100, "expanded memory manager"},
    {"ANSI", "CON     ", 0xC053, 0, 0x0110, "console driver"},
    {"DISPLAY", "CON     ", 0xC053, 0, 0x0180, "code page console driver"},
    {"SETVER", "SETVERXX", 0x8000, 0, 0x0019, "version table"},
    {"SMARTDRV", "SMARTAAR", 0xC000, 0, 0x0180, "disk cache"},
    {"MOUSE", "MS$MOUSE", 0x8000, 0, 0x0200, "mouse driver"},
    {"RAMDRIVE", nullptr, 0x0800, 1, 0x0050, "RAM disk"},
    {"VDISK", nullptr, 0x0800, 1, 0x0050, "RAM disk"},
    {"DRIVER", nullptr, 0x0800, 1, 0x0040, "external drive driver"},
};

}  // namespace

InstallableDriver DescribeDriver(std::string_view line) {
  // The file is the first word; its base name is after the last '\' or ':'.
  size_t end = line.find_first_of(" \t/");
  std::string_view file = line.substr(0, end);
  size_t slash = file.find_last_of("\\:");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::string_view base = file.substr(0, file.find('.'));
  std::string upper;
  // The cut to 8 characters comes before the table search, so a longer name in kKnown would never
  // match.
  for (char c : base.substr(0, 8)) upper += char(std::toupper(static_cast<unsigned char>(c)));
  if (upper.empty()) upper = "DRIVER";

  InstallableDriver d;
  d.fileName = upper;
  // The field has no initial value and no terminator; blanks pad short names and are what block
  // devices keep.
  std::memset(d.headerName, ' ', 8);
  const KnownDriver* known = nullptr;
  for (const auto& k : kKnown) {
    if (upper == k.file) known = &k;
  }
  std::string what = "device driver";
  if (known) {
    d.attribute = known->attribute;
    d.units = known->units;
    d.paras = known->paras;
    what = known->what;
    if (known->header) std::memcpy(d.headerName, known->header, 8);
  } else {
    d.attribute = 0x8000;
    d.units = 0;
    d.paras = 0x0040;
    std::memcpy(d.headerName, upper.data(), upper.size());
  }
  d.text = upper + " " + what + " version 1.00 (C) Copyright Virtual PC";
  return d;
}

}  // namespace pc::dos
