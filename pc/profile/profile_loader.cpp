/*
 * Turns the TOML description of a machine into a Profile, or into one message naming the source,
 * line and key of the first problem found. The public functions lead to one Loader per text, which
 * parses it, takes over the profile named by base, lets a section loader per top-level key write
 * on top, and ends by checking the merged machine as a whole. Readers leave a value alone when its
 * key is absent, so inherited settings last. They also record the lines of the keys they meet, and
 * the checks use that record to place their messages.
 */
#include "pc/profile/profile_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <toml++/toml.h>

#include "pc/profile/builtin_profiles.h"
#include "pc/profile/fault_spec.h"

namespace pc {
namespace {

// 1,048,576 bytes. A text of exactly this size is still accepted, both while a file is being read
// and when text is handed in directly.
constexpr size_t kMaxProfileBytes = 1 << 20;
// Depth 0 is the outermost profile and LoadBase refuses at depth 4, so the profiles at depths 0 to
// 3 may name a base.
constexpr int kMaxBaseDepth = 4;
constexpr size_t kMaxDiskettes = 4;
constexpr size_t kMaxFixedDisks = 2;
constexpr size_t kMaxSerial = 4;
constexpr size_t kMaxParallel = 3;
constexpr size_t kMaxMcaSlots = 8;
constexpr size_t kMaxFaults = 64;
// 64 MB in KB. It limits both memory.extended_kb and xms.free_kb.
constexpr uint32_t kMaxExtendedKb = 65536;
constexpr uint32_t kRomStart = 0xF0000;
constexpr uint32_t kRomTextEnd = 0xFFF53;
constexpr uint32_t kMax286ExtendedKb = 15 * 1024;  // 24 address lines: 16 MB in all
constexpr size_t kMaxDevices = 16;
constexpr size_t kMaxDrives = 23;    // D: to Z:
constexpr size_t kMaxPrinters = 3;
constexpr size_t kMaxHostPath = 4096;

// An 8.3 file name in the characters DOS allows, no path.
bool IsDosFileName(std::string_view s) {
  // The cast matters because isalnum is undefined for negative values, which bytes above 7Fh have
  // where char is signed.
  auto ok = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
  };
  // Splits at the first dot. A second dot lands in the extension, where ok refuses it: "A.B.C"
  // gives stem "A" and extension "B.C", three characters long but with a dot in it.
  size_t dot = s.find('.');
  std::string_view stem = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // An extension may be missing, but a dot with nothing after it is refused, so "ANSI" passes and
  // "ANSI." does not.
  if (stem.empty() || stem.size() > 8 || ext.size() > 3 || (dot != std::string_view::npos && ext.empty()))
    return false;
  return std::all_of(stem.begin(), stem.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

// Driver names are stored through this, which lets DeviceIndex compare them exactly with its
// upper-case lists.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Where a driver sits in the DEVICE= order, by file name; -1 if absent.
int DeviceIndex(const DosProfile& d, std::initializer_list<const char*> names) {
  // The device list is the outer loop, so the result is the earliest position at which one of the
  // names stands. CheckDos compares two such positions to learn which driver loads first.
  for (size_t i = 0; i < d.devices.size(); ++i)
    for (const char* n : names)
      if (d.devices[i] == n) return int(i);
  return -1;
}
// The drivers DOS=HIGH and DOS=UMB rely on.
constexpr std::initializer_list<const char*> kXmsDrivers = {"HIMEM.SYS"};
constexpr std::initializer_list<const char*> kEmmDrivers = {"EMM386.EXE", "EMM386.SYS"};
// Expanded memory managers: EMM386, or the driver of an EMS board.
constexpr std::initializer_list<const char*> kEmsDrivers = {"EMM386.EXE", "EMM386.SYS", "EMM.SYS"};
constexpr size_t kMaxOptionRoms = 8;
constexpr size_t kMaxUpperRam = 4;

// Pairs the word written in a profile with its enum value. One table serves both directions: Pick
// goes from word to value, WordOf from value back to word, so a new enum value needs a row here
// before a file can name it or a message can print it.
template <typename E>
struct Choice {
  const char* word;
  E value;
};

// These words also appear in messages through CpuTypeName, where Check puts "a" or "an" in front
// of them.
constexpr Choice<CpuType> kCpuChoices[] = {
    {"8088", CpuType::k8088},   {"8086", CpuType::k8086},   {"v20", CpuType::kV20},
    {"v30", CpuType::kV30},     {"80188", CpuType::k80188}, {"80186", CpuType::k80186},
    {"80286", CpuType::k80286}, {"80386", CpuType::k80386}, {"80486", CpuType::k80486},
};
// FpuType::kWeitek has no row, since a profile asks for that chip with the separate boolean
// cpu.weitek; FpuTypeName supplies its word.
constexpr Choice<FpuType> kFpuChoices[] = {
    {"none", FpuType::kNone},   {"8087", FpuType::k8087},   {"80287", FpuType::k80287},
    {"80387", FpuType::k80387}, {"80487", FpuType::k80487},
};
constexpr Choice<Bus> kBusChoices[] = {{"isa8", Bus::kIsa8}, {"isa16", Bus::kIsa16}, {"mca", Bus::kMca}};
constexpr Choice<VideoKind> kVideoChoices[] = {
    {"none", VideoKind::kNone},         {"mda", VideoKind::kMda},   {"cga", VideoKind::kCga},
    {"ega", VideoKind::kEga},           {"ega-mono", VideoKind::kEgaMono},
    {"vga", VideoKind::kVga},           {"vga-mono", VideoKind::kVgaMono},
    {"mcga", VideoKind::kMcga},         {"mcga-mono", VideoKind::kMcgaMono},
    {"svga", VideoKind::kSvga},
};
constexpr Choice<DisketteKind> kDisketteChoices[] = {
    {"360k", DisketteKind::k360}, {"1.2m", DisketteKind::k1200},
    {"720k", DisketteKind::k720}, {"1.44m", DisketteKind::k1440},
};
constexpr Choice<CmosKind> kCmosChoices[] = {{"none", CmosKind::kNone}, {"at", CmosKind::kAt}, {"ps2", CmosKind::kPs2}};
constexpr Choice<KeyboardKind> kKeyboardChoices[] = {{"xt", KeyboardKind::kXt}, {"at", KeyboardKind::kAt}};
constexpr Choice<MouseKind> kMouseChoices[] = {
    {"none", MouseKind::kNone},     {"bus", MouseKind::kBus}, {"serial", MouseKind::kSerial},
    {"inport", MouseKind::kInPort}, {"ps2", MouseKind::kPs2},
};
constexpr Choice<MouseDriverKind> kMouseDriverChoices[] = {
    {"none", MouseDriverKind::kNone}, {"iret", MouseDriverKind::kIret}, {"driver", MouseDriverKind::kDriver}};
// The versions are strings, so a profile must quote them: a bare 4.0 is a TOML float and Pick
// refuses it.
constexpr Choice<EmsVersion> kEmsChoices[] = {{"3.2", EmsVersion::k32}, {"4.0", EmsVersion::k40}};
constexpr Choice<UartKind> kUartChoices[] = {
    {"8250", UartKind::k8250}, {"16450", UartKind::k16450}, {"16550", UartKind::k16550}};
// Quoting keeps the trailing zero as well. "3.30" matches here, while "3.3" is an unknown version.
constexpr Choice<DosVersion> kDosChoices[] = {
    {"2.11", DosVersion::k211}, {"3.00", DosVersion::k300}, {"3.10", DosVersion::k310},
    {"3.30", DosVersion::k330}, {"4.01", DosVersion::k401}, {"5.00", DosVersion::k500},
    {"drdos-3.41", DosVersion::kDrDos341},
};
constexpr Choice<CopyrightForm> kFormChoices[] = {
    {"single", CopyrightForm::kSingle}, {"doubled", CopyrightForm::kDoubled},
    {"quadrupled", CopyrightForm::kQuadrupled},
};

template <typename E, size_t N>
std::string_view WordOf(const Choice<E> (&choices)[N], E v) {
  // The first row with the value wins. The view refers to a string literal, so it stays valid for
  // the whole run; a value without a row gives "?".
  for (const auto& c : choices)
    if (c.value == v) return c.word;
  return "?";
}

// Formats a number for messages in upper case with a trailing h. Width is a minimum padded with
// zeros: Hex(0x3F8) gives "3F8h" and Hex(0x3F8, 5) gives "003F8h".
std::string Hex(uint32_t v, int width = 0) {
  std::ostringstream os;
  os << std::uppercase << std::hex;
  if (width) {
    os.width(width);
    os.fill('0');
  }
  os << v;
  return os.str() + "h";
}

// Makes text from the profile fit for a one-line message: it is cut after 64 characters, and bytes
// outside printable ASCII become '?'. The test holds whether char is signed or not, since a high
// byte is either negative or above 7Eh.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s.substr(0, 64)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (s.size() > 64) out += "...";
  return out + "\"";
}

// The article is part of the word, so callers can write "expected a table, got " and append the
// result.
std::string_view TypeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    // Takes in the date, time and date-time types, which no key of a profile accepts.
    default: return "a date or time";
  }
}

// "dir/at.toml" -> "at"
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  // The last dot ends the name, so "my.pc.toml" becomes "my.pc". A dot in first place is kept,
  // because cutting there would leave an empty name.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// Tells which of two displays is the monochrome one. kNone counts as not monochrome, so a caller
// has to rule it out before comparing two adapters.
bool IsMonoAdapter(VideoKind k) {
  return k == VideoKind::kMda || k == VideoKind::kEgaMono || k == VideoKind::kVgaMono ||
         k == VideoKind::kMcgaMono;
}
// EGA and later share the attribute, sequencer and graphics registers at 3C0h-3CFh.
bool UsesPorts3C0(VideoKind k) {
  // Works by exclusion: a new VideoKind counts as EGA-class, and may carry an option ROM, unless
  // it is added to this list.
  return k != VideoKind::kNone && k != VideoKind::kMda && k != VideoKind::kCga;
}

// Lowest segment of the adapter's display memory, where base memory must end.
uint32_t VideoMemoryStartKb(VideoKind k) {
  switch (k) {
    // The figures are segments turned into KB: B000h times 16 is 720,896 bytes, or 704 KB.
    case VideoKind::kNone: return 640;
    case VideoKind::kMda: return 704;  // B000h
    case VideoKind::kCga: return 736;  // B800h
    default: return 640;               // A000h
  }
}

// Both ends are in KB and belong to the range.
struct VideoMemoryRange {
  uint32_t min, max;
};
VideoMemoryRange VideoMemoryRangeKb(VideoKind k) {
  switch (k) {
    // With no adapter, any amount of memory other than 0 lies outside the range, and CheckVideo
    // reports it.
    case VideoKind::kNone: return {0, 0};
    case VideoKind::kMda: return {4, 4};
    case VideoKind::kCga: return {16, 16};
    case VideoKind::kEga:
    case VideoKind::kEgaMono: return {64, 256};
    case VideoKind::kVga:
    case VideoKind::kVgaMono: return {256, 256};
    case VideoKind::kMcga:
    case VideoKind::kMcgaMono: return {64, 64};
    case VideoKind::kSvga: return {256, 4096};
  }
  // Reached for a value outside the enum. The switch has no default, so a compiler can warn when a
  // new kind lacks a case.
  return {0, 0};
}

// Depends on the order of the enumerators: whatever is declared up to k80186 counts as 8086 class.
// A new processor must be declared on the right side of that value, as Check takes the opposite of
// this test to mean an 80286 or later.
bool Is8086Class(CpuType t) { return t <= CpuType::k80186; }

// An adapter's registers start on a multiple of their count, above the
// system board's ports. Empty when the base is usable.
std::string PortProblem(uint32_t base, uint32_t count, uint32_t top, const char* what) {
  // The last register must fit too, not just the first. With 8 registers and a top of 3FFh the
  // highest base is 3F8h, which the message works out as 400h less 8.
  if (base >= 0x100 && base + count - 1 <= top && base % count == 0) return {};
  return Hex(base) + " is not a valid I/O port for " + what + " (100h to " + Hex(top + 1 - count) +
         ", a multiple of " + std::to_string(count) + ")";
}

// Holds the state of loading one text. An object is good for one Run, because success moves the
// profile out and the recorded lines belong to that text.
class Loader {
 public:
  Loader(std::string source, int depth) : source_(std::move(source)), depth_(depth) {}

  // Gives the profile, or nullopt with the message in *error. The caller may pass null for error,
  // and on success *error is not touched.
  std::optional<Profile> Run(std::string_view text, std::string* error) {
    if (!Parse(text)) {
      if (error) *error = error_;
      return std::nullopt;
    }
    // A member is not moved on return by itself; without std::move the whole profile would be
    // copied.
    return std::move(p_);
  }

 private:
  using SectionFn = bool (Loader::*)(const toml::node&, const std::string&);
  struct Section {
    const char* key;
    SectionFn fn;
  };
  // One loader per top-level table or key; a new table is one more row.
  static const std::vector<Section>& Sections() {
    // Built on the first call and then reused. The order of the rows affects nothing but the list
    // of expected names in the message for an unknown key.
    static const std::vector<Section> kSections = {
      {"machine", &Loader::LoadMachine},    {"cpu", &Loader::LoadCpu},
      {"memory", &Loader::LoadMemory},      {"bios", &Loader::LoadBios},
      {"video", &Loader::LoadVideo},        {"diskette", &Loader::LoadDiskettes},
      {"fixed_disk", &Loader::LoadFixedDisks}, {"serial", &Loader::LoadSerial},
      {"parallel", &Loader::LoadParallel},  {"board", &Loader::LoadBoard},
      {"game", &Loader::LoadGame},          {"mouse", &Loader::LoadMouse},
      {"mca_slot", &Loader::LoadMcaSlots},  {"dos", &Loader::LoadDos},
      {"ems", &Loader::LoadEms},            {"xms", &Loader::LoadXms},
      {"network", &Loader::LoadNetwork},    {"option_rom", &Loader::LoadOptionRoms},
      {"upper_ram", &Loader::LoadUpperRam}, {"diskette_timing", &Loader::LoadDisketteTiming},
      {"drive", &Loader::LoadDrives},       {"printer", &Loader::LoadPrinters},
      {"faults", &Loader::LoadFaults},
    };
    return kSections;
  }

  bool Parse(std::string_view text) {
    if (text.size() > kMaxProfileBytes) return Fail(0, "", "file too large for a profile");
    toml::table root;
    try {
      // toml::parse reports bad syntax by throwing; the catch turns that into the same kind of
      // message as the other errors.
      root = toml::parse(text, source_);
    } catch (const toml::parse_error& e) {
      return Fail(int(e.source().begin.line), "", std::string(e.description()));
    }

    // The file name serves as the name until machine.name replaces it. It has to be set before the
    // base is loaded, because LoadBase saves and restores it.
    p_.name = Stem(source_);
    // The base goes first because it replaces p_ as a whole and would wipe out sections already
    // loaded.
    if (const toml::node* b = root.get("base")) {
      if (!LoadBase(*b)) return false;
    }
    // A toml++ table hands out its keys in sorted order, not in the order of the file. So no
    // section loader may count on another having run, and rules that span sections belong in
    // Check.
    for (auto&& [key, node] : root) {
      std::string_view k = key.str();
      if (k == "base") continue;
      const Section* s = nullptr;
      for (const auto& sec : Sections())
        if (k == sec.key) s = &sec;
      // An unknown name is an error rather than being skipped, so a misspelt table cannot silently
      // leave the inherited values in force.
      if (!s) {
        std::string expected = "base";
        for (const auto& sec : Sections()) expected += std::string(", ") + sec.key;
        return Fail(KeyLine(key, node), std::string(k),
                    "unknown table or key (expected one of " + expected + ")");
      }
      if (!(this->*(s->fn))(node, std::string(k))) return false;
    }
    // Set after the base is in, because LoadBase overwrites the whole profile including this
    // field.
    p_.sourceFile = source_;
    return Check();
  }

  // --- messages ---

  bool Fail(int line, const std::string& path, const std::string& msg) {
    // Builds messages such as "at.toml:12: cpu.mhz: out of range (1 to 200)", leaving out the line
    // when it is 0 and the path when it is empty. The result is false in every case, so a caller
    // can report and leave in one return statement.
    error_ = source_;
    if (line > 0) error_ += ":" + std::to_string(line);
    error_ += ": ";
    if (!path.empty()) error_ += path + ": ";
    error_ += msg;
    return false;
  }
  static int Line(const toml::node& n) { return int(n.source().begin.line); }
  static int KeyLine(const toml::key& k, const toml::node& n) {
    // Prefers the line of the key itself and falls back on the value when the key carries no
    // position.
    int l = int(k.source().begin.line);
    return l > 0 ? l : Line(n);
  }
  // Where a cross-check points: the first of these keys the file sets, else
  // the base = line that brought the value in.
  int LineOf(std::initializer_list<std::string> paths) const {
    // The order of the paths is their priority: callers put the setting at fault first and the
    // settings it clashes with after it.
    for (const auto& p : paths) {
      auto it = lines_.find(p);
      if (it != lines_.end()) return it->second;
    }
    // Without a base this is still 0, and the message then shows no line number.
    return baseLine_;
  }
  bool FailAt(std::initializer_list<std::string> paths, const std::string& msg) {
    // The first path names the problem even when the line comes from a later one. If the base sets
    // cpu.fpu and this file changes only cpu.type, the message speaks of cpu.fpu but points at the
    // cpu.type line. The list must not be empty.
    return Fail(LineOf(paths), *paths.begin(), msg);
  }

  // --- typed readers: absent keys leave `out` as it is ---

  static std::string Join(const std::string& path, std::string_view key) {
    // These joined paths are also the keys of lines_, so the paths spelled out in the checks, such
    // as "memory.base_kb", must match them letter for letter.
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  // On null the message is already recorded, so the caller just returns false.
  const toml::table* AsTable(const toml::node& n, const std::string& path) {
    const toml::table* t = n.as_table();
    if (!t) Fail(Line(n), path, std::string("expected a table, got ") + std::string(TypeName(n)));
    return t;
  }

  // Catches misspelt keys, which the readers would otherwise take for absent ones. The list must
  // keep up with the readers: a key that is read but not listed here gets refused.
  bool OnlyKeys(const toml::table& t, const std::string& path, std::initializer_list<const char*> keys) {
    for (auto&& [key, node] : t) {
      bool known = false;
      for (const char* k : keys) known = known || key.str() == k;
      if (known) continue;
      std::string expected;
      for (const char* k : keys) expected += std::string(expected.empty() ? "" : ", ") + k;
      return Fail(KeyLine(key, node), Join(path, key.str()), "unknown key (expected one of " + expected + ")");
    }
    return true;
  }

  // For keys whose default would make no sense. It tests presence alone; type and range are left
  // to the reader that follows.
  bool Require(const toml::table& t, const std::string& path, const char* key) {
    if (t.contains(key)) return true;
    return Fail(Line(t), path, std::string("missing key ") + key);
  }

  template <typename T>
  bool Int(const toml::table& t, const std::string& path, const char* key, int64_t min, int64_t max, T& out,
           bool hex = false) {
    // Reads a whole number into any integer type. The range test works on the 64-bit value, so the
    // limits passed in must themselves fit T for the conversion at the end to keep the value.
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::string full = Join(path, key);
    // Recorded as soon as the key is seen, because the later checks also ask whether this file set
    // the key at all.
    lines_[full] = Line(*n);
    const auto* v = n->as_integer();
    if (!v) return Fail(Line(*n), full, std::string("expected an integer, got ") + std::string(TypeName(*n)));
    int64_t x = v->get();
    if (x < min || x > max) {
      // The hex flag changes how the message prints numbers, not what is accepted: TOML integers
      // may be written 0x3F8 or 1016 for any key.
      auto show = [hex](int64_t y) { return hex ? Hex(uint32_t(y)) : std::to_string(y); };
      return Fail(Line(*n), full, show(x) + " out of range (" + show(min) + " to " + show(max) + ")");
    }
    out = T(x);
    return true;
  }

  bool Bool(const toml::table& t, const std::string& path, const char* key, bool& out) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::string full = Join(path, key);
    lines_[full] = Line(*n);
    // Takes TOML true and false; 0, 1 and quoted words are refused.
    const auto* v = n->as_boolean();
    if (!v) return Fail(Line(*n), full, std::string("expected true or false, got ") + std::string(TypeName(*n)));
    out = v->get();
    return true;
  }

  // Host paths and commands: any text without control characters.
  bool HostStr(const toml::table& t, const std::string& path, const char* key, std::string& out) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::string full = Join(path, key);
    lines_[full] = Line(*n);
    const auto* v = n->as_string();
    if (!v) return Fail(Line(*n), full, std::string("expected a string, got ") + std::string(TypeName(*n)));
    const std::string& s = v->get();
    if (s.size() > kMaxHostPath) return Fail(Line(*n), full, "longer than " + std::to_string(kMaxHostPath) + " characters");
    // The cast keeps UTF-8 bytes from looking negative and so below 20h, which lets host paths
    // hold non-ASCII names. Str below refuses such bytes.
    for (char c : s)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        return Fail(Line(*n), full, "control characters are not allowed");
    out = s;
    return true;
  }

  // A single drive letter from..to (either case); stored upper case.
  bool DriveLetter(const toml::table& t, const std::string& path, const char* key, char from, char to, char& out) {
    // The limit of 16 leaves room for a wrong value such as "D:" to reach the clearer message
    // about drive letters.
    std::string s;
    if (!Str(t, path, key, 16, s)) return false;
    // Str also returns true when the key is absent, and s is then empty, so this test is needed to
    // keep the old letter.
    if (!t.contains(key)) return true;
    // Anything but a single character becomes 0, which lies below `from` and fails the range test:
    // "d" is stored as 'D', while "D:" is refused.
    char c = s.size() == 1 ? char(std::toupper(static_cast<unsigned char>(s[0]))) : 0;
    if (c < from || c > to)
      return Fail(LineOf({Join(path, key)}), Join(path, key),
                  Quote(s) + " is not a drive letter from " + std::string(1, from) + " to " + std::string(1, to));
    out = c;
    return true;
  }

  // Printable ASCII only: these strings end up in ROM and on screen.
  bool Str(const toml::table& t, const std::string& path, const char* key, size_t maxLen, std::string& out) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::string full = Join(path, key);
    lines_[full] = Line(*n);
    const auto* v = n->as_string();
    if (!v) return Fail(Line(*n), full, std::string("expected a string, got ") + std::string(TypeName(*n)));
    const std::string& s = v->get();
    if (s.size() > maxLen) return Fail(Line(*n), full, "longer than " + std::to_string(maxLen) + " characters");
    // Bytes above 7Fh fail one test or the other: negative where char is signed, above 7Eh where
    // it is not.
    for (char c : s)
      if (c < 0x20 || c > 0x7E) return Fail(Line(*n), full, "only printable ASCII characters are allowed");
    out = s;
    return true;
  }

  template <typename E, size_t N>
  bool Pick(const toml::table& t, const std::string& path, const char* key, const Choice<E> (&choices)[N],
            const char* what, E& out) {
    // Looks the text up in a table of choices by exact, case-sensitive comparison, so "vga" is
    // known and "VGA" is not. `what` is used for the message alone.
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::string full = Join(path, key);
    lines_[full] = Line(*n);
    const auto* v = n->as_string();
    if (!v) return Fail(Line(*n), full, std::string("expected a string, got ") + std::string(TypeName(*n)));
    for (const auto& c : choices) {
      if (v->get() == c.word) {
        out = c.value;
        return true;
      }
    }
    std::string expected;
    for (const auto& c : choices) expected += std::string(expected.empty() ? "" : ", ") + c.word;
    return Fail(Line(*n), full, std::string("unknown ") + what + " " + Quote(v->get()) + " (expected one of " +
                                    expected + ")");
  }

  // An array of tables ([[name]]), at most `max` of them; fn loads one entry.
  template <typename Fn>
  bool Entries(const toml::node& n, const std::string& path, size_t max, Fn fn) {
    // Runs fn on the entries in order and stops at the first that fails. An empty array succeeds,
    // and since the list loaders clear their list first, `serial = []` removes the ports a base
    // brought in.
    const toml::array* a = n.as_array();
    if (!a) return Fail(Line(n), path, "expected [[" + path + "]] entries, got " + std::string(TypeName(n)));
    // Gives later checks a line to fall back on when the single key they complain about was left
    // out.
    lines_[path] = Line(n);
    // Entry `max`, counting from 0, is the first one too many, so the message points straight at
    // it.
    if (a->size() > max)
      return Fail(Line((*a)[max]), path, "at most " + std::to_string(max) + " entries allowed");
    for (size_t i = 0; i < a->size(); ++i) {
      // Entries are numbered from 1, so the second [[serial]] is "serial[2]". Check builds the
      // same label again to look up lines.
      std::string entry = path + "[" + std::to_string(i + 1) + "]";
      const toml::table* t = AsTable((*a)[i], entry);
      if (!t || !fn(*t, entry)) return false;
    }
    return true;
  }

  // --- tables ---

  bool LoadBase(const toml::node& n) {
    // Noted first because LineOf uses it later for values that this file inherits.
    baseLine_ = Line(n);
    lines_["base"] = baseLine_;
    const auto* v = n.as_string();
    if (!v) return Fail(Line(n), "base", std::string("expected a string, got ") + std::string(TypeName(n)));
    // The limit bounds how many profiles can be stacked, since one more depth is passed on with
    // each base.
    if (depth_ >= kMaxBaseDepth) return Fail(Line(n), "base", "base profiles nest too deeply");
    std::string why;
    auto base = detail::BuiltinProfileNested(v->get(), &why, depth_ + 1);
    // The reason found inside the base is reported at this file's base line.
    if (!base) return Fail(Line(n), "base", why);
    // The assignment replaces the whole profile. The name is put back so that a machine built on
    // another keeps its own name; the rest, description included, is inherited.
    std::string keepName = p_.name;
    p_ = std::move(*base);
    p_.name = keepName;
    return true;
  }

  bool LoadMachine(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"name", "description", "bus"})) return false;
    // The name is checked for length here and for its characters in Check, because it may also
    // come from the file name.
    if (!Str(*t, path, "name", 32, p_.name) || !Str(*t, path, "description", 80, p_.description) ||
        !Pick(*t, path, "bus", kBusChoices, "bus", p_.bus))
      return false;
    return true;
  }

  bool LoadCpu(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"type", "fpu", "weitek", "mhz", "hz", "v86"})) return false;
    if (!Pick(*t, path, "type", kCpuChoices, "processor", p_.cpu) ||
        !Pick(*t, path, "fpu", kFpuChoices, "coprocessor", p_.fpu) || !Bool(*t, path, "weitek", p_.weitek) ||
        !Bool(*t, path, "v86", p_.v86) || !Int(*t, path, "hz", 1'000'000, 200'000'000, p_.cpuHz))
      return false;
    // Not read with Int, because mhz may be whole or have a fraction. It sets the same field as
    // hz, so giving both would leave unclear which one counts.
    if (const toml::node* m = t->get("mhz")) {
      lines_["cpu.mhz"] = Line(*m);
      if (t->contains("hz")) return Fail(Line(*m), "cpu.mhz", "give mhz or hz, not both");
      std::optional<double> v = m->value<double>();  // integers convert too
      // The explicit type test admits integers and floats and nothing else, whatever value<double>
      // is able to convert.
      if (!v || !(m->is_floating_point() || m->is_integer()))
        return Fail(Line(*m), "cpu.mhz", std::string("expected a number, got ") + std::string(TypeName(*m)));
      // Written as a negated range so that TOML's nan, for which every comparison is false, is
      // refused as well.
      if (!(*v >= 1.0 && *v <= 200.0)) return Fail(Line(*m), "cpu.mhz", "out of range (1 to 200)");
      // Rounds because a decimal fraction is seldom exact in binary: cutting off a product just
      // under 4,770,000 would lose 1 Hz for a speed of 4.77.
      p_.cpuHz = uint64_t(std::llround(*v * 1e6));
    }
    return true;
  }

  bool LoadMemory(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"base_kb", "extended_kb", "shadow_rom"})) return false;
    // 736 KB is the most any adapter leaves free, which is the case with a CGA at B800h. Check
    // applies the tighter limit of the actual display.
    return Int(*t, path, "base_kb", 16, 736, p_.baseKb) &&
           Int(*t, path, "extended_kb", 0, kMaxExtendedKb, p_.extendedKb) &&
           Bool(*t, path, "shadow_rom", p_.shadowRom);
  }

  bool LoadBios(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path,
                        {"date", "model", "submodel", "revision", "config_table", "feature_byte", "copyright",
                         "copyright_at", "copyright_form", "vendor", "disk_params"}))
      return false;
    BiosProfile& b = p_.bios;
    // Holds the SEG:OFF text until it has been split, so nothing half-read reaches the profile.
    std::string at;
    if (!Str(*t, path, "date", 8, b.date) || !Int(*t, path, "model", 0, 0xFF, b.model, true) ||
        !Int(*t, path, "submodel", 0, 0xFF, b.submodel, true) ||
        !Int(*t, path, "revision", 0, 0xFF, b.revision, true) || !Bool(*t, path, "config_table", b.configTable) ||
        !Int(*t, path, "feature_byte", 0, 0xFF, b.featureByte, true) ||
        !Str(*t, path, "copyright", 64, b.copyright) || !Str(*t, path, "copyright_at", 16, at) ||
        !Pick(*t, path, "copyright_form", kFormChoices, "copyright form", b.copyrightForm) ||
        !Str(*t, path, "vendor", 64, b.vendor) || !Bool(*t, path, "disk_params", b.diskParams))
      return false;
    // Tested only if this file gives a date; Str has already limited it to 8 characters.
    if (t->contains("date") && !ValidDate(b.date))
      return FailAt({"bios.date"}, Quote(b.date) + " is not a date written MM/DD/YY");
    if (t->contains("copyright_at")) {
      auto segOff = ParseSegOff(at);
      if (!segOff) return FailAt({"bios.copyright_at"}, Quote(at) + " is not SEG:OFF in hex (e.g. F000:E008)");
      b.copyrightSeg = segOff->first;
      b.copyrightOff = segOff->second;
    }
    return true;
  }

  static bool ValidDate(const std::string& d) {
    // The length comes first, so that the fixed positions used from here on exist.
    if (d.size() != 8 || d[2] != '/' || d[5] != '/') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7})
      if (!std::isdigit(static_cast<unsigned char>(d[i]))) return false;
    int month = (d[0] - '0') * 10 + (d[1] - '0');
    int day = (d[3] - '0') * 10 + (d[4] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
  }

  static std::optional<std::pair<uint16_t, uint16_t>> ParseSegOff(const std::string& s) {
    // Splits at the first colon and reads 1 to 4 hex digits on each side, so "F000:E008" gives
    // F000h and E008h. A second colon ends up in the offset and fails there as a non-digit.
    size_t colon = s.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto hex = [](std::string_view h) -> std::optional<uint16_t> {
      // At most 4 digits means the value cannot exceed FFFFh and fits the 16-bit result.
      if (h.empty() || h.size() > 4) return std::nullopt;
      uint32_t v = 0;
      for (char c : h) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // Shifts in one digit at a time: "E0" gives 14, then 14 * 16 + 0 = 224.
        v = v * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10));
      }
      return uint16_t(v);
    };
    auto seg = hex(std::string_view(s).substr(0, colon));
    auto off = hex(std::string_view(s).substr(colon + 1));
    if (!seg || !off) return std::nullopt;
    return std::make_pair(*seg, *off);
  }

  bool LoadVideo(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"adapter", "memory_kb", "port_3b8", "rom", "rom_copyright", "rom_kb",
                                   "rom_shadowed", "secondary"}))
      return false;
    if (!LoadAdapter(*t, path, p_.video)) return false;
    // Leaving out the secondary table keeps the base's second adapter, even when the first one
    // changes. An adapter of "none" in it removes the second display.
    if (const toml::node* s = t->get("secondary")) {
      std::string sp = path + ".secondary";
      const toml::table* st = AsTable(*s, sp);
      if (!st || !OnlyKeys(*st, sp, {"adapter", "memory_kb", "port_3b8", "rom", "rom_copyright", "rom_kb",
                                     "rom_shadowed"}))
        return false;
      if (!LoadAdapter(*st, sp, p_.secondaryVideo)) return false;
    }
    return true;
  }

  bool LoadAdapter(const toml::table& t, const std::string& path, VideoProfile& v) {
    // A new adapter starts from its own defaults, not the base's card.
    if (t.contains("adapter")) v = VideoProfile{};
    // The reset above has to come before these readers, or it would discard what they store. The
    // memory limit is the widest of all the kinds; CheckVideo narrows it to the chosen one.
    return Pick(t, path, "adapter", kVideoChoices, "display adapter", v.kind) &&
           Int(t, path, "memory_kb", 0, 4096, v.memoryKb) && Int(t, path, "port_3b8", 0, 0xFF, v.port3B8, true) &&
           Bool(t, path, "rom", v.romPresent) && Str(t, path, "rom_copyright", 64, v.romCopyright) &&
           Int(t, path, "rom_kb", 16, 64, v.romKb) && Bool(t, path, "rom_shadowed", v.romShadowed);
  }

  bool LoadDiskettes(const toml::node& n, const std::string& path) {
    // A list in the file replaces the inherited list instead of adding to it. The other loaders of
    // [[...]] entries do the same.
    p_.diskettes.clear();
    return Entries(n, path, kMaxDiskettes, [&](const toml::table& t, const std::string& e) {
      // The starting value is never stored: Require makes sure the key is there, and Pick then
      // either sets k or fails.
      DisketteKind k{};
      if (!OnlyKeys(t, e, {"type"}) || !Require(t, e, "type") ||
          !Pick(t, e, "type", kDisketteChoices, "diskette drive", k))
        return false;
      p_.diskettes.push_back(k);
      return true;
    });
  }

  bool LoadFixedDisks(const toml::node& n, const std::string& path) {
    p_.fixedDisks.clear();
    return Entries(n, path, kMaxFixedDisks, [&](const toml::table& t, const std::string& e) {
      // Each disk starts from the defaults of its type, not from the disk the base had in the same
      // place.
      FixedDiskProfile d;
      if (!OnlyKeys(t, e, {"cylinders", "heads", "sectors", "cmos_type", "rpm", "interleave",
                           "seek_us_per_cylinder", "controller_us"}) ||
          !Require(t, e, "cylinders") || !Require(t, e, "heads") || !Require(t, e, "sectors"))
        return false;
      // INT 13h geometry: 10-bit cylinder, 6-bit sector, 4 head lines on the AT controller.
      if (!Int(t, e, "cylinders", 1, 1024, d.cylinders) || !Int(t, e, "heads", 1, 16, d.heads) ||
          !Int(t, e, "sectors", 1, 63, d.sectors) || !Int(t, e, "cmos_type", 0, 0xFF, d.cmosType) ||
          !Int(t, e, "rpm", 300, 15000, d.rpm) || !Int(t, e, "interleave", 1, 63, d.interleave) ||
          !Int(t, e, "seek_us_per_cylinder", 0, 100000, d.seekUsPerCylinder) ||
          !Int(t, e, "controller_us", 0, 1000000, d.controllerUs))
        return false;
      // Has to follow both reads. A track of 17 sectors allows an interleave of at most 17.
      if (d.interleave > d.sectors) return FailAt({e + ".interleave"}, "larger than the sectors per track");
      p_.fixedDisks.push_back(d);
      return true;
    });
  }

  bool LoadSerial(const toml::node& n, const std::string& path) {
    p_.serial.clear();
    return Entries(n, path, kMaxSerial, [&](const toml::table& t, const std::string& e) {
      SerialProfile s;
      if (!OnlyKeys(t, e, {"base", "irq", "in_bda", "uart"}) || !Require(t, e, "base") ||
          !Int(t, e, "base", 0, 0xFFFF, s.base, true) || !Bool(t, e, "in_bda", s.inBda) ||
          !Pick(t, e, "uart", kUartChoices, "UART", s.uart))
        return false;
      // The full range depends on the bus, checked with the whole machine;
      // the usual IRQ below needs a sane address first.
      if (s.base < 0x100 || s.base % 8)
        return FailAt({e + ".base"}, Hex(s.base) + " is not a valid I/O port for a serial adapter (a multiple of 8, "
                                                   "from 100h)");
      // The usual jumpering: COM1/COM3 on IRQ 4, COM2/COM4 on IRQ 3.
      if (!t.contains("irq")) {
        // A port without an irq key takes the usual one, so base 3F8h gives IRQ 4 and 2F8h gives
        // IRQ 3. For any other address the file has to say.
        if (s.base == 0x3F8 || s.base == 0x3E8) s.irq = 4;
        else if (s.base == 0x2F8 || s.base == 0x2E8) s.irq = 3;
        else return Fail(Line(t), e, "missing key irq (no usual IRQ for base " + Hex(s.base) + ")");
      }
      // Read after the default was filled in: a given irq overrides it, and an absent key leaves
      // it as it is.
      if (!Int(t, e, "irq", 0, 15, s.irq)) return false;
      p_.serial.push_back(s);
      return true;
    });
  }

  bool LoadParallel(const toml::node& n, const std::string& path) {
    p_.parallel.clear();
    return Entries(n, path, kMaxParallel, [&](const toml::table& t, const std::string& e) {
      ParallelProfile lp;
      // Alignment and upper limit of the base are left to Check, because they depend on the bus,
      // which may not be loaded yet.
      if (!OnlyKeys(t, e, {"base", "in_bda"}) || !Require(t, e, "base") ||
          !Int(t, e, "base", 0, 0xFFFF, lp.base, true) || !Bool(t, e, "in_bda", lp.inBda))
        return false;
      p_.parallel.push_back(lp);
      return true;
    });
  }

  bool LoadBoard(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"slave_pic", "second_dma", "cmos", "keyboard", "port_64_idle"})) return false;
    return Bool(*t, path, "slave_pic", p_.slavePic) && Bool(*t, path, "second_dma", p_.secondDma) &&
           Pick(*t, path, "cmos", kCmosChoices, "CMOS", p_.cmos) &&
           Pick(*t, path, "keyboard", kKeyboardChoices, "keyboard interface", p_.keyboard) &&
           Int(*t, path, "port_64_idle", 0, 0xFF, p_.port64Idle, true);
  }

  bool LoadDisketteTiming(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"seek_us_per_cylinder", "controller_us"})) return false;
    DisketteTimingProfile& d = p_.disketteTiming;
    return Int(*t, path, "seek_us_per_cylinder", 0, 100000, d.seekUsPerCylinder) &&
           Int(*t, path, "controller_us", 0, 1000000, d.controllerUs);
  }

  bool LoadGame(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"present", "axes"})) return false;
    return Bool(*t, path, "present", p_.gamePort) && Int(*t, path, "axes", 0, 0xF, p_.gameAxes, true);
  }

  bool LoadMouse(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"type", "driver", "reset_bx", "version", "irq"})) return false;
    MouseDriverProfile& m = p_.mouseDriver;
    // The type describes the hardware and goes to p_.mouse; the other keys describe the driver
    // software. CheckDrivers makes sure a driver has a mouse to work with.
    return Pick(*t, path, "type", kMouseChoices, "mouse", p_.mouse) &&
           Pick(*t, path, "driver", kMouseDriverChoices, "mouse driver", m.kind) &&
           Int(*t, path, "reset_bx", 0, 0xFFFF, m.resetBx, true) &&
           Int(*t, path, "version", 0, 0xFFFF, m.version, true) && Int(*t, path, "irq", 0, 15, m.irq);
  }

  bool LoadEms(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path,
                        {"version", "frame", "pages", "handles", "used_pages", "used_handles", "active", "eems",
                         "conventional", "text"}))
      return false;
    // Marks that this file itself has an [ems] table. CheckDrivers looks for this mark and then
    // insists on a driver.
    lines_[path] = Line(n);
    EmsProfile& e = p_.ems;
    // The frame is a segment and spans 64 KB, so the highest value, E000h, ends exactly where the
    // system ROM starts at F0000h.
    return Pick(*t, path, "version", kEmsChoices, "EMS version", e.version) &&
           Int(*t, path, "frame", 0xC000, 0xE000, e.frame, true) && Int(*t, path, "pages", 4, 2048, e.pages) &&
           Int(*t, path, "handles", 2, 255, e.handles) && Int(*t, path, "used_pages", 0, 2048, e.usedPages) &&
           Int(*t, path, "used_handles", 0, 254, e.usedHandles) && Bool(*t, path, "active", e.active) &&
           Bool(*t, path, "eems", e.eems) && Bool(*t, path, "conventional", e.conventional) &&
           Str(*t, path, "text", 95, e.text);
  }

  bool LoadXms(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path, {"version", "revision", "hma", "free_kb", "handles", "text"})) return false;
    // The same kind of mark as for [ems]; CheckDrivers then asks for HIMEM.SYS.
    lines_[path] = Line(n);
    XmsProfile& x = p_.xms;
    if (!Int(*t, path, "version", 0, 0xFFFF, x.version, true) ||
        !Int(*t, path, "revision", 0, 0xFFFF, x.revision, true) || !Bool(*t, path, "hma", x.hma) ||
        !Int(*t, path, "free_kb", 0, kMaxExtendedKb, x.freeKb) || !Int(*t, path, "handles", 1, 128, x.handles) ||
        !Str(*t, path, "text", 95, x.text))
      return false;
    // Tests the resulting values, given here or inherited, after all keys have been read.
    if (x.version != 0x0200 && x.version != 0x0300)
      return FailAt({"xms.version"}, Hex(x.version) + " is not an XMS version this driver speaks (0x0200 or 0x0300)");
    if (!IsBcd(x.revision)) return FailAt({"xms.revision"}, Hex(x.revision) + " is not BCD");
    return true;
  }

  static bool IsBcd(uint16_t v) {
    // Looks at the four hex digits one by one, lowest first: 0310h passes, while 031Ah fails on
    // its last digit.
    for (int i = 0; i < 4; ++i)
      if (((v >> (4 * i)) & 0xF) > 9) return false;
    return true;
  }

  static bool ParseNode(const std::string& text, uint8_t out[6]) {
    // The test for hex digits has to come first. std::stoul throws on text it cannot read and also
    // accepts blanks and signs, neither of which can occur after it.
    if (text.size() != 12 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    // Two characters make one byte, in the order written: "00001B2A3C4D" gives 00, 00, 1B, 2A, 3C,
    // 4D.
    for (int i = 0; i < 6; ++i) out[i] = uint8_t(std::stoul(text.substr(size_t(i) * 2, 2), nullptr, 16));
    return true;
  }

  // "YYYY-MM-DD HH:MM" (1980-2079) into the shell's 7-byte login time.
  static bool ParseLogin(const std::string& text, uint8_t out[7]) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char tail = 0;
    // Exactly five conversions must succeed. The %c at the end catches trailing text, which would
    // make the count six.
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u%c", &y, &mo, &d, &h, &mi, &tail) != 5) return false;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it is used as an index. February is allowed 29 days here, and the
    // next test takes that day back in ordinary years.
    if (y < 1980 || y > 2079 || mo < 1 || mo > 12 || d < 1 || int(d) > kDays[mo - 1] || h > 23 || mi > 59)
      return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    // Sakamoto's day of the week, 0 = Sunday.
    static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, so that a leap day falls at the end
    // of the counted year. For 1990-01-15 that gives yy = 1989, and (1989 + 497 - 19 + 4 + 0 + 15)
    // % 7 = 1, a Monday.
    const unsigned yy = mo < 3 ? y - 1 : y;
    const unsigned dow = (yy + yy / 4 - yy / 100 + yy / 400 + unsigned(kT[mo - 1]) + d) % 7;
    // Two digits are enough because the range spans exactly 100 years: 1980 to 1999 become 80 to
    // 99, and 2000 to 2079 become 0 to 79.
    out[0] = uint8_t(y >= 2000 ? y - 2000 : y - 1900);
    out[1] = uint8_t(mo);
    out[2] = uint8_t(d);
    out[3] = uint8_t(h);
    out[4] = uint8_t(mi);
    // Seconds, which the text has no place for.
    out[5] = 0;
    out[6] = uint8_t(dow);
    return true;
  }

  bool LoadNetwork(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path,
                        {"netbios", "ipx", "net_number", "node", "connection", "user", "server",
                         "server_net_number", "server_node", "login_time"}))
      return false;
    NetworkProfile& w = p_.network;
    // Addresses and time arrive as text and are converted below only when their key is present, so
    // absent keys leave the inherited bytes alone.
    std::string node, serverNode, login;
    if (!Bool(*t, path, "netbios", w.netbios) || !Bool(*t, path, "ipx", w.ipx) ||
        !Int(*t, path, "net_number", 0, 0xFFFFFFFFll, w.netNumber, true) || !Str(*t, path, "node", 12, node) ||
        !Int(*t, path, "connection", 1, 250, w.connection) || !Str(*t, path, "user", 47, w.user) ||
        !Str(*t, path, "server", 47, w.server) ||
        !Int(*t, path, "server_net_number", 0, 0xFFFFFFFFll, w.serverNetNumber, true) ||
        !Str(*t, path, "server_node", 12, serverNode) || !Str(*t, path, "login_time", 16, login))
      return false;
    // ParseNode writes into the profile directly, and it does so only once the whole text has
    // proved to be valid.
    if (t->contains("node") && !ParseNode(node, w.node))
      return FailAt({"network.node"}, Quote(node) + " is not a node address of 12 hex digits");
    if (t->contains("server_node") && !ParseNode(serverNode, w.serverNode))
      return FailAt({"network.server_node"}, Quote(serverNode) + " is not a node address of 12 hex digits");
    if (t->contains("login_time") && !ParseLogin(login, w.loginTime))
      return FailAt({"network.login_time"}, Quote(login) + " is not a time \"YYYY-MM-DD HH:MM\" (1980-2079)");
    return true;
  }

  bool LoadOptionRoms(const toml::node& n, const std::string& path) {
    p_.optionRoms.clear();
    return Entries(n, path, kMaxOptionRoms, [&](const toml::table& t, const std::string& e) {
      OptionRomProfile r;
      if (!OnlyKeys(t, e, {"address", "kb", "copyright", "shadowed"}) || !Require(t, e, "address") ||
          !Int(t, e, "address", 0xC0000, 0xEF800, r.address, true) || !Int(t, e, "kb", 1, 64, r.kb) ||
          !Str(t, e, "copyright", 64, r.copyright) || !Bool(t, e, "shadowed", r.shadowed))
        return false;
      // 800h is 2,048 bytes. The largest address allowed above, EF800h, is the last such boundary
      // before the system ROM.
      if (r.address % 0x800) return FailAt({e + ".address"}, Hex(r.address) + " is not on a 2 KB boundary");
      // A ROM may end exactly at F0000h: EF800h with 2 KB fits, with 3 KB it does not.
      if (r.address + r.kb * 1024u > 0xF0000) return FailAt({e + ".kb"}, "the ROM runs into the system ROM at F0000h");
      p_.optionRoms.push_back(r);
      return true;
    });
  }

  bool LoadUpperRam(const toml::node& n, const std::string& path) {
    p_.upperRam.clear();
    return Entries(n, path, kMaxUpperRam, [&](const toml::table& t, const std::string& e) {
      UpperRamProfile r;
      if (!OnlyKeys(t, e, {"address", "kb"}) || !Require(t, e, "address") ||
          !Int(t, e, "address", 0xC0000, 0xEF000, r.address, true) || !Int(t, e, "kb", 4, 128, r.kb))
        return false;
      // The memory map works in 4 KB pages.
      if (r.address % 0x1000 || r.kb % 4)
        return FailAt({e + ".address", e + ".kb"}, "upper memory RAM must start and end on 4 KB boundaries");
      // EF000h with 4 KB ends exactly at F0000h and is allowed.
      if (r.address + r.kb * 1024u > 0xF0000) return FailAt({e + ".kb"}, "the RAM runs into the system ROM at F0000h");
      p_.upperRam.push_back(r);
      return true;
    });
  }

  bool LoadMcaSlots(const toml::node& n, const std::string& path) {
    p_.mcaSlots.clear();
    return Entries(n, path, kMaxMcaSlots, [&](const toml::table& t, const std::string& e) {
      // Neither key is required, so an entry without keys still takes its place in the list with
      // the default values.
      McaSlot s;
      if (!OnlyKeys(t, e, {"id", "pos"}) || !Int(t, e, "id", 0, 0xFFFF, s.adapterId, true)) return false;
      if (const toml::node* pn = t.get("pos")) {
        std::string pp = e + ".pos";
        const toml::array* a = pn->as_array();
        if (!a) return Fail(Line(*pn), pp, std::string("expected an array, got ") + std::string(TypeName(*pn)));
        // This limit also keeps the index into s.pos within 0 to 3 in the loop below.
        if (a->size() > 4) return Fail(Line(*pn), pp, "at most 4 bytes (POS registers 2 to 5)");
        for (size_t i = 0; i < a->size(); ++i) {
          const auto* v = (*a)[i].as_integer();
          if (!v || v->get() < 0 || v->get() > 0xFF)
            return Fail(Line((*a)[i]), pp + "[" + std::to_string(i + 1) + "]", "expected a byte (0 to FFh)");
          // The first byte goes to index 0, which stands for POS register 2. A shorter list leaves
          // the remaining bytes at their defaults.
          s.pos[i] = uint8_t(v->get());
        }
      }
      p_.mcaSlots.push_back(s);
      return true;
    });
  }

  bool LoadDos(const toml::node& n, const std::string& path) {
    const toml::table* t = AsTable(n, path);
    if (!t || !OnlyKeys(*t, path,
                        {"version", "last_drive", "files", "fcbs", "buffers", "stacks", "devices", "env_size",
                         "comspec", "path", "dos_high", "umb", "reserve_bytes"}))
      return false;
    DosProfile& d = p_.dos;
    // These keys merge into the inherited DOS settings one by one. Drives and printers also live
    // in DosProfile but have tables of their own, so they are not touched here.
    if (!Pick(*t, path, "version", kDosChoices, "DOS version", d.version) ||
        !DriveLetter(*t, path, "last_drive", 'C', 'Z', d.lastDrive) ||
        !Int(*t, path, "files", 8, 255, d.files) || !Int(*t, path, "fcbs", 1, 255, d.fcbs) ||
        !Int(*t, path, "buffers", 1, 99, d.buffers) || !Int(*t, path, "env_size", 160, 32768, d.envSize) ||
        !Str(*t, path, "comspec", 63, d.comspec) || !Str(*t, path, "path", 122, d.path) ||
        !Bool(*t, path, "dos_high", d.dosHigh) || !Bool(*t, path, "umb", d.umb) ||
        !Int(*t, path, "reserve_bytes", 0, 655360, d.reserveBytes))
      return false;
    // COMMAND.COM is found by a full path: drive, colon, backslash.
    if (t->contains("comspec")) {
      const std::string& c = d.comspec;
      // The length test protects the indexing after it and asks for at least one character behind
      // the backslash.
      if (c.size() < 4 || !std::isalpha(static_cast<unsigned char>(c[0])) || c[1] != ':' || c[2] != '\\')
        return FailAt({"dos.comspec"}, Quote(c) + " is not a full DOS path (e.g. C:\\COMMAND.COM)");
    }
    if (const toml::node* sn = t->get("stacks")) {
      std::string sp = path + ".stacks";
      lines_[sp] = Line(*sn);
      const toml::array* a = sn->as_array();
      // Both pointers stay null unless the value is an array of two integers, so one test below
      // covers a wrong type, a wrong length and wrong elements.
      const auto* count = a && a->size() == 2 ? (*a)[0].as_integer() : nullptr;
      const auto* size = a && a->size() == 2 ? (*a)[1].as_integer() : nullptr;
      if (!count || !size) return Fail(Line(*sn), sp, "expected [count, size], e.g. [9, 128]");
      // STACKS=0,0 turns the interrupt stacks off; otherwise 8-64 of 32-512 bytes.
      bool off = count->get() == 0 && (size->get() == 0 || (size->get() >= 32 && size->get() <= 512));
      // [0, 0] and [0, 128] both count as off and skip these limits. [0, 16] does not, because its
      // size is neither 0 nor at least 32, and it is refused here for its count.
      if (!off && (count->get() < 8 || count->get() > 64))
        return Fail(Line(*sn), sp, std::to_string(count->get()) + " stacks out of range (0, or 8 to 64)");
      if (!off && (size->get() < 32 || size->get() > 512))
        return Fail(Line(*sn), sp, "stack size " + std::to_string(size->get()) + " out of range (32 to 512)");
      // The tests above keep both numbers at 512 or less, so the casts lose nothing.
      d.stackCount = uint16_t(count->get());
      d.stackSize = uint16_t(size->get());
    }
    if (const toml::node* dn = t->get("devices")) {
      std::string dp = path + ".devices";
      lines_[dp] = Line(*dn);
      const toml::array* a = dn->as_array();
      if (!a) return Fail(Line(*dn), dp, std::string("expected an array of strings, got ") + std::string(TypeName(*dn)));
      if (a->size() > kMaxDevices) return Fail(Line(*dn), dp, "at most " + std::to_string(kMaxDevices) + " drivers");
      // The list replaces the inherited one as a whole. Its order is kept, because CheckDos needs
      // to know which driver loads first.
      d.devices.clear();
      for (size_t i = 0; i < a->size(); ++i) {
        std::string entry = dp + "[" + std::to_string(i + 1) + "]";
        const auto* v = (*a)[i].as_string();
        if (!v) return Fail(Line((*a)[i]), entry, "expected a string, got " + std::string(TypeName((*a)[i])));
        if (!IsDosFileName(v->get()))
          return Fail(Line((*a)[i]), entry, Quote(v->get()) + " is not a driver file name (8.3, no path, e.g. ANSI.SYS)");
        d.devices.push_back(Upper(v->get()));
      }
    }
    return true;
  }

  bool LoadDrives(const toml::node& n, const std::string& path) {
    p_.dos.drives.clear();
    return Entries(n, path, kMaxDrives, [&](const toml::table& t, const std::string& e) {
      DriveProfile d;
      if (!OnlyKeys(t, e, {"letter", "dir", "read_only"}) || !Require(t, e, "letter") || !Require(t, e, "dir") ||
          !DriveLetter(t, e, "letter", 'D', 'Z', d.letter) || !HostStr(t, e, "dir", d.hostDir) ||
          !Bool(t, e, "read_only", d.readOnly))
        return false;
      // Require proves that the key is there, and HostStr accepts an empty text, so this case
      // needs its own test.
      if (d.hostDir.empty()) return FailAt({e + ".dir"}, "empty directory name");
      // Compares with the entries already accepted. DriveLetter has stored them in upper case, so
      // "d" and "D" clash. The message names the earlier entry, counted from 1.
      for (size_t i = 0; i < p_.dos.drives.size(); ++i)
        if (p_.dos.drives[i].letter == d.letter)
          return FailAt({e + ".letter"}, "drive " + std::string(1, d.letter) + ": is already given by " + path + "[" +
                                             std::to_string(i + 1) + "]");
      p_.dos.drives.push_back(d);
      return true;
    });
  }

  bool LoadPrinters(const toml::node& n, const std::string& path) {
    p_.dos.printers.clear();
    return Entries(n, path, kMaxPrinters, [&](const toml::table& t, const std::string& e) {
      PrinterProfile pr;
      if (!OnlyKeys(t, e, {"port", "target"}) || !Require(t, e, "port") || !Require(t, e, "target") ||
          !Int(t, e, "port", 1, 3, pr.port) || !HostStr(t, e, "target", pr.target))
        return false;
      const std::string& tg = pr.target;
      // rfind with position 0 tests for a prefix. "file:" has 5 characters, so a size above 5
      // means that a path follows; "command:" has 8, and something other than blanks must come
      // after it.
      bool ok = tg == "none" || tg == "wrap" || (tg.rfind("file:", 0) == 0 && tg.size() > 5) ||
                (tg.rfind("command:", 0) == 0 && tg.find_first_not_of(" \t", 8) != std::string::npos);
      if (!ok)
        return FailAt({e + ".target"},
                      Quote(tg) + " is not a printer target (expected \"file:PATH\", \"command:CMD\", \"none\" or \"wrap\")");
      // Each LPT number may be given once; the later entry is the one reported.
      for (size_t i = 0; i < p_.dos.printers.size(); ++i)
        if (p_.dos.printers[i].port == pr.port)
          return FailAt({e + ".port"}, "LPT" + std::to_string(pr.port) + " is already given by " + path + "[" +
                                           std::to_string(i + 1) + "]");
      p_.dos.printers.push_back(pr);
      return true;
    });
  }

  bool LoadFaults(const toml::node& n, const std::string& path) {
    const toml::array* a = n.as_array();
    if (!a) return Fail(Line(n), path, std::string("expected an array of strings, got ") + std::string(TypeName(n)));
    lines_[path] = Line(n);
    if (a->size() > kMaxFaults) return Fail(Line(n), path, "at most " + std::to_string(kMaxFaults) + " faults");
    p_.faults.clear();
    for (size_t i = 0; i < a->size(); ++i) {
      std::string entry = path + "[" + std::to_string(i + 1) + "]";
      const auto* s = (*a)[i].as_string();
      if (!s) return Fail(Line((*a)[i]), entry, "expected a string, got " + std::string(TypeName((*a)[i])));
      std::string why;
      // The parse serves as a test here: its reason goes into the message, its result is dropped,
      // and the profile keeps the text itself.
      if (!ParseFaultSpec(s->get(), &why)) return Fail(Line((*a)[i]), entry, why);
      p_.faults.push_back(s->get());
    }
    return true;
  }

  // --- consistency of the whole machine ---

  bool Check() {
    // Looks at the merged profile, so a value set here can clash with one from the base. The tests
    // run in order and the first failure ends them; some rely on an earlier one having passed.
    const Profile& p = p_;
    // The name becomes a directory of the machine's own; without [machine]
    // name it comes from the file name, which may not be fit for that.
    bool nameOk = !p.name.empty();
    // Dots are not allowed, so a file called my.pc.toml needs an explicit machine name.
    for (char c : p.name)
      nameOk = nameOk && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    if (!nameOk)
      return FailAt({"machine.name"}, Quote(p.name) + " cannot name a machine: use 1 to 32 letters, digits, '-' "
                                                      "and '_'" + (lines_.count("machine.name") ? "" : " (set [machine] name)"));
    // Prepares the processor with its article for several messages below, as in "an 80286" or "a
    // v20".
    std::string cpu = "an " + std::string(CpuTypeName(p.cpu));
    if (p.cpu == CpuType::kV20 || p.cpu == CpuType::kV30) cpu = "a " + std::string(CpuTypeName(p.cpu));

    // Which coprocessor socket the processor has.
    if (p.fpu != FpuType::kNone) {
      // 80386 boards took an 80287 as well as an 80387.
      FpuType fits = FpuType::k80487, alsoFits = FpuType::kNone;
      const char* expect = "80487";
      if (Is8086Class(p.cpu)) { fits = FpuType::k8087; expect = "8087"; }
      if (p.cpu == CpuType::k80286) { fits = FpuType::k80287; expect = "80287"; }
      if (p.cpu == CpuType::k80386) {
        fits = FpuType::k80387;
        alsoFits = FpuType::k80287;
        expect = "80387 or 80287";
      }
      // For processors other than the 80386 alsoFits is still kNone. That cannot match by
      // accident, because the block is entered only when a coprocessor is present.
      bool ok = p.fpu == fits || p.fpu == alsoFits;
      if (!ok)
        return FailAt({"cpu.fpu", "cpu.type"}, cpu + " cannot take an " + std::string(FpuTypeName(p.fpu)) +
                                                   " (expected " + expect + " or none)");
    }
    bool at386 = p.cpu == CpuType::k80386 || p.cpu == CpuType::k80486;
    if (p.weitek && !at386) return FailAt({"cpu.weitek", "cpu.type"}, "a Weitek coprocessor needs an 80386 or 80486");
    if (p.v86 && !at386) return FailAt({"cpu.v86", "cpu.type"}, "V86 mode needs an 80386 or 80486");

    // Everything outside the 8086 class, from the 80286 up.
    bool at286 = !Is8086Class(p.cpu);
    if (p.extendedKb > 0 && !at286)
      return FailAt({"memory.extended_kb", "cpu.type"},
                    cpu + " has 20 address lines: no memory above 1 MB (extended_kb must be 0)");
    // Of the 16 MB that 24 address lines reach, the first megabyte is not extended memory, which
    // leaves 15 * 1024 = 15360 KB.
    if (p.cpu == CpuType::k80286 && p.extendedKb > kMax286ExtendedKb)
      return FailAt({"memory.extended_kb", "cpu.type"},
                    std::to_string(p.extendedKb) + " KB out of range: an 80286 addresses 16 MB (at most 15360)");
    if (p.bus != Bus::kIsa8 && !at286)
      return FailAt({"machine.bus", "cpu.type"}, "a 16-bit bus needs an 80286 or later, not " + cpu);

    // Base memory ends where the lowest display memory starts.
    uint32_t baseLimit = 640;
    // On Micro Channel the limit stays at 640 KB whatever the adapter. Elsewhere it follows the
    // display: 704 KB with an MDA, 736 KB with a CGA.
    if (p.bus != Bus::kMca) {
      baseLimit = VideoMemoryStartKb(p.video.kind);
      // An absent second adapter has to be skipped, because VideoMemoryStartKb gives 640 for kNone
      // and would pull a lone CGA down from 736 KB. With a CGA and an MDA together, the smaller
      // limit of 704 KB holds.
      if (p.secondaryVideo.kind != VideoKind::kNone)
        baseLimit = std::min(baseLimit, VideoMemoryStartKb(p.secondaryVideo.kind));
    }
    if (p.baseKb > baseLimit)
      return FailAt({"memory.base_kb", "video.adapter"},
                    std::to_string(p.baseKb) + " KB out of range: at most " + std::to_string(baseLimit) +
                        " KB below the display memory on this machine");

    if (!CheckVideo(p.video, "video") || !CheckVideo(p.secondaryVideo, "video.secondary")) return false;
    if (p.secondaryVideo.kind != VideoKind::kNone) {
      // Comes before the comparison below, where an absent adapter would pass for a colour one.
      if (p.video.kind == VideoKind::kNone)
        return FailAt({"video.secondary.adapter"}, "a second display needs a first one");
      if (IsMonoAdapter(p.video.kind) == IsMonoAdapter(p.secondaryVideo.kind))
        return FailAt({"video.secondary.adapter"},
                      "two " + std::string(IsMonoAdapter(p.video.kind) ? "monochrome" : "colour") +
                          " displays would answer at the same ports (one must be monochrome, one colour)");
      // The test above lets a pair such as ega-mono and vga through, one monochrome and one
      // colour, yet both use these ports.
      if (UsesPorts3C0(p.video.kind) && UsesPorts3C0(p.secondaryVideo.kind))
        return FailAt({"video.secondary.adapter"}, "two EGA-class adapters would both answer at 3C0h-3CFh");
    }

    if (p.cmos == CmosKind::kPs2 && p.bus != Bus::kMca)
      return FailAt({"board.cmos", "machine.bus"}, "extended CMOS belongs to Micro Channel machines (bus = \"mca\")");
    if (p.mouse == MouseKind::kPs2 && p.keyboard != KeyboardKind::kAt)
      return FailAt({"mouse.type", "board.keyboard"}, "a PS/2 mouse needs the 8042 (keyboard = \"at\")");
    if (!p.mcaSlots.empty() && p.bus != Bus::kMca)
      return FailAt({"mca_slot", "machine.bus"}, "Micro Channel slots need bus = \"mca\"");
    if (p.bios.configTable) {
      // The bit is compared only when the BIOS offers a configuration table, so an unused feature
      // byte cannot fail the profile.
      bool mcaBit = (p.bios.featureByte & 0x02) != 0;
      if (mcaBit != (p.bus == Bus::kMca))
        return FailAt({"bios.feature_byte", "machine.bus"},
                      std::string("bit 1 (Micro Channel) must be ") + (mcaBit ? "clear" : "set") + " on a" +
                          (p.bus == Bus::kMca ? " Micro Channel" : "n ISA") + " machine");
    }

    // The copyright text and its copies stay in the system ROM, below the
    // dummy IRET at F000:FF53 and the reset vector and date above it.
    uint32_t copies = p.bios.copyrightForm == CopyrightForm::kSingle    ? 1
                      : p.bios.copyrightForm == CopyrightForm::kDoubled ? 2
                                                                        : 4;
    // Segment times 16 plus offset: F000:E008 is FE008h. A text of 24 characters stored doubled
    // takes 48 bytes and gives an end of FE038h, the first byte after it.
    uint32_t start = (uint32_t(p.bios.copyrightSeg) << 4) + p.bios.copyrightOff;
    uint32_t end = start + uint32_t(p.bios.copyright.size()) * copies;
    // An empty text takes no space, so its address does not matter. The end is exclusive, which is
    // why the message prints end - 1.
    if (!p.bios.copyright.empty() && (start < kRomStart || end > kRomTextEnd))
      return FailAt({"bios.copyright_at", "bios.copyright", "bios.copyright_form"},
                    "the copyright text must lie in the system ROM, F0000h to FFF52h (it spans " + Hex(start, 5) +
                        " to " + Hex(end - 1, 5) + ")");

    // ISA cards decode ten address lines; Micro Channel decodes sixteen.
    uint32_t portTop = p.bus == Bus::kMca ? 0xFFFF : 0x3FF;
    // Collects the serial and parallel bases together with their labels, so that one comparison
    // covers both kinds.
    std::vector<std::pair<uint16_t, std::string>> used;
    for (size_t i = 0; i < p.serial.size(); ++i) {
      std::string e = "serial[" + std::to_string(i + 1) + "]";
      const SerialProfile& s = p.serial[i];
      std::string bad = PortProblem(s.base, 8, portTop, "a serial adapter");
      if (!bad.empty()) return FailAt({e + ".base"}, bad);
      // The limits in LoadSerial admit 0 to 15; the first two are ruled out here.
      if (s.irq < 2) return FailAt({e + ".irq"}, "IRQ " + std::to_string(s.irq) + " belongs to the system board");
      // One 8259 handles IRQ 0 to 7, so the higher ones depend on board.slave_pic.
      if (s.irq > 7 && !p.slavePic)
        return FailAt({e + ".irq", "board.slave_pic"}, "IRQ " + std::to_string(s.irq) + " needs the second 8259");
      used.push_back({s.base, e});
    }
    for (size_t i = 0; i < p.parallel.size(); ++i) {
      std::string e = "parallel[" + std::to_string(i + 1) + "]";
      const ParallelProfile& lp = p.parallel[i];
      std::string bad = PortProblem(lp.base, 4, portTop, "a parallel adapter");
      if (!bad.empty()) return FailAt({e + ".base"}, bad);
      used.push_back({lp.base, e});
    }
    // Compares each entry with those before it, so the later of two equal bases is reported and
    // the earlier one named.
    for (size_t i = 0; i < used.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (used[i].first == used[j].first)
          return FailAt({used[i].second + ".base"},
                        "I/O port " + Hex(used[i].first) + " is already used by " + used[j].second);

    if (p.cmos != CmosKind::kNone)
      for (size_t i = 0; i < p.fixedDisks.size(); ++i)
        if (p.fixedDisks[i].cmosType == 0)
          return FailAt({"fixed_disk[" + std::to_string(i + 1) + "].cmos_type", "fixed_disk"},
                        "a machine with CMOS needs a drive type (1 to 255)");
    // CheckDos goes first, so a memory driver on unsuitable hardware is reported as such before
    // the details of its memory are examined.
    return CheckDos() && CheckDrivers() && CheckUpperMemory();
  }

  // The memory managers, the mouse driver and the network drivers.
  bool CheckDrivers() {
    const Profile& p = p_;
    const EmsProfile& e = p.ems;
    bool ems = HasEmsDriver(p);
    // The profile has EMS settings even when nobody asked for them, so the recorded line decides.
    // An [ems] table that came with the base does not count.
    if (lines_.count("ems") && !ems)
      return FailAt({"ems", "dos.devices"}, "[ems] needs an expanded memory manager in dos.devices "
                                            "(EMM386.EXE or EMM.SYS)");
    if (lines_.count("xms") && !HasXmsDriver(p))
      return FailAt({"xms", "dos.devices"}, "[xms] needs HIMEM.SYS in dos.devices");
    // Without a driver these values have no effect and are not examined.
    if (ems) {
      // The frame is a segment, counted in units of 16 bytes, so 400h of them make 16 KB.
      if (e.frame % 0x400) return FailAt({"ems.frame"}, Hex(e.frame) + " is not on a 16 KB boundary");
      if (e.usedPages > e.pages) return FailAt({"ems.used_pages", "ems.pages"}, "more pages in use than there are");
      // Handle 0 takes one of the handles, so with 4 handles at most 3 can be in use.
      if (e.usedHandles >= e.handles)
        return FailAt({"ems.used_handles", "ems.handles"}, "more handles in use than there are (handle 0 included)");
      if (e.usedPages && !e.usedHandles)
        return FailAt({"ems.used_pages", "ems.used_handles"}, "pages in use need a handle that holds them");
      // Pages are 16 KB and the HMA takes another 64 KB: 64 pages need 1024 + 64 = 1088 KB. This
      // applies to EMM386 alone, as EMM.SYS does not draw on extended memory.
      if (EmsFromExtended(p) && uint32_t(e.pages) * 16 + 64 > p.extendedKb)
        return FailAt({"ems.pages", "memory.extended_kb"},
                      std::to_string(e.pages * 16u) + " KB of expanded memory do not fit in " +
                          std::to_string(p.extendedKb) + " KB of extended memory beside the HMA");
    }
    // A free_kb of 0 means that the figure is to be calculated, so there is nothing to compare.
    if (HasXmsDriver(p) && p.xms.freeKb) {
      Profile all = p;
      // XmsFreeKb caps its result at this value. Clearing it in a copy gives the full room that is
      // left.
      all.xms.freeKb = 0;
      uint32_t room = XmsFreeKb(all);
      if (p.xms.freeKb > room)
        return FailAt({"xms.free_kb"}, std::to_string(p.xms.freeKb) + " KB free is more than the " +
                                           std::to_string(room) + " KB extended memory has left");
    }
    if (p.mouseDriver.kind == MouseDriverKind::kDriver && p.mouse == MouseKind::kNone)
      return FailAt({"mouse.driver", "mouse.type"}, "a mouse driver needs a mouse (mouse.type)");
    // DR DOS counts as DOS 3 or later here, since 2.11 is the one version ruled out.
    bool dos3 = p.dos.version != DosVersion::k211;
    if ((p.network.netbios || p.network.ipx) && !dos3)
      return FailAt({"network.netbios", "network.ipx", "dos.version"}, "the network drivers need DOS 3 or later");
    return true;
  }

  // Nothing in the upper memory area may sit on top of something else.
  bool CheckUpperMemory() {
    const Profile& p = p_;
    // `to` is the first address after the block. `key` names the setting to blame in the message.
    struct Range {
      uint32_t from, to;
      std::string key;
    };
    std::vector<Range> used;
    for (const VideoProfile* v : {&p.video, &p.secondaryVideo})
      if (v->romPresent) used.push_back({0xC0000, 0xC0000 + v->romKb * 1024u, "video.rom_kb"});
    // The page frame is 10000h bytes long, so segment D000h occupies D0000h to DFFFFh.
    if (HasEmsDriver(p)) used.push_back({uint32_t(p.ems.frame) << 4, (uint32_t(p.ems.frame) << 4) + 0x10000, "ems.frame"});
    for (size_t i = 0; i < p.optionRoms.size(); ++i)
      used.push_back({p.optionRoms[i].address, p.optionRoms[i].address + p.optionRoms[i].kb * 1024u,
                      "option_rom[" + std::to_string(i + 1) + "].address"});
    for (size_t i = 0; i < p.upperRam.size(); ++i)
      used.push_back({p.upperRam[i].address, p.upperRam[i].address + p.upperRam[i].kb * 1024u,
                      "upper_ram[" + std::to_string(i + 1) + "].address"});
    // Two blocks overlap when each starts before the other ends. The strict comparison allows
    // neighbours: a block ending at C8000h and another starting there do not clash.
    for (size_t i = 0; i < used.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (used[i].from < used[j].to && used[j].from < used[i].to)
          return FailAt({used[i].key}, Hex(used[i].from, 5) + "-" + Hex(used[i].to - 1, 5) + " overlaps " +
                                           used[j].key + " (" + Hex(used[j].from, 5) + "-" + Hex(used[j].to - 1, 5) +
                                           ")");
    return true;
  }

  // DOS settings against the DOS version and the hardware they run on.
  bool CheckDos() {
    const Profile& p = p_;
    const DosProfile& d = p.dos;
    const std::string version = "DOS " + std::string(DosVersionName(d.version));
    bool dos5 = d.version == DosVersion::k500;
    // DR DOS belongs to neither group: it may set stacks, but not dos_high or umb.
    bool before330 = d.version == DosVersion::k211 || d.version == DosVersion::k300 || d.version == DosVersion::k310;
    // Complains only if this file sets the key, so stack values left over from a base or from the
    // defaults do not stop an older DOS from loading.
    if (before330 && lines_.count("dos.stacks"))
      return FailAt({"dos.stacks", "dos.version"}, "STACKS= came with DOS 3.30 (this is " + version + ")");
    if (d.dosHigh && !dos5)
      return FailAt({"dos.dos_high", "dos.version"}, "DOS=HIGH needs DOS 5.00 (this is " + version + ")");
    if (d.umb && !dos5) return FailAt({"dos.umb", "dos.version"}, "DOS=UMB needs DOS 5.00 (this is " + version + ")");

    // Positions in the DEVICE= order, -1 when absent.
    int xms = DeviceIndex(d, kXmsDrivers), emm = DeviceIndex(d, kEmmDrivers);
    bool at386 = p.cpu == CpuType::k80386 || p.cpu == CpuType::k80486;
    // The HMA is the first 64 KB of extended memory, which explains the minimum.
    if (xms >= 0 && (Is8086Class(p.cpu) || p.extendedKb < 64))
      return FailAt({"dos.devices", "cpu.type", "memory.extended_kb"},
                    "HIMEM.SYS needs an 80286 or later with at least 64 KB of extended memory");
    if (emm >= 0) {
      if (!at386) return FailAt({"dos.devices", "cpu.type"}, "EMM386 needs an 80386 or 80486");
      // Both failures give one message: HIMEM.SYS missing (-1) or listed later. With EMM386.EXE
      // first and HIMEM.SYS second, emm is 0 and xms is 1, and the list is refused.
      if (xms < 0 || xms > emm)
        return FailAt({"dos.devices"}, "EMM386 needs HIMEM.SYS loaded before it");
      if (!p.v86)
        return FailAt({"dos.devices", "cpu.v86"}, "EMM386 runs DOS in virtual-8086 mode: set cpu.v86 = true");
    }
    if (d.dosHigh && (Is8086Class(p.cpu) || p.extendedKb < 64))
      return FailAt({"dos.dos_high", "cpu.type", "memory.extended_kb"},
                    "DOS=HIGH needs the HMA: an 80286 or later with at least 64 KB of extended memory");
    if (d.dosHigh && xms < 0)
      return FailAt({"dos.dos_high", "dos.devices"}, "DOS=HIGH needs HIMEM.SYS in dos.devices (it manages the HMA)");
    // EMM.SYS does not satisfy this: it is in the list of expanded memory drivers, not in the
    // EMM386 list that emm comes from.
    if (d.umb && emm < 0)
      return FailAt({"dos.umb", "dos.devices"}, "DOS=UMB needs EMM386 in dos.devices to provide the upper memory");

    // The master environment holds at least COMSPEC= and PATH=.
    size_t need = 8 + d.comspec.size() + 1 + 5 + d.path.size() + 1 + 1;
    // `need` adds up "COMSPEC=" and its text, "PATH=" and its text, a zero byte after each, and
    // one more to end the block. With C:\COMMAND.COM and C:\DOS that is 8 + 14 + 1 + 5 + 6 + 1 + 1
    // = 36 bytes.
    if (d.envSize < need)
      return FailAt({"dos.env_size", "dos.path", "dos.comspec"},
                    std::to_string(d.envSize) + " bytes cannot hold COMSPEC and PATH (" + std::to_string(need) +
                        " needed)");
    if (d.reserveBytes >= p.baseKb * 1024u)
      return FailAt({"dos.reserve_bytes", "memory.base_kb"},
                    std::to_string(d.reserveBytes) + " bytes is not less than base memory (" +
                        std::to_string(p.baseKb) + " KB)");
    // Converted first because COMSPEC keeps the case it was written in, while LASTDRIVE is stored
    // in upper case. An empty COMSPEC counts as drive C.
    if (std::toupper(static_cast<unsigned char>(d.comspec.empty() ? 'C' : d.comspec[0])) > d.lastDrive)
      return FailAt({"dos.comspec", "dos.last_drive"},
                    "COMSPEC is on a drive past LASTDRIVE=" + std::string(1, d.lastDrive));
    for (size_t i = 0; i < d.drives.size(); ++i)
      if (d.drives[i].letter > d.lastDrive)
        return FailAt({"drive[" + std::to_string(i + 1) + "].letter", "dos.last_drive"},
                      "drive " + std::string(1, d.drives[i].letter) + ": is past LASTDRIVE=" +
                          std::string(1, d.lastDrive));
    // LPTn is the n-th port POST lists in the BIOS data area.
    int listed = 0;
    // A port with in_bda = false gets no LPT number. With two ports, one of them unlisted, LPT1
    // exists and LPT2 is refused.
    for (const auto& lp : p.parallel) listed += lp.inBda ? 1 : 0;
    for (size_t i = 0; i < d.printers.size(); ++i)
      if (d.printers[i].port > listed)
        return FailAt({"printer[" + std::to_string(i + 1) + "].port", "parallel"},
                      "LPT" + std::to_string(d.printers[i].port) + " does not exist on this machine (" +
                          std::to_string(listed) + " parallel port" + (listed == 1 ? "" : "s") +
                          " in the BIOS data area)");
    return true;
  }

  bool CheckVideo(const VideoProfile& v, const std::string& path) {
    // Also runs for a missing second adapter, whose kind is none; it must then have no memory and
    // no ROM.
    VideoMemoryRange r = VideoMemoryRangeKb(v.kind);
    std::string name = std::string(VideoKindName(v.kind));
    // 0 stands for an amount not given and is accepted for every kind.
    if (v.memoryKb != 0 && (v.memoryKb < r.min || v.memoryKb > r.max)) {
      std::string range = r.min == r.max ? std::to_string(r.min) : std::to_string(r.min) + " to " + std::to_string(r.max);
      return FailAt({path + ".memory_kb", path + ".adapter"},
                    std::to_string(v.memoryKb) + " KB out of range for " + name + " (" + range + ")");
    }
    // The kinds below EGA class bring no ROM of their own, so video.rom = true is refused for
    // them.
    if (v.romPresent && !UsesPorts3C0(v.kind))
      return FailAt({path + ".rom", path + ".adapter"}, "an adapter of kind " + name + " has no option ROM");
    return true;
  }

  // Starts every message, and its stem is the default machine name.
  std::string source_;
  // How many profiles lie above this one in the chain of bases; 0 for the outermost.
  int depth_;
  // Starts with the defaults, is replaced by the base if there is one, and is then changed key by
  // key.
  Profile p_;
  std::string error_;
  // Full key path to line number, for keys met in this text only. Having an entry means "this file
  // sets it", which some checks depend on, so a reader for a new key has to add its own.
  std::map<std::string, int> lines_;
  // Line of the base key, or 0 without one.
  int baseLine_ = 0;
};

}  // namespace

std::string_view CpuTypeName(CpuType t) { return WordOf(kCpuChoices, t); }
// The one coprocessor without a row in the table, so its word is supplied here.
std::string_view FpuTypeName(FpuType t) { return t == FpuType::kWeitek ? "weitek" : WordOf(kFpuChoices, t); }
std::string_view VideoKindName(VideoKind k) { return WordOf(kVideoChoices, k); }
std::string_view DosVersionName(DosVersion v) { return WordOf(kDosChoices, v); }

bool HasXmsDriver(const Profile& p) { return DeviceIndex(p.dos, kXmsDrivers) >= 0; }
bool HasEmsDriver(const Profile& p) { return DeviceIndex(p.dos, kEmsDrivers) >= 0; }
// True for EMM386, which makes its pages out of extended memory. For EMM.SYS it is false although
// HasEmsDriver is true.
bool EmsFromExtended(const Profile& p) { return DeviceIndex(p.dos, kEmmDrivers) >= 0; }

uint32_t XmsFreeKb(const Profile& p) {
  uint32_t kb = p.extendedKb;
  // 64 KB go to the HMA and 16 KB to every EMM386 page. With 3072 KB of extended memory and 64
  // pages, 1088 KB are taken and 1984 KB stay free.
  uint32_t taken = 64 + (HasEmsDriver(p) && EmsFromExtended(p) ? uint32_t(p.ems.pages) * 16 : 0);
  // The values are unsigned, so a plain subtraction would wrap round to a huge number when more is
  // taken than exists.
  kb = kb > taken ? kb - taken : 0;
  // A given free_kb can lower the result but not raise it; 0 leaves the calculated figure.
  return p.xms.freeKb ? std::min(kb, p.xms.freeKb) : kb;
}

namespace detail {
// The entry point that carries the nesting depth, so that LoadBase's limit holds across a chain of
// bases. The Loader is a temporary, made for this one text.
std::optional<Profile> ParseProfileNested(std::string_view text, const std::string& sourceName,
                                          std::string* error, int depth) {
  return Loader(sourceName, depth).Run(text, error);
}
}  // namespace detail

// Starts a new chain at depth 0. sourceName matters beyond messages: without a machine.name its
// stem becomes the name of the machine, so "dir/at.toml" gives "at".
std::optional<Profile> ParseProfile(std::string_view text, const std::string& sourceName, std::string* error) {
  return detail::ParseProfileNested(text, sourceName, error, 0);
}

std::optional<Profile> LoadProfileFile(const std::string& path, std::string* error) {
  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot open profile";
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  // A final block shorter than the buffer makes read fail although it delivered data; the gcount
  // test keeps that last piece. The next round reads nothing and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, size_t(in.gcount()));
    // Tested inside the loop, so reading stops at most one buffer past the limit however long the
    // file is.
    if (text.size() > kMaxProfileBytes) {
      if (error) *error = path + ": file too large for a profile";
      return std::nullopt;
    }
  }
  return ParseProfile(text, path, error);
}

}  // namespace pc
