#pragma once
#include <stdexcept>
#include <string>

namespace pc {

// Non-local machine events. Only the Machine (or DOS EXEC, for program exit)
// catches these; the suite itself never sees an exception.

// A jump to FFFF:0000, INT 19h, or Ctrl-Alt-Del: POST runs again.
struct RebootRequest {
  bool warm = false;  // 0040:0072 = 1234h skips the memory count
};

// The machine stops: the front panel's quit, a halt, or a front end's
// host::Stop (a script's quit), which the machine turns into this.
struct MachineHalt {
  std::string reason;
  int exitCode = 0;
};

// A broken machine invariant: the emulation cannot go on meaningfully.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pc
