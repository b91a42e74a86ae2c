// COMMAND.COM: the virtual PC's command interpreter, as a program module.
#include <algorithm>
#include <string>

#include "pc/dos/program.h"
#include "programs/command/int_dos_api.h"
#include "programs/command/shell.h"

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
  return shell.Run(tail);
}
