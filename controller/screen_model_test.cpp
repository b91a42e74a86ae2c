/*
 * Checks that the model's decoder reproduces the screens the encoder was given, refuses malformed
 * updates whole, and honours the exchange bracket. The encoder's output starts with an 80h byte
 * that the decoder does not take, so the tests strip it before decoding. The later tests drive a
 * ScreenModel with hand-written byte streams that already lack it.
 */
#include "controller/screen_model.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "link/protocol/screen_encoder.h"

namespace ctl {
namespace {

using Bytes = std::vector<uint8_t>;
using Screen = std::array<uint8_t, kScreenBytes>;

// Cells are stored as character then attribute, so cell 1 occupies bytes 2 and 3.
Screen Filled(uint8_t ch, uint8_t attr) {
  Screen s{};
  for (int c = 0; c < kScreenCells; ++c) {
    s[size_t(c) * 2] = ch;
    s[size_t(c) * 2 + 1] = attr;
  }
  return s;
}

TEST(ScreenModel, CellZeroAToBWithColoursOff) {
  Screen old = Filled(' ', 0x07);
  old[0] = 'A';
  Screen cur = old;
  cur[0] = 'B';
  const Bytes update = protocol::EncodeScreenUpdate(cur, old, false, std::nullopt);
  // After 80h, 81h is a literal run of one, 42h is the 'B', 03h ends the character plane and 1Fh
  // ends the update.
  EXPECT_EQ(update, (Bytes{0x80, 0x81, 0x42, 0x03, 0x1F}));
  ScreenState st;
  st.cells = old;
  const auto used = DecodeScreenUpdate(std::span(update).subspan(1), st);
  ASSERT_TRUE(used);
  // Four of the five bytes, since the leading 80h was dropped.
  EXPECT_EQ(*used, 4u);
  EXPECT_EQ(st.cells, cur);
}

// Both ends must agree byte for byte: whatever the Remote's encoder makes
// of a change, the model ends up with the Remote's screen.
TEST(ScreenModel, RoundTripThroughTheRemotesEncoder) {
  // The fixed seed gives the same screen on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    Screen old, cur;
    bool colours;
    std::optional<protocol::CursorCell> cursor;
  };
  std::vector<Case> cases;
  Screen blank = Filled(' ', 0x07);
  Screen zero{};
  Screen random{};
  // About one byte in four is random and the rest are 'x', which mixes repeated stretches with
  // changing ones.
  for (auto& b : random) b = uint8_t(rng() % 4 == 0 ? rng() : 'x');
  Screen alternating = blank;
  for (int c = 0; c < kScreenCells; c += 2) {
    alternating[size_t(c) * 2] = 'A';
    alternating[size_t(c) * 2 + 1] = 0x1F;
  }
  Screen lastCell = blank;
  lastCell[kScreenBytes - 2] = 'Z';
  Screen attrsOnly = blank;
  // An odd index is an attribute byte: 161 is cell 80, the first cell of the second row.
  attrsOnly[161] = 0x70;
  Screen firstRow = Filled('x', 0x07);
  for (int c = 0; c < 80; ++c) firstRow[size_t(c) * 2] = ' ';
  cases.push_back({"full screen from zeros", zero, random, true, protocol::CursorCell{5, 3}});
  cases.push_back({"random to blank", random, blank, true, std::nullopt});
  cases.push_back({"alternating cells (over-long planes)", blank, alternating, true, std::nullopt});
  cases.push_back({"last cell", blank, lastCell, false, std::nullopt});
  cases.push_back({"attributes only", blank, attrsOnly, true, std::nullopt});
  cases.push_back({"first row blanked", Filled('x', 0x07), firstRow, false, std::nullopt});
  cases.push_back({"cursor only", blank, blank, true, protocol::CursorCell{79, 24}});
  for (const Case& c : cases) {
    const Bytes update = protocol::EncodeScreenUpdate(c.cur, c.old, c.colours, c.cursor);
    ASSERT_FALSE(update.empty()) << c.name;
    ASSERT_LE(update.size(), protocol::kMaxUpdateBytes) << c.name;
    ScreenState st;
    st.cells = c.old;
    const auto used = DecodeScreenUpdate(std::span(update).subspan(1), st);
    ASSERT_TRUE(used) << c.name;
    // A shorter count would mean the decoder stopped early and left bytes to be taken for the next
    // command.
    EXPECT_EQ(*used, update.size() - 1) << c.name;
    Screen want = c.cur;
    if (!c.colours)  // no attribute plane: the model keeps its attributes
      for (int k = 1; k < int(kScreenBytes); k += 2) want[size_t(k)] = c.old[size_t(k)];
    EXPECT_EQ(st.cells, want) << c.name;
    if (c.cursor) {
      EXPECT_EQ(st.cursorColumn, c.cursor->column) << c.name;
      EXPECT_EQ(st.cursorRow, c.cursor->row) << c.name;
    }
  }
}

TEST(ScreenModel, MalformedUpdatesChangeNothing) {
  struct Case {
    const char* name;
    Bytes data;  // after 80h
  };
  const Case cases[] = {
      {"no end byte", {0x81, 0x42, 0x03}},
      {"literal past the data", {0x85, 0x41, 0x1F}},
      {"skip past the screen", {0x27, 0xD1, 0x81, 0x41, 0x1F}},
      {"zero count", {0x80, 0x1F}},
      {"unknown byte", {0x05, 0x1F}},
      {"cursor cut short", {0x02, 0x01}},
      {"two plane ends", {0x03, 0x01, 0x1F}},
  };
  for (const Case& c : cases) {
    ScreenModel m;
    // A valid update comes first, so the model holds something that a partly applied bad one could
    // damage.
    m.ApplyUpdate(Bytes{0x81, 'Q', 0x03, 0x1F});
    const ScreenState before = m.State();
    EXPECT_FALSE(m.ApplyUpdate(c.data)) << c.name;
    EXPECT_EQ(m.State(), before) << c.name;
  }
}

TEST(ScreenModel, RevertRestoresTheStateBeforeTheExchange) {
  ScreenModel m;
  m.ApplyUpdate(Bytes{0x81, 'A', 0x03, 0x1F});
  m.Begin();
  // This changes cell 0 and the cursor in one update, so Revert has to bring back both.
  m.ApplyUpdate(Bytes{0x81, 'B', 0x03, 0x02, 4, 2, 0x1F});
  m.Revert();
  EXPECT_EQ(m.Char(0), 'A');
  EXPECT_EQ(m.State().cursorColumn, 0);
  m.Begin();
  m.ApplyUpdate(Bytes{0x81, 'C', 0x03, 0x1F}, /*fromZeros=*/true);
  m.Commit();
  // Commit dropped the saved state, so this call returns at once and 'C' stays.
  m.Revert();  // nothing left to revert
  EXPECT_EQ(m.Char(0), 'C');
  EXPECT_EQ(m.Char(1), 0);
}

}  // namespace
}  // namespace ctl
