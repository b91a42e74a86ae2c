#include "pc/dos/psp.h"

#include <algorithm>
#include <cstring>

namespace pc::dos {
namespace {

bool IsSeparator(char c) { return std::strchr(":.;,=+ \t", c) != nullptr && c != '\0'; }

bool IsTerminator(char c) {
  return static_cast<unsigned char>(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Reads one name field into `field` (blank padded); returns the new position.
size_t ParseField(std::string_view text, size_t at, uint8_t* field, size_t width) {
  size_t n = 0;
  while (at < text.size() && !IsTerminator(text[at])) {
    char c = text[at++];
    if (n >= width) continue;  // characters past the field are dropped
    if (c == '*') {
      while (n < width) field[n++] = '?';
    } else {
      field[n++] = uint8_t(Upper(c));
    }
  }
  return at;
}

// The arguments of a command tail, split at blanks and tabs.
std::string_view Argument(std::string_view tail, int index) {
  size_t at = 0;
  for (int i = 0;; ++i) {
    while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
    size_t end = at;
    while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t') ++end;
    if (i == index || at >= tail.size()) return tail.substr(at, end - at);
    at = end;
  }
}

void WriteFcb(Memory& mem, uint16_t seg, uint16_t off, const uint8_t* given,
              std::string_view argument) {
  uint8_t fcb[16] = {};
  if (given) {
    std::memcpy(fcb, given, 16);
  } else {
    ParseFcbName(argument, fcb);
  }
  mem.WriteFar(seg, off, fcb, sizeof fcb);
}

}  // namespace

size_t ParseFcbName(std::string_view text, uint8_t out[12]) {
  std::memset(out, ' ', 12);
  out[0] = 0;
  size_t at = 0;
  while (at < text.size() && IsSeparator(text[at])) ++at;
  if (at + 1 < text.size() && text[at + 1] == ':') {
    char d = Upper(text[at]);
    if (d >= 'A' && d <= 'Z') {
      out[0] = uint8_t(d - 'A' + 1);
      at += 2;
    }
  }
  at = ParseField(text, at, out + 1, 8);
  if (at < text.size() && text[at] == '.') at = ParseField(text, at + 1, out + 9, 3);
  return at;
}

void WritePspTail(Memory& mem, uint16_t seg, std::string_view tail) {
  tail = tail.substr(0, std::min(tail.size(), kMaxTail));
  mem.Write8(seg, kPspTail, uint8_t(tail.size()));
  mem.WriteFar(seg, kPspTail + 1, tail.data(), tail.size());
  mem.Write8(seg, uint16_t(kPspTail + 1 + tail.size()), 0x0D);
}

std::string ReadPspTail(Memory& mem, uint16_t seg) {
  size_t n = std::min<size_t>(mem.Read8(seg, kPspTail), kMaxTail + 1);
  std::string s(n, '\0');
  mem.ReadFar(seg, kPspTail + 1, s.data(), n);
  return s;
}

void BuildPsp(Memory& mem, uint16_t seg, const PspParams& p) {
  mem.FillFar(seg, 0, 0, kPspSize);
  mem.Write8(seg, 0, 0xCD);  // INT 20h: a RET to offset 0 ends the program
  mem.Write8(seg, 1, 0x20);
  mem.Write16(seg, kPspMemTop, p.memTop);
  // CALL FAR to the CP/M entry; the offset word doubles as the size of the
  // segment a .COM program may use, and F01D:FEF0 wraps to 0000:00C0.
  mem.Write8(seg, kPspCall5, 0x9A);
  mem.Write16(seg, kPspCall5 + 1, 0xFEF0);
  mem.Write16(seg, kPspCall5 + 3, 0xF01D);
  auto writeFar = [&](uint16_t off, FarPtr v) {
    mem.Write16(seg, off, v.off);
    mem.Write16(seg, uint16_t(off + 2), v.seg);
  };
  writeFar(kPspInt22, p.int22);
  writeFar(kPspInt23, p.int23);
  writeFar(kPspInt24, p.int24);
  mem.Write16(seg, kPspParent, p.parent);
  mem.WriteFar(seg, kPspJft, p.jft.data(), p.jft.size());
  mem.Write16(seg, kPspEnvironment, p.environment);
  if (AtLeastDos3(p.version)) {
    mem.Write16(seg, kPspJftSize, uint16_t(kJftEntries));
    writeFar(kPspJftPointer, FarPtr{kPspJft, seg});
    writeFar(kPspPrevious, FarPtr{0xFFFF, 0xFFFF});
  }
  if (AtLeastDos5(p.version)) mem.Write16(seg, kPspVersion, uint16_t(p.major | (p.minor << 8)));
  mem.Write8(seg, kPspDosCall, 0xCD);
  mem.Write8(seg, kPspDosCall + 1, 0x21);
  mem.Write8(seg, kPspDosCall + 2, 0xCB);
  // Unopened FCBs for the first two arguments, as the shell sets them up.
  WriteFcb(mem, seg, kPspFcb1, p.fcb1, Argument(p.tail, 0));
  WriteFcb(mem, seg, kPspFcb2, p.fcb2, Argument(p.tail, 1));
  WritePspTail(mem, seg, p.tail);
}

}  // namespace pc::dos
