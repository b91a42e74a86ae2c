#include "pc/bios/int17.h"

#include <vector>

#include "pc/bios/bda.h"
#include "pc/devices/parallel_devices.h"
#include "pc/profile/fault_spec.h"

namespace pc {
namespace {
constexpr int kPrinters = 3;
// Control port: bit 0 strobe, bit 2 nInit (high = run), bit 3 select the
// printer, bit 4 interrupt enable (kept as the program set it).
constexpr uint8_t kCtrlStrobe = 0x01, kCtrlRun = 0x04, kCtrlSelect = 0x08, kCtrlIrq = 0x10;
constexpr uint8_t kStatusNotBusy = 0x80;
constexpr uint8_t kTimeoutBit = 0x01;
}  // namespace

PrinterBios::PrinterBios(Memory& memory, Ports& ports, Cpu& cpu, Clock& clock)
    : mem_(memory), ports_(ports), cpu_(cpu), clock_(clock), owner_(cpu.NewOwner()) {}

PrinterBios::~PrinterBios() { cpu_.RemoveOwner(owner_); }

void PrinterBios::Install(FarPtr stub) {
  cpu_.SetVector(0x17, cpu_.InstallStub(stub, [this](Regs& r) { Int17(r); }, owner_));
}

uint16_t PrinterBios::PortBase(uint16_t printer) {
  if (printer >= kPrinters) return 0;
  return mem_.Read16(kBdaSeg, uint16_t(kBdaLptBase + 2 * printer));
}

bool PrinterBios::WaitNotBusy(uint16_t base, uint16_t printer, uint8_t& status) {
  // A count of 0 runs the unit loop 256 times, as the BIOS's byte counter
  // wraps before it is tested.
  uint32_t units = mem_.Read8(kBdaSeg, uint16_t(kBdaLptTimeout + printer));
  if (units == 0) units = 256;
  const uint64_t polls = uint64_t(units) * kPollsPerUnit;
  for (uint64_t i = 0; i < polls; ++i) {
    status = ports_.In(uint16_t(base + 1));
    if (status & kStatusNotBusy) return true;
    clock_.Advance(kPollGap);
  }
  return false;
}

void PrinterBios::Int17(Regs& r) {
  // The BIOS runs its waits with interrupts on, so the timer keeps ticking.
  cpu_.Sti();
  const uint8_t fn = r.Ah();
  if (fn > 0x02) return;
  const uint16_t printer = r.Dx();
  const uint16_t base = PortBase(printer);
  if (base == 0) {
    r.SetAh(0x00);
    return;
  }
  const uint16_t control = uint16_t(base + 2);
  const uint8_t irq = ports_.In(control) & kCtrlIrq;
  switch (fn) {
    case 0x00: {
      ports_.Out(base, r.Al());
      uint8_t status = 0;
      if (!WaitNotBusy(base, printer, status)) {
        // Timed out: the byte is not strobed.
        r.SetAh(uint8_t(StatusByte(status) | kTimeoutBit));
        return;
      }
      ports_.Out(control, uint8_t(irq | kCtrlSelect | kCtrlRun | kCtrlStrobe));
      ports_.Out(control, uint8_t(irq | kCtrlSelect | kCtrlRun));
      break;
    }
    case 0x01:
      ports_.Out(control, uint8_t(irq | kCtrlSelect));  // nInit low: the printer resets
      clock_.Advance(kInitPulse);
      ports_.Out(control, uint8_t(irq | kCtrlSelect | kCtrlRun));
      break;
    default:
      break;
  }
  r.SetAh(StatusByte(ports_.In(uint16_t(base + 1))));
}

bool ApplyPrinterFault(Printer& printer, const FaultSpec& fault) {
  if (fault.area != "printer") return false;
  const std::string& k = fault.kind;
  if (k == "offline") {
    printer.SetState(PrinterState::kOffline);
  } else if (k == "paper-out") {
    printer.SetState(PrinterState::kPaperOut);
  } else if (k == "error") {
    printer.SetState(PrinterState::kError);
  } else if (k == "busy") {
    printer.SetState(PrinterState::kBusy);
  } else if (k == "timeout") {
    printer.SetHangAfterByte(true);
  } else if (k == "ready-after") {
    // Busy with nError low, as a printer warming up reads (18h).
    const PinsIn busy{.nError = false, .select = true, .paperEnd = false, .nAck = true, .busy = true};
    printer.SetStatusSequence(std::vector<PinsIn>(fault.Number(1).value_or(0), busy));
  } else {
    return false;
  }
  return true;
}

}  // namespace pc
