#pragma once
#include <string>

#include "host/view.h"

namespace host {

// Thrown by a front end (a script's quit or end, a failed check) to end the
// run; whoever drives the front end catches it and exits with exitCode.
struct Stop {
  std::string reason;
  int exitCode = 0;
};

// A front end is called by what it shows (the machine, or the Controller's
// loop), never the other way round: that owns the one thread. Frame() comes
// about every 10 ms of (virtual) time at a safe point; Idle() when the
// running program waits for time to pass (a keyboard wait). Either may
// throw Stop.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual void Frame(View& view) = 0;
  virtual void Idle(View& view) { Frame(view); }
  // Called once when the machine has stopped with `status`, before
  // Shutdown; returns the exit status to report.
  virtual int Finish(View& view, int status) {
    (void)view;
    return status;
  }
  // Called once when the machine stops, e.g. to restore the terminal.
  virtual void Shutdown() {}
};

}  // namespace host
