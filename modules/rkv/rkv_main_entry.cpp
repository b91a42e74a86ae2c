// RKV.EXE: the program the user starts.
#include "kernel/rkv_main.h"
#include "pc/dos/program.h"

RKV_PROGRAM_MAIN(env) { return kv::RunRkv(*env); }
