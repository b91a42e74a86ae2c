#pragma once
#include "host/front_end.h"

namespace host {

// Shows nothing: tests and scripts read the screen from the machine.
class HeadlessFrontEnd : public FrontEnd {
 public:
  void Frame(View&) override {}
  void Idle(View&) override {}
};

}  // namespace host
