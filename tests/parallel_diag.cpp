/*
 * Tests printer ports by writing their registers and reading back what the port answers. RunGroup
 * picks the ports, RunPort takes each through three checks, and the checks are free functions that
 * need little more than a port base and return 0 or a failure number. Each check saves the data
 * latch first and has a single exit, so the restoring writes run after a failure too.
 */
#include "tests/parallel_diag.h"

#include "overlay/client/client_routines.h"

namespace kv {
namespace {

constexpr uint16_t kStatus = 1, kControl = 2;
// Only these five bits of a control read are written back: a read of ECh restores 0Ch.
constexpr uint8_t kControlWritable = 0x1F;

// Calling an empty std::function throws, so with no wait set the checks simply run without delays.
void Wait(const std::function<void(uint32_t)>& waitMs, uint32_t ms) {
  if (waitMs) waitMs(ms);
}

}  // namespace

int ParallelRegisterCheck(pc::Ports& p, uint16_t base, const std::function<void(uint32_t)>& waitMs) {
  const uint8_t saved = p.In(base);
  int outcome = 0;
  for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF)}) {
    p.Out(base, v);
    if (p.In(base) != v) outcome = 1;
  }
  // Skipped or cut short once a mismatch is known, whereas the loop above always tries both of its
  // values.
  for (int bit = 0; bit < 8 && outcome == 0; ++bit) {
    p.Out(base, uint8_t(1u << bit));
    Wait(waitMs, 1);
    if (p.In(base) != uint8_t(1u << bit)) outcome = 1;
  }
  // A status register is not a latch: it must not read the 00h written.
  p.Out(uint16_t(base + kStatus), 0x00);
  if (p.In(uint16_t(base + kStatus)) == 0x00) outcome = 1;
  if (outcome == 0) Wait(waitMs, 10);
  p.Out(base, saved);
  return outcome;
}

int ParallelLatchCheck(pc::Ports& p, uint16_t base, const std::function<void(uint32_t)>& waitMs) {
  const uint8_t saved = p.In(base);
  int outcome = 0;
  // Every value is written even after a mismatch, and outcome stays 1 once set. With a wait set,
  // the loop asks for 256 ms in all.
  for (unsigned v = 0; v < 256; ++v) {
    p.Out(base, uint8_t(v));
    Wait(waitMs, 1);
    if (p.In(base) != v) outcome = 1;
  }
  p.Out(base, saved);
  return outcome;
}

// Returns 0 or the first failing stage; later stages are not tried. Stage 1 drives data bit 0 and
// expects status bit 08h to follow it both ways.
int ParallelWrapCheck(pc::Ports& p, uint16_t base) {
  const uint8_t savedData = p.In(base);
  const uint8_t savedControl = uint8_t(p.In(uint16_t(base + kControl)) & kControlWritable);
  auto status = [&] { return p.In(uint16_t(base + kStatus)); };
  auto control = [&](uint8_t v) { p.Out(uint16_t(base + kControl), v); };
  int stage = 0;
  p.Out(base, 0x01);
  const bool s1a = status() & 0x08;
  p.Out(base, 0x00);
  const bool s1b = !(status() & 0x08);
  if (!(s1a && s1b)) stage = 1;
  // Control bit, the status bit it comes back on, and whether that bit
  // reads set while the control bit is on.
  const struct {
    uint8_t control, status;
    bool setWhenOn;
  } stages[] = {{0x02, 0x20, false}, {0x04, 0x40, true}, {0x08, 0x80, true}};
  for (int i = 0; i < 3 && stage == 0; ++i) {
    control(stages[i].control);
    const bool on = (status() & stages[i].status) != 0;
    control(0x00);
    const bool off = (status() & stages[i].status) != 0;
    // Both levels must be right, so a line stuck high or low is caught. Entry 0 is inverted: 20h
    // must read clear with control 02h on and set with it off. The index plus 2 is the stage, so a
    // failure at index 1 gives 3, the message for pins 16 and 10.
    if (on != stages[i].setWhenOn || off == stages[i].setWhenOn) stage = i + 2;
  }
  // Control 00h asserts INIT: a printer would stay in reset.
  control(savedControl);
  p.Out(base, savedData);
  return stage;
}

std::string WrapStageText(int stage) {
  switch (stage) {
    case 1: return "Wrap plug may not be attached";
    case 2: return "Error between pin 14 and pin 12";
    case 3: return "Error between pin 16 and pin 10";
    case 4: return "Error between pin 17 and pin 11";
    default: return "";
  }
}

bool ParallelDiag::RunPort(int index, uint16_t base) {
  const int start = r_.GroupStart(MakeTestId(kParallelGroup, 0, 0));
  if (start == kAbortAll) return false;
  // Any other nonzero answer skips just this port; true lets RunGroup go on to the next.
  if (start != 0) return true;
  ServiceClient& c = r_.client();
  const std::string device = "Parallel Port LPT" + std::to_string(index + 1) + ":";
  UseHeadingColor(c);
  PutText(c, 2, 1, c.Text(device));
  r_.log().LogDeviceLine(device);
  for (uint32_t test = 1; test <= 3; ++test) {
    if (r_.TestStart(test) != 0) {
      r_.ReportTestResult();
      continue;
    }
    int outcome = 0;
    switch (test) {
      case 1: outcome = ParallelRegisterCheck(ports_, base, waitMs_); break;
      case 2: outcome = ParallelLatchCheck(ports_, base, waitMs_); break;
      case 3: outcome = ParallelWrapCheck(ports_, base); break;
    }
    r_.SetTestResult(outcome);
    // The word first, then the stage's text, so the test's log line
    // stays whole.
    r_.ReportTestResult();
    if (test == 3 && outcome != 0) {
      const std::string text = WrapStageText(outcome);
      UseInfoColor1(c);
      PutText(c, 34, r_.settings().currentRow, c.Text(text));
      r_.log().LogDetail(text);
    }
  }
  return r_.GroupEnd() != kAbortAll;
}

void ParallelDiag::RunGroup() {
  const OverlayBlock& b = r_.facts().block;
  for (int n = 0; n < 3; ++n) {
    // Bit n selects LPT n+1, so a mask of 05h allows LPT1 and LPT3. A base of 0 is passed over
    // whatever the mask says.
    if (b.parallelPort[n] == 0 || !(r_.settings().parallelMask & (1u << n))) continue;
    if (!RunPort(n, b.parallelPort[n])) return;
  }
}

}  // namespace kv
