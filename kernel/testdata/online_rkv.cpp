// RKV as it runs during a Controller session, for the tests: the link is
// open from the start until the session is ended from the Online menu.
#include "kernel/rkv_main.h"
#include "pc/dos/program.h"

RKV_PROGRAM_MAIN(env) {
  bool open = true;
  kv::RkvHooks hooks;
  hooks.isLinkOpen = [&open] { return open; };
  hooks.endSession = [&open] { open = false; };
  return kv::RunRkv(*env, std::move(hooks));
}
