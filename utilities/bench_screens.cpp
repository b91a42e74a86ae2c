/*
 * Draws the processor and coprocessor benchmark screens through the service client and logs their
 * final averages. Both screens repeat one cycle until Escape or the cycle limit: show the AT
 * reference, measure, show this machine's result. Items 0 and 1 belong to the processor, 2 and 3
 * to the coprocessor, the even one being the reference. ShowBenchItem reads the averages in r_ and
 * has IndexGraph redraw the bars from layout_, so SetLayout must come before the first measured
 * item is shown.
 */
#include "utilities/bench_screens.h"

#include <algorithm>

#include "overlay/client/client_routines.h"

namespace kv {
namespace {

// The longest bar covers columns 41 to 76, the last column of a window opened with width 76.
constexpr int kGraphColumn = 41, kBarMax = 36;
constexpr uint8_t kBarChar = 0xDF, kRuleChar = 0xC4, kBarColour = 11;

BenchFormat FormatOf(int item) {
  if (item <= 3) return BenchFormat::kIndex;
  if (item <= 7) return BenchFormat::kKps;
  return BenchFormat::kMs;
}

// The largest result rounded up to a multiple of 5; 25 when nothing is measured.
int32_t GraphScale(const BenchResults& r, int first, int count) {
  // -1 means nothing was measured. A result of 0 counts as 1, so the scale is at least 5 and
  // IndexGraph can divide by it. A largest result of 34 gives (34 + 4) / 5 * 5 = 35.
  int32_t top = -1;
  for (int i = first; i < first + count && i < kBenchItems; ++i)
    if (r.result[i] >= 0) top = std::max(top, r.result[i] == 0 ? 1 : r.result[i]);
  if (top < 0) return 25;
  return (top + 4) / 5 * 5;
}

}  // namespace

std::string ProcessorName(uint8_t cpuType) {
  static const char* const kNames[] = {"8088", "8086", "NEC V20", "NEC V30", "80188",
                                       "80186", "80286", "80386", "80486"};
  // Types count from 1, so 0 has to be caught along with values above 9.
  return cpuType >= 1 && cpuType <= 9 ? kNames[cpuType - 1] : "Unknown";
}

std::string CoprocessorName(uint8_t fpuType) {
  static const char* const kNames[] = {"None", "Weitek", "8087", "80287", "80387", "80487"};
  // Here 0 is a valid entry, meaning no coprocessor.
  return fpuType <= 5 ? kNames[fpuType] : "Unknown";
}

std::string BenchScreens::Label(int item) const {
  switch (item) {
    case 0: return "Standard AT (8 Mhz 80286)";
    case 1: return "This processor (" + ProcessorName(bench_.cpuType) + ")";
    case 2: return "Standard AT (8 Mhz 80287)";
    case 3: return "This processor (" + CoprocessorName(fpuType_) + ")";
    case 4: return "Graphics RAM speed";
    case 5: return "Text RAM speed";
    case 6: return "BIOS display speed";
    case 7: return "DOS console speed";
    case 8: case 12: return "Cyl to cyl seek time";
    case 9: case 13: return "Average seek time";
    // The result of this item is a time, so the transfer rate travels in the label, from aux.
    case 10: case 14: return "BIOS xfer rate (" + std::to_string(r_.aux[item]) + " KPS)";
    case 11: case 15: return "DOS xfer rate (" + std::to_string(r_.aux[item]) + " KPS)";
    default: return "ERROR";
  }
}

void BenchScreens::IndexGraph() {
  const int row = layout_.row;
  const int32_t scale = GraphScale(r_, layout_.first, layout_.count);
  ClearToEndOfRow(c_, kGraphColumn, row);
  PutText(c_, kGraphColumn, row, c_.Text("0"));
  PutText(c_, 50, row, c_.Text("Relative XT Index"));
  // The scale is in tenths: 35 is written as 3, a point and 5, ending at column 76 above the end
  // of a full bar.
  PutInt32(c_, 72, row, scale / 10, 3);
  PutText(c_, 75, row, c_.Text("."));
  PutText(c_, 76, row, c_.Text(std::to_string(scale % 10)));
  for (int i = 0; i < layout_.count; ++i) {
    const int item = layout_.first + i;
    ClearToEndOfRow(c_, kGraphColumn, row + 1 + i);
    if (item >= kBenchItems || r_.result[item] < 0) continue;  // unmeasured: no bar
    // The product is formed in 64 bits so a large result can't overflow. On a scale of 35 a result
    // of 10 gives 360 / 35 = 10 cells; a tiny one still gets one cell.
    const int32_t cells = std::clamp<int32_t>(int32_t(int64_t(r_.result[item]) * kBarMax / scale), 1, kBarMax);
    SetForeground(c_, kBarColour);
    SetBackground(c_, 0);
    RepeatCharAcross(c_, kGraphColumn, row + 1 + i, kBarChar, uint16_t(cells));
  }
}

void BenchScreens::ShowBenchItem(int row, int item, bool toLog) {
  if (item < 0) return;
  // The final logging must not start a new cycle: that could reset what it logs.
  if (!toLog) {
    // Going back to a lower item, from 1 to 0, marks a new cycle. On the seventh the averages
    // start afresh.
    if (item < r_.lastShown && ++r_.cycles > 6) r_.Reset();
    r_.lastShown = item;
  }
  // A reset clears the references too, so they are recorded at each showing. Averaging a constant
  // with itself leaves it unchanged.
  if (item == 0) r_.Record(0, kAtProcessorIndex);
  if (item == 2) r_.Record(2, kAtCoprocessorIndex);
  if (!toLog && (item == 1 || item == 3)) IndexGraph();
  const int32_t value = item < kBenchItems ? r_.result[item] : 1;
  // Still unmeasured: neither shown nor logged.
  if (value < 0) return;
  const std::string label = Label(item);
  const std::string text = FormatBenchValue(value, FormatOf(item));
  if (toLog) {
    if (log_) {
      log_->LogTestStart("INDEX", 0, label);
      log_->LogResult(text);
    }
    return;
  }
  UseHeadingColor(c_);
  PutTextRight(c_, 27, row, label);
  UseInfoColor1(c_);
  PutText(c_, 29, row, c_.Text(text));
}

void BenchScreens::Processor(int column) {
  r_.Reset();
  OpenWindow(c_, column, 4, 76, 5, c_.Text(""), false);
  PutTextCentred(c_, 38, 0, "Processor Benchmark");
  if (log_) log_->LogGroup("Processor Benchmark");
  SetPromptLine(c_, c_.Text(""));
  RepeatCharAcross(c_, 0, 1, kRuleChar, 77);
  // The scale goes on row 2 and the bars on rows 3 and 4, beside the text of the two items.
  SetLayout(2, 0, 2);
  for (int cycle = 0; cycle < kCycleLimit; ++cycle) {
    ShowBenchItem(3, 0, false);
    MeasureCpu(bench_, r_);
    ShowBenchItem(4, 1, false);
    // Escape is looked at after a full cycle, so there is a result to log even if it was pressed
    // at once.
    if (CheckEscape(c_)) break;
  }
  // The row is not used when logging.
  ShowBenchItem(0, 0, true);
  ShowBenchItem(0, 1, true);
}

void BenchScreens::Coprocessor(int column) {
  // Checked before the window opens and the results are reset, so only the message appears.
  if (fpuType_ == 0) {
    MessageBox(c_, c_.Text(kNoCoprocessor));
    return;
  }
  r_.Reset();
  OpenWindow(c_, column, 5, 76, 5, c_.Text(""), false);
  PutTextCentred(c_, 38, 0, "Coprocessor Benchmark");
  if (log_) log_->LogGroup("Coprocessor Benchmark");
  SetPromptLine(c_, c_.Text(""));
  SetLayout(2, 2, 2);
  for (int cycle = 0; cycle < kCycleLimit; ++cycle) {
    ShowBenchItem(3, 2, false);
    MeasureFpu(bench_, r_);
    ShowBenchItem(4, 3, false);
    if (CheckEscape(c_)) break;
  }
  ShowBenchItem(0, 2, true);
  ShowBenchItem(0, 3, true);
}

}  // namespace kv
