/*
 * Runs program modules as DOS processes inside the emulated machine. Exec and RunRoot both lead to
 * Run, which resolves the path, builds the environment, takes memory, lays down a PSP, calls the
 * module's entry and afterwards puts the parent's state back. A program that ends through an
 * interrupt does so by a ProgramExit exception, thrown in Terminate and caught in the Run that
 * started it, so nested programs are nested C++ calls. The current PSP, DTA, InDOS level and last
 * exit code live in the shared DosState, and Int21 reads and changes the same state for the
 * running program.
 */
#include "pc/dos/process_manager.h"

#include <algorithm>
#include <exception>

#include "pc/dos/environment.h"
#include "pc/dos/program.h"

namespace pc::dos {
namespace {

constexpr size_t kMaxPath = 128;  // an ASCIIZ path DOS reads from DS:DX

// Reports an error the DOS way, code in AX and carry set. Success paths must clear carry
// themselves, since it may still be set from an earlier call.
void Fail(Regs& r, DosError e) {
  r.SetAx(e);
  r.SetCf(true);
}

// The block name DOS 4.0 and later writes: the file name without extension.
std::string BlockName(std::string_view fullPath) {
  size_t slash = fullPath.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1);
  // Without a dot find gives npos, and min turns that into the whole length. "C:\RKV\RKV.EXE"
  // becomes "RKV"; names longer than 8 characters are cut below.
  name = name.substr(0, std::min(name.find('.'), name.size()));
  std::string out(name.substr(0, 8));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace

ProcessManager::ProcessManager(Memory& mem, Cpu& cpu, Clock& clock, Ports& ports,
                               DosState& state, MemoryArena& arena, ModuleLoader& loader)
    : mem_(mem), cpu_(cpu), clock_(clock), ports_(ports), state_(state), arena_(arena),
      loader_(loader) {}

ProcessManager::~ProcessManager() = default;

FarPtr ProcessManager::ReadFar(uint16_t seg, uint16_t off) {
  // Far pointers lie in memory with the offset word first, the segment word two bytes later.
  return FarPtr{mem_.Read16(seg, off), mem_.Read16(seg, uint16_t(off + 2))};
}

void ProcessManager::Terminate(uint8_t code, ExitType type) { throw ProgramExit{code, type}; }

void ProcessManager::Int20(Regs&) { Terminate(0, kExitNormal); }

void ProcessManager::Int23(Regs&) { Terminate(0, kExitCtrlC); }

// DX is a byte count, rounded up to paragraphs: 101h bytes give 11h. Widening to 32 bits first
// keeps DX near FFFFh from wrapping to a tiny block.
void ProcessManager::Int27(Regs& r) { KeepResident(0, (uint32_t(r.Dx()) + 15) / 16); }

void ProcessManager::KeepResident(uint8_t code, uint32_t paras) {
  // DOS keeps at least the PSP's first 60h bytes.
  uint16_t keep = uint16_t(std::clamp<uint32_t>(paras, 6, 0xFFFF));
  uint16_t largest = 0;
  arena_.Resize(state_.currentPsp, keep, &largest);
  Terminate(code, kExitResident);
}

// Returns false for functions not handled here, leaving the registers alone. Cases that end in
// Terminate or KeepResident need no break, because those calls throw and never come back.
bool ProcessManager::Int21(Regs& r) {
  switch (r.Ah()) {
    case 0x00:
      Terminate(0, kExitNormal);
    case 0x26:
      CreatePsp(r.Dx());
      return true;
    case 0x31:
      KeepResident(r.Al(), r.Dx());
    case 0x48: {
      uint16_t seg = 0, largest = 0;
      DosError e = arena_.Allocate(r.Bx(), state_.currentPsp, &seg, &largest);
      if (e) {
        Fail(r, e);
        // A failed request also tells the caller the largest size it could have had; programs ask
        // for FFFFh paragraphs to learn this.
        r.SetBx(largest);
      } else {
        r.SetAx(seg);
        r.SetCf(false);
      }
      return true;
    }
    case 0x49:
      if (DosError e = arena_.Free(r.es)) Fail(r, e); else r.SetCf(false);
      return true;
    case 0x4A: {
      uint16_t largest = 0;
      DosError e = arena_.Resize(r.es, r.Bx(), &largest);
      if (e) {
        Fail(r, e);
        r.SetBx(largest);
      } else {
        r.SetCf(false);
      }
      return true;
    }
    case 0x4B:
      Exec4B(r);
      return true;
    case 0x4C:
      Terminate(r.Al(), kExitNormal);
    case 0x4D:
      // The code is handed out once.
      r.SetAx(state_.lastExitCode);
      state_.lastExitCode = 0;
      r.SetCf(false);
      return true;
    case 0x50:
      state_.currentPsp = r.Bx();
      return true;
    case 0x51:
      r.SetBx(state_.currentPsp);
      return true;
    case 0x62:
      if (!AtLeastDos3(state_.version)) return false;
      r.SetBx(state_.currentPsp);
      return true;
    case 0x58:
      switch (r.Al()) {
        case 0x00:
          r.SetAx(arena_.strategy());
          r.SetCf(false);
          return true;
        case 0x01:
          if (DosError e = arena_.SetStrategy(r.Bx())) Fail(r, e); else r.SetCf(false);
          return true;
        case 0x02:  // upper memory link (DOS 5): never linked here
          // This break leaves only the inner switch and lands on the invalid-function error below
          // it.
          if (!AtLeastDos5(state_.version)) break;
          r.SetAl(0);
          r.SetCf(false);
          return true;
        case 0x03:
          if (!AtLeastDos5(state_.version) || r.Bx() > 1) break;
          r.SetCf(false);
          return true;
        default:
          break;
      }
      Fail(r, kErrInvalidFunction);
      return true;
    default:
      return false;
  }
}

void ProcessManager::Exec4B(Regs& r) {
  if (r.Al() != 0x00) {
    // Load-only (01h) and overlay loads (03h) have no meaning for modules.
    Fail(r, kErrInvalidFunction);
    return;
  }
  std::string path;
  for (uint16_t i = 0; i < kMaxPath; ++i) {
    char c = char(mem_.Read8(r.ds, uint16_t(r.Dx() + i)));
    if (c == '\0') break;
    path.push_back(c);
  }
  const uint16_t es = r.es, bx = r.Bx();
  // The parameter block at ES:BX holds the environment segment at +0, the tail pointer at +2 and
  // the two FCB pointers at +6 and +10.
  uint16_t envSeg = mem_.Read16(es, bx);
  FarPtr tailPtr = ReadFar(es, uint16_t(bx + 2));
  FarPtr fcbPtr[2] = {ReadFar(es, uint16_t(bx + 6)), ReadFar(es, uint16_t(bx + 10))};

  // The length byte comes from the program's memory and may be as high as 255; it is held to the
  // 126 characters a PSP has room for.
  size_t len = std::min<size_t>(mem_.Read8(tailPtr.seg, tailPtr.off), kMaxTail);
  std::string tail(len, '\0');
  mem_.ReadFar(tailPtr.seg, uint16_t(tailPtr.off + 1), tail.data(), len);
  // A null FCB pointer means none was set up: parse them from the tail.
  uint8_t fcb[2][16] = {};
  const uint8_t* fcbArg[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    if (fcbPtr[i].IsNull()) continue;
    mem_.ReadFar(fcbPtr[i].seg, fcbPtr[i].off, fcb[i], 16);
    fcbArg[i] = fcb[i];
  }
  DosError e = Exec(path, envSeg, tail, fcbArg[0], fcbArg[1]);
  if (e) Fail(r, e); else r.SetCf(false);
}

// Function 26h: the new PSP is a copy of the current one, or a freshly built one when no process
// is current. Either way the three saved vectors are then taken from the live vector table, not
// from the copy.
void ProcessManager::CreatePsp(uint16_t seg) {
  uint16_t cur = state_.currentPsp;
  if (cur) {
    uint8_t bytes[kPspSize];
    mem_.ReadFar(cur, 0, bytes, sizeof bytes);
    mem_.WriteFar(seg, 0, bytes, sizeof bytes);
  } else {
    PspParams p;
    p.version = state_.version;
    p.major = state_.major;
    p.minor = state_.minor;
    BuildPsp(mem_, seg, p);
  }
  auto writeFar = [&](uint16_t off, FarPtr v) {
    mem_.Write16(seg, off, v.off);
    mem_.Write16(seg, uint16_t(off + 2), v.seg);
  };
  writeFar(kPspInt22, cpu_.GetVector(0x22));
  writeFar(kPspInt23, cpu_.GetVector(0x23));
  writeFar(kPspInt24, cpu_.GetVector(0x24));
}

// Gives the child's starting handle table. From DOS 3 on the parent's table may lie outside its
// PSP and have another size. With a size of 5, the other 15 entries stay free; of a table of 40,
// only the first 20 are passed on.
Jft ProcessManager::ParentJft(uint16_t parent) {
  Jft jft;
  jft.fill(kJftFree);
  FarPtr table{kPspJft, parent};
  size_t size = kJftEntries;
  if (AtLeastDos3(state_.version)) {
    FarPtr p = ReadFar(parent, kPspJftPointer);
    if (!p.IsNull()) table = p;
    size = std::min<size_t>(mem_.Read16(parent, kPspJftSize), kJftEntries);
  }
  mem_.ReadFar(table.seg, table.off, jft.data(), size);
  return jft;
}

DosError ProcessManager::Exec(std::string_view dosPath, uint16_t envSeg, std::string_view tail,
                              const uint8_t* fcb1, const uint8_t* fcb2) {
  int code = 0;
  // Depth 1 means the root program itself is making the call. The flag is set before Run, so a
  // first attempt that fails still counts as the first.
  const bool first = depth_ == 1 && !firstChildTried_;
  firstChildTried_ = firstChildTried_ || first;
  DosError e = Run(dosPath, envSeg, tail, fcb1, fcb2, false, &code);
  if (first) firstChildResult_ = e;
  return e;
}

int ProcessManager::RunRoot(std::string_view dosPath, std::string_view tail, uint16_t envSeg) {
  int code = 0;
  firstChildTried_ = false;
  firstChildResult_ = kErrNone;
  DosError e = Run(dosPath, envSeg, tail, nullptr, nullptr, true, &code);
  // Exit codes are 0 to 255, so a negative result can only be an error: file not found, error 2,
  // comes back as -2.
  return e ? -int(e) : code;
}

DosError ProcessManager::Run(std::string_view dosPath, uint16_t envSeg, std::string_view tail,
                             const uint8_t* fcb1, const uint8_t* fcb2, bool root, int* exitCode) {
  if (depth_ >= kMaxDepth) return kErrInsufficientMemory;
  // Nothing can still refer to a module a machine-level exception left
  // behind once a new program starts at the top.
  if (depth_ == 0) abandoned_.clear();

  std::string fullPath;
  std::filesystem::path hostPath;
  if (!resolveProgram) return kErrFileNotFound;
  if (DosError e = resolveProgram(dosPath, &fullPath, &hostPath)) return e;
  // Path and module are checked before any DOS memory is taken, so these early returns have
  // nothing to undo.
  if (DosError e = loader_.Check(hostPath)) return e;

  const uint16_t parent = root ? 0 : state_.currentPsp;
  const bool dos3 = AtLeastDos3(state_.version);

  // The environment copy: the given block or the parent's, then the path.
  std::vector<uint8_t> env;
  uint16_t source = envSeg ? envSeg : (parent ? mem_.Read16(parent, kPspEnvironment) : 0);
  if (source) {
    if (DosError e = ReadEnvironmentStrings(mem_, source, EnvironmentLimit(mem_, source), &env))
      return e;
  } else {
    env.push_back(0);
  }
  // The first program takes the master environment DOS built at boot as
  // its own block. It is the interpreter's own environment, so it carries no
  // program path: DOS adds that only to the copies it makes for children.
  const bool rootMaster = root && envSeg != 0;
  if (dos3 && !rootMaster) {
    // Only what follows the first byte is appended, because env already has its own string list,
    // down to the single zero of an empty one.
    std::vector<uint8_t> tailBytes = BuildEnvironment({}, fullPath, true);
    env.insert(env.end(), tailBytes.begin() + 1, tailBytes.end());
  }
  if (env.size() > kMaxEnvironmentBytes) return kErrBadEnvironment;

  const uint16_t tempOwner = parent ? parent : MemoryArena::kOwnerDos;
  uint16_t envBlock = 0, psp = 0, largest = 0;
  // The paragraph below a block is its arena header, with the size in paragraphs at offset 3; a
  // size of 10h means 256 bytes. The master block is reused only if the strings fit, otherwise a
  // new block is allocated.
  const bool ownMaster = rootMaster && size_t(mem_.Read16(uint16_t(envSeg - 1), 3)) * 16 >= env.size();
  if (ownMaster) {
    envBlock = envSeg;
  } else if (DosError e = arena_.Allocate(ParagraphsFor(env.size()), tempOwner, &envBlock, &largest)) {
    return e;
  }
  // The master block belongs to the caller until the program starts, so a failed start must not
  // free it.
  auto freeEnv = [&] {
    if (!ownMaster) arena_.Free(envBlock);
  };
  // A program gets the largest block, as DOS gives an .EXE asking for all
  // memory; it shrinks itself with 4Ah.
  uint16_t paras = arena_.LargestFree();
  if (paras < minProgramParas_) {
    freeEnv();
    return kErrInsufficientMemory;
  }
  if (DosError e = arena_.Allocate(paras, tempOwner, &psp, &largest)) {
    freeEnv();
    return e;
  }
  std::unique_ptr<LoadedModule> module;
  if (DosError e = loader_.Load(hostPath, &module)) {
    arena_.Free(psp);
    freeEnv();
    return e;
  }
  // The image does not fit the block DOS can give: "not enough memory".
  if (paras < module->paragraphs()) {
    arena_.Free(psp);
    freeEnv();
    return kErrInsufficientMemory;
  }
  // Until now the blocks were held in the parent's name. Owned by the child's PSP, environment and
  // program block are both released by the one FreeOwnedBy call at exit.
  arena_.SetOwner(envBlock, psp);
  arena_.SetOwner(psp, psp);
  if (AtLeastDos4(state_.version)) arena_.SetName(psp, BlockName(fullPath));
  if (root && envSeg) arena_.SetOwner(envSeg, psp);  // the master environment
  if (ownMaster) {
    const size_t room = size_t(mem_.Read16(uint16_t(envSeg - 1), 3)) * 16;
    // Clearing loses nothing, since the strings were read into env earlier. No error return
    // follows this point, so a program refused above leaves the master environment as it was.
    mem_.FillFar(envBlock, 0, 0, room);
  }
  mem_.WriteFar(envBlock, 0, env.data(), env.size());

  PspParams p;
  // With the PSP at 1000h and 9000h paragraphs, the first segment past the block is A000h.
  p.memTop = uint16_t(psp + paras);
  p.parent = root ? psp : parent;
  p.environment = envBlock;
  p.int22 = !terminateAddress_.IsNull() ? terminateAddress_ : FarPtr{0, root ? psp : parent};
  p.int23 = cpu_.GetVector(0x23);
  p.int24 = cpu_.GetVector(0x24);
  p.jft = root ? kFirstProcessJft : ParentJft(parent);
  p.tail = tail;
  p.fcb1 = fcb1;
  p.fcb2 = fcb2;
  p.version = state_.version;
  p.major = state_.major;
  p.minor = state_.minor;
  BuildPsp(mem_, psp, p);

  // Kept in locals, so each level of nested EXEC restores the state of its own parent.
  const uint16_t savedPsp = state_.currentPsp;
  const FarPtr savedDta = state_.dta;
  const uint16_t savedInDos = state_.inDosLevel;
  cpu_.SetVector(0x22, p.int22);
  state_.currentPsp = psp;
  state_.dta = FarPtr{kPspTail, psp};
  // The child runs outside DOS, though its parent is still inside EXEC.
  state_.inDosLevel = 0;
  if (onStart) onStart(psp);

  ProgramEnv penv{mem_, ports_, cpu_, psp};
  int code = 0;
  ExitType type = kExitNormal;
  std::exception_ptr foreign;
  ++depth_;
  try {
    cpu_.Sti();
    // The entry returns an int but DOS keeps one byte, so -1 ends up as 255.
    code = module->entry()(&penv) & 0xFF;
  } catch (const ProgramExit& e) {
    code = e.code;
    type = e.type;
  } catch (...) {
    // Any other exception is held back until vectors, memory and current PSP are restored, then
    // rethrown below. Its type stays kExitNormal, so the program's memory is freed.
    foreign = std::current_exception();
  }
  --depth_;

  // Termination: the child's saved vectors come back, its memory and
  // files go (unless it stays resident), the parent is current again.
  cpu_.SetVector(0x22, ReadFar(psp, kPspInt22));
  // The values come from the child's PSP, so whatever handlers the child installed for these
  // vectors are undone, even when it stays resident.
  cpu_.SetVector(0x23, ReadFar(psp, kPspInt23));
  cpu_.SetVector(0x24, ReadFar(psp, kPspInt24));
  if (type != kExitResident) {
    arena_.FreeOwnedBy(psp);
    if (onExit) onExit(psp);
  }
  state_.currentPsp = savedPsp;
  state_.dta = savedDta;
  state_.inDosLevel = savedInDos;
  state_.lastExitCode = uint16_t((uint16_t(type) << 8) | uint8_t(code));
  *exitCode = code;

  if (foreign) {
    abandoned_.push_back(std::move(module));
    std::rethrow_exception(foreign);
  }
  // A module not moved into this list is destroyed when Run returns.
  if (type == kExitResident) resident_.push_back(std::move(module));
  return kErrNone;
}

}  // namespace pc::dos
