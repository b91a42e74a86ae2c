/*
 * Passes progress, errors and scan addresses to the main program, and loads the computer-type
 * library into a string. Texts go through the client first, and a null pointer back drops the
 * message without an error. A library read runs size, open, read and close in that order before
 * the bytes are copied out.
 */
#include "inventory/service_probe_services.h"

#include <cctype>

namespace kv {

void ServiceProbeServices::Idle() {
  pc::Regs r;
  c_.cpu().Int(0x28, r);
}

void ServiceProbeServices::ShowErrorLine(std::string_view text) {
  const pc::FarPtr at = c_.Text(text);
  if (!at.IsNull()) kv::ShowErrorLine(c_, at);
}

void ServiceProbeServices::Progress(std::string_view subject) {
  std::string text = "Gathering information about ";
  text += subject;
  text += "...";
  const pc::FarPtr at = c_.Text(text);
  if (at.IsNull()) return;
  SetPromptLine(c_, at);
  Idle();
}

void ServiceProbeServices::ScanAddress(uint32_t linear) {
  EnterFullScreen(c_);
  UsePromptColor1(c_);
  PutHex24(c_, 1, 24, linear);
  LeaveFullScreen(c_);
  Idle();
}

std::string ServiceProbeServices::IdString() {
  const pc::FarPtr at = GetIdString(c_);
  std::string text;
  if (at.IsNull()) return text;
  // A text without its NUL still ends within one slot.
  for (uint16_t i = 0; i < ServiceClient::kTextSlotSize; ++i) {
    const uint8_t ch = c_.memory().Read8(at.seg, uint16_t(at.off + i));
    if (ch == 0) break;
    text.push_back(char(ch));
  }
  return text;
}

std::string ServiceLibrarySource::FileName(std::string_view programDirectory) {
  std::string name(programDirectory);
  // "C:\RKV" gives "C:\RKV\MLIB.SPL"; an empty directory gives the bare file name with no leading
  // backslash.
  if (!name.empty() && name.back() != '\\') name.push_back('\\');
  name += "MLIB.SPL";
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

bool ServiceLibrarySource::ReadComputerTypes(std::string* bytes) {
  const pc::FarPtr name = c_.Text(FileName(directory_));
  if (name.IsNull() || buffer_.IsNull()) return false;
  const uint32_t size = GetFileSize(c_, name);
  if (size == 0 || size > kComputerLibraryMax) return false;
  const uint16_t handle = OpenFileRead(c_, name);
  if (handle == 0) return false;
  const bool read = ReadFile(c_, handle, buffer_, uint16_t(size));
  // Closed before the result is tested, so a failed read does not keep the handle.
  CloseFile(c_, handle);
  if (!read) return false;
  // No failure path gets this far, so `bytes` is unchanged whenever the answer is false.
  bytes->resize(size);
  c_.memory().ReadFar(buffer_.seg, buffer_.off, bytes->data(), size);
  return true;
}

}  // namespace kv
