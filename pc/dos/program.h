#pragma once
#include <cstdint>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"

namespace pc {

// What a program module is given when DOS EXEC starts it: the machine as a
// real-mode program sees it, and its PSP (command tail at PSP:80h,
// environment segment at PSP:2Ch). A program talks to DOS and the BIOS
// only through interrupts (cpu.Int) and to the hardware through ports and
// memory. It gets no clock: time passes for it as for a real program, and
// it measures time through the timer's ports or the BIOS tick count.
struct ProgramEnv {
  Memory& memory;
  Ports& ports;
  Cpu& cpu;
  uint16_t psp;
};

// A program module exports this entry. Returning ends the program with that
// exit code, as INT 21h AH=4Ch would.
using ProgramEntry = int (*)(ProgramEnv* env);
inline constexpr const char* kProgramEntrySymbol = "RkvProgramMain";
// Optional: the paragraphs the program's image needs (PSP included), as an
// EXE header's load size and minimum allocation give them. EXEC refuses
// the program with error 8 when the block it would get is smaller.
inline constexpr const char* kProgramParagraphsSymbol = "RkvProgramParagraphs";

}  // namespace pc

#define RKV_PROGRAM_PARAGRAPHS(n) \
  extern "C" __attribute__((visibility("default"))) const uint16_t RkvProgramParagraphs = (n)

#define RKV_PROGRAM_MAIN(env) \
  extern "C" __attribute__((visibility("default"))) int RkvProgramMain(pc::ProgramEnv* env)
