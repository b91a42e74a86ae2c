#pragma once
#include "pc/host/front_end.h"

namespace pc {

// Shows nothing: tests and scripts read the screen from the machine.
class HeadlessFrontEnd : public FrontEnd {
 public:
  void Frame(MachineView&) override {}
  void Idle(MachineView&) override {}
};

}  // namespace pc
