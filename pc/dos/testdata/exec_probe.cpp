// A small program module for the EXEC tests. Its command tail is a list of
// blank-separated steps, run in order:
//   R<n>  return n            E<n>  exit with n through INT 21h 4Ch
//   S     return how many times this copy's entry ran (fresh statics: 1)
//   A<n>  allocate n paragraphs (exit 0E0h on failure)
//   T<n>  shrink its own block to n paragraphs (exit 0E1h on failure)
//   V     point INT 22h-24h somewhere else
//   K<n>  stay resident keeping n paragraphs
//   C     raise INT 23h (Ctrl-C)      Q  end through INT 20h
//   X     run itself (path from its environment) with the rest of the
//         tail; then return the child's code + 1, or 0C0h + the error
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/core/regs.h"
#include "pc/dos/program.h"

namespace {

int entries = 0;

void Dos(pc::ProgramEnv* env, pc::Regs& r) { env->cpu.Int(0x21, r); }

std::string Tail(pc::ProgramEnv* env) {
  std::string s;
  uint8_t n = env->memory.Read8(env->psp, 0x80);
  for (uint16_t i = 0; i < n && i < 127; ++i) s.push_back(char(env->memory.Read8(env->psp, uint16_t(0x81 + i))));
  return s;
}

std::string OwnPath(pc::ProgramEnv* env) {
  uint16_t seg = env->memory.Read16(env->psp, 0x2C);
  uint16_t at = 0;
  // Strings, an empty one, then 0001h and the path.
  while (at < 0x7FFF) {
    if (env->memory.Read8(seg, at) == 0) break;
    while (at < 0x7FFF && env->memory.Read8(seg, at) != 0) ++at;
    ++at;
  }
  at = uint16_t(at + 3);
  std::string path;
  while (at < 0x7FFF && env->memory.Read8(seg, at) != 0) path.push_back(char(env->memory.Read8(seg, at++)));
  return path;
}

int RunSelf(pc::ProgramEnv* env, const std::string& tail) {
  // Path, tail and parameter block in the paragraphs after the PSP.
  const uint16_t seg = uint16_t(env->psp + 0x10);
  pc::Memory& m = env->memory;
  std::string path = OwnPath(env);
  m.WriteFar(seg, 0, path.c_str(), path.size() + 1);
  m.Write8(seg, 0x80, uint8_t(tail.size()));
  m.WriteFar(seg, 0x81, tail.data(), tail.size());
  m.Write8(seg, uint16_t(0x81 + tail.size()), 0x0D);
  m.Write16(seg, 0x100, 0);          // inherit the environment
  m.Write16(seg, 0x102, 0x80);       // tail
  m.Write16(seg, 0x104, seg);
  m.Write32(seg, 0x106, 0);          // no FCBs
  m.Write32(seg, 0x10A, 0);
  pc::Regs r;
  r.SetAx(0x4B00);
  r.ds = seg;
  r.SetDx(0);
  r.es = seg;
  r.SetBx(0x100);
  Dos(env, r);
  if (r.Cf()) return 0xC0 + r.Ax();
  r.SetAx(0x4D00);
  Dos(env, r);
  return r.Al() + 1;
}

}  // namespace

RKV_PROGRAM_MAIN(env) {
  ++entries;
  const std::string tail = Tail(env);
  size_t at = 0;
  for (int step = 0; step < 64; ++step) {
    while (at < tail.size() && tail[at] == ' ') ++at;
    if (at >= tail.size()) break;
    size_t end = tail.find(' ', at);
    if (end == std::string::npos) end = tail.size();
    const char op = tail[at];
    const int n = std::atoi(tail.substr(at + 1, end - at - 1).c_str());
    at = end;
    pc::Regs r;
    switch (op) {
      case 'R':
        return n;
      case 'S':
        return entries;
      case 'E':
        r.SetAx(uint16_t(0x4C00 | (n & 0xFF)));
        Dos(env, r);
        return 0xEE;  // not reached
      case 'A':
        r.SetAx(0x4800);
        r.SetBx(uint16_t(n));
        Dos(env, r);
        if (r.Cf()) return 0xE0;
        break;
      case 'T':
        r.SetAx(0x4A00);
        r.es = env->psp;
        r.SetBx(uint16_t(n));
        Dos(env, r);
        if (r.Cf()) return 0xE1;
        break;
      case 'V':
        for (uint8_t v = 0x22; v <= 0x24; ++v) env->cpu.SetVector(v, pc::FarPtr{uint16_t(v * 0x11), 0xDEAD});
        break;
      case 'K':
        r.SetAx(0x3100);
        r.SetDx(uint16_t(n));
        Dos(env, r);
        return 0xEE;
      case 'C':
        env->cpu.Int(0x23, r);
        return 0xEE;
      case 'Q':
        env->cpu.Int(0x20, r);
        return 0xEE;
      case 'X':
        return RunSelf(env, tail.substr(at));
      default:
        return 0xFF;
    }
  }
  return 0;
}
