/*
 * Builds the memory picture of a resident program straight in the arena, without running it. The
 * environment block, if wanted, is allocated before the program block; then the PSP is written and
 * the blocks are handed to it. A failed allocation returns nothing.
 */
#include "pc/drivers/resident.h"

#include <string>
#include <vector>

#include "pc/dos/environment.h"
#include "pc/dos/psp.h"

namespace pc::drivers {

std::optional<ResidentProgram> LoadResident(Memory& mem, dos::MemoryArena& arena, DosVersion version,
                                            uint16_t masterEnv, std::string_view name,
                                            std::string_view path, uint16_t paras, bool high) {
  using dos::MemoryArena;
  ResidentProgram p;
  p.paras = paras;
  const uint16_t strategy = arena.strategy();
  // Best fit lands in the upper memory block when it is the smaller hole.
  if (high) arena.SetStrategy(MemoryArena::kBestFit);
  // Puts the caller's strategy back on every return path, including the early failures.
  struct Restore {
    MemoryArena& a;
    uint16_t s;
    ~Restore() { a.SetStrategy(s); }
  } restore{arena, strategy};

  uint16_t env = 0;
  if (!high) {
    std::vector<std::string> vars;
    if (masterEnv) vars = dos::EnvironmentStrings(mem, masterEnv);
    std::vector<uint8_t> bytes = dos::BuildEnvironment(vars, path, dos::AtLeastDos3(version));
    if (arena.Allocate(dos::ParagraphsFor(bytes.size()), MemoryArena::kOwnerDos, &env, nullptr) != dos::kErrNone)
      return std::nullopt;
    bytes.resize(size_t(dos::ParagraphsFor(bytes.size())) * 16, 0);
    mem.WriteFar(env, 0, bytes.data(), bytes.size());
  }
  uint16_t psp = 0;
  if (arena.Allocate(paras, MemoryArena::kOwnerDos, &psp, nullptr) != dos::kErrNone) {
    // Without this a failed load would leave its environment block taken.
    if (env) arena.Free(env);
    return std::nullopt;
  }
  mem.FillFar(psp, 0, 0, size_t(paras) * 16);
  dos::PspParams pp;
  pp.memTop = uint16_t(psp + paras);
  pp.parent = psp;
  pp.environment = env;
  pp.version = version;
  dos::BuildPsp(mem, psp, pp);
  // The PSP segment is known only after its allocation, so the blocks start out owned by DOS and
  // get their real owner here.
  arena.SetOwner(psp, psp);
  if (env) arena.SetOwner(env, psp);
  if (dos::AtLeastDos4(version)) arena.SetName(psp, name);
  p.psp = psp;
  p.environment = env;
  return p;
}

}  // namespace pc::drivers
