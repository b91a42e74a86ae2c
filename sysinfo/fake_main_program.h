/*
 * Lets client code run its real service calls against an emulated CPU. The constructor hooks two
 * interrupt vectors, so a call lands in Serve or Dos with the registers as the caller left them,
 * and the reply goes back in registers or emulated memory. Both handlers work on the public
 * members, which a test fills beforehand with scripts and files and reads afterwards as records.
 * Drawing depends on state left by earlier calls: the window origin, the current colour and the
 * print echo, which diverts text from the screen into `printed`.
 */
#pragma once
// Tests only: a scripted main program behind INT FEh and the few DOS calls
// the views make. It draws into an 80x25 screen (window-relative output
// lands inside the last window opened), keeps files in a host map, hands
// out DOS blocks from a bump allocator and answers keys and edits from
// scripts; an empty key script answers Esc.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "overlay/client/service_client.h"
#include "overlay/service_numbers.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

namespace kv::testkit {

// Colour roles as the attribute the fake draws with.
enum Colour : uint8_t {
  // Letters keep a row of `attrs` readable in a failed comparison: a highlighted cell holds 'H'.
  kColourNone = 0, kColourOptionKey = 'o', kColourInfo1 = '1', kColourInfo2 = '2', kColourHeading = 'h',
  kColourFrame = 'f', kColourHighlight = 'H', kColourPrompt1 = 'p', kColourPrompt2 = 'q', kColourInactive = 'i',
};

// One scripted answer to an edit service. `key` is what the caller gets back; with Esc, or with
// `setText` off, the caller's buffer or value stays as it was.
struct Edit {
  uint16_t key;
  std::string text;   // EditText: the buffer's new text (when set)
  int value = 0;      // EditHex8 / EditHex16: the new value
  bool setText = true;
};

class FakeMainProgram {
 public:
  static constexpr uint16_t kEsc = 27;

  FakeMainProgram() : cpu(mem, clock, pc::CpuType::k80286) {
    clock.SetCpuHz(pc::kOscHz, 3);
    Clear();
    const uint32_t owner = cpu.NewOwner();
    // The pairs are offset first, so the stubs sit at 0050:0000 and 0060:0000. Both lambdas hold
    // `this`, so the object has to stay where it was constructed.
    cpu.SetVector(0xFE, cpu.InstallStub({0x0000, 0x0050}, [this](pc::Regs& r) { Serve(r); }, owner));
    cpu.SetVector(0x21, cpu.InstallStub({0x0000, 0x0060}, [this](pc::Regs& r) { Dos(r); }, owner));
  }

  // Blanks the cells only; origin, colour, scripts and records carry over.
  void Clear() {
    chars.assign(25, std::string(80, ' '));
    attrs.assign(25, std::string(80, char(kColourNone)));
  }
  std::string Row(int row) const { return chars[size_t(row)]; }
  // Text at a whole-screen position.
  std::string At(int column, int row, size_t n) const { return chars[size_t(row)].substr(size_t(column), n); }
  char AttrAt(int column, int row) const { return attrs[size_t(row)][size_t(column)]; }
  // Searches row by row, so text that wraps onto a second row is not found.
  bool ScreenHas(const std::string& text) const {
    for (const auto& r : chars)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

  // Reads a zero-terminated string out of emulated memory. The offset wraps at 64K, which keeps
  // the read inside the segment, and `max` bounds it when no zero turns up.
  std::string Str(pc::FarPtr at, size_t max = 300) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
      const uint8_t ch = mem.Read8(at.seg, uint16_t(at.off + i));
      if (!ch) break;
      s.push_back(char(ch));
    }
    return s;
  }

  // Esc on an empty queue lets a view's key loop end when the script is shorter than the loop,
  // instead of hanging the test.
  uint16_t Pop(std::deque<uint16_t>& q) {
    if (q.empty()) return kEsc;
    const uint16_t v = q.front();
    q.pop_front();
    return v;
  }

  // Position is that of the frame; width and height count the content only, which starts one cell
  // further in.
  struct Window {
    int x, y, width, height;
    std::string title;
    bool f10;
  };

  // `cpu` is constructed with `mem` and `clock`, so both have to be declared before it.
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu;

  std::vector<std::string> chars, attrs;
  std::vector<Window> windows;
  // Screen position of the content's top left cell in the last window. RestoreScreen does not move
  // it back.
  int originX = 0, originY = 0;
  char colour = kColourNone;
  bool echo = false;
  std::vector<std::string> printed;     // echoed texts while printing
  // PrintWindow adds a title but no subtitle, so after one the two lists no longer match index for
  // index.
  std::vector<std::string> printTitles; // BeginPrint and PrintWindow titles
  std::vector<std::string> printSubtitles;
  std::vector<std::string> errorLines, prompts;
  std::vector<uint8_t> services;
  // One queue for each kind of input: `keys` feeds GetKey, GetKeyUpper, PeekKey and SelectRow, the
  // others one service each. A key put in the wrong queue is not seen, and the view gets Esc.
  std::deque<uint16_t> keys, pullDowns, picks, scrollKeys;
  std::deque<Edit> edits;
  std::vector<std::string> helpTopics;
  struct PickCall {
    int x, y, initial;
    std::string help, items;
  };
  std::vector<PickCall> pickCalls;
  struct EditCall {
    uint8_t service;
    int column, row;
  };
  std::vector<EditCall> editCalls;
  int displayFormatChoices = 0;
  struct ScrollCall {
    int rows, total, cursor, first;
  };
  std::vector<ScrollCall> scrollCalls;  // cursor and first as handed in
  std::vector<std::string> messages;    // MessageBox texts
  // `saves` also supplies the number SaveScreen returns, and `holds` is the current depth, not a
  // total.
  int saves = 0, restores = 0, holds = 0, waits = 0;
  bool online = false;
  int scrollCursorOverride = -1;        // ScrollList leaves the cursor here
  std::deque<uint16_t> waitKeys;        // WaitDone
  std::string idString = "RKV";
  std::vector<std::pair<int, std::string>> printedAt;  // column and text echoed while printing
  int beeps = 0;
  std::deque<uint16_t> answers;  // AskYesNo: 1 yes, 0 no; empty answers Esc
  std::vector<std::string> questions;

  // Files by upper-case DOS name.
  std::map<std::string, std::vector<uint8_t>> files;
  bool failWrites = false;
  bool failCreate = false;
  std::vector<std::string> renames;
  // Goes up on open and create and down on close, so a value above zero after a call shows a file
  // left open.
  int openHandles = 0;

  // DOS memory.
  uint16_t nextSeg = 0x3000;
  // The first segment past the pool: 0x3000 to 0x9000 is 0x6000 paragraphs, or 384K. A test can
  // lower it to make allocations fail.
  uint16_t segLimit = 0x9000;
  std::vector<uint16_t> freed;
  int allocated = 0;

 private:
  // `data` is a copy taken when the file is opened for reading, so later writes to the same name
  // do not reach that reader.
  struct Handle {
    std::string name;
    size_t pos = 0;
    bool write = false;
    std::vector<uint8_t> data;
  };
  std::map<uint16_t, Handle> handles_;
  // Starts after the five standard DOS handles. Zero has to stay unused, since it is the answer
  // for a failed open or create.
  uint16_t nextHandle_ = 5;

  void Cell(int column, int row, char ch) {
    const int x = originX + column, y = originY + row;
    // Cells off the screen are dropped, so the callers need no clipping of their own.
    if (x < 0 || x >= 80 || y < 0 || y >= 25) return;
    chars[size_t(y)][size_t(x)] = ch;
    attrs[size_t(y)][size_t(x)] = colour;
  }
  // While the echo is on, one call makes one entry in each print list and leaves the screen
  // untouched.
  void Put(int column, int row, const std::string& text) {
    if (echo) {
      printed.push_back(text);
      printedAt.push_back({column, text});
      return;
    }
    for (size_t i = 0; i < text.size(); ++i) Cell(column + int(i), row, text[i]);
  }
  static std::string Hex(uint32_t v, int digits) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string s(size_t(digits), '0');
    // Fills from the right and drops digits that do not fit: 0x12345 in four digits gives 2345.
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
    return s;
  }

  void Serve(pc::Regs& r) {
    namespace s = kv::service;
    const uint8_t number = r.Ah();
    // Noted before the dispatch, so services without a case are recorded too.
    services.push_back(number);
    // Common register layout, decoded up front: DS:DI and ES:SI point to strings, BH and BL hold
    // column and row. Some services use these registers for plain numbers, so the pointers are
    // followed only in the cases that need them.
    const pc::FarPtr p1{r.Di(), r.ds}, p2{r.Si(), r.es};
    const int column = r.Bh(), row = r.Bl();
    switch (number) {
      case s::UseOptionKeyColor: colour = kColourOptionKey; break;
      case s::UseInfoColor1: colour = kColourInfo1; break;
      case s::UseInfoColor2: colour = kColourInfo2; break;
      case s::UseHeadingColor: colour = kColourHeading; break;
      case s::UseFrameColor: colour = kColourFrame; break;
      case s::UseHighlightColor: colour = kColourHighlight; break;
      case s::UsePromptColor1: colour = kColourPrompt1; break;
      case s::UsePromptColor2: colour = kColourPrompt2; break;
      case s::UseInactiveColor: colour = kColourInactive; break;
      case s::PutText: Put(column, row, Str(p1)); break;
      // Ruled lines are left out of the print record. The limit of 200 bounds the loop whatever DX
      // holds.
      case s::RepeatCharAcross:
        if (!echo)
          for (int i = 0; i < r.Dx() && i < 200; ++i) Cell(column + i, row, char(r.Cl()));
        break;
      case s::ClearToEndOfRow:
        // Clears to the edge of the screen, not of the window.
        for (int i = column; i < 80; ++i) Cell(i, row, ' ');
        break;
      case s::PutHex8: Put(column, row, Hex(r.Cl(), 2)); break;
      case s::PutHex16: Put(column, row, Hex(r.Cx(), 4)); break;
      case s::PutSegOff: Put(column, row, Hex(r.Cx(), 4) + ":" + Hex(r.Dx(), 4)); break;
      case s::PutBinary8: {
        std::string bits;
        // Takes the low eight bits of CX, highest first; the shift binds tighter than the &.
        for (int b = 7; b >= 0; --b) bits += (r.Cx() >> b & 1) ? '1' : '0';
        Put(column, row, bits);
        break;
      }
      // CX is the high word: 0x0001 and 0x2100 print as 012100.
      case s::PutHex24: Put(column, row, Hex(uint32_t(r.Cx()) << 16 | r.Dx(), 6)); break;
      case s::OpenWindow:
        windows.push_back({column, row, r.Ch(), r.Cl(), p1.IsNull() ? "" : Str(p1), r.Dx() == 1});
        // The origin has to move before the loop, because Cell adds it: the blanks must land in
        // the new window. No frame is drawn.
        originX = column + 1;
        originY = row + 1;
        for (int y = 0; y < r.Cl(); ++y)
          for (int x = 0; x < r.Ch(); ++x) Cell(x, y, ' ');
        break;
      case s::OpenItemWindow: {
        // Beside the pull-down it belongs to, as the window manager places it.
        const int x = originX, y = originY + 1;
        windows.push_back({x, y, r.Bx(), r.Cx(), p1.IsNull() ? "" : Str(p1), true});
        originX = x + 1;
        originY = y + 1;
        for (int yy = 0; yy < r.Cx(); ++yy)
          for (int xx = 0; xx < r.Bx(); ++xx) Cell(xx, yy, ' ');
        break;
      }
      case s::EnterFullScreen: originX = originY = 0; break;
      case s::GetKey:
      // The scripted key comes back unchanged for both services, so a script for GetKeyUpper has
      // to hold upper-case letters itself.
      case s::GetKeyUpper: r.SetAx(Pop(keys)); break;
      // A key is always there: the script's next, or Esc.
      case s::PeekKey: r.SetAx(keys.empty() ? kEsc : keys.front()); break;
      case s::Beep: ++beeps; break;
      case s::AskYesNo:
        questions.push_back(Str(p1));
        r.SetAx(Pop(answers));
        break;
      case s::PullDownMenu: r.SetAx(Pop(pullDowns)); break;
      case s::PickList:
        pickCalls.push_back({column, row, r.Cx(), Str(p2), Str(p1)});
        r.SetAx(Pop(picks));
        break;
      case s::ScrollList:
        // Here DS carries the cursor row and DI the first visible row, not a pointer. The cursor
        // also goes back in DS, which is how the override reaches the caller.
        scrollCalls.push_back({r.Cx(), r.Dx(), r.ds, r.Di()});
        if (scrollCursorOverride >= 0) r.ds = uint16_t(scrollCursorOverride);
        r.SetAx(Pop(scrollKeys));
        break;
      case s::MessageBox: messages.push_back(Str(p1)); break;
      case s::SelectRow: r.SetAx(Pop(keys)); break;
      // No cells are saved, and RestoreScreen just counts, so the last drawing stays on the screen
      // for the test to inspect.
      case s::SaveScreen: r.SetBx(uint16_t(++saves)); break;
      case s::RestoreScreen: ++restores; break;
      case s::HoldPrompt:
        // BX of 0 adds a hold and any other value releases one, stopping at zero; the prompt is
        // free at depth zero.
        if (r.Bx() == 0) ++holds;
        else if (holds > 0) --holds;
        break;
      case s::IsPromptFree: r.SetAx(holds == 0 ? 1 : 0); break;
      case s::IsOnline: r.SetAx(online ? 1 : 0); break;
      case s::WaitDone:
        ++waits;
        r.SetAx(Pop(waitKeys));
        break;
      case s::GetIdString: {
        const pc::FarPtr at{0, 0x0070};
        // The caller can only follow a pointer into emulated memory, so the text is copied to
        // 0070:0000 with its closing zero on each call.
        mem.WriteFar(at.seg, at.off, idString.c_str(), idString.size() + 1);
        r.SetDi(at.off);
        r.ds = at.seg;
        break;
      }
      case s::ReadByte: {
        auto it = handles_.find(r.Bx());
        if (it == handles_.end() || it->second.pos >= it->second.data.size()) {
          // End of data and an unknown handle both give 0xFFFF, which no byte can equal: a byte of
          // 0xFF comes back as 0x00FF.
          r.SetAx(0xFFFF);
          break;
        }
        r.SetAx(it->second.data[it->second.pos++]);
        break;
      }
      case s::SeekFile: {
        auto it = handles_.find(r.Bx());
        if (it == handles_.end()) {
          r.SetAx(0);
          break;
        }
        // Clamping to the size keeps `pos` within the data, and the subtraction in ReadFile relies
        // on that to not wrap.
        it->second.pos = std::min<size_t>(uint32_t(r.Cx()) << 16 | r.Dx(), it->second.data.size());
        r.SetAx(1);
        break;
      }
      case s::EditText: {
        editCalls.push_back({number, column, row});
        Edit e = edits.empty() ? Edit{kEsc, "", 0, false} : edits.front();
        if (!edits.empty()) edits.pop_front();
        if (e.setText && e.key != kEsc) {
          // CX limits the text without its closing zero, so the caller's buffer needs CX + 1
          // bytes.
          const size_t n = std::min<size_t>(e.text.size(), r.Cx());
          for (size_t i = 0; i < n; ++i) mem.Write8(p1.seg, uint16_t(p1.off + i), uint8_t(e.text[i]));
          mem.Write8(p1.seg, uint16_t(p1.off + n), 0);
        }
        r.SetAx(e.key);
        break;
      }
      case s::EditHex8:
      case s::EditHex16: {
        editCalls.push_back({number, column, row});
        Edit e = edits.empty() ? Edit{kEsc, "", 0, false} : edits.front();
        if (!edits.empty()) edits.pop_front();
        if (e.setText && e.key != kEsc) r.SetCx(uint16_t(e.value));
        r.SetAx(e.key);
        break;
      }
      case s::ShowErrorLine: errorLines.push_back(Str(p1)); break;
      case s::SetPromptLine: prompts.push_back(Str(p1)); break;
      // Topic and number are joined into one entry: "DOS" with BX of 3 is recorded as DOS3.
      case s::SetHelpTopic: helpTopics.push_back(Str(p1) + std::to_string(r.Bx())); break;
      case s::ChooseDisplayFormat: ++displayFormatChoices; break;
      case s::BeginPrint:
        printTitles.push_back(Str(p1));
        printSubtitles.push_back(Str(p2));
        // Answers that printing may go ahead, but text is recorded only once PrintEchoOn follows.
        r.SetAx(1);
        break;
      case s::PrintWindow:
        printTitles.push_back(Str(p1));
        r.SetAx(1);
        break;
      case s::PrintEchoOn: echo = true; break;
      case s::PrintEchoOff: echo = false; break;
      case s::EndPrint: echo = false; break;
      // Files.
      case s::GetFileSize: {
        auto it = files.find(Str(p1));
        // A missing file reports 0, the same as an empty one. The size is split with the high word
        // in AX: 0x12345 gives 1 and 0x2345.
        const uint32_t size = it == files.end() ? 0 : uint32_t(it->second.size());
        r.SetAx(uint16_t(size >> 16));
        r.SetBx(uint16_t(size));
        break;
      }
      case s::FileExists: r.SetAx(files.count(Str(p1)) ? 1 : 0); break;
      case s::OpenFileRead: {
        auto it = files.find(Str(p1));
        if (it == files.end()) {
          r.SetAx(0);
          break;
        }
        handles_[nextHandle_] = Handle{it->first, 0, false, it->second};
        ++openHandles;
        r.SetAx(nextHandle_++);
        break;
      }
      case s::CreateFile: {
        if (failCreate) {
          r.SetAx(0);
          break;
        }
        const std::string name = Str(p1);
        // Creating a name that exists empties it at once, before the first write.
        files[name] = {};
        handles_[nextHandle_] = Handle{name, 0, true, {}};
        ++openHandles;
        r.SetAx(nextHandle_++);
        break;
      }
      case s::ReadFile: {
        auto it = handles_.find(r.Bx());
        if (it == handles_.end()) {
          r.SetAx(0);
          break;
        }
        Handle& h = it->second;
        const size_t n = std::min<size_t>(r.Cx(), h.data.size() - h.pos);
        mem.WriteFar(p1.seg, p1.off, h.data.data() + h.pos, n);
        h.pos += n;
        // Any bytes at all count as success, so a short read at the end gives 1 and the next one
        // 0; the number read is not reported.
        r.SetAx(n > 0 ? 1 : 0);
        break;
      }
      case s::WriteFile: {
        auto it = handles_.find(r.Bx());
        if (it == handles_.end() || failWrites) {
          r.SetAx(0);
          break;
        }
        std::vector<uint8_t> bytes(r.Cx());
        mem.ReadFar(p1.seg, p1.off, bytes.data(), bytes.size());
        auto& f = files[it->second.name];
        // Writes append to the stored file straight away; the handle's position plays no part, and
        // the content is there before the close.
        f.insert(f.end(), bytes.begin(), bytes.end());
        r.SetAx(1);
        break;
      }
      case s::CloseFile:
        // erase returns how many entries it removed, so closing an unknown handle leaves the count
        // alone.
        if (handles_.erase(r.Bx())) --openHandles;
        r.SetAx(1);
        break;
      default: break;
    }
  }

  void Dos(pc::Regs& r) {
    switch (r.Ah()) {
      case 0x48: {
        const uint32_t want = r.Bx();
        // The sum is 32 bits wide, so a large request cannot wrap past the check. A request that
        // ends exactly at the limit still succeeds; beyond it, carry and error 8 report too little
        // memory.
        if (nextSeg + want > segLimit) {
          r.SetCf(true);
          r.SetAx(8);
          break;
        }
        r.SetCf(false);
        r.SetAx(nextSeg);
        nextSeg = uint16_t(nextSeg + want);
        ++allocated;
        break;
      }
      // Freed blocks are noted but not handed out again, so each nonzero allocation has a segment
      // of its own.
      case 0x49: freed.push_back(r.es); r.SetCf(false); break;
      case 0x41: {
        const bool had = files.erase(Str({r.Dx(), r.ds})) > 0;
        r.SetCf(!had);
        if (!had) r.SetAx(2);
        break;
      }
      case 0x56: {
        const std::string from = Str({r.Dx(), r.ds}), to = Str({r.Di(), r.es});
        // Recorded before the check, so refused renames appear as well. Error 5 covers a missing
        // source and a taken target, including a rename to the same name.
        renames.push_back(from + ">" + to);
        if (!files.count(from) || files.count(to)) {
          r.SetCf(true);
          r.SetAx(5);
          break;
        }
        files[to] = files[from];
        files.erase(from);
        r.SetCf(false);
        break;
      }
      // Carry makes any other DOS call look failed to the caller.
      default: r.SetCf(true); break;
    }
  }
};

}  // namespace kv::testkit
