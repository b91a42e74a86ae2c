/*
 * Paints the command-line help screen through ServiceClient calls: a blanked page, a window, then
 * the texts. Product name, version and id are read from the client's memory, while the other texts
 * are literals that Put passes through the client's text area.
 */
#include "inventory/command_line_help.h"

#include <string>

namespace kv {
namespace {

constexpr uint16_t kPageCells = 2000;

// A null pointer gives an empty string, and a text without a NUL stops at kTextSlotSize
// characters.
std::string TextAt(ServiceClient& c, pc::FarPtr at) {
  std::string s;
  for (uint16_t i = 0; !at.IsNull() && i < ServiceClient::kTextSlotSize; ++i) {
    // The offset wraps at 64K and stays in its segment, as a real-mode access does.
    const char ch = char(c.memory().Read8(at.seg, uint16_t(at.off + i)));
    if (ch == '\0') break;
    s.push_back(ch);
  }
  return s;
}

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

}  // namespace

void ShowCommandLineHelp(ServiceClient& c) {
  EnterFullScreen(c);
  SetForeground(c, 15);
  SetBackground(c, 0);
  RepeatCharAcross(c, 0, 0, ' ', kPageCells);
  OpenWindow(c, 3, 2, 72, 14, c.Text(kCommandLineHelpWindowTitle), false);

  const std::string product = TextAt(c, GetProductName(c));
  const std::string version = TextAt(c, GetVersionText(c));
  const std::string id = TextAt(c, GetIdString(c));
  // Texts are written colour by colour, not from top to bottom, so row 5 comes before row 3.
  UseHeadingColor(c);
  Put(c, 1, 0, product + " Version " + version);
  Put(c, 1, 2, "Command format:");
  Put(c, 1, 5, "Switches:");
  UseOptionKeyColor(c);
  Put(c, 5, 3, id + " [/UD] [/MD] [/AP] [/NS] [/H] [/?]");
  Put(c, 2, 6, "MD");
  Put(c, 2, 7, "UD");
  Put(c, 2, 9, "AP");
  Put(c, 2, 11, "NS");
  Put(c, 2, 12, "H or ?");
  UseInfoColor1(c);
  // Rows must match the switches above: UD and AP take two rows each, which is why the keys skip
  // rows 8 and 10.
  Put(c, 9, 6, "Memory Detail - Shows all Memory Control Blocks");
  Put(c, 9, 7, "UMA Detail    - Shows all Upper Memory Control Blocks and any");
  Put(c, 9, 8, "                unused ROM areas");
  Put(c, 9, 9, "All Ports     - Search for all serial ports (COM3: and COM4:)");
  Put(c, 9, 10, "                and gameports (at port 201H)");
  Put(c, 9, 11, "No Snow       - Set screen update for older CGA adapters");
  Put(c, 9, 12, "Help          - This screen");
  SetCursor(c, 0, 18);
}

}  // namespace kv
