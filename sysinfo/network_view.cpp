/*
 * Shows the NetBIOS notice, or a list of the workstation's IPX components with a view for each.
 * ShowNetworkInformation finds the IPX entry, allocates one segment, opens a diagnostic connection
 * and keeps it all in a Session that the views share. A view asks its component for data by list
 * position, draws it under a common header and passes its draw function to a key loop, which
 * repeats it after a print or a format change. The segment holds the diagnostic client's buffer
 * and the shell requests, so it is freed last.
 */
#include "sysinfo/network_view.h"

#include <array>
#include <string>
#include <vector>

#include "overlay/client/client_routines.h"
#include "sysinfo/ipx_diagnostics.h"
#include "sysinfo/network_formats.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

constexpr int kViewWidth = 76, kViewHeight = 14;
constexpr uint16_t kShellArea = IpxDiagnostics::kBufferBytes;  // shell requests after the client's buffer
// The request sits at offset 0 and the reply at 0x10. The longest reply is a length word and 62
// bytes, ending at 0x50, so both fit.
constexpr uint16_t kShellBytes = 0x100;
constexpr int kSubListLimit = 1000;

void Put(ServiceClient& c, int column, int row, std::string_view text) { PutText(c, column, row, c.Text(text)); }

// A NUL-terminated text from a reply buffer, never past its end.
std::string TextAt(const uint8_t* buf, size_t size, size_t at, size_t max) {
  std::string s;
  for (size_t i = at; i < size && s.size() < max && buf[i] != 0; ++i) s.push_back(char(buf[i]));
  return s;
}
// Low byte first: bytes 34 12 give 0x1234. There is no bounds check, so the caller must keep at +
// 1 inside the buffer.
uint16_t Word(const uint8_t* buf, size_t at) { return uint16_t(buf[at] | buf[at + 1] << 8); }

// Becomes complete in two steps: OwnAddress fills the address, then opening the diagnostic
// connection sets the connection number. The views need both.
struct Session {
  ServiceClient& c;
  MachineAccess& m;
  IpxDiagnostics& ipx;
  uint16_t seg;
  int x, y;
  std::array<uint8_t, 12> address{};
  uint16_t connection = 0;
};

// The shell's connection information for our connection: name and login time.
bool ConnectionInfo(Session& s, std::string& name, std::array<uint8_t, 7>& login) {
  pc::Regs dc;
  // NetWare's function DCh returns this workstation's connection number in AL; the request below
  // passes it on.
  dc.SetAh(0xDC);
  s.m.Int(0x21, dc);
  const uint16_t req = kShellArea, reply = uint16_t(kShellArea + 0x10);
  // Both buffers start with a length word that does not count itself. The request's 2 covers the
  // function byte and the connection number.
  s.m.Write16(s.seg, req, 2);
  s.m.Write8(s.seg, uint16_t(req + 2), 0x16);
  s.m.Write8(s.seg, uint16_t(req + 3), dc.Al());
  s.m.Write16(s.seg, reply, 62);
  pc::Regs r;
  r.SetAh(0xE3);
  r.ds = s.seg;
  r.SetSi(req);
  r.es = s.seg;
  r.SetDi(reply);
  s.m.Int(0x21, r);
  // Returns before touching name or login, so the caller's preset texts stay in place on failure.
  if (r.Al() != 0) return false;
  uint8_t buf[62];
  s.m.ReadBytes(s.seg, uint16_t(reply + 2), buf, sizeof buf);
  // The name follows a 4-byte object ID and a 2-byte type. Its field is 48 bytes with the NUL,
  // hence 47 characters, and the login time starts at 6 + 48 = 54.
  name = TextAt(buf, sizeof buf, 6, 47);
  for (size_t i = 0; i < 7; ++i) login[i] = buf[54 + i];
  return true;
}

// Asks the shell again on each call, so a redraw also renews the name and login time. It leaves
// the info colour set and rows 3 to 13 cleared for the view.
void DrawHeader(Session& s, const char* title) {
  ServiceClient& c = s.c;
  OpenWindow(c, s.x, s.y, kViewWidth, kViewHeight, c.Text(title), true);
  PutLabel(c, 12, 0, "Name");
  PutLabel(c, 48, 0, "Network");
  PutLabel(c, 63, 0, "Address");
  PutLabel(c, 12, 1, "Login time");
  UseFrameColor(c);
  RepeatCharAcross(c, 0, 2, 0xC4, kViewWidth);
  std::string name = kNotLoggedIn, when = "N/A";
  std::array<uint8_t, 7> login{};
  if (ConnectionInfo(s, name, login)) when = FormatLoginTime(login);
  UseInfoColor1(c);
  Put(c, 13, 1, when);
  Put(c, 13, 0, name);
  Put(c, 49, 0, FormatNetworkNumber(std::span<const uint8_t, 4>(s.address.data(), 4)));
  // An IPX address is 4 network bytes, 6 node bytes and 2 socket bytes; the socket is not shown.
  Put(c, 64, 0, FormatNodeAddress(std::span<const uint8_t, 6>(s.address.data() + 4, 6)));
  for (int row = 3; row < kViewHeight; ++row) ClearToEndOfRow(c, 0, row);
}

// Major, ".", minor in two digits with a leading "0".
void PutVersion(ServiceClient& c, int column, int row, uint8_t major, uint8_t minor) {
  PutUint32(c, column, row, major, 2);
  Put(c, column + 2, row, ".");
  PutUint32(c, column + 3, row, minor, 2);
  // Must come after the number, because it overwrites the first of its two columns: minor 5 turns
  // into "05".
  if (minor < 10) Put(c, column + 3, row, "0");
}

template <typename Draw>
void Serve(ServiceClient& c, const char* title, std::string_view prompt, Draw draw, bool f2) {
  SetPromptLine(c, c.Text(prompt));
  // Keys that do nothing also count towards the limit, so the loop ends even if Esc never comes.
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = GetKeyUpper(c);
    if (key == viewkey::kEsc) return;
    if (key == viewkey::kF10) {
      PrintWindow(c, c.Text(title), true);
    } else if (f2 && key == viewkey::kF2) {
      ChooseDisplayFormat(c, 1);
    } else {
      continue;
    }
    // Reached only after F10 or an accepted F2. The whole view is drawn again, and the prompt line
    // is then set anew.
    draw();
    SetPromptLine(c, c.Text(prompt));
  }
}

void IpxSpxView(Session& s, uint8_t n) {
  ServiceClient& c = s.c;
  // The requests are inside the draw function, so the counters are fetched afresh at every redraw.
  // The results of Request are ignored; the buffers start at zero, so bytes it leaves alone read
  // as 0.
  auto draw = [&] {
    uint8_t versions[4] = {}, ipxStats[34] = {}, spxStats[44] = {};
    s.ipx.Request(s.connection, n, 0, versions, sizeof versions);
    s.ipx.Request(s.connection, n, 1, ipxStats, sizeof ipxStats);
    s.ipx.Request(s.connection, n, 2, spxStats, sizeof spxStats);
    DrawHeader(s, kIpxSpxTitle);
    PutLabel(c, 60, 4, "IPX version");
    PutLabel(c, 60, 5, "Total number of IPX sockets allowed open at one time");
    PutLabel(c, 60, 6, "Total number opened at once since IPX was loaded");
    PutLabel(c, 60, 9, "SPX version");
    PutLabel(c, 60, 10, "Total number of SPX connections supported at one time");
    PutLabel(c, 60, 11, "Total SPX connections opened at once since IPX was loaded");
    UseInfoColor1(c);
    PutVersion(c, 62, 4, versions[0], versions[1]);
    PutVersion(c, 62, 9, versions[2], versions[3]);
    PutUint32(c, 60, 5, Word(ipxStats, 20), 7);
    PutUint32(c, 60, 6, Word(ipxStats, 22), 7);
    PutUint32(c, 60, 10, Word(spxStats, 0), 7);
    PutUint32(c, 60, 11, Word(spxStats, 2), 7);
  };
  draw();
  Serve(c, kIpxSpxTitle, "", draw, false);
}

void ResourceLine(ServiceClient& c, int row, const char* label, uint16_t ioBase, uint16_t ioLength, uint32_t para,
                  uint16_t paras, uint8_t irqUse, uint8_t irq, uint8_t dmaUse, uint8_t dma) {
  UseHeadingColor(c);
  Put(c, 1, row, label);
  UseInfoColor1(c);
  PutHex16(c, 10, row, ioBase);
  Put(c, 14, row, "-");
  // Ranges are shown with their last address: base 0300 and length 20 hex give 0300-031F.
  PutHex16(c, 15, row, uint16_t(ioBase + ioLength - 1));
  PutHex24(c, 24, row, (para * 16) & 0xFFFFFF);
  Put(c, 30, row, "-");
  // Paragraphs are 16 bytes: start D000 with 400 hex paragraphs gives 0D0000-0D3FFF. The mask
  // keeps the result within the six digits printed.
  PutHex24(c, 31, row, (((para + paras) * 16) - 1) & 0xFFFFFF);
  if (irqUse == 0) {
    Put(c, 40, row, "Not Used");
  } else {
    Put(c, 40, row, "IRQ");
    PutHex8(c, 44, row, irq);
    // The use byte has three meanings: 0 is unused, FF exclusive and anything else sharable.
    Put(c, 47, row, irqUse == 0xFF ? "Exclusive" : "Sharable");
  }
  if (dmaUse == 0) {
    Put(c, 61, row, "Not Used");
  } else {
    Put(c, 61, row, "DMA");
    PutHex8(c, 65, row, dma);
    Put(c, 69, row, dmaUse == 0xFF ? "Exclusive" : "Sharable");
  }
}

void ShellDriverView(Session& s, uint8_t n) {
  ServiceClient& c = s.c;
  auto draw = [&] {
    DrawHeader(s, kShellDriverTitle);
    uint8_t b[222] = {};
    s.ipx.Request(s.connection, n, 0, b, sizeof b);
    PutLabel(c, 30, 3, "Driver version");
    PutLabel(c, 66, 3, "Node address assignment");
    PutLabel(c, 30, 4, "Packet time through network");
    PutLabel(c, 66, 4, "Maximum data size");
    UseHeadingColor(c);
    Put(c, 10, 6, "I/O Range     Memory Range    Interrupt Usage      DMA Usage");
    Put(c, 1, 10, "LAN hardware supported by driver:");
    Put(c, 1, 12, "Configuration summary:");
    UseInfoColor1(c);
    Put(c, 67, 3, b[11] == 0 ? "Dynamic" : b[11] == 1 ? "Hard coded" : "Assigned");
    PutUint32(c, 67, 4, Word(b, 12), 5);
    PutUint32(c, 30, 4, Word(b, 17), 3);
    Put(c, 34, 4, "tick(s)");
    Put(c, 31, 3, std::to_string(b[30]) + "." + std::to_string(b[31]));
    // 74 characters from column 1 stay within the 76 columns, and 34 + 74 = 108 ends before the
    // resource fields at 114.
    Put(c, 1, 11, TextAt(b, sizeof b, 34, 74));
    // The highest byte comes first, followed by a word with its low byte first: 00 00 D0 is
    // paragraph D000.
    auto para = [&](size_t at) { return uint32_t(b[at]) * 65536u + uint32_t(b[at + 2]) * 256u + b[at + 1]; };
    ResourceLine(c, 7, "No. 1", Word(b, 114), Word(b, 116), para(122), Word(b, 125), b[132], b[133], b[136], b[137]);
    // An I/O base of 0 means there is no second set of resources, and row 8 stays blank.
    if (Word(b, 118) != 0)
      ResourceLine(c, 8, "No. 2", Word(b, 118), Word(b, 120), para(127), Word(b, 130), b[134], b[135], b[138],
                   b[139]);
    Put(c, 1, 13, TextAt(b, sizeof b, 142, 74));
  };
  draw();
  // An octal escape takes at most three digits, so the F of "F2" stays text; a hex escape would
  // swallow it.
  Serve(c, kShellDriverTitle, "\263F2 Format\263", draw, true);
}

void WorkstationShellView(Session& s, uint8_t n) {
  ServiceClient& c = s.c;
  // Fetched once, ahead of the draw function, so redraws repeat the same component data; only the
  // header asks again.
  uint8_t version[3] = {}, env[42] = {}, names[384] = {}, conns[256] = {};
  s.ipx.Request(s.connection, n, 6, version, sizeof version);
  s.ipx.Request(s.connection, n, 0, env, sizeof env);
  s.ipx.Request(s.connection, n, 4, names, sizeof names);
  s.ipx.Request(s.connection, n, 3, conns, sizeof conns);
  auto draw = [&] {
    DrawHeader(s, kWorkstationShellTitle);
    PutLabel(c, 28, 3, "Workstation shell version");
    PutLabel(c, 60, 3, "Operating system");
    PutLabel(c, 28, 4, "Hardware type");
    UseHeadingColor(c);
    Put(c, 1, 5, "Attached Server Name");
    Put(c, 49, 5, "Number Network Node");
    UseInfoColor1(c);
    PutVersion(c, 28, 3, version[1], version[0]);
    Put(c, 33, 3, std::string(1, char(version[2] + 95)));
    // Three texts after byte 0, each within the 42 bytes.
    size_t at = 1;
    std::string texts[3];
    for (auto& t : texts) {
      t = TextAt(env, sizeof env, at, sizeof env);
      // Steps over the text and its NUL: "MS-DOS" at 1 puts the next text at 8. Once the offset is
      // past the buffer, TextAt returns an empty string.
      at += t.size() + 1;
    }
    Put(c, 61, 3, texts[0] + " " + texts[1]);
    Put(c, 29, 4, texts[2]);
    // Slot i pairs a 32-byte connection entry with a 48-byte server name. The eight slots fill
    // rows 6 to 13, the last row of the window, and a free slot leaves its row blank.
    for (int i = 0; i < 8; ++i) {
      const uint8_t* e = conns + i * 32;
      if (e[0] == 0) continue;
      Put(c, 1, 6 + i, TextAt(names, sizeof names, size_t(i) * 48, 47));
      PutUint32(c, 50, 6 + i, e[23], 3);
      Put(c, 56, 6 + i, FormatNetworkNumber(std::span<const uint8_t, 4>(e + 2, 4)));
      Put(c, 64, 6 + i, FormatNodeAddress(std::span<const uint8_t, 6>(e + 6, 6)));
    }
  };
  draw();
  Serve(c, kWorkstationShellTitle, "", draw, false);
}

// Needs the shell area zeroed beforehand, as ShowNetworkInformation does, so that a failed request
// yields an address of zeros.
void OwnAddress(Session& s) {
  pc::Regs dc;
  dc.SetAh(0xDC);
  s.m.Int(0x21, dc);
  const uint16_t req = kShellArea, reply = uint16_t(kShellArea + 0x10);
  s.m.Write16(s.seg, req, 2);
  s.m.Write8(s.seg, uint16_t(req + 2), 0x13);
  s.m.Write8(s.seg, uint16_t(req + 3), dc.Al());
  s.m.Write16(s.seg, reply, 12);
  pc::Regs r;
  r.SetAh(0xE3);
  r.ds = s.seg;
  r.SetSi(req);
  r.es = s.seg;
  r.SetDi(reply);
  s.m.Int(0x21, r);  // its result is ignored: the reply area was cleared
  for (uint16_t i = 0; i < 12; ++i) s.address[i] = s.m.Read8(s.seg, uint16_t(reply + 2 + i));
}

}  // namespace

pc::FarPtr FindIpx(MachineAccess& machine) {
  pc::Regs r;
  r.SetAx(0x7A00);
  machine.Int(0x2F, r);
  if (r.Al() != 0xFF) return {};
  return {r.Di(), r.es};
}

void ShowNetBiosView(ServiceClient& c, int x, int y) {
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, x, y, 42, 5, c.Text(kNetBiosTitle), false);
  UseInfoColor1(c);
  PutText(c, 1, 2, c.Text(kNetBiosActive));
  SetPromptLine(c, c.Text(""));
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i)
    if (GetKeyUpper(c) == viewkey::kEsc) break;
  // A handle of 0 means no screen was saved, so there is nothing to put back.
  if (saved) RestoreScreen(c, saved);
}

bool ShowNetworkInformation(ServiceClient& c, const OverlayBlock& b, MachineAccess& machine, int x, int y,
                            uint16_t& item) {
  if (b.networkKind == 1) {
    ShowNetBiosView(c, x, y);
    return true;
  }
  const pc::FarPtr entry = FindIpx(machine);
  if (entry.IsNull()) {
    MessageBox(c, c.Text(kIpxNotFound));
    return true;
  }
  const uint16_t seg = AllocateMemory(c, uint32_t(kShellArea) + kShellBytes);
  if (seg == 0) {
    MessageBox(c, c.Text(kNotConnected));
    return true;
  }
  for (uint16_t i = 0; i < kShellArea + kShellBytes; ++i) machine.Write8(seg, i, 0);
  const uint16_t saved = SaveScreen(c);
  IpxDiagnostics ipx(machine, entry, seg);
  Session s{c, machine, ipx, seg, x, y};
  OpenWindow(c, x, y, 48, 1, c.Text(""), false);
  UseInfoColor1(c);
  Put(c, 1, 0, kChecking);
  OwnAddress(s);
  ComponentList list;
  // A copy goes to the diagnostic client, so the address in the headers does not depend on what
  // the call does with its argument.
  std::array<uint8_t, 12> dest = s.address;
  if (ipx.OpenDiagnosticConnection(dest, s.connection, list) != 0) {
    if (saved) RestoreScreen(c, saved);
    MessageBox(c, c.Text(kNotConnected));
    // This exit frees the segment but closes nothing, since no connection was opened.
    FreeMemory(c, seg);
    return true;
  }
  // Leaves the checking message readable for a second before the screen is restored.
  machine.WaitMs(1000);
  if (saved) RestoreScreen(c, saved);
  std::string items;
  std::vector<uint8_t> types;
  for (int i = 0; i < list.count; ++i) {
    const uint8_t t = list.types[size_t(i)];
    // Every component keeps its place, so item n stays component n.
    items += t == 0 ? "IPX SPX$" : t == 2 ? "Shell Driver$" : t == 3 ? "Workstation shell$" : "Other$";
    // types runs parallel to the items text, so a pick indexes it directly. The 0xFF added for
    // NetBIOS is a local mark, not a component number.
    types.push_back(t);
  }
  if (b.netbiosPresent) {
    items += "Net BIOS$";
    types.push_back(0xFF);
  }
  for (int step = 0; step < kSubListLimit; ++step) {
    // The component views return on Esc without closing their window, so the menus are redrawn
    // before each pick.
    RedrawMenus(c);
    const uint16_t choice = PickList(c, x, y, item, c.Text("NET"), c.Text(items, 1));
    // A result above 10 or past the list ends the loop before item is changed, so the last real
    // pick stays remembered.
    if (choice > 10 || choice >= types.size()) break;
    item = choice;
    const uint8_t n = uint8_t(choice);
    switch (types[choice]) {
      case 0: IpxSpxView(s, n); break;
      case 2: ShellDriverView(s, n); break;
      case 3: WorkstationShellView(s, n); break;
      case 0xFF: ShowNetBiosView(c, x, y); break;
      default: break;
    }
  }
  // The connection is closed first because ipx was built on this segment and may still need it.
  ipx.CloseDiagnosticConnection(s.connection);
  FreeMemory(c, seg);
  return true;
}

}  // namespace kv
