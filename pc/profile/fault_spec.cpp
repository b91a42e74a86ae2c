#include "pc/profile/fault_spec.h"

#include <algorithm>
#include <sstream>

namespace pc {
namespace {

// Physical addresses up to the top of the largest memory a profile can have
// (1 MB + 64 MB extended).
constexpr uint32_t kMaxAddress = 0x100000u + 65536u * 1024u - 1u;
constexpr size_t kMaxSpecLength = 256;
constexpr size_t kMaxFields = 16;

FaultArg Num(const char* name, uint32_t min, uint32_t max) { return FaultArg{name, min, max, {}}; }
FaultArg Word(const char* name, std::vector<const char*> words) {
  return FaultArg{name, 0, 0, std::move(words)};
}

// C syntax: 0x1F hex, 017 octal, 15 decimal. No sign, no spaces.
std::optional<uint32_t> ParseCNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return uint32_t(v);
}

std::string Hex(uint32_t v) {
  std::ostringstream os;
  os << "0x" << std::uppercase << std::hex << v;
  return os.str();
}

std::string Usage(const FaultKindInfo& k) {
  std::string s = std::string(k.area) + ":" + k.kind;
  for (const auto& a : k.args) {
    s += ":";
    if (a.words.empty()) {
      s += a.name;
      continue;
    }
    for (size_t i = 0; i < a.words.size(); ++i) s += std::string(i ? "|" : "") + a.words[i];
  }
  return s;
}

std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 64)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (s.size() > 64) out += "...";
  return out;
}

}  // namespace

const std::vector<FaultKindInfo>& FaultKinds() {
  static const std::vector<FaultKindInfo> kKinds = {
      {"memory", "stuck0", {Num("ADDR", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "bits of MASK at physical ADDR always read 0"},
      {"memory", "stuck1", {Num("ADDR", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "bits of MASK at physical ADDR always read 1"},
      {"memory", "dead", {Num("ADDR", 0, kMaxAddress)}, "the byte at ADDR keeps nothing (reads FFh)"},
      {"memory", "parity", {Num("ADDR", 0, kMaxAddress)}, "reading ADDR raises a parity error (NMI)"},
      {"memory", "a20-stuck", {}, "the A20 gate never opens: addresses wrap at 1 MB"},
      {"video", "retrace-stuck", {}, "the status register's retrace bits never change"},
      {"cmos", "absent", {}, "no CMOS answers: 71h reads FFh, writes are lost"},
      {"cmos", "alias-10-12", {}, "registers 10h-12h read each other (address line fault)"},
      {"cmos", "write-ignored", {}, "writes to CMOS RAM are ignored"},
      {"cmos", "stuck", {Num("REG", 0, 0x7F), Num("STUCK0", 0, 0xFF), Num("STUCK1", 0, 0xFF)},
       "bits of register REG stuck at 0 (STUCK0) and at 1 (STUCK1)"},
      {"cmos", "clock-stopped", {}, "the real-time clock does not advance"},
      {"cmos", "battery-bad", {}, "register D reads the valid-RAM bit clear"},
      {"pic", "no-slave", {}, "the second 8259 is missing (IRQ 8-15 never arrive)"},
      {"parallel", "status-zero", {Num("N", 1, 3)}, "LPTn's status port reads 00h"},
      {"parallel", "no-latch", {Num("N", 1, 3)}, "LPTn's data port does not latch (reads FFh)"},
      {"lpt", "duplicate", {}, "POST lists LPT1 twice in the BIOS data area"},
      {"game", "stuck-axis", {Num("N", 0, 3)}, "game port axis N never times out"},
      {"bios", "no-config-table", {}, "INT 15h C0h returns CF set (no configuration table)"},
      {"bios", "date-at-fff6", {}, "the ROM date sits one byte late, at F000:FFF6"},
      {"bios", "copyright", {Word("STATE", {"absent"})}, "the ROM copyright text is missing"},
  };
  return kKinds;
}

std::optional<uint32_t> FaultSpec::Number(size_t i) const {
  if (i >= args.size()) return std::nullopt;
  return ParseCNumber(args[i]);
}

std::string FaultSpec::ToString() const {
  std::string s = area + ":" + kind;
  for (const auto& a : args) s += ":" + a;
  return s;
}

std::optional<FaultSpec> ParseFaultSpec(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<FaultSpec> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty fault specification (expected area:kind[:arg...])");
  if (text.size() > kMaxSpecLength) return fail("fault specification too long");

  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    if (fields.size() == kMaxFields) return fail("too many fields in fault specification");
    size_t colon = text.find(':', start);
    fields.emplace_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 2) {
    std::string why = "\"";
    why += Printable(text);
    why += "\": expected area:kind[:arg...]";
    return fail(std::move(why));
  }

  FaultSpec spec;
  spec.area = fields[0];
  spec.kind = fields[1];
  for (size_t i = 2; i < fields.size(); ++i) spec.args.push_back(fields[i]);
  const FaultKindInfo* info = nullptr;
  bool areaKnown = false;
  std::string kindsOfArea;
  for (const auto& k : FaultKinds()) {
    if (spec.area != k.area) continue;
    areaKnown = true;
    kindsOfArea += std::string(kindsOfArea.empty() ? "" : ", ") + k.kind;
    if (spec.kind == k.kind) info = &k;
  }
  if (!areaKnown) {
    std::vector<std::string> areas;
    for (const auto& k : FaultKinds())
      if (std::find(areas.begin(), areas.end(), k.area) == areas.end()) areas.push_back(k.area);
    std::string list;
    for (const auto& a : areas) list += (list.empty() ? "" : ", ") + a;
    return fail("unknown fault area \"" + Printable(spec.area) + "\" (expected one of " + list + ")");
  }
  if (!info)
    return fail("unknown " + spec.area + " fault \"" + Printable(spec.kind) + "\" (expected one of " +
                kindsOfArea + ")");
  if (spec.args.size() != info->args.size())
    return fail(spec.area + ":" + spec.kind + " takes " + std::to_string(info->args.size()) +
                " argument" + (info->args.size() == 1 ? "" : "s") + ": " + Usage(*info));

  for (size_t i = 0; i < info->args.size(); ++i) {
    const FaultArg& a = info->args[i];
    const std::string& v = spec.args[i];
    if (!a.words.empty()) {
      bool ok = false;
      std::string list;
      for (const char* w : a.words) {
        ok = ok || v == w;
        list += std::string(list.empty() ? "" : ", ") + w;
      }
      if (!ok)
        return fail(spec.area + ":" + spec.kind + ": unknown " + a.name + " \"" + Printable(v) + "\" (expected one of " +
                    list + ")");
      continue;
    }
    auto n = ParseCNumber(v);
    if (!n)
      return fail(Usage(*info) + ": " + a.name + " \"" + Printable(v) +
                  "\" is not a number (write 0x1F, 017 or 31)");
    if (*n < a.min || *n > a.max)
      return fail(Usage(*info) + ": " + a.name + " " + v + " out of range (" + Hex(a.min) + "-" +
                  Hex(a.max) + ")");
  }
  return spec;
}

std::string FaultHelp() {
  std::ostringstream os;
  os << "Fault specifications (--fault SPEC, or faults = [ ... ] in a profile):\n"
        "numbers in C syntax (0x1F, 017, 31); ADDR is a physical address.\n\n";
  size_t width = 0;
  for (const auto& k : FaultKinds()) width = std::max(width, Usage(k).size());
  for (const auto& k : FaultKinds()) {
    std::string u = Usage(k);
    os << "  " << u << std::string(width - u.size() + 2, ' ') << k.help << "\n";
  }
  return os.str();
}

}  // namespace pc
