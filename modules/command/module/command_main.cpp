// COMMAND.COM: the virtual PC's command interpreter, as a program module.
#include <algorithm>
#include <string>

#include "pc/dos/program.h"
#include "modules/command/int_dos_api.h"
#include "modules/command/shell.h"

RKV_PROGRAM_MAIN(env) {
  cmd::IntDosApi dos(env->memory, env->cpu, env->psp);
  if (!dos.Init()) {
    dos.Write("Insufficient memory\r\n");
    return 8;
  }
  // The command tail at PSP:80h: a count, the text, CR.
  size_t n = std::min<size_t>(env->memory.Read8(env->psp, 0x80), 127);
  std::string tail;
  for (size_t i = 0; i < n; ++i) {
    char c = char(env->memory.Read8(env->psp, uint16_t(0x81 + i)));
    if (c == '\r') break;
    tail.push_back(c);
  }
  cmd::Shell shell(dos);

  // The shell owns INT 2Eh ("run this command line", DS:SI = count, text,
  // CR), with its handler inside its own PSP, so programs find the shell's
  // environment from the vector's segment. The guard takes the vector back
  // and drops the handler however the shell ends, before this module is
  // unloaded.
  constexpr uint16_t kStubOffset = 0x44;  // unused PSP bytes
  struct Hook {
    pc::Cpu& cpu;
    pc::FarPtr saved;
    uint32_t owner;
    ~Hook() {
      cpu.SetVector(0x2E, saved);
      cpu.RemoveOwner(owner);
    }
  } hook{env->cpu, env->cpu.GetVector(0x2E), env->cpu.NewOwner()};
  pc::Memory& mem = env->memory;
  env->cpu.SetVector(
      0x2E, env->cpu.InstallStub(
                pc::FarPtr{kStubOffset, env->psp},
                [&shell, &mem](pc::Regs& r) {
                  size_t len = std::min<size_t>(mem.Read8(r.ds, r.Si()), 126);
                  std::string line;
                  for (size_t i = 0; i < len; ++i) {
                    char c = char(mem.Read8(r.ds, uint16_t(r.Si() + 1 + i)));
                    if (c == '\r') break;
                    line.push_back(c);
                  }
                  shell.Execute(line);
                },
                hook.owner));
  return shell.Run(tail);
}
