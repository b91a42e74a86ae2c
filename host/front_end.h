#pragma once
#include "pc/host/machine_view.h"

namespace pc {

// A front end is called by the machine, never the other way round: the
// machine owns the one thread. Frame() comes about every 10 ms of virtual
// time at a safe point; Idle() when the running program waits for time to
// pass (a keyboard wait). Either may throw MachineHalt to stop the machine.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual void Frame(MachineView& view) = 0;
  virtual void Idle(MachineView& view) { Frame(view); }
  // Called once when the machine stops, e.g. to restore the terminal.
  virtual void Shutdown() {}
};

}  // namespace pc
