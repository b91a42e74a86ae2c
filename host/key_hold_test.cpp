/*
 * Runs KeyHold against a simulated keyboard and program, with one Feed and one Tick per frame.
 * SlowReader accepts a stroke in Key, buffers it on the next Tick and lets its program read at the
 * rate set by readEvery. Its counters record strokes that came too early or met a full buffer, so
 * the tests can tell pacing from luck.
 */
#include "host/key_hold.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "host/keymap.h"

namespace host {
namespace {

// A keyboard that passes each stroke into a 15-key buffer (a full buffer
// loses it, as the BIOS does), read by a program that takes one key every
// `readEvery` frames.
class SlowReader : public View {
 public:
  ScreenView Screen() override { return {}; }
  void Key(const KeyStroke& key) override {
    ++strokes;
    if (pending_) ++overrun;  // the last stroke was not in yet
    pending_ = true;
    last_ = key;
  }
  void Mouse(const MouseReport&) override {}
  Ticks Now() const override { return 0; }
  size_t PendingKeyBytes() const override { return pending_ ? 1 : 0; }
  bool KeyRoom() const override { return !pending_ && buffer_.size() < kSlots; }
  bool PanelAction(const std::string&, std::string*) override { return false; }

  // The pending stroke settles before the program reads, so a stroke can be buffered and read in
  // the same frame.
  void Tick() {
    if (pending_) {
      pending_ = false;
      if (buffer_.size() < kSlots)
        buffer_.push_back(last_.scanCodes);
      else
        ++lost;
    }
    if (++frame_ % readEvery == 0 && !buffer_.empty()) {
      read.push_back(buffer_.front());
      buffer_.pop_front();
    }
  }

  static constexpr size_t kSlots = 15;
  int readEvery = 5;
  int strokes = 0, overrun = 0, lost = 0;
  std::vector<std::vector<uint8_t>> read;

 private:
  bool pending_ = false;
  KeyStroke last_;
  std::deque<std::vector<uint8_t>> buffer_;
  int frame_ = 0;
};

TEST(KeyHoldTest, APasteReachesASlowProgramWhole) {
  const std::string text = "the quick brown fox jumps over it 36";
  ASSERT_EQ(text.size(), 36u);
  SlowReader m;
  KeyHold hold;
  for (char c : text) EXPECT_TRUE(hold.Push(m, KeyForChar(c)));
  for (int frame = 0; frame < 1000 && m.read.size() < text.size(); ++frame) {
    hold.Feed(m);
    m.Tick();
  }
  EXPECT_EQ(m.lost, 0);
  EXPECT_EQ(m.overrun, 0);
  ASSERT_EQ(m.read.size(), text.size());
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(m.read[i], KeyForChar(text[i]).scanCodes) << i;
  EXPECT_EQ(hold.size(), 0u);
}

TEST(KeyHoldTest, BoundedAndABreakGoesFirst) {
  SlowReader m;
  // Far more frames than the loop runs, so the buffer fills to 15 and stays full.
  m.readEvery = 1 << 30;  // a program that never reads
  KeyHold hold;
  size_t taken = 0;
  for (int i = 0; i < int(KeyHold::kMaxHeld) + 40; ++i) {
    if (hold.Push(m, KeyForChar('x'))) ++taken;
    hold.Feed(m);
    m.Tick();
  }
  EXPECT_EQ(m.lost, 0);
  // Of kMaxHeld + 40 pushes, 15 reach the buffer and kMaxHeld wait, so the last 25 are refused.
  EXPECT_EQ(taken, SlowReader::kSlots + KeyHold::kMaxHeld);
  EXPECT_FALSE(hold.Push(m, KeyForChar('y')));
  const int before = m.strokes;
  EXPECT_TRUE(hold.Push(m, *KeyByName("CtrlBreak")));
  // The break arrives during Push itself, although KeyRoom is false. The count rises by just one,
  // so the waiting strokes were dropped, not sent.
  EXPECT_EQ(m.strokes, before + 1);
  EXPECT_EQ(hold.size(), 0u);
}

}  // namespace
}  // namespace host
