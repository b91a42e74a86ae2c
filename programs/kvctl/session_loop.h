#pragma once
// The Controller's one loop: line bytes through the engine, frames to the
// front end (terminal, headless, script), until the session ends or the
// user quits.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "controller/engine.h"
#include "host/front_end.h"
#include "programs/kvctl/controller_view.h"
#include "programs/kvctl/transport.h"

namespace ctl {

struct LoopOptions {
  Millis timeoutMs = 0;       // no session by then: give up (0: wait)
  bool stayAfterEnd = false;  // a script may still look at the screen
  std::ostream* log = nullptr;  // status changes, for headless runs
  Millis frameMs = 10;
  Millis quitGraceMs = 3000;  // quitting hangs up first, for at most this long
  uint64_t maxIterations = UINT64_MAX;
};

struct LoopResult {
  int exitCode = 0;
  std::string message;
};

// `idle` is called when nothing moved (the program sleeps a little there).
LoopResult RunSession(Engine& engine, Transport& transport, ControllerView& view, host::FrontEnd& front,
                      const std::function<Millis()>& now, const LoopOptions& options,
                      const std::function<void()>& idle);

}  // namespace ctl
