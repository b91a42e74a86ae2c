/*
 * Prints on the other computer's printers through the open link and asks whether a file exists
 * there. Each call puts its data into the session's shared TransferState and then sends a request
 * that works from it. Characters collect in printData and go out in blocks, so a caller opens
 * first, then sends characters, and flushes at the end to send the remainder.
 */
#include "kernel/remote_printer.h"

#include <cstddef>

#include "link/link_session.h"
#include "link/remote_link.h"
#include "overlay/records/overlay_block.h"

namespace kv {
namespace {
constexpr int kReady = 0x90;
constexpr size_t kPrintBlock = 251;
// Texts travel in 61-byte fields.
constexpr size_t kMaxText = 60;
}  // namespace

bool RemotePrinter::SessionActive() { return link_.IsLinkOpen(); }

bool RemotePrinter::HasPrinter(int n) {
  if (n < 1 || n > 3 || !liveBlock_) return false;
  // The block can move while an overlay runs, so its address is read anew on each call. Printer 3
  // uses the word at offset 4 of the table.
  const pc::FarPtr b = *liveBlock_;
  return memory_.Read16(b.seg, uint16_t(b.off + offsetof(OverlayBlock, controllerPrinters) + (n - 1) * 2)) != 0;
}

int RemotePrinter::RemotePrintOpen(int printer, std::string_view fileName, bool append) {
  TransferState& t = link_.session().transfer;
  t.printer = uint8_t(printer);
  t.printMode = append ? 1 : 0;
  t.printName = std::string(fileName.substr(0, kMaxText));
  t.printData.clear();
  return link_.PrintRequest(link_code::kPrintOpen);
}

// The 252nd character sends the 251 waiting ones and starts the next block. If that fails, the
// block is kept and `ch` is not stored, so the caller must offer it again.
int RemotePrinter::RemotePrintChar(uint8_t ch) {
  TransferState& t = link_.session().transfer;
  if (t.printData.size() < kPrintBlock) {
    t.printData.push_back(char(ch));
    return kReady;
  }
  const int status = link_.PrintRequest(link_code::kPrintData);
  if (status == kReady) {
    t.printData.clear();
    t.printData.push_back(char(ch));
  }
  return status;
}

int RemotePrinter::RemotePrintFlush() {
  TransferState& t = link_.session().transfer;
  if (t.printData.empty()) return kReady;
  const int status = link_.PrintRequest(link_code::kPrintData);
  if (status == kReady) t.printData.clear();
  return status;
}

int RemotePrinter::RemotePrintCancel() { return link_.PrintRequest(link_code::kPrintCancel); }

int RemotePrinter::RemoteFileCheck(std::string_view path) {
  TransferState& t = link_.session().transfer;
  // A transfer's last error must not answer this question.
  t.localError = 0;
  t.status = 0;
  t.fileResult = 0;
  if (path.size() > kMaxText) return 0;  // no such name can be sent
  t.queryPath = std::string(path);
  if (link_.RequestAndWait(link_code::kFileQuery) != 0) return 0x1B;
  return t.fileResult;
}

}  // namespace kv
