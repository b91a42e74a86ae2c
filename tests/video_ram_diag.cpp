#include "tests/video_ram_diag.h"

#include "overlay/client/client_routines.h"

namespace kv {
namespace {

constexpr uint8_t kPatterns[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x55, 0xAA, 0xFF};
constexpr uint16_t kParasPerKb = 0x40;
constexpr int kSettleSteps = 15;
constexpr uint32_t kSettleMs = 100;

uint8_t CurrentMode(pc::Cpu& cpu) {
  pc::Regs r;
  r.SetAh(0x0F);
  cpu.Int(0x10, r);
  return r.Al();
}

void SelectPage(pc::Cpu& cpu, uint8_t page) {
  pc::Regs r;
  r.SetAh(0x05);
  r.SetAl(page);
  cpu.Int(0x10, r);
}

}  // namespace

bool CheckFrameBuffer(pc::Memory& mem, uint16_t startPara, uint16_t endPara) {
  for (uint32_t p = startPara; p < endPara; p += kParasPerKb) {
    const uint32_t base = p << 4;
    for (uint32_t k = 0; k < 1024; ++k) {
      for (uint8_t pattern : kPatterns) {
        mem.WritePhys(base + k, pattern);
        if (mem.ReadPhys(base + k) != pattern) return false;
      }
      mem.WritePhys(base + k, uint8_t((p + k) % 250));
    }
  }
  return true;
}

void SelectPlane(pc::Ports& ports, int plane) {
  ports.Out(0x3C4, 2);
  ports.Out(0x3C5, uint8_t(1u << plane));
  ports.Out(0x3CE, 4);
  ports.Out(0x3CF, uint8_t(plane));
}

void VideoRamSubgroup(TestRunner& r, ChunkMachine& m, const std::function<void(uint32_t)>& waitMs) {
  if (r.SubgroupStart(kVideoRamSubgroup) != 0) return;
  ServiceClient& c = r.client();
  for (uint32_t test = 1; test <= 6; ++test) {
    int outcome = r.TestStart(test);
    if (outcome == 0) {
      HideMouse(c);
      for (int i = 0; i < kSettleSteps && outcome == 0; ++i) {
        outcome = r.CheckInterrupt(true);
        if (outcome == 0 && waitMs) waitMs(kSettleMs);
      }
    }
    if (outcome != 0) {
      r.SetTestResult(outcome);
      r.ReportTestResult();
      continue;
    }
    const uint8_t mode = CurrentMode(m.cpu);
    const uint16_t saved = SaveScreen(c);
    bool ok = true;
    switch (test) {
      case 1:
        SetVideoMode(c, 7);
        ok = CheckFrameBuffer(m.memory, 0xB000, 0xB100);
        break;
      case 2:
        SetVideoMode(c, 3);
        for (uint8_t page = 0; page < 8 && ok; ++page) {
          SelectPage(m.cpu, page);
          const bool pageOk = CheckFrameBuffer(m.memory, uint16_t(0xB800 + 0x100 * page), uint16_t(0xB900 + 0x100 * page));
          // A 16 KB adapter has four pages: the upper ones may fail.
          if (!pageOk) {
            ok = page >= 4;
            break;
          }
        }
        SelectPage(m.cpu, 0);
        break;
      case 3:
        SetVideoMode(c, 4);
        ok = CheckFrameBuffer(m.memory, 0xB800, 0xBC00);
        break;
      case 4:
      case 6: {
        SetVideoMode(c, test == 4 ? 0x10 : 0x12);
        const uint16_t end = test == 4 ? 0xA6D6 : 0xA960;
        for (int plane = 0; plane < 4 && ok; ++plane) {
          SelectPlane(m.ports, plane);
          ok = CheckFrameBuffer(m.memory, 0xA000, end);
        }
        SelectPlane(m.ports, 0);
        m.ports.Out(0x3C4, 2);
        m.ports.Out(0x3C5, 0x0F);
        break;
      }
      case 5:
        SetVideoMode(c, 0x13);
        ok = CheckFrameBuffer(m.memory, 0xA000, 0xAFA0);
        break;
    }
    SetVideoMode(c, mode);
    if (saved) RestoreScreen(c, saved);
    r.SetTestResult(ok ? kResultPassed : kResultFailed);
    r.ReportTestResult();
  }
  r.GroupEnd();
}

}  // namespace kv
