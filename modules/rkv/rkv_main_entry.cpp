// RKV.EXE: the program the user starts.
#include "kernel/rkv_main.h"
#include "pc/dos/program.h"

// Its records and work areas follow the PSP: DOS must give it that much.
RKV_PROGRAM_PARAGRAPHS(kv::RkvLayout::kParagraphs);

RKV_PROGRAM_MAIN(env) { return kv::RunRkv(*env); }
