/*
 * Turns the text of an injected fault into a FaultSpec, or into a message that says what was
 * expected. One constant table describes the known faults, and the parser, its error messages and
 * the help text all read it, so a new row built from the existing argument forms is accepted and
 * documented without further changes here. Parsing narrows step by step: size limits, splitting at
 * colons, area, kind, argument count, then each argument against its table entry. Checked
 * arguments stay as text, and FaultSpec::Number converts them again on request. Nothing here
 * carries out a fault.
 */
#include "pc/profile/fault_spec.h"

#include <algorithm>
#include <sstream>

namespace pc {
namespace {

// Physical addresses up to the top of the largest memory a profile can have
// (1 MB + 64 MB extended).
constexpr uint32_t kMaxAddress = 0x100000u + 65536u * 1024u - 1u;
// Both limits are inclusive: 256 bytes pass and 257 fail. They bound the work and memory spent on
// a text before it is looked up.
constexpr size_t kMaxSpecLength = 256;
// Area and kind count as fields too, so at most 14 arguments can ever be given; a table row with
// more could not be written in full.
constexpr size_t kMaxFields = 16;

// These builders fill FaultArg by position, so reordering its members would silently change what
// the table means. Num leaves the form at its default, kNumber, and both bounds are inclusive.
FaultArg Num(const char* name, uint32_t min, uint32_t max) { return FaultArg{name, min, max, {}}; }
// The range 0 to 0 is only a filler here and in the next two builders: the parser handles these
// forms before it reaches the range check.
FaultArg Word(const char* name, std::vector<const char*> words) {
  return FaultArg{name, 0, 0, std::move(words), FaultArgForm::kWord};
}
FaultArg Letter(const char* name) { return FaultArg{name, 0, 0, {}, FaultArgForm::kDriveLetter}; }
FaultArg FileName(const char* name) { return FaultArg{name, 0, 0, {}, FaultArgForm::kFileName}; }
// Takes a copy so that it can wrap the result of another builder, as in Optional(Num("TIMES", 1,
// 0xFFFF)). Arguments are matched by position, so an optional one must not stand before a required
// one in a row.
FaultArg Optional(FaultArg a) {
  a.optional = true;
  return a;
}

// Compares ASCII ranges directly, so the result does not depend on the locale. Either case passes,
// and the caller keeps the letter as typed.
bool IsDriveLetter(std::string_view s) {
  return s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// An 8.3 name without a path, in the characters DOS allows in file names.
bool IsDosFileName(std::string_view s) {
  // The dot is left out of this set on purpose: it is what makes a second dot fail. Backslash and
  // slash are missing as well, which keeps paths out.
  auto ok = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
  };
  // Splits at the first dot. "A.B.C" gives the stem "A" and the extension "B.C", which is short
  // enough but fails on its dot. Without a dot, substr(0, npos) takes the whole text as the stem.
  size_t dot = s.find('.');
  std::string_view stem = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  // Tells "RKV." from "RKV": both have an empty extension, but only the name without a dot is
  // accepted.
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : stem)
    if (!ok(c)) return false;
  for (char c : ext)
    if (!ok(c)) return false;
  return true;
}

// C syntax: 0x1F hex, 017 octal, 15 decimal. No sign, no spaces.
std::optional<uint32_t> ParseCNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned base = 10;
  // The prefix needs at least one character after it. A bare "0x" therefore falls to the octal
  // branch, where the 'x' is no digit and the parse fails. A lone "0" matches neither branch and
  // is read as decimal zero.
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
    // Letters are decoded for every base and sorted out here: 'a' is 10, which fails in decimal,
    // and the 9 of "09" fails in octal.
    if (d >= base) return std::nullopt;
    v = v * base + d;
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next step and v * 16 + 15
    // cannot overflow 64 bits. "0x100000000" is refused at its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return uint32_t(v);
}

// The prefix is a literal because std::uppercase with std::showbase would print "0X"; 255 comes
// out as 0xFF.
std::string Hex(uint32_t v) {
  std::ostringstream os;
  os << "0x" << std::uppercase << std::hex << v;
  return os.str();
}

// Builds the pattern a user has to type: placeholders for numbers, letters and file names, but the
// literal choices for words. The row drive:not-ready gives "drive:not-ready:LETTER[:TIMES]", and
// exec:error gives "exec:error:NAME:2|5|11".
std::string Usage(const FaultKindInfo& k) {
  std::string s = std::string(k.area) + ":" + k.kind;
  for (const auto& a : k.args) {
    std::string one;
    if (a.words.empty()) {
      one = a.name;
    } else {
      for (size_t i = 0; i < a.words.size(); ++i) one += std::string(i ? "|" : "") + a.words[i];
    }
    s += a.optional ? "[:" + one + "]" : ":" + one;
  }
  return s;
}

// Makes user text fit for a message: at most 64 bytes, with control bytes, DEL and bytes above 7Eh
// shown as '?'. The test works whether char is signed or not, since a high byte is either negative
// or too large.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 64)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (s.size() > 64) out += "...";
  return out;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid. Row order shows in the help and in the "expected one of" lists. A
// row needs a distinct area and kind, because the parser would take the last of two equal ones.
// Names are matched exactly, including case, and none may contain a colon, which separates fields.
const std::vector<FaultKindInfo>& FaultKinds() {
  static const std::vector<FaultKindInfo> kKinds = {
      {"memory", "stuck0", {Num("ADDR", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "bits of MASK at physical ADDR always read 0"},
      {"memory", "stuck1", {Num("ADDR", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "bits of MASK at physical ADDR always read 1"},
      {"memory", "dead", {Num("ADDR", 0, kMaxAddress)}, "the byte at ADDR keeps nothing (reads FFh)"},
      {"memory", "parity", {Num("ADDR", 0, kMaxAddress)}, "reading ADDR raises a parity error (NMI)"},
      {"memory", "no-rise", {Num("ADDR", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "bits of MASK at ADDR cannot be written from 0 to 1 (transition fault)"},
      {"memory", "no-fall", {Num("ADDR", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "bits of MASK at ADDR cannot be written from 1 to 0 (transition fault)"},
      {"memory", "couple", {Num("ADDR", 0, kMaxAddress), Num("VICTIM", 0, kMaxAddress), Num("MASK", 1, 0xFF)},
       "a write that changes ADDR inverts the bits of MASK at VICTIM (coupling fault)"},
      {"memory", "alias", {Num("ADDR", 0, kMaxAddress), Num("TARGET", 0, kMaxAddress)},
       "ADDR reaches the cell at TARGET (address-decoder fault)"},
      {"memory", "a20-stuck", {}, "the A20 gate never opens: addresses wrap at 1 MB"},
      {"video", "plane-stuck0", {Num("PLANE", 0, 3), Num("OFFSET", 0, 0x3FFFF), Num("MASK", 1, 0xFF)},
       "bits of MASK of byte OFFSET of EGA/VGA plane PLANE always read 0"},
      {"video", "plane-stuck1", {Num("PLANE", 0, 3), Num("OFFSET", 0, 0x3FFFF), Num("MASK", 1, 0xFF)},
       "bits of MASK of byte OFFSET of EGA/VGA plane PLANE always read 1"},
      {"video", "retrace-stuck", {}, "the status register's retrace bits never change"},
      {"cmos", "absent", {}, "no CMOS answers: 71h reads FFh, writes are lost"},
      {"cmos", "alias-10-12", {}, "registers 10h-12h read each other (address line fault)"},
      {"cmos", "write-ignored", {}, "writes to CMOS RAM are ignored"},
      {"cmos", "stuck", {Num("REG", 0, 0x7F), Num("STUCK0", 0, 0xFF), Num("STUCK1", 0, 0xFF)},
       "bits of register REG stuck at 0 (STUCK0) and at 1 (STUCK1)"},
      {"cmos", "clock-stopped", {}, "the real-time clock does not advance"},
      {"cmos", "battery-bad", {}, "register D reads the valid-RAM bit clear"},
      {"cmos", "checksum-bad", {}, "the configuration checksum (2Eh-2Fh) reads wrong: POST reports a checksum error"},
      {"pic", "no-slave", {}, "the second 8259 is missing (IRQ 8-15 never arrive)"},
      {"pic", "dead-line", {Num("IRQ", 0, 15)}, "interrupt request line IRQ never latches in the 8259"},
      {"pit", "stopped", {Num("CH", 0, 2)}, "timer channel CH does not count (its count stands, OUT does not change)"},
      {"dma", "dead-register", {Num("CH", 0, 7), Word("REG", {"address", "count"})},
       "DMA channel CH's current address or count register reads FFFFh whatever was written"},
      {"parallel", "status-zero", {Num("N", 1, 3)}, "LPTn's status port reads 00h"},
      {"parallel", "no-latch", {Num("N", 1, 3)}, "LPTn's data port does not latch (reads FFh)"},
      {"parallel", "wrap-open", {Num("N", 1, 3), Word("PIN", {"1", "2", "10", "11", "12", "13", "14", "15", "16", "17"})},
       "the wire at PIN (either end) of the wrap plug on LPTn (--lptN wrap) is open: its input reads high"},
      {"serial", "wrap-open", {Num("N", 1, 4), Word("WIRE", {"rx", "cts", "dsr", "dcd", "ri"})},
       "the wire to WIRE of the wrap plug on COMn (--comN wrap) is open: that input stays inactive"},
      {"serial", "absent", {Num("N", 1, 4)}, "COMn's UART is missing: its registers read FFh, writes are lost"},
      {"serial", "loopback-broken", {Num("N", 1, 4), Optional(Word("HOW", {"lost", "garbled"}))},
       "COMn's internal loopback (MCR bit 4) is broken: characters never come back (lost), or come back with bit 0 inverted"},
      {"serial", "irq-unwired", {Num("N", 1, 4)}, "COMn's interrupt line is not wired to the interrupt controller"},
      {"serial", "irq-wired", {Num("N", 1, 4), Num("IRQ", 2, 15)}, "COMn's interrupt line is wired to IRQ instead"},
      {"serial", "thre-stuck", {Num("N", 1, 4), Optional(Word("LEVEL", {"0", "1"}))},
       "COMn's transmitter-empty bits (LSR 5 and 6) are stuck at 0 (left off) or at 1; stuck at 0 there is no THRE interrupt"},
      {"lpt", "duplicate", {}, "POST lists LPT1 twice in the BIOS data area"},
      {"game", "stuck-axis", {Num("N", 0, 3)}, "game port axis N never times out"},
      {"bios", "no-config-table", {}, "INT 15h C0h returns CF set (no configuration table)"},
      {"bios", "date-at-fff6", {}, "the ROM date sits one byte late, at F000:FFF6"},
      {"bios", "copyright", {Word("STATE", {"absent"})}, "the ROM copyright text is missing"},
      // DOS drives: LETTER is the drive; TIMES counts the failing accesses
      // (left off: every access fails).
      {"drive", "not-ready", {Letter("LETTER"), Optional(Num("TIMES", 1, 0xFFFF))},
       "the drive is not ready (critical error) for TIMES accesses, or always"},
      {"drive", "write-protect", {Letter("LETTER")}, "writes to the drive fail: the disk is write-protected"},
      {"drive", "read-error", {Letter("LETTER"), Optional(Num("TIMES", 1, 0xFFFF))},
       "reads from the drive fail (critical error) TIMES times, or always"},
      {"drive", "disk-full", {Letter("LETTER"), Optional(Num("BYTES", 0, 0xFFFFFFFFu))},
       "the drive has only BYTES free (left off: none)"},
      // Printers on LPTn, as INT 17h then reports them.
      {"printer", "offline", {Num("N", 1, 3)}, "the printer on LPTn is offline (status 88h)"},
      {"printer", "paper-out", {Num("N", 1, 3)}, "the printer on LPTn is out of paper (status B8h)"},
      {"printer", "error", {Num("N", 1, 3)}, "the printer on LPTn signals an error (status 98h)"},
      {"printer", "busy", {Num("N", 1, 3)}, "the printer on LPTn stays busy (status 18h); print calls time out"},
      {"printer", "ready-after", {Num("N", 1, 3), Num("POLLS", 1, 100000)},
       "the printer on LPTn reads busy (18h) for POLLS status reads, then ready (90h)"},
      {"printer", "timeout", {Num("N", 1, 3)},
       "the printer on LPTn takes one byte and never finishes it; later print calls time out"},
      // INT 13h drives: DRIVE is the BIOS number (0 = A:, 0x80 = the first
      // fixed disk); STATUS the INT 13h status (default 10h, CRC error);
      // "once" fails only the first attempt.
      {"disk", "bad-sector",
       {Num("DRIVE", 0, 0x81), Num("CYL", 0, 1023), Num("HEAD", 0, 15), Num("SECTOR", 1, 63),
        Optional(Num("STATUS", 1, 0xFF)), Optional(Word("WHEN", {"always", "once"}))},
       "reads and writes of that sector fail with STATUS"},
      {"disk", "bad-track",
       {Num("DRIVE", 0, 0x81), Num("CYL", 0, 1023), Num("HEAD", 0, 15), Optional(Num("STATUS", 1, 0xFF)),
        Optional(Word("WHEN", {"always", "once"}))},
       "every sector of that track fails with STATUS"},
      {"disk", "bad-cylinder",
       {Num("DRIVE", 0, 0x81), Num("CYL", 0, 1023), Optional(Num("STATUS", 1, 0xFF)),
        Optional(Word("WHEN", {"always", "once"}))},
       "every sector of that cylinder fails with STATUS"},
      {"disk", "seek-error", {Num("DRIVE", 0, 0x81), Optional(Num("CYL", 0, 1023))},
       "seeks to CYL (left off: to any cylinder) fail with status 40h"},
      {"disk", "controller-fail", {Num("DRIVE", 0x80, 0x81)},
       "the fixed-disk controller fails its internal diagnostic (INT 13h 14h: status 20h)"},
      {"disk", "not-ready", {Num("DRIVE", 0, 0x81), Optional(Num("STATUS", 1, 0xFF))},
       "the drive is not ready: every call answers STATUS (left off: AAh on a fixed disk, time-out 80h on a diskette)"},
      {"ems", "inactive", {}, "the expanded memory manager is switched off (its device name loses the 'E')"},
      {"ems", "no-pages", {}, "the expanded memory manager has no free pages"},
      {"ems", "no-handles", {}, "the expanded memory manager has no free handles"},
      {"ems", "map-error", {}, "every page map request fails"},
      {"ems", "resident", {Num("PAGES", 1, 2048)},
       "a resident program holds PAGES expanded memory pages (filled with A5h)"},
      {"network", "responder-silent", {}, "the IPX diagnostic responder on socket 0456h never answers"},
      {"network", "spx-refused", {}, "IPX refuses every SPX connection request"},
      {"network", "completion", {Num("CODE", 1, 255)},
       "every packet the diagnostic responder sends arrives with completion code CODE"},
      {"network", "not-logged-in", {}, "the NetWare shell has no connection (INT 21h E3h fails)"},
      {"network", "ipx-unloaded", {}, "IPX answers INT 2Fh 7A00h once (at start-up), then is gone"},
      {"xms", "alloc-refused", {}, "the XMS driver refuses every allocation"},
      {"xms", "lock-refused", {}, "the XMS driver refuses every lock"},
      {"xms", "resident", {Num("KB", 1, 65535)}, "a resident program holds a KB extended memory block (filled with A5h)"},
      {"xms", "umb-success", {}, "the XMS driver grants a request for the largest upper memory block"},
      {"dos", "memory-cap", {Num("PARAS", 1, 0xFFFF)},
       "DOS hands out no memory block larger than PARAS paragraphs (the largest block is capped)"},
      // DOS tables as a damaged or unusual system leaves them, for programs
      // that walk them.
      {"dos", "device-chain-loop", {}, "the last device driver links back to CON: the device chain never ends"},
      {"dos", "device-chain-open", {}, "the last device driver links into the interrupt vector table instead of ending"},
      {"dos", "sft-loop", {}, "the last system file table links back to the first"},
      {"dos", "buffer-loop", {}, "DOS 2 and 3: the last disk buffer links back to the first"},
      {"dos", "mcb-after-z", {}, "something that looks like a memory control block follows the last one"},
      {"exec", "error", {FileName("NAME"), Word("CODE", {"2", "5", "11"})},
       "EXEC of the program file NAME fails with that error (2 file not found, 5 access denied, 11 bad format)"},
  };
  return kKinds;
}

// An index past the end and an argument that is no number give the same nullopt, so a left-off
// optional argument needs no separate size check. The range is not looked at again; only
// ParseFaultSpec checks it.
std::optional<uint32_t> FaultSpec::Number(size_t i) const {
  if (i >= args.size()) return std::nullopt;
  return ParseCNumber(args[i]);
}

// Joins the fields unchanged, so a parsed text comes back exactly, for example with 0x04 not
// shortened to 4.
std::string FaultSpec::ToString() const {
  std::string s = area + ":" + kind;
  for (const auto& a : args) s += ":" + a;
  return s;
}

// The first problem found ends the parse, so *error holds one message. On success *error is not
// touched, and a caller should go by the returned optional rather than by an empty string.
std::optional<FaultSpec> ParseFaultSpec(std::string_view text, std::string* error) {
  // A caller that needs no reason may pass a null error pointer; every failure goes through here,
  // so this is the one place that tests it.
  auto fail = [&](std::string why) -> std::optional<FaultSpec> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty fault specification (expected area:kind[:arg...])");
  if (text.size() > kMaxSpecLength) return fail("fault specification too long");

  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    // Tested before a field is added: the sixteenth is still stored, and a seventeenth ends the
    // parse.
    if (fields.size() == kMaxFields) return fail("too many fields in fault specification");
    size_t colon = text.find(':', start);
    // When no colon is left, npos as the length takes the rest of the text. A trailing colon
    // leaves start at text.size(), which substr allows, so "memory:dead:" has an empty third field
    // that is rejected later as a number.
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
  // Runs through the whole table even after a match, because kindsOfArea must be complete for the
  // message about an unknown kind. The info pointer can outlive the loop since the loop variable
  // is a reference into the static table.
  for (const auto& k : FaultKinds()) {
    if (spec.area != k.area) continue;
    areaKnown = true;
    kindsOfArea += std::string(kindsOfArea.empty() ? "" : ", ") + k.kind;
    if (spec.kind == k.kind) info = &k;
  }
  if (!areaKnown) {
    std::vector<std::string> areas;
    // Keeps each area once, in the order of its first row, even if rows of one area are not next
    // to each other.
    for (const auto& k : FaultKinds())
      if (std::find(areas.begin(), areas.end(), k.area) == areas.end()) areas.push_back(k.area);
    std::string list;
    for (const auto& a : areas) list += (list.empty() ? "" : ", ") + a;
    return fail("unknown fault area \"" + Printable(spec.area) + "\" (expected one of " + list + ")");
  }
  if (!info)
    return fail("unknown " + spec.area + " fault \"" + Printable(spec.kind) + "\" (expected one of " +
                kindsOfArea + ")");
  // Optional arguments widen the accepted count. For disk:bad-sector four of six are required, so
  // the message says "4 to 6"; drive:not-ready gives "1 or 2", and memory:stuck0 just "2".
  size_t required = 0;
  for (const auto& a : info->args) required += a.optional ? 0 : 1;
  if (spec.args.size() < required || spec.args.size() > info->args.size()) {
    size_t most = info->args.size();
    std::string count = std::to_string(required);
    if (most == required + 1) count += " or " + std::to_string(most);
    else if (most > required) count += " to " + std::to_string(most);
    // Area and kind have matched table names by now, so they can be shown without Printable. The
    // plural follows the upper count: "1 argument", but "0 arguments" and "1 or 2 arguments".
    return fail(spec.area + ":" + spec.kind + " takes " + count + " argument" + (most == 1 ? "" : "s") + ": " +
                Usage(*info));
  }

  // The count check above keeps info->args[i] in bounds. Only arguments that were given are
  // visited, so optional ones left off are never checked.
  for (size_t i = 0; i < spec.args.size(); ++i) {
    const FaultArg& a = info->args[i];
    const std::string& v = spec.args[i];
    // Letters and file names must be handled before the number check: their words list is empty
    // too, so without the continue they would be parsed as numbers.
    if (a.form == FaultArgForm::kDriveLetter) {
      if (!IsDriveLetter(v))
        return fail(Usage(*info) + ": " + a.name + " \"" + Printable(v) + "\" is not a drive letter (A to Z)");
      continue;
    }
    if (a.form == FaultArgForm::kFileName) {
      if (!IsDosFileName(v))
        return fail(Usage(*info) + ": " + a.name + " \"" + Printable(v) +
                    "\" is not a DOS file name (up to 8 characters, a dot and up to 3, no path)");
      continue;
    }
    if (!a.words.empty()) {
      bool ok = false;
      std::string list;
      for (const char* w : a.words) {
        // Compares contents, not pointers, because v is a std::string. The match is exact, so
        // "Once" is not "once" and "0x2" is not the code word "2".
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
    // The value is shown as typed but the range in hex, so 100001 for POLLS is reported against
    // 0x1-0x186A0. Printing v directly is fine here: having parsed, it holds only digits, hex
    // letters and an x.
    if (*n < a.min || *n > a.max)
      return fail(Usage(*info) + ": " + a.name + " " + v + " out of range (" + Hex(a.min) + "-" +
                  Hex(a.max) + ")");
  }
  return spec;
}

std::string FaultHelp() {
  std::ostringstream os;
  os << "Fault specifications (--fault SPEC, or faults = [ ... ] in a profile):\n"
        "numbers in C syntax (0x1F, 017, 31); ADDR is a physical address;\n"
        "LETTER is a drive letter, NAME a DOS file name (8.3, no path);\n"
        "an argument in [ ] may be left off.\n\n";
  // A first pass finds the longest usage so that the help texts line up in one column. Since width
  // is the maximum, width - u.size() cannot wrap below zero, and at least two spaces follow each
  // usage.
  size_t width = 0;
  for (const auto& k : FaultKinds()) width = std::max(width, Usage(k).size());
  for (const auto& k : FaultKinds()) {
    std::string u = Usage(k);
    os << "  " << u << std::string(width - u.size() + 2, ' ') << k.help << "\n";
  }
  return os.str();
}

}  // namespace pc
