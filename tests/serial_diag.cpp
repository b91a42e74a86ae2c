/*
 * Tests serial ports by sending bytes and waiting for them to come back, then finds the interrupt
 * line by trying each candidate. RunGroup picks the ports and RunPort runs four tests on each,
 * leaving the sweep over speeds and formats to FormatSweep and the line search to FindIrqLine.
 * Both use the one port_ object, so each Open is paired with a Close before the next. Answers from
 * CheckInterrupt travel back through the same result values as test failures.
 */
#include "tests/serial_diag.h"

#include "overlay/client/client_routines.h"

namespace kv {
namespace {

constexpr uint32_t kLowestBaud = 300;
constexpr int kFormatColumn = 36;
constexpr int kFormatWidth = 40;  // the heading line
constexpr int kIrqPolls = 100;

struct Format {
  int dataBits, parity, stopBits;
};
// Data bits 5 to 8; then each parity; then one and two stop bits.
constexpr Format kFormats[] = {
    {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 1}, {8, 0, 1}, {8, 1, 1},
    {8, 3, 1}, {8, 5, 1}, {8, 7, 1}, {8, 0, 1}, {8, 0, 2},
};

}  // namespace

std::vector<uint32_t> SweepBauds(uint32_t maxBaud) {
  if (maxBaud < kLowestBaud) maxBaud = kLowestBaud;
  std::vector<uint32_t> bauds;
  // The size cap guarantees an end for huge maximums: 300 doubled 30 times is 0 in 32 bits, and
  // from then on b could never exceed maxBaud.
  for (uint32_t b = kLowestBaud; b <= maxBaud && bauds.size() < 32; b *= 2) bauds.push_back(b);
  return bauds;
}

// Each word is padded to five characters, so a shorter one fully covers a longer one drawn before
// it.
std::string ParityWord(int code) {
  switch (code) {
    case 1: return "Odd  ";
    case 3: return "Even ";
    case 5: return "Mark ";
    case 7: return "Space";
    default: return "None ";
  }
}

// Returns as soon as a byte arrives; false means that every poll came up empty, with a wait of 1
// after each.
bool SerialDiag::ReceiveWait(uint8_t& byte) {
  for (int i = 0; i < kReceivePolls; ++i) {
    if (port_.Receive(byte)) return true;
    Wait(1);
  }
  return false;
}

// Returns 0 when every byte came back, 1 at the first lost or changed byte, or the nonzero answer
// of CheckInterrupt. The first nonzero outcome ends the whole sweep, not just the current format.
int SerialDiag::FormatSweep(uint16_t base, bool loopback) {
  ServiceClient& c = r_.client();
  const int row = r_.settings().currentRow;
  for (uint32_t baud : SweepBauds(r_.settings().serialMaxBaud)) {
    for (const Format& f : kFormats) {
      UseHeadingColor(c);
      PutText(c, kFormatColumn, row - 1, c.Text("Baud Rate  Data Bits  Parity  Stop Bits"));
      UseInfoColor1(c);
      PutUint32(c, kFormatColumn, row, baud, 9);
      PutUint32(c, 51, row, uint32_t(f.dataBits), 1);
      PutText(c, 59, row, c.Text(ParityWord(f.parity)));
      PutUint32(c, 71, row, uint32_t(f.stopBits), 1);
      port_.Open(base, baud, f.dataBits, f.parity, f.stopBits, 0, loopback);
      const unsigned mask = (1u << f.dataBits) - 1;
      int outcome = 0;
      // Steps of 8 sample the range: 5 data bits send 0, 8, 16 and 24, while 8 data bits send 32
      // values up to 248. The mask keeps sent within the bits the format can carry.
      for (unsigned sent = 0; sent <= mask && outcome == 0; sent += 8) {
        outcome = r_.CheckInterrupt(true);
        if (outcome != 0) break;
        port_.Send(uint8_t(sent));
        uint8_t got = 0;
        // A byte that comes back changed is as bad as one that never does.
        if (!ReceiveWait(got) || (got & mask) != sent) outcome = 1;
      }
      port_.Close();
      // Closing and blanking come before the outcome is looked at, so a failed or stopped sweep
      // leaves no open port or stale heading behind.
      BlankField(c, kFormatColumn, row - 1, kFormatWidth);
      BlankField(c, kFormatColumn, row, kFormatWidth);
      if (outcome != 0) return outcome;
    }
  }
  return 0;
}

// Returns the first line from 2 to 7 on which a byte arrives, or 0. Since 0 covers both nothing
// found and a stop, the caller must look at *answer first: it is nonzero only for a stop.
int SerialDiag::FindIrqLine(uint16_t base, int* answer) {
  *answer = 0;
  for (int line = 2; line <= 7; ++line) {
    const int stop = r_.CheckInterrupt(true);
    if (stop < 0) {
      *answer = stop;
      return 0;
    }
    uint8_t byte = 0;
    bool got = false;
    port_.Open(base, 2400, 8, 0, 1, line, false);
    port_.Send('C');
    Wait(20);
    // The result is ignored here; only a byte picked up by the polling after the second send
    // counts, and its value is not compared.
    port_.Receive(byte);
    port_.Send('C');
    Wait(20);
    for (int i = 0; i < kIrqPolls && !got; ++i) {
      got = port_.Receive(byte);
      if (!got) Wait(1);
    }
    port_.Close();
    // A second try at 300 baud before the line is given up. A silent line costs waits of 20 + 20 +
    // 100 + 100 = 240 in all.
    if (!got) {
      port_.Open(base, 300, 8, 0, 1, line, false);
      port_.Send(0x7F);
      for (int i = 0; i < kIrqPolls && !got; ++i) {
        got = port_.Receive(byte);
        if (!got) Wait(1);
      }
      port_.Close();
    }
    if (got) return line;
  }
  return 0;
}

bool SerialDiag::RunPort(int index, uint16_t base) {
  const int start = r_.GroupStart(MakeTestId(kSerialGroup, 0, 0));
  if (start == kAbortAll) return false;
  if (start != 0) return true;
  ServiceClient& c = r_.client();
  const OverlayBlock& b = r_.facts().block;
  const std::string device = "Serial Port COM" + std::to_string(index + 1) + ":";
  UseHeadingColor(c);
  PutText(c, 2, 1, c.Text(device));
  r_.log().LogDeviceLine(device);
  if (b.linkActive && b.linkPortBase == base) {
    // The link's own UART: any test would cut the line.
    constexpr char kInUse[] = "Port is currently used for remote diagnostics";
    r_.log().LogInfo(kInUse);
    UseInfoColor1(c);
    PutTextCentred(c, 32, 4, kInUse);
    // GroupStart has already succeeded, so the group is still ended here although no test ran.
    return r_.GroupEnd() != kAbortAll;
  }
  for (uint32_t test = 1; test <= 4; ++test) {
    if (r_.TestStart(test) != 0) {
      r_.ReportTestResult();
      continue;
    }
    switch (test) {
      case 1:
        port_.Open(base, 300, 8, 0, 1, 0, false);
        port_.Close();
        r_.SetTestResult(kResultPassed);
        r_.ReportTestResult();
        break;
      case 2:
      case 3: {
        const int outcome = FormatSweep(base, test == 2);
        r_.SetTestResult(outcome);
        r_.ReportTestResult();
        if (outcome == 1) r_.log().LogDetail("Error receiving byte");
        break;
      }
      case 4: {
        int answer = r_.CheckInterrupt(true);
        int line = 0;
        if (answer == 0) line = FindIrqLine(base, &answer);
        // A nonzero answer outranks the search result, so a stopped search is not reported as a
        // missing IRQ.
        const int outcome = answer != 0 ? answer : line == 0 ? kResultFailed : kResultPassed;
        r_.SetTestResult(outcome);
        r_.ReportTestResult();
        UseInfoColor1(c);
        if (outcome == kResultFailed) {
          constexpr char kNotFound[] = "IRQ level not found (Wrap plug attached?)";
          PutText(c, 30, r_.settings().currentRow, c.Text(kNotFound));
          r_.log().LogDetail(kNotFound);
        } else if (outcome == kResultPassed) {
          const std::string text = "Port is using IRQ" + std::to_string(line);
          PutText(c, 30, r_.settings().currentRow, c.Text(text));
          r_.log().LogInfo(text);
        }
        break;
      }
    }
  }
  return r_.GroupEnd() != kAbortAll;
}

void SerialDiag::RunGroup() {
  const OverlayBlock& b = r_.facts().block;
  for (int n = 0; n < 4; ++n) {
    // Bit n selects COM n+1: a mask of 02h allows COM2 alone, and then only if its base is
    // nonzero.
    if (b.serialPort[n] == 0 || !(r_.settings().serialMask & (1u << n))) continue;
    if (!RunPort(n, b.serialPort[n])) return;
  }
}

}  // namespace kv
