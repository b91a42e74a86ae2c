#include "kernel/files/disk_error.h"

#include <array>

namespace kv {

namespace {

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr char kLeftTag[] = "\263DISK ERROR\263";
constexpr char kRightTag[] = "\263Enter Retry\263Esc Abort\263";
constexpr int kRightEnd = 79;  // the right tag ends just before this column
constexpr int kRowCells = 80;

// INT 24h AH bits.
constexpr uint8_t kCritWrite = 0x01;
constexpr uint8_t kCritFailAllowed = 0x08;

}  // namespace

std::string DiskErrorText(int drive, bool write) {
  const char letter = drive >= 0 && drive < 26 ? char('A' + drive) : '?';
  return std::string("Error ") + (write ? "writing" : "reading") + " drive " + letter + ":";
}

DiskErrorHandler::DiskErrorHandler(Screen& screen, DiskErrorFlag& flag) : screen_(screen), flag_(flag) {}

DiskErrorHandler::~DiskErrorHandler() { Remove(); }

void DiskErrorHandler::Install(pc::FarPtr stubAt) {
  Remove();
  pc::Cpu& cpu = screen_.cpu();
  saved_ = cpu.GetVector(0x24);
  owner_ = cpu.NewOwner();
  cpu.SetVector(0x24, cpu.InstallStub(stubAt, [this](pc::Regs& r) { Handle(r); }, owner_));
}

void DiskErrorHandler::Remove() {
  if (owner_ == 0) return;
  pc::Cpu& cpu = screen_.cpu();
  cpu.SetVector(0x24, saved_);
  cpu.RemoveOwner(owner_);
  owner_ = 0;
}

void DiskErrorHandler::Handle(pc::Regs& r) {
  const bool write = (r.Ah() & kCritWrite) != 0;
  // Abort would end RKV itself, so "Abort" fails the call instead; a DOS
  // before 3.10 knows no Fail, and Ignore is the answer that lets RKV go on.
  const uint8_t fail = (r.Ah() & kCritFailAllowed) ? kCritFail : kCritIgnore;
  if (flag_.IsSet()) {
    r.SetAl(fail);
    return;
  }
  if (AskRetry(r.Al(), write)) {
    r.SetAl(kCritRetry);
    return;
  }
  flag_.Set();
  r.SetAl(fail);
}

bool DiskErrorHandler::AskRetry(int drive, bool write) {
  // Straight to video memory in whole-screen coordinates: the handler runs
  // inside DOS, whatever window or menu jump the interface has going.
  std::array<uint16_t, kRowCells> saved{};
  for (int c = 0; c < kRowCells; ++c) saved[size_t(c)] = screen_.ReadCell(c, kPromptRow);
  auto put = [&](int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      screen_.WriteCell(column + int(i), kPromptRow, uint16_t(uint8_t(text[i]) << 8 | kPromptAttribute));
  };
  put(0, std::string(kRowCells, ' '));
  put(0, kLeftTag);
  const std::string_view right = kRightTag;
  put(kRightEnd - int(right.size()), right);
  const std::string text = DiskErrorText(drive, write);
  put(kTextCentre - int(text.size()) / 2, text);

  bool retry = false;
  for (int i = 0; i < kMaxIgnoredKeys; ++i) {
    const int key = ReadKey();
    if (key == kEnter || key == kEsc) {
      retry = key == kEnter;
      break;
    }
  }
  for (int c = 0; c < kRowCells; ++c) screen_.WriteCell(c, kPromptRow, saved[size_t(c)]);
  return retry;
}

int DiskErrorHandler::ReadKey() {
  // The BIOS directly: DOS is busy with the failing call and the
  // interface's key reader would show a mouse cursor or take a menu jump.
  pc::Regs r;
  r.SetAh(0x00);
  screen_.cpu().Int(0x16, r);
  if (r.Al() == 0) return 256 + r.Ah();
  const uint8_t ch = r.Al();
  return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
}

}  // namespace kv
