#include "kernel/modem_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/options.h"
#include "link/modem_control.h"
#include "link/settings_dialog_rig.h"

namespace kv {
namespace {

using namespace testkit::word;

TEST(ModemSettingsStepTest, SpeedsPortsAndIrqsWrap) {
  struct Case {
    const char* what;
    uint32_t (*step)(uint32_t, int);
    uint32_t value;
    int step_;
    uint32_t want;
  };
  // The lambdas give the three functions one signature so that a single table can hold them. They
  // capture nothing, which is what lets them convert to the plain function pointer in Case.
  auto baud = [](uint32_t v, int s) { return StepModemBaud(v, s); };
  auto port = [](uint32_t v, int s) { return uint32_t(StepModemPort(uint16_t(v), s)); };
  auto irq = [](uint32_t v, int s) { return uint32_t(StepModemIrq(uint16_t(v), s)); };
  const Case cases[] = {
      {"baud", baud, 153600, +1, 150}, {"baud", baud, 150, -1, 153600},
      {"baud", baud, 2400, +1, 4800},  {"baud", baud, 2400, -1, 1200},
      {"baud", baud, 76800, +1, 153600}, {"baud", baud, 300, -1, 150},
      {"baud", baud, 0, +1, 150},      // a stored 0 still reaches the offered speeds
      {"port", port, 3, +1, 0},        {"port", port, 0, -1, 3},   {"port", port, 1, +1, 2},
      {"irq", irq, 7, +1, 2},          {"irq", irq, 2, -1, 7},     {"irq", irq, 4, +1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.step(c.value, c.step_), c.want) << c.what << " " << c.value << " " << c.step_;
}

class ModemSettingsTest : public ::testing::Test {
 protected:
  static constexpr int kX = 29, kY = 5;
  ModemSettingsTest() : options(DefaultOptions()) {}
  int Run() {
    const int r = ModemSettingsDialog(m.lists, m.prompt, m.fields, kX, kY, options);
    // Leftover keys mean the dialog closed earlier than the script intended, so the checks that
    // follow would be judging a different run.
    EXPECT_TRUE(m.script.empty()) << m.script.size() << " keys left";
    return r;
  }
  std::string Cells(int c, int r, int n) { return m.Cells(c, r, n); }

  testkit::DialogRig m;
  OptionsRecord options;
};

TEST_F(ModemSettingsTest, ManualDefaultsShowFourLinesWithLabelsEndingAtColumn24) {
  // Esc is the only key, so the cells below show the dialog as first drawn.
  m.Script({kEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Cells(14, 0, 11), "Modem Type:");
  EXPECT_EQ(Cells(20, 1, 5), "Port:");
  EXPECT_EQ(Cells(21, 2, 4), "IRQ:");
  EXPECT_EQ(Cells(15, 3, 10), "Baud Rate:");
  EXPECT_EQ(Cells(26, 0, 25), "Manual answer/Manual dial");
  EXPECT_EQ(Cells(26, 1, 5), "COM1:");
  EXPECT_EQ(Cells(26, 2, 1), "4");
  // The speed is right-aligned in six columns, the width of the largest one, 153600.
  EXPECT_EQ(Cells(26, 3, 6), "  2400");
  EXPECT_EQ(Cells(0, 4, 54), std::string(54, ' '));
  EXPECT_EQ(Cells(0, 5, 54), std::string(54, ' '));
  EXPECT_NE(m.Text(0, 24, 80).find("\263Arrows change option\263Enter Save"), std::string::npos);
}

TEST_F(ModemSettingsTest, EnterSavesEveryLineOfTheAutomaticMode) {
  m.Script({kRight,             // automatic
            kDown, kRight,      // COM2: IRQ 3
            kDown,              // the IRQ of COM2 is skipped: Baud Rate
            kLeft, kLeft,       // 2400 -> 1200 -> 600
            kDown, kRight,      // pulse -> tone
            kDown});            // the initialisation command
  // Typing replaces the stored command instead of adding to it: the default ATX4E0Q0 becomes ATZ.
  m.ScriptText("ATZ");
  m.Script({kEnter});
  EXPECT_EQ(Run(), 1);
  // The unary plus hands EXPECT_EQ a copy of the value. It takes its arguments by reference, and
  // record fields can lie at odd offsets, as modemBaud does at 427.
  EXPECT_EQ(+options.modemMode, 0);
  EXPECT_EQ(+options.modemPort, 1);
  EXPECT_EQ(+options.modemIrq, 3);
  EXPECT_EQ(+options.modemBaud, 600u);
  EXPECT_EQ(+options.dialType, 0);
  EXPECT_EQ(std::string(options.modemInit), "ATZ");
  EXPECT_EQ(Cells(26, 0, 21), "Auto answer/Auto dial");
  EXPECT_EQ(Cells(26, 1, 5), "COM2:");
  EXPECT_EQ(Cells(26, 2, 1), "3");
  EXPECT_EQ(Cells(12, 4, 13), "Dialing type:");
  EXPECT_EQ(Cells(26, 4, 5), "Tone ");
  EXPECT_EQ(Cells(2, 5, 23), "Initialization command:");
  // The blank after ATZ matters: the fourth cell held the 4 of ATX4E0Q0 before the edit.
  EXPECT_EQ(Cells(26, 5, 4), "ATZ ");
}

// A short options file leaves rate and IRQ 0: the dialog shows and steps
// from what a session opens the port with, 2400 and COM1's IRQ 4.
TEST_F(ModemSettingsTest, ARateAndIrqOfZeroShowAsTheDefaults) {
  options.modemBaud = 0;
  options.modemIrq = 0;
  m.Script({kDown, kDown, kRight, kEnter});  // Baud Rate up once
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Cells(26, 2, 1), "4");
  EXPECT_EQ(+options.modemBaud, 4800u);
  EXPECT_EQ(+options.modemIrq, 4);
  EXPECT_EQ(ModemBaudOrDefault(19200), 19200u);
  EXPECT_EQ(ModemBaudOrDefault(2401), 2400u);
  EXPECT_EQ(ModemIrqOrDefault(0, 1), 3);
  EXPECT_EQ(ModemIrqOrDefault(5, 2), 5);
}

TEST_F(ModemSettingsTest, TheIrqLineIsReachedOnlyOnCom3AndCom4) {
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> keys;
    uint16_t port, irq;
    uint32_t baud;
  };
  const Case cases[] = {
      // COM1: Down from the port skips the IRQ (set to 4) to the speed.
      {"com1 down", {kDown, kDown, kRight, kEnter}, 0, 4, 4800},
      // Up from the speed skips it back to the port, which steps.
      {"com1 up", {kDown, kDown, kUp, kLeft, kEnter}, 3, 4, 2400},
      // COM3 keeps the IRQ COM2 set and lets it be chosen: 3 -> 4.
      {"com3", {kDown, kRight, kRight, kDown, kRight, kEnter}, 2, 4, 2400},
      // COM4 -> COM1 forces 4 again.
      {"com4 wraps", {kDown, kLeft, kDown, kLeft, kUp, kRight, kEnter}, 0, 4, 2400},
      // Up from the first line wraps to the speed in manual mode.
      {"wrap", {kUp, kRight, kDown, kDown, kEnter}, 0, 4, 4800},
  };
  for (const Case& c : cases) {
    // Every case ends in Enter and so writes into the record; without this reset the next case
    // would start from the previous result.
    options = DefaultOptions();
    m.Script(c.keys);
    EXPECT_EQ(Run(), 1) << c.what;
    EXPECT_EQ(+options.modemPort, c.port) << c.what;
    EXPECT_EQ(+options.modemIrq, c.irq) << c.what;
    EXPECT_EQ(+options.modemBaud, c.baud) << c.what;
  }
}

// A single Esc typed inside the command field must close the whole dialog, since Run also requires
// the script to be used up. By then the mode, port, speed, dialling type and command have all been
// changed, and the comparison covers every byte of the record.
TEST_F(ModemSettingsTest, EscKeepsTheRecordAfterChangesAndAnEditedCommand) {
  const OptionsRecord before = options;
  m.Script({kRight, kDown, kRight, kDown, kRight, kDown, kRight, kDown});
  m.ScriptText("ATDT");
  m.Script({kEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0);
}

// Right shows the two automatic lines and Left must erase them again, so blank rows here prove
// clearing, not just that nothing was drawn.
TEST_F(ModemSettingsTest, BackToManualBlanksTheAutomaticLines) {
  m.Script({kRight, kLeft, kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(+options.modemMode, 1);
  EXPECT_EQ(Cells(0, 4, 54), std::string(54, ' '));
  EXPECT_EQ(Cells(0, 5, 54), std::string(54, ' '));
}

}  // namespace
}  // namespace kv
