/*
 * Turns a line-based script into a list of commands and plays them against a running machine. Each
 * line is split into tokens and then checked as one command, so a bad script is refused before
 * anything runs. The runner wraps another front end: each frame or idle call goes to that one
 * first, then resumes the script, which runs commands until one has to wait for keys, text or
 * time. A position, a waiting flag and a deadline carry the state between calls. The script stops
 * the machine by throwing Stop; Finish settles what is left when the machine stops first.
 */
#include "host/script.h"

#include "host/screenshot.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/cp437.h"
#include "host/keymap.h"

namespace host {
namespace {

// Both spellings are kept because keys, names and files need the bytes, while text compared with
// the screen needs the glyphs.
struct Token {
  std::string raw;     // escapes as the bytes they stand for
  std::string screen;  // escaped bytes as the CP437 glyph, in UTF-8
  bool quoted = false;
};

// Returns 0 to 15, or -1 for a character that is no hex digit. The cast matters because tolower is
// undefined for a negative char.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Splits one line into words and quoted strings; a word starting with '#'
// ends the line.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // Only a '#' at the start of a word gets here; inside a word, as in a#b, the loop below takes
    // it as an ordinary character.
    if (c == '#') break;
    Token t;
    if (c != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.raw += line[i++];
      t.screen = t.raw;
      tokens->push_back(std::move(t));
      continue;
    }
    t.quoted = true;
    ++i;
    bool closed = false;
    while (i < line.size()) {
      char ch = line[i++];
      if (ch == '"') {
        closed = true;
        break;
      }
      if (ch != '\\') {
        t.raw += ch;
        t.screen += ch;
        continue;
      }
      // A backslash as the last character leaves closed false, so the line is reported as an
      // unterminated string.
      if (i >= line.size()) break;
      char e = line[i++];
      uint8_t byte = 0;
      switch (e) {
        case '"': byte = '"'; break;
        case '\\': byte = '\\'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'x': {
          // Both digits are bounds-checked before either is used, so \x4 at the end of a line
          // gives -1 for the missing digit and not a read past the line.
          int hi = i < line.size() ? HexDigit(line[i]) : -1;
          int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
          if (hi < 0 || lo < 0) {
            *error = "\\x needs two hex digits";
            return false;
          }
          // For \xCD this is 12 << 4 | 13, which is 205.
          byte = uint8_t(hi << 4 | lo);
          i += 2;
          break;
        }
        default:
          *error = std::string("unknown escape \\") + e;
          return false;
      }
      t.raw += char(byte);
      // Only escapes go through the code page: \xCD puts one byte in raw but the glyph U+2550 in
      // screen. Unescaped characters were copied to both as they stand.
      AppendUtf8(t.screen, Cp437ToUnicode(byte));
    }
    if (!closed) {
      *error = "unterminated string";
      return false;
    }
    // A closing quote must be followed by a blank or the end of the line, so "a"b is an error and
    // not two tokens.
    if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      *error = "text after a closing quote";
      return false;
    }
    tokens->push_back(std::move(t));
  }
  return true;
}

// Accepts plain decimal digits up to max and leaves value untouched on failure. The limit of ten
// characters keeps v below 10^10, so the 64-bit sum cannot overflow before the range check; signs
// fail the digit test.
bool ParseNumber(const Token& t, uint64_t max, uint64_t* value) {
  if (t.quoted || t.raw.empty() || t.raw.size() > 10) return false;
  uint64_t v = 0;
  for (char c : t.raw) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ShowByte(uint8_t b) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
}

constexpr uint64_t kMaxMs = 86'400'000;  // a day of virtual time

// Parses one command from its tokens; false with `error` set.
bool ParseCommand(const std::vector<Token>& t, ScriptCommand* cmd, std::string* error) {
  // The token list must not be empty; ParseScript calls this only for lines that hold a token.
  // Command names ignore case, while arguments keep theirs unless a command lowers them itself.
  std::string name = Lower(t[0].raw);
  size_t args = t.size() - 1;
  // Has to pass before a command reads t[1] or beyond, since those tokens may not exist. The count
  // leaves out the command name.
  auto arity = [&](size_t min, size_t max) {
    if (args < min || args > max) {
      *error = name + (args < min ? ": missing argument" : ": too many arguments");
      return false;
    }
    return true;
  };
  // The index counts the command name as 0, so needString(1) looks at the first argument.
  auto needString = [&](size_t i) {
    if (!t[i].quoted) {
      *error = name + ": text must be in double quotes";
      return false;
    }
    return true;
  };
  if (t[0].quoted) {
    *error = "a command cannot be a string";
    return false;
  }
  if (name == "key") {
    cmd->kind = ScriptCommand::Kind::kKey;
    if (!arity(1, 1)) return false;
    std::optional<KeyStroke> k;
    // A quoted argument is looked up as a character and must be exactly one byte; a bare word is
    // looked up as a key name. The '#' key needs the quoted form, because a bare one starts a
    // comment.
    if (t[1].quoted) {
      if (t[1].raw.size() == 1) {
        KeyStroke s = KeyForChar(t[1].raw[0]);
        if (!s.scanCodes.empty()) k = std::move(s);
      }
    } else {
      k = KeyByName(t[1].raw);
    }
    if (!k) {
      *error = "unknown key " + t[1].raw;
      return false;
    }
    cmd->keys.push_back(std::move(*k));
    return true;
  }
  if (name == "type") {
    cmd->kind = ScriptCommand::Kind::kType;
    if (!arity(1, 1) || !needString(1)) return false;
    for (char c : t[1].raw) {
      KeyStroke k = KeyForChar(c);
      // An empty scan code list is how KeyForChar says that no key gives the character. Checking
      // it here refuses the script before any of the text is typed.
      if (k.scanCodes.empty()) {
        *error = "type: no key gives the character " + ShowByte(uint8_t(c));
        return false;
      }
      cmd->keys.push_back(std::move(k));
    }
    cmd->text = t[1].screen;
    return true;
  }
  if (name == "wait") {
    cmd->kind = ScriptCommand::Kind::kWait;
    if (!arity(1, 2) || !needString(1)) return false;
    // The glyph form is taken because the text is later searched for in screen rows converted to
    // UTF-8.
    cmd->text = t[1].screen;
    cmd->ms = kDefaultWaitMs;
    if (args == 2 && !ParseNumber(t[2], kMaxMs, &cmd->ms)) {
      *error = "wait: bad timeout " + t[2].raw + " (milliseconds)";
      return false;
    }
    return true;
  }
  if (name == "expect") {
    cmd->kind = ScriptCommand::Kind::kExpect;
    if (!arity(3, 3)) return false;
    uint64_t row = 0, col = 0;
    if (!ParseNumber(t[1], 255, &row) || !ParseNumber(t[2], 255, &col)) {
      *error = "expect: row and column must be numbers";
      return false;
    }
    if (!needString(3)) return false;
    cmd->row = int(row);
    cmd->col = int(col);
    cmd->text = t[3].screen;
    return true;
  }
  if (name == "advance") {
    cmd->kind = ScriptCommand::Kind::kAdvance;
    if (!arity(1, 1)) return false;
    if (!ParseNumber(t[1], kMaxMs, &cmd->ms)) {
      *error = "advance: bad time " + t[1].raw + " (milliseconds)";
      return false;
    }
    return true;
  }
  if (name == "dump") {
    cmd->kind = ScriptCommand::Kind::kDump;
    if (!arity(0, 1)) return false;
    // File names use the raw bytes, not the glyphs. Without an argument the text stays empty,
    // which sends the dump to the output stream.
    if (args == 1) cmd->text = t[1].raw;
    return true;
  }
  if (name == "screenshot") {
    cmd->kind = ScriptCommand::Kind::kScreenshot;
    if (!arity(1, 1)) return false;
    cmd->text = t[1].raw;
    return true;
  }
  if (name == "panel") {
    cmd->kind = ScriptCommand::Kind::kPanel;
    if (!arity(1, 64)) return false;
    // The words are joined by single spaces whatever the spacing in the script, and quoted parts
    // lose their quotes.
    for (size_t i = 1; i < t.size(); ++i) {
      if (i > 1) cmd->text += ' ';
      cmd->text += t[i].raw;
    }
    return true;
  }
  if (name == "modem") {
    // The modem's front panel; the machine carries it out as a panel action.
    cmd->kind = ScriptCommand::Kind::kPanel;
    if (!arity(1, 2)) return false;
    if (Lower(t[1].raw) != "online" || t[1].quoted) {
      *error = "modem: unknown action " + t[1].raw + " (known: online)";
      return false;
    }
    cmd->text = "modem online";
    if (args == 2) cmd->text += " " + t[2].raw;
    return true;
  }
  if (name == "quit") {
    cmd->kind = ScriptCommand::Kind::kQuit;
    if (!arity(0, 1)) return false;
    uint64_t code = 0;
    // The code stays 0 when no argument is given.
    if (args == 1 && !ParseNumber(t[1], 255, &code)) {
      *error = "quit: exit code must be 0 to 255";
      return false;
    }
    cmd->exitCode = int(code);
    return true;
  }
  *error = "unknown command " + t[0].raw;
  return false;
}

}  // namespace

// Walks the text one character at a time and copies or escapes each. Newlines are escaped too, so
// a message stays on one line.
std::string EscapeControls(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = uint8_t(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += char(b);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence stays, unless it is a C1 control.
    size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    // Takes the payload bits of the lead byte: five, four or three for lengths two, three or four.
    // With length 0 the value is not used.
    char32_t cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < len; ++k) {
      // A sequence that is cut short or has a wrong continuation byte gets length 0. Only its lead
      // byte is then escaped, and the bytes after it are judged afresh.
      if (i + k >= text.size() || (uint8_t(text[i + k]) & 0xC0) != 0x80) {
        len = 0;
        break;
      }
      cp = cp << 6 | (uint8_t(text[i + k]) & 0x3F);
    }
    // For C2 9B, cp is 2 << 6 | 0x1B, or 0x9B, a C1 control. C2 is escaped here, and 9B on the
    // next turn because it cannot lead a sequence.
    if (len == 0 || (cp >= 0x80 && cp <= 0x9F)) {
      out += ShowByte(b);
      ++i;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::optional<Script> ParseScript(std::string_view text, const std::string& name,
                                  std::string* error) {
  Script script;
  script.name = name;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line needs no newline: end becomes the size, and pos then moves past it and ends
    // the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank and comment lines count as well, so the number matches what an editor shows.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<Token> tokens;
    std::string what;
    ScriptCommand cmd;
    cmd.line = lineNo;
    if (!Tokenize(line, &tokens, &what) ||
        (!tokens.empty() && !ParseCommand(tokens, &cmd, &what))) {
      // The first bad line ends the parse and no partial script is returned. The message can hold
      // raw bytes from the script, so the whole of it is escaped; error may be null.
      if (error) *error = EscapeControls(name + ":" + std::to_string(lineNo) + ": " + what);
      return std::nullopt;
    }
    if (!tokens.empty()) script.commands.push_back(std::move(cmd));
  }
  return script;
}

// The inner front end is held by reference and must outlive the runner.
ScriptRunner::ScriptRunner(Script script, FrontEnd& inner, bool exitAtEnd)
    : script_(std::move(script)),
      inner_(inner),
      exitAtEnd_(exitAtEnd),
      out_(&std::cout),
      err_(&std::cerr) {
  // Two passes for each command and one for each stroke, plus a few spare. Three commands with
  // three strokes in all give 2 * 3 + 4 + 3 = 13. The count reads script_, as the parameter has
  // been moved from.
  passLimit_ = 2 * script_.commands.size() + 4;
  for (const auto& c : script_.commands) passLimit_ += c.keys.size();
}

// Only the addresses are kept, so both streams must live as long as the runner may write to them.
void ScriptRunner::SetStreams(std::ostream& out, std::ostream& err) {
  out_ = &out;
  err_ = &err;
}

void ScriptRunner::Frame(View& view) {
  // The inner front end goes first because Step may throw Stop, and it would then miss this frame.
  inner_.Frame(view);
  Step(view, false);
}

void ScriptRunner::Idle(View& view) {
  inner_.Idle(view);
  Step(view, true);
}

void ScriptRunner::Shutdown() {
  if (shutDown_) return;
  // Set before the inner call, so the shutdown is passed on once even when Report has already
  // asked for it.
  shutDown_ = true;
  inner_.Shutdown();
}

void ScriptRunner::Step(View& view, bool idle) {
  // After the handover the script is not resumed, which also keeps the callback to a single call.
  if (handedOver_) return;
  if (!Resume(view)) return;
  if (!exitAtEnd_) {
    handedOver_ = true;
    if (onHandOver_) onHandOver_();
    return;
  }
  // The script is done: stop once the program only waits for input, or
  // after a grace period if it keeps busy (polling, say).
  if (!endedAt_) endedAt_ = view.Now() ? view.Now() : 1;
  // An idle call means the program waits for input, so no grace period is needed then.
  if (idle || view.Now() - endedAt_ >= TicksFromMs(kEndGraceMs))
    Halt("script finished", 0);
}

void ScriptRunner::Halt(const std::string& reason, int code) {
  // Has to be set before the throw: it tells Finish to keep the status it is given and make no
  // further checks.
  halted_ = true;
  throw Stop{reason, code};
}

bool ScriptRunner::Resume(View& view) {
  // Each pass either finishes a wait or starts a command, so a script can
  // never loop here longer than its own length allows.
  for (size_t pass = 0; pass < passLimit_; ++pass) {
    if (waiting_) {
      // next_ was advanced when the command started, so the one under way is the one before it.
      const ScriptCommand& cmd = script_.commands[next_ - 1];
      Ticks now = view.Now();
      if (now < since_) {
        // A machine that restarted its clock: keep the wait's length.
        deadline_ = now + (deadline_ - since_);
        since_ = now;
      }
      switch (wait_) {
        case Wait::kKeys:
          // One stroke is sent at a time, and only when the keyboard has no bytes left from the
          // last and has room.
          if (view.PendingKeyBytes() != 0 || !view.KeyRoom()) {
            if (now - since_ >= TicksFromMs(kKeyDrainLimitMs))
              Fail(view, cmd,
                   "the keyboard did not take keys for " + std::to_string(kKeyDrainLimitMs) +
                       " ms");
            return false;
          }
          view.Key(cmd.keys[keyIndex_++]);
          // Restarts the limit for each stroke, so a long text does not time out while keys are
          // still being taken. The last stroke is not waited for here; a following key command
          // does that.
          since_ = view.Now();
          if (keyIndex_ < cmd.keys.size()) continue;
          break;
        case Wait::kText:
          if (!ScreenHas(view, cmd.text)) {
            // The screen is searched before the clock is looked at, so text that appears right at
            // the deadline still counts, and a timeout of 0 makes one check.
            if (now < deadline_) return false;
            Fail(view, cmd,
                 "wait \"" + cmd.text + "\" timed out after " + std::to_string(cmd.ms) + " ms");
          }
          break;
        case Wait::kTime:
          if (now < deadline_) return false;
          break;
        case Wait::kNone:
          break;
      }
      waiting_ = false;
      wait_ = Wait::kNone;
    }
    if (next_ >= script_.commands.size()) return true;
    // Advanced before Start, which may throw or begin a wait; the waiting branch above relies on
    // it.
    const ScriptCommand& cmd = script_.commands[next_++];
    Start(view, cmd);
  }
  // The pass limit was reached; the script goes on from the same place at the next call.
  return false;
}

void ScriptRunner::Start(View& view, const ScriptCommand& cmd) {
  using Kind = ScriptCommand::Kind;
  since_ = view.Now();
  switch (cmd.kind) {
    case Kind::kKey:
    case Kind::kType:
      keyIndex_ = 0;
      // Typing an empty text has no stroke to send, and waiting would read past the end of the
      // list.
      if (cmd.keys.empty()) return;
      waiting_ = true;
      wait_ = Wait::kKeys;
      return;
    case Kind::kWait:
      waiting_ = true;
      wait_ = Wait::kText;
      deadline_ = since_ + TicksFromMs(cmd.ms);
      return;
    case Kind::kAdvance:
      waiting_ = true;
      wait_ = Wait::kTime;
      deadline_ = since_ + TicksFromMs(cmd.ms);
      return;
    case Kind::kExpect:
      if (std::optional<std::string> found = ExpectMismatch(view, cmd)) Fail(view, cmd, *found);
      return;
    case Kind::kDump:
      Dump(view, cmd);
      return;
    case Kind::kScreenshot: {
      std::string why;
      if (!Screenshot(view.Screen(), cmd.text, &why)) Fail(view, cmd, "screenshot " + cmd.text + ": " + why);
      return;
    }
    case Kind::kPanel: {
      std::string message;
      bool done = false;
      try {
        done = view.PanelAction(cmd.text, &message);
      } catch (const Stop&) {
        // The exception is passed on unchanged, with its own reason and code; only the flag is
        // added so that Finish leaves the status alone.
        halted_ = true;  // "panel quit" and the like: the script's own stop
        throw;
      }
      if (!done) Fail(view, cmd, "panel " + cmd.text + ": " + message);
      return;
    }
    case Kind::kQuit:
      Halt("script quit", cmd.exitCode);
  }
}

// Rows are searched one by one, so text that runs over from one row to the next is not found.
bool ScriptRunner::ScreenHas(View& view, const std::string& text) {
  ScreenView screen = view.Screen();
  for (int row = 0; row < screen.rows; ++row)
    if (RowToUtf8(screen, row).find(text) != std::string::npos) return true;
  return false;
}

std::optional<std::string> ScriptRunner::ExpectMismatch(View& view, const ScriptCommand& cmd) {
  ScreenView screen = view.Screen();
  // Compares by characters, not bytes, since one glyph can take three bytes in UTF-8 and the
  // column would be off.
  std::vector<char32_t> row = DecodeUtf8(RowToUtf8(screen, cmd.row));
  std::vector<char32_t> want = DecodeUtf8(cmd.text);
  std::string found;
  // Stops at the end of the row: three characters wanted at column 78 of 80 yield two, which
  // cannot match. A column beyond the row finds nothing.
  for (size_t i = size_t(cmd.col); i < row.size() && i < size_t(cmd.col) + want.size(); ++i)
    AppendUtf8(found, row[i]);
  if (found == cmd.text) return std::nullopt;
  return "expect " + std::to_string(cmd.row) + " " + std::to_string(cmd.col) + " \"" + cmd.text +
         "\" found \"" + found + "\"";
}

void ScriptRunner::Dump(View& view, const ScriptCommand& cmd) {
  ScreenView screen = view.Screen();
  std::string text = screen.text ? ScreenToUtf8(screen)
                                 : "[graphics " + std::to_string(screen.width) + "x" +
                                       std::to_string(screen.height) + "]\n";
  if (cmd.text.empty()) {
    *out_ << text << std::flush;
    return;
  }
  // Binary mode keeps the newlines as they are, and truncation means a later dump to the same file
  // replaces the earlier one.
  std::ofstream file(cmd.text, std::ios::binary | std::ios::trunc);
  file << text;
  // Flushed before the test so that a failed write shows up now; a failed open sets the same error
  // state.
  file.flush();
  if (!file) Fail(view, cmd, "dump: cannot write " + cmd.text);
}

int ScriptRunner::Finish(View& view, int status) {
  // A stop made by the script, or a script already through, keeps the status passed in.
  if (halted_ || finished()) return status;
  halted_ = true;
  // The machine stopped first (the program ended, say): nothing more can
  // appear, so each check left is made once against the screen as it was
  // left, and the first that does not hold fails the run.
  const std::string why = " (the machine stopped first)";
  size_t at = next_;
  // Steps back so the pending text is looked for once more. A wait for keys or time is left
  // behind, as neither can go on.
  if (waiting_ && wait_ == Wait::kText) --at;  // the wait under way
  waiting_ = false;
  for (; at < script_.commands.size(); ++at) {
    const ScriptCommand& cmd = script_.commands[at];
    next_ = at + 1;
    switch (cmd.kind) {
      case ScriptCommand::Kind::kWait:
        if (!ScreenHas(view, cmd.text)) {
          Report(view, cmd, "wait \"" + cmd.text + "\" not on the last screen" + why);
          return 1;
        }
        break;
      case ScriptCommand::Kind::kExpect:
        if (std::optional<std::string> found = ExpectMismatch(view, cmd)) {
          Report(view, cmd, *found + why);
          return 1;
        }
        break;
      case ScriptCommand::Kind::kDump:
        try {
          Dump(view, cmd);
        } catch (const Stop& h) {
          return h.exitCode;
        }
        break;
      case ScriptCommand::Kind::kScreenshot: {
        std::string why;
        if (!Screenshot(view.Screen(), cmd.text, &why)) {
          Report(view, cmd, "screenshot " + cmd.text + ": " + why);
          return 1;
        }
        break;
      }
      case ScriptCommand::Kind::kQuit:
        // Ends the checks as it would in a running script, and its code replaces the machine's
        // status.
        return cmd.exitCode;
      default:
        break;  // keys, time and panel actions need a running machine
    }
  }
  return status;
}

void ScriptRunner::Report(View& view, const ScriptCommand& cmd, const std::string& what) {
  // Give the terminal back first so the report stays readable.
  Shutdown();
  // The screen comes from the view, so it can still be read after the front end has shut down.
  ScreenView screen = view.Screen();
  *err_ << EscapeControls("script " + script_.name + ":" + std::to_string(cmd.line) + ": " + what)
        << "\n"
        << ScreenToUtf8(screen) << std::flush;
}

// Reports before it throws, because nothing after Halt runs. The exit code of a failed check is 1.
void ScriptRunner::Fail(View& view, const ScriptCommand& cmd, const std::string& what) {
  Report(view, cmd, what);
  Halt("script failed", 1);
}

}  // namespace host
