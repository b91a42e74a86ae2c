// Builds the shipped library files from their text sources:
//   spl_build mlib SOURCE OUTPUT     computer types
//   spl_build poslib SOURCE OUTPUT   POS adapters
//   spl_build hlp SOURCE OUTPUT      help texts (RKV.HLP)
//   spl_build tips SOURCE OUTPUT     tips texts (TIPS.SPL)
//   spl_build ramchip SOURCE OUTPUT  RAM chip map (RAMCHIP.SPL)
// A line that does not parse stops the build with its line number, so a
// bad entry never ships.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/help_file.h"
#include "inventory/help_source.h"
#include "mainmenu/ram_chip_map.h"
#include "overlay/records/record_io.h"
#include "mainmenu/tips_file.h"
#include "sysinfo/libraries.h"

namespace {

// An all-blank string gives an empty one. Carriage returns count as blanks, so a source with CR LF
// line ends parses the same.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// An empty field between two semicolons is kept, but nothing is added after a final one: "a;;b"
// gives three fields and "a;b;" gives two. Callers check the count before they index.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, ';')) out.push_back(Trim(f));
  return out;
}

// A lone "-" is accepted as -1, whatever `max` is, so a caller that needs a real number must
// refuse negatives itself. Empty text is refused first because strtol would read it as 0.
bool Hex(const std::string& text, long max, long& value) {
  if (text == "-") {
    value = -1;
    return true;
  }
  if (text.empty() || text.size() > 4) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 16);
  // The whole text must be used up: "1F" gives 31, while "1G" stops at the G and is refused.
  return *end == 0 && value >= 0 && value <= max;
}

}  // namespace

// Binary mode keeps 0Ah bytes from being expanded on systems that translate line ends. The final
// test also catches a file that could not be opened.
bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) std::cerr << "spl_build: cannot write " << path << "\n";
  return bool(out);
}

// The help and tips sources: topics and their lines, errors by line.
int BuildTexts(const std::string& kind, const char* source, std::istream& in, const char* output) {
  std::stringstream text;
  text << in.rdbuf();
  // The parser gathers its errors, so all of them are printed before the build fails. The other
  // kinds stop at their first bad line.
  std::vector<kv::HelpSourceError> errors;
  const auto topics =
      kv::ParseHelpSource(text.str(), errors, kind == "tips" ? size_t(kv::kTipsStringLimit) : size_t(kv::kHelpNameLimit));
  for (const auto& e : errors) std::cerr << source << ":" << e.line << ": " << e.why << "\n";
  if (!errors.empty()) return 1;
  const auto ordered = kv::HelpShippingOrder(topics);
  return WriteBytes(output, kind == "tips" ? kv::FormatTipsFile(ordered) : kv::FormatHelpFile(ordered)) ? 0 : 1;
}

// Decimal counterpart of Hex, with no "-" form: "640" passes, "640K" and "-1" do not.
bool Number(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return *end == 0 && value >= 0 && value <= kv::kRamKbLimit;
}

// "640 @ 0" gives size 640 and start 0. The outputs are written only after both halves parse, so a
// failure leaves them alone.
bool Range(const std::string& text, int32_t& size, int32_t& start) {
  const size_t at = text.find('@');
  long a, b;
  if (at == std::string::npos || !Number(Trim(text.substr(0, at)), a) || !Number(Trim(text.substr(at + 1)), b))
    return false;
  size = int32_t(a);
  start = int32_t(b);
  return true;
}

// The position in the table is the value stored in the map. Table entries are trimmed before
// comparing because the source text has been trimmed too; -1 means no match.
template <size_t N>
int Index(const char* const (&names)[N], const std::string& text) {
  for (size_t i = 0; i < N; ++i)
    if (Trim(names[i]) == text) return int(i);
  return -1;
}

int BuildRamChipMap(const char* source, std::istream& in, const char* output) {
  kv::RamChipMap map{};
  // Starting at -1 makes the first board line select board 0, and lets a bank line that comes too
  // early be recognised.
  int board = -1, bank = 0;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto bad = [&](const char* why) {
      std::cerr << source << ":" << number << ": " << why << "\n";
      return 1;
    };
    // `t` is trimmed, so a bare "board" has no trailing space, fails this prefix test and ends in
    // the last branch as an error.
    if (t.rfind("board ", 0) == 0) {
      const auto f = Fields(t.substr(6));
      // The limit is checked before `board` indexes any array of the map.
      if (++board >= kv::kRamBoards) return bad("more than 6 boards");
      bank = 0;
      if (f.size() != 5) return bad("expected 5 fields");
      if (f[0].size() > 30) return bad("description longer than 30");
      kv::SetFieldText(map.description[board], f[0]);
      // The map stores a choice number, not the width: "16" is stored as 1. Parity on the next
      // line works the same way.
      const int word = f[1] == "8" ? 0 : f[1] == "16" ? 1 : f[1] == "32" ? 2 : -1;
      const int parity = f[2] == "top" ? 0 : f[2] == "bottom" ? 1 : f[2] == "none" ? 2 : -1;
      if (word < 0 || parity < 0) return bad("word size or parity");
      map.wordSize[board] = int16_t(word);
      map.parity[board] = int16_t(parity);
      if (!Range(f[3], map.baseMemory[board], map.baseStart[board]) ||
          !Range(f[4], map.extendedMemory[board], map.extendedStart[board]))
        return bad("a range is SIZE @ START in KB");
    } else if (t.rfind("bank ", 0) == 0) {
      const auto f = Fields(t.substr(5));
      if (board < 0) return bad("bank before a board");
      if (bank >= kv::kRamBanks) return bad("more than 10 banks");
      // Missing fields are passed as empty text, so a short line reaches the error below without
      // indexing past the end of `f`.
      const int size = Index(kv::kChipSizeText, f.size() > 0 ? f[0] : "");
      const int type = Index(kv::kChipTypeText, f.size() > 1 ? f[1] : "");
      if (f.size() != 2 || size < 0 || type < 0) return bad("bank is SIZE ; TYPE");
      map.chipSize[board][bank] = int16_t(size);
      map.chipType[board][bank] = int16_t(type);
      // Holds the index of the last bank so far: after a board's third bank line it is 2 and
      // `bank` is 3.
      map.banksMinus1[board] = int16_t(bank++);
    } else {
      return bad("expected a board or bank line");
    }
  }
  // Too many boards were refused above, so this catches too few, including a source with no board
  // lines at all, where `board` is still -1.
  if (board != kv::kRamBoards - 1) {
    std::cerr << source << ": a map has 6 boards\n";
    return 1;
  }
  // Waits until the whole source is read, because a board's bank count is final only then.
  for (int b = 0; b < kv::kRamBoards; ++b) kv::LayOutBanks(map, b);
  const auto bytes = kv::FormatRamChipMap(map);
  // Reading the bytes back before the output is opened means a failed check leaves an existing
  // output file untouched.
  if (!kv::ParseRamChipMap(bytes)) {
    std::cerr << source << ": the map does not read back\n";
    return 1;
  }
  return WriteBytes(output, bytes) ? 0 : 1;
}

// Returns 0 on success, 1 when the source or output fails and 2 for a wrong command line.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: spl_build mlib|poslib|hlp|tips|ramchip SOURCE OUTPUT\n";
    return 2;
  }
  const std::string kind = argv[1];
  std::ifstream in(argv[2]);
  if (!in) {
    std::cerr << "spl_build: cannot read " << argv[2] << "\n";
    return 1;
  }
  if (kind == "hlp" || kind == "tips") return BuildTexts(kind, argv[2], in, argv[3]);
  if (kind == "ramchip") return BuildRamChipMap(argv[2], in, argv[3]);
  std::vector<kv::ComputerTypeEntry> computers;
  std::vector<kv::PosEntry> adapters;
  std::string line;
  // Blank and comment lines are skipped but still counted, so reported numbers match the source. A
  // '#' starts a comment only at the beginning of a line.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const auto f = Fields(t);
    auto bad = [&](const char* why) {
      std::cerr << argv[2] << ":" << number << ": " << why << "\n";
      return 1;
    };
    if (kind == "mlib") {
      long v[3];
      if (f.size() != 5) return bad("expected 5 fields");
      if (f[0].empty() || f[0].size() > size_t(kv::kComputerTypeDescriptionMax)) return bad("description length");
      if (f[1].size() > size_t(kv::kComputerTypeDateMax)) return bad("date longer than 8");
      // "-" arrives as -1 and FF as 255, and the int16_t casts below keep the two apart.
      for (int i = 0; i < 3; ++i)
        if (!Hex(f[2 + i], 0xFF, v[i])) return bad("number not a hex byte or -");
      computers.push_back(kv::MakeComputerType(f[0], f[1], int16_t(v[0]), int16_t(v[1]), int16_t(v[2])));
    } else if (kind == "poslib") {
      long id;
      if (f.size() != 2) return bad("expected 2 fields");
      // Hex lets "-" through as -1, so `id <= 0` refuses that as well as zero.
      if (!Hex(f[0], 0xFFFF, id) || id <= 0) return bad("id not a non-zero hex word");
      if (f[1].size() > size_t(kv::kPosDescriptionMax)) return bad("description longer than 50");
      adapters.push_back(kv::MakePosEntry(uint16_t(id), f[1]));
    } else {
      std::cerr << "spl_build: unknown kind " << kind << "\n";
      return 2;
    }
  }
  const std::vector<uint8_t> bytes =
      kind == "mlib" ? kv::FormatComputerTypes(computers) : kv::FormatPosLibrary(adapters);
  // The limit itself is already too large. The test comes before the output is opened, so a
  // refused library overwrites nothing.
  if (bytes.size() >= kv::kLibraryFileRefused) {
    std::cerr << "spl_build: " << argv[2] << " makes a file too large to load\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::cerr << "spl_build: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
