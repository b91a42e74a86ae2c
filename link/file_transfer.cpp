/*
 * Copies files in both directions between this machine and the Controller, and runs the dialogs
 * that ask for directories and names. A dialog checks what was typed and hands it to SendFiles,
 * which pushes a header, blocks and an end for each match, or to FetchFiles, which pulls one reply
 * at a time and acts on it. Both directions share one file handle and one buffer, so
 * CloseTransferFile has to run before another file is opened. The outcome collects in localError
 * of the shared TransferState: once it is set, ReadBlock and WriteBlock do nothing, and
 * ShowTransferResult turns it into the final message.
 */
#include "link/file_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "link/file_check.h"
#include "ui/fields.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace kv {
namespace {

namespace c = link_code;
namespace e = transfer_error;

// FetchFiles puts this in status before each pull; finding it still there means that no reply
// came.
constexpr uint8_t kNoAnswer = 0xFF;
constexpr uint8_t kAskAgain = 0x7F;
// Stands in for the directory answer when the query itself failed, so one variable covers both
// outcomes.
constexpr uint8_t kRequestFailed = 0x1B;
constexpr int kMaxFieldRounds = 1000;  // restarts and re-asks of one dialog
constexpr int kWindowColumns = 76;
constexpr int kFieldColumn = 31;
constexpr char kTitleSend[] = "Copy Files From Remote to Controller";
constexpr char kTitleFetch[] = "Copy Files From Controller to Remote";
// An existing target waits under this name while the new file takes its place, so ReceivedFilePath
// refuses it as the name of a received file.
constexpr char kOldTargetName[] = "RKVOLD.$$$";

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast matters for characters above 7Fh: toupper is undefined for a negative char.
  for (char& ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// Dots, blanks, wildcards, colons and backslashes all fail here, which is what keeps a path from
// passing as a plain name.
bool NameChar(char ch) {
  const unsigned char u = static_cast<unsigned char>(ch);
  if (std::isalnum(u)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(ch) != std::string_view::npos;
}

// "NAME.EXT" with 1..8 and 0..3 characters DOS takes in a file name, and
// not a device.
bool IsPlainName(std::string_view s) {
  // Splits at the first dot, so "A.B.C" has the extension "B.C" and fails on its second dot.
  // "NAME." passes with an empty extension.
  const size_t dot = s.find('.');
  const std::string_view base = s.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (!std::all_of(base.begin(), base.end(), NameChar) || !std::all_of(ext.begin(), ext.end(), NameChar))
    return false;
  static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  // Only the base is compared, so "con.txt" is refused just like "CON".
  const std::string b = Upper(base);
  return std::find(std::begin(kDevices), std::end(kDevices), b) == std::end(kDevices);
}

// Name and extension of what was typed; a directory part is dropped.
std::string SplitName(std::string_view typed) {
  // Missing parts become wildcards: "C:\DOS\readme" gives "README.*", ".txt" gives "*.TXT", and
  // "C:\DOS\" gives "*.*".
  const size_t cut = typed.find_last_of("\\:");
  if (cut != std::string_view::npos) typed = typed.substr(cut + 1);
  const size_t dot = typed.find('.');
  std::string name(typed.substr(0, dot));
  std::string ext(dot == std::string_view::npos ? std::string_view{} : typed.substr(dot));
  if (name.empty()) name = "*";
  if (ext.empty() || ext == ".") ext = ".*";
  return Upper(name + ext);
}

std::string NamePart(std::string_view path) {
  const size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

// Takes the codes of either side. One that is not listed is shown in decimal, so 2Ah reads "42
// Undefined Error".
std::string TransferErrorText(uint8_t code) {
  switch (code) {
    case 0x02: case 0x03: return "Can't open file";
    case 0x08: return "Insufficient memory for transfer buffer";
    case 0x0F: return "Invalid Drive";
    case 0x12: return "File Transfer Complete";
    case 0x13: return "Write protect error";
    case 0x15: return "Drive Not Ready";
    case 0x18: return "Invalid data packet length";
    case 0x1D: return "Error writing file";
    case 0x1E: return "Error reading file";
    case 0x80: return "File Transfer Aborted";
    default: return std::to_string(unsigned(code)) + " Undefined Error";
  }
}

// Returns the upper-case path a received file may be stored under, or an empty string to refuse
// it. With "C:\IN\" as the directory, both "a.txt" and "c:\in\a.txt" give "C:\IN\A.TXT", while
// "C:\IN\SUB\A.TXT" leaves "SUB\A.TXT", whose backslash fails the name check.
std::string ReceivedFilePath(std::string_view remoteDir, std::string_view named) {
  if (named.size() > kTransferPathChars || remoteDir.empty() || remoteDir.back() != '\\') return {};
  const std::string dir = Upper(remoteDir);
  std::string rest = Upper(named);
  if (rest.size() > dir.size() && rest.compare(0, dir.size(), dir) == 0) rest.erase(0, dir.size());
  if (!IsPlainName(rest) || rest == FileTransfer::kTemporaryName || rest == kOldTargetName) return {};
  std::string path = dir + rest;
  return path.size() <= kTransferPathChars ? path : std::string{};
}

FileTransfer::FileTransfer(RemoteLink& link, TransferDisk& disk, Screen& screen, WindowManager& windows,
                           FieldEditor& fields, KeyReader& keys, Questions& questions)
    : link_(link), disk_(disk), screen_(screen), windows_(windows), fields_(fields), keys_(keys),
      questions_(questions) {
  // A file being received when the session ends goes at once: the
  // disconnect screen may wait for ever, or reboot the machine.
  link_.onLinkClosed = [this] { CloseTransferFile(false); };
}

FileTransfer::~FileTransfer() {
  // The callback holds this object's address, so it comes off the link before the object goes.
  link_.onLinkClosed = nullptr;
  CloseTransferFile(false);
}

// Stores the code and hands it back, so a caller can fail in one return statement. It replaces any
// earlier code; callers that must keep the first error test for it themselves.
uint8_t FileTransfer::Local(uint8_t code) {
  T().localError = code;
  return code;
}

// Closes first, while the handle and the temporary path are still known; clearing them beforehand
// would leave a partly received file behind. The totals go too, so they have to be counted or
// fetched again afterwards.
void FileTransfer::ZeroState() {
  CloseTransferFile(false);
  TransferState& t = T();
  t.status = 0;
  t.lastReply = 0;
  t.localError = 0;
  t.fileSize = 0;
  t.fileMarker = t.fileCheck = 0;
  t.destPath.clear();
  t.data.clear();
  t.sendSize = 0;
  t.sendPath.clear();
  t.sendData.clear();
  totalFiles_ = filesCopied_ = 0;
  totalBytes_ = bytesCopied_ = 0;
  fileSize_ = remaining_ = received_ = unread_ = 0;
  pattern_.clear();
  remoteDir_.clear();
  typedRemoteDir_.clear();
  controllerDir_.clear();
  displayPath_.clear();
  destPath_.clear();
  lastMessage_.clear();
}

// --- the disk side ---

bool FileTransfer::AllocTransferBuffer() {
  T().localError = 0;
  if (!buffer_.empty()) return true;
  // Asks for the largest buffer and steps down one block at a time until the disk side grants it.
  // Less than one block is of no use and counts as no memory.
  uint32_t size = kMaxBufferBytes;
  while (size >= kBlockBytes && !disk_.AllocBuffer(size)) size -= kBlockBytes;
  if (size < kBlockBytes) {
    Local(e::kNoMemory);
    return false;
  }
  // A non-empty buffer_ also marks that the disk side's buffer is held; CloseTransferFile relies
  // on that to free it once.
  buffer_.assign(size, 0);
  return true;
}

// Goes through the file twice: once for the CRC, then again from the start to send it. Returns 0
// with the first bufferful already read.
uint8_t FileTransfer::OpenSource(const std::string& path, uint32_t size) {
  CloseTransferFile(false);
  if (!AllocTransferBuffer()) return T().localError;
  // The whole file's check goes in its header, so it is read once ahead.
  handle_ = disk_.OpenRead(path);
  if (handle_ == 0) return Local(e::kCantOpen);
  Crc32 crc;
  for (uint32_t left = size; left != 0;) {
    // Reads are counted in 16 bits, so the buffer must not exceed 65535 bytes.
    const uint16_t n = uint16_t(std::min<uint32_t>(uint32_t(buffer_.size()), left));
    // A short read means that the file no longer matches its directory entry. The handle is closed
    // here because the second pass opens its own.
    if (disk_.Read(handle_, buffer_.data(), n) != long(n)) {
      disk_.Close(handle_);
      handle_ = 0;
      return Local(e::kReadError);
    }
    crc.Add(buffer_.data(), n);
    left -= n;
  }
  disk_.Close(handle_);
  T().sendCheck = crc.value();
  handle_ = disk_.OpenRead(path);
  if (handle_ == 0) return Local(e::kCantOpen);
  writing_ = false;
  // remaining_ counts bytes not yet handed to the link, unread_ those not yet read from disk. They
  // part as soon as the buffer is filled.
  fileSize_ = remaining_ = unread_ = size;
  position_ = filled_ = 0;
  // Filling the buffer now makes a read error show before the Controller gets a header. An empty
  // file asks for 0 bytes here and is ready to send.
  const uint16_t n = uint16_t(std::min<uint32_t>(uint32_t(buffer_.size()), unread_));
  const long got = disk_.Read(handle_, buffer_.data(), n);
  if (got != long(n)) return Local(e::kReadError);
  filled_ = n;
  unread_ -= n;
  return 0;
}

uint8_t FileTransfer::OpenReceived(const std::string& named) {
  CloseTransferFile(false);
  // A Controller builds the name from the directory as it was sent.
  std::string typedDir = Upper(typedRemoteDir_);
  if (!typedDir.empty() && typedDir.back() != '\\') typedDir.push_back('\\');
  const std::string upper = Upper(named);
  // For a typed directory "IN" stored as "C:\IN\", the Controller sends "IN\A.TXT". Taking off
  // "IN\" leaves "A.TXT", which ReceivedFilePath then puts under "C:\IN\".
  const bool underTyped = !typedDir.empty() && upper.size() > typedDir.size() &&
                          upper.compare(0, typedDir.size(), typedDir) == 0;
  const std::string target = ReceivedFilePath(remoteDir_, underTyped ? named.substr(typedDir.size()) : named);
  // Anything else the Controller names could be any file on the disk.
  if (target.empty()) return Local(e::kPathNotFound);
  if (!AllocTransferBuffer()) return T().localError;
  // Data goes to a temporary name in the target's own directory, so an existing target stays
  // untouched until the new file has passed its checks.
  const std::string temp = remoteDir_ + kTemporaryName;
  handle_ = disk_.Create(temp);
  if (handle_ == 0) {
    // The directory is made when the first file arrives, one level only.
    std::string dir = remoteDir_;
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    // The result is not looked at, since the second Create decides whether the directory can be
    // used.
    disk_.MakeDirectory(dir);
    handle_ = disk_.Create(temp);
  }
  if (handle_ == 0) return Local(e::kCantOpen);
  writing_ = true;
  tempPath_ = temp;
  targetPath_ = target;
  // The size from the header is the limit WriteBlock enforces and the total CloseTransferFile
  // demands.
  fileSize_ = remaining_ = T().fileSize;
  checked_ = T().fileMarker == kFileCheckMarker;
  expectedCheck_ = T().fileCheck;
  receivedCheck_ = Crc32{};
  received_ = 0;
  position_ = 0;
  displayPath_ = controllerDir_ + NamePart(named);
  destPath_ = target;
  return 0;
}

void FileTransfer::DropReceived() {
  // Empty after a successful rename, so a finished file is not deleted here.
  if (!tempPath_.empty()) disk_.Delete(tempPath_);
  tempPath_.clear();
  targetPath_.clear();
}

// Ends the current file in either direction and may be called at any time, also with nothing open.
// Only complete = true can keep a received file; otherwise the temporary file is deleted. It
// returns localError, which may hold an older error.
uint8_t FileTransfer::CloseTransferFile(bool complete) {
  TransferState& t = T();
  if (handle_ != 0) {
    bool ok = true;
    if (writing_ && position_ != 0) {
      const long put = disk_.Write(handle_, buffer_.data(), uint16_t(position_));
      ok = put == long(position_);
    }
    position_ = 0;
    // Close stands before "&& ok" so that it runs even when the last write failed.
    ok = disk_.Close(handle_) && ok;
    handle_ = 0;
    if (writing_) {
      // Each check runs only while no error is set, so the first cause is the one reported: a
      // failed write, then the size, then the CRC. A file announced with 3000 bytes of which 2000
      // came fails on size, and its CRC is not compared.
      if (!ok && complete && !t.localError) Local(e::kWriteError);
      if (complete && !t.localError && received_ != fileSize_) Local(e::kBadPacketLength);
      // Damage the packets' sum let through: a data error like a wrong size.
      if (complete && !t.localError && checked_ && receivedCheck_.value() != expectedCheck_)
        Local(e::kBadPacketLength);
      if (complete && !t.localError) {
        // The old file steps aside until the new one has its name.
        const std::string old = remoteDir_ + kOldTargetName;
        // A leftover from an earlier swap would block the rename that follows.
        disk_.Delete(old);
        // False when there was no target to move; then there is nothing to delete or to bring
        // back.
        const bool moved = disk_.Rename(targetPath_, old);
        if (disk_.Rename(tempPath_, targetPath_)) {
          if (moved) disk_.Delete(old);
          tempPath_.clear();
        } else {
          // The new file could not take its name, so the old one gets it back and DropReceived
          // removes the new one.
          if (moved) disk_.Rename(old, targetPath_);
          Local(e::kWriteError);
        }
      }
      DropReceived();
    }
    writing_ = false;
  }
  // Stands outside the handle test because a source that could not be opened leaves a buffer but
  // no handle.
  if (!buffer_.empty()) {
    buffer_.clear();
    buffer_.shrink_to_fit();
    disk_.FreeBuffer();
  }
  return t.localError;
}

uint8_t FileTransfer::ReadBlock() {
  TransferState& t = T();
  if (t.localError) return t.localError;
  if (handle_ == 0 || writing_ || buffer_.empty()) return Local(e::kReadError);
  // The last block is shorter unless the size is a multiple of the block size.
  const uint32_t count = std::min<uint32_t>(kBlockBytes, remaining_);
  // Refills only once the buffer is used up. With a buffer of two blocks and a file of five,
  // OpenSource supplies blocks 1 and 2, and the refills come before blocks 3 and 5.
  if (position_ >= filled_) {
    const uint16_t n = uint16_t(std::min<uint32_t>(uint32_t(buffer_.size()), unread_));
    const long got = disk_.Read(handle_, buffer_.data(), n);
    // A file shorter on disk than its entry said.
    if (got != long(n)) return Local(e::kReadError);
    filled_ = n;
    unread_ -= n;
    position_ = 0;
  }
  // A block is not put together from two fills, so each fill except the last has to hold whole
  // blocks.
  if (position_ + count > filled_) return Local(e::kReadError);
  t.sendData.assign(reinterpret_cast<const char*>(buffer_.data() + position_), count);
  position_ += count;
  remaining_ -= count;
  bytesCopied_ += count;
  return 0;
}

uint8_t FileTransfer::WriteBlock(const std::string& data) {
  TransferState& t = T();
  if (t.localError) return t.localError;
  // Data with no file open, too much of it, or more than the header said.
  if (handle_ == 0 || !writing_ || buffer_.empty() || data.size() > kBlockBytes ||
      received_ + data.size() > fileSize_) {
    return Local(e::kBadPacketLength);
  }
  const uint32_t n = uint32_t(data.size());
  // Writes the buffer out only when the next block would not fit; CloseTransferFile writes what is
  // left at the end.
  if (position_ + n > buffer_.size()) {
    const long put = disk_.Write(handle_, buffer_.data(), uint16_t(position_));
    if (put != long(position_)) return Local(e::kWriteError);
    position_ = 0;
  }
  std::copy(data.begin(), data.end(), buffer_.begin() + long(position_));
  // The CRC covers the bytes as they arrived, in order; what the disk does with them is checked by
  // the write results.
  receivedCheck_.Add(data.data(), n);
  position_ += n;
  received_ += n;
  remaining_ -= std::min(remaining_, n);
  bytesCopied_ += n;
  return 0;
}

// Opens the next match and passes over files that can't be opened. The end of the matches is also
// a nonzero return, kComplete, which later shows as the normal closing message.
uint8_t FileTransfer::NextSourceFile(bool first) {
  for (int skipped = 0; skipped < kMaxFiles; ++skipped) {
    // Forgets the handle without closing it, so the previous file must already be closed.
    handle_ = 0;
    std::string name;
    uint32_t size = 0;
    // FindNext carries on the search held in disk_, so no other search may start between two
    // files.
    const bool found = first ? disk_.FindFirst(pattern_, &name, &size) : disk_.FindNext(&name, &size);
    first = false;
    if (!found) return Local(e::kComplete);
    name = Upper(name);
    destPath_ = controllerDir_ + name;
    displayPath_ = remoteDir_ + name;
    // A path too long for the Controller returns at once and ends the whole transfer, unlike a
    // file that can't be opened.
    if (destPath_.size() > kTransferPathChars) return Local(e::kCantOpen);
    const uint8_t r = OpenSource(displayPath_, size);
    if (r != e::kCantOpen) return r;
    // Left set, the error would make ReadBlock refuse the next file. The skipped file stays in the
    // totals, so fewer files may be copied than were counted.
    T().localError = 0;  // skipped
  }
  return Local(e::kComplete);
}

// --- the screen ---

void FileTransfer::DrawFrame(std::string_view title, std::string_view l0, std::string_view l1,
                             std::string_view l2) {
  // The other display methods rely on these rows: 0 to 2 for the fields, 4 and 5 for totals and
  // counts, 7 and 8 for the current file, with rules on 3 and 6.
  windows_.OpenWindow(3, 1, kWindowColumns, 9, title, false);
  screen_.UseHeadingColor();
  screen_.PutTextBefore(30, 0, l0);
  screen_.PutTextBefore(30, 1, l1);
  screen_.PutTextBefore(30, 2, l2);
  screen_.RepeatCharAcross(0, 3, 0xC4, kWindowColumns);
  screen_.RepeatCharAcross(0, 6, 0xC4, kWindowColumns);
}

void FileTransfer::BlankFields() {
  screen_.UseInfoColor1();
  // Starts at the field column, so the labels to its left stay.
  for (int row = 0; row < 3; ++row) screen_.RepeatCharAcross(kFieldColumn, row, ' ', kWindowColumns - kFieldColumn);
  screen_.RepeatCharAcross(0, 4, ' ', kWindowColumns);
  screen_.RepeatCharAcross(0, 5, ' ', kWindowColumns);
}

void FileTransfer::ShowTotals() {
  screen_.UseHeadingColor();
  screen_.PutTextBefore(15, 4, "Total files:");
  screen_.PutTextBefore(40, 4, "Total bytes:");
  screen_.UseInfoColor1();
  screen_.PutDecimal(15, 4, totalFiles_, 5);
  screen_.PutDecimal(40, 4, totalBytes_, 8);
}

void FileTransfer::ShowCounts() {
  screen_.UseHeadingColor();
  screen_.PutTextBefore(15, 5, "Files copied:");
  screen_.PutTextBefore(40, 5, "Bytes copied:");
  screen_.UseInfoColor1();
  screen_.PutDecimal(15, 5, filesCopied_, 5);
  screen_.PutDecimal(40, 5, bytesCopied_, 8);
  // The same cell ShowFileLines fills, so the count runs on in place as remaining_ falls.
  screen_.PutDecimal(61, 8, fileSize_ - remaining_, 8);
}

void FileTransfer::ShowCopyLabels(bool sending) {
  screen_.UseHeadingColor();
  screen_.PutTextBefore(17, 7, sending ? "From Remote:" : "From Controller:");
  screen_.PutTextBefore(17, 8, sending ? "To Controller:" : "To Remote:");
  screen_.PutText(70, 7, "Bytes");
  screen_.PutText(70, 8, "Bytes");
}

void FileTransfer::ShowFileLines() {
  screen_.UseInfoColor1();
  // Clears columns 18 to 60, so a shorter path leaves nothing of the one before. Paths are cut to
  // 42 characters, which keeps column 60 blank before the number at 61.
  screen_.RepeatCharAcross(18, 7, ' ', 43);
  screen_.RepeatCharAcross(18, 8, ' ', 43);
  screen_.PutText(18, 7, displayPath_.substr(0, 42));
  screen_.PutText(18, 8, destPath_.substr(0, 42));
  screen_.PutDecimal(61, 7, fileSize_, 8);
  screen_.PutDecimal(61, 8, fileSize_ - remaining_, 8);
}

void FileTransfer::ShowTransferResult() {
  link_.ForceFullRefresh();
  TransferState& t = T();
  // Drops a file that is still unfinished. Passing false sets no new error, so the code read below
  // is the one that ended the transfer.
  CloseTransferFile(false);
  // With the link gone there is nobody to send the end to, and no message box is put up.
  if (!link_.IsLinkOpen()) return;
  link_.QueueCommand(c::kTransferEnd);
  const uint8_t code = t.localError;
  if (code == e::kComplete || code == e::kAborted) {
    lastMessage_ = TransferErrorText(code);
  } else {
    // A code equal to the last status came from the Controller. Status 15h copied to localError
    // reads "Controller Site Error: Drive Not Ready"; a local 1Dh with status 0 reads "Remote Site
    // Error: Error writing file".
    lastMessage_ = std::string(code == t.status ? "Controller" : "Remote") + " Site Error: " + TransferErrorText(code);
  }
  questions_.MessageBox(lastMessage_);
}

// --- the file loops ---

void FileTransfer::SendFiles(const std::string& remoteDir, const std::string& name,
                             const std::string& controllerDir) {
  // Clears the members that hold directories and pattern, so the arguments must not refer to them.
  ZeroState();
  remoteDir_ = remoteDir;
  controllerDir_ = controllerDir;
  pattern_ = remoteDir + name;
  std::string found;
  uint32_t size = 0;
  // This pass only counts. NextSourceFile starts the search again for the copying.
  for (bool more = disk_.FindFirst(pattern_, &found, &size); more && totalFiles_ < kMaxFiles;
       more = disk_.FindNext(&found, &size)) {
    ++totalFiles_;
    totalBytes_ += size;
  }
  sending_ = true;
  ShowTotals();
  ShowCopyLabels(true);
  TransferState& t = T();
  bool first = true;
  for (int files = 0; files < kMaxFiles && link_.IsLinkOpen(); ++files) {
    if (NextSourceFile(first) != 0) break;
    first = false;
    ShowFileLines();
    t.sendSize = fileSize_;
    t.sendPath = destPath_;
    if (link_.RequestAndWait(c::kFileHeader) != 0) break;
    bool failed = false;
    // The bound allows one block more than the whole ones: a file of 2.5 blocks gets rounds 0, 1
    // and 2. An empty file skips the loop and goes straight to its end.
    for (uint32_t blocks = 0; remaining_ != 0 && !failed && blocks <= fileSize_ / kBlockBytes; ++blocks) {
      ShowCounts();
      failed = ReadBlock() != 0 || link_.RequestAndWait(c::kFileData) != 0;
    }
    // A file counts as copied only after its end was accepted.
    if (failed || link_.RequestAndWait(c::kFileEnd) != 0) break;
    ++filesCopied_;
    ShowCounts();
    // Has to come before the next NextSourceFile, which zeroes the handle and would lose an open
    // file.
    CloseTransferFile(false);
  }
  ShowTransferResult();
}

void FileTransfer::FetchFiles(const std::string& controllerDir, const std::string& name,
                              const std::string& remoteDir, const std::string& typedRemoteDir) {
  TransferState& t = T();
  // A status an earlier transfer left would end this one at once.
  t.localError = 0;
  t.status = 0;
  // ZeroState is not used here because it would wipe the totals that the dialog got from the
  // search.
  filesCopied_ = 0;
  bytesCopied_ = 0;
  controllerDir_ = controllerDir;
  remoteDir_ = remoteDir;
  pattern_ = controllerDir + name;
  displayPath_.clear();
  destPath_.clear();
  sending_ = false;
  t.fetchDirectory = controllerDir_;
  t.fetchPattern = pattern_;
  typedRemoteDir_ = typedRemoteDir.empty() ? remoteDir : typedRemoteDir;
  t.fetchRemoteDirectory = typedRemoteDir_;
  if (link_.RequestAndWait(c::kFetchRequest) != 0) {
    ShowTransferResult();
    return;
  }
  ShowCopyLabels(false);
  LinkSession& s = link_.session();
  for (int pull = 0; pull < kMaxPulls; ++pull) {
    if (t.localError || !link_.IsLinkOpen()) break;
    t.reportStatus = t.localError;
    // After a pull without an answer the last report may still be queued; a second one is not
    // added.
    if (std::find(s.queue.begin(), s.queue.begin() + s.queued, c::kStatusReport) == s.queue.begin() + s.queued)
      link_.QueueCommand(c::kStatusReport);
    t.status = kNoAnswer;
    t.lastReply = 0;
    s.transferWaiting = 1;
    // Runs the link while watching for Esc. The reply arrives through status, lastReply and the
    // other fields of t.
    if (link_.CheckEscapeRound()) t.status = t.localError = e::kAborted;
    s.transferWaiting = 0;
    // Both cases simply pull again, and each one uses up one of the kMaxPulls rounds.
    if (t.status == kNoAnswer || t.status == kAskAgain) continue;
    if (t.status != 0) {
      // "Complete" with a file still open: that file never came whole.
      t.localError = t.status == e::kComplete && handle_ != 0 ? e::kBadPacketLength : t.status;
      break;
    }
    bool more = true;
    switch (t.lastReply) {
      case c::kFileHeader:
        // A header while a file is still open leaves that one unfinished.
        if (handle_ != 0) {
          Local(e::kBadPacketLength);
          break;
        }
        // The result is not tested here: a failure sets localError, and the top of the loop ends
        // the transfer on it. WriteBlock and CloseTransferFile's errors stop it the same way.
        OpenReceived(t.destPath);
        ShowFileLines();
        break;
      case c::kFileData:
        WriteBlock(t.data);
        ShowCounts();
        break;
      case c::kFileEnd:
        if (handle_ == 0) {
          Local(e::kBadPacketLength);
          break;
        }
        // Only here is a received file closed as complete, and so checked and given its real name.
        if (CloseTransferFile(true) == 0) {
          ++filesCopied_;
          ShowCounts();
        }
        break;
      default:
        more = false;
        break;
    }
    if (!more) break;
  }
  ShowTransferResult();
}

// --- the dialogs ---

void FileTransfer::SendFilesToController() {
  TransferState& t = T();
  DrawFrame(kTitleSend, "Remote's directory:", "Filename (* and ? allowed):", "Controller's directory:");
  // Each round starts from the first field. Esc there leaves the dialog; Esc in a later field sets
  // restart and begins a new round.
  for (int round = 0; round < kMaxFieldRounds; ++round) {
    CloseTransferFile(false);
    if (!link_.IsLinkOpen()) break;
    ZeroState();
    BlankFields();
    // Remote directory.
    std::string rdir;
    int k = fields_.EditText(kFieldColumn, 0, 30, rdir);
    if (k == key::kEsc || !link_.IsLinkOpen()) break;
    if (rdir.empty()) continue;
    // The 12 characters kept free are for the longest name, 8 + 1 + 3.
    if (!disk_.CheckDirectory(rdir) || rdir.size() > kTransferPathChars - 12) continue;
    screen_.UseInfoColor1();
    screen_.PutText(kFieldColumn, 0, rdir);
    // File name.
    bool restart = false, leave = false;
    std::string name;
    for (int ask = 0; ask < kMaxFieldRounds; ++ask) {
      std::string typed;
      k = fields_.EditText(kFieldColumn, 1, 12, typed);
      if (k == key::kEsc) { restart = true; break; }
      if (!link_.IsLinkOpen()) { leave = true; break; }
      if (typed.empty()) continue;
      name = SplitName(typed);
      std::string any;
      uint32_t size = 0;
      if (disk_.FindFirst(rdir + name, &any, &size)) break;
      // An empty name after the loop means that no match was found, and the dialog starts over.
      name.clear();
    }
    if (leave) break;
    if (restart || name.empty()) continue;
    screen_.UseInfoColor1();
    screen_.PutText(kFieldColumn, 1, name);
    screen_.PutTextCentred(35, 5, "Searching...");
    totalFiles_ = 0;
    totalBytes_ = 0;
    std::string found;
    uint32_t size = 0;
    for (bool more = disk_.FindFirst(rdir + name, &found, &size); more && totalFiles_ < kMaxFiles;
         more = disk_.FindNext(&found, &size)) {
      // Counted for display before the last question; SendFiles clears these totals and counts
      // again.
      ++totalFiles_;
      totalBytes_ += size;
    }
    ShowTotals();
    if (keys_.CheckEscape()) continue;
    // Controller directory.
    screen_.RepeatCharAcross(1, 5, ' ', kWindowColumns - 1);
    std::string cdir;
    for (int ask = 0; ask < kMaxFieldRounds; ++ask) {
      std::string typed;
      k = fields_.EditText(kFieldColumn, 2, 30, typed);
      if (k == key::kEsc) { restart = true; break; }
      if (typed.empty()) continue;
      // An error left by the previous try would fail this query too.
      t.localError = 0;
      t.queryPath = typed;
      const uint8_t r = link_.RequestAndWait(c::kDirectoryQuery);
      // Folds the request's result and the Controller's answer into one value: 0 asks again, a
      // failed request starts the dialog over, and no answer leaves it.
      const uint8_t valid = r != 0 ? kRequestFailed : t.directoryValid;
      if (valid == 0) continue;
      if (valid == kRequestFailed) { restart = true; break; }
      if (valid == kNoAnswer) { leave = true; break; }
      cdir = t.directory;
      break;
    }
    if (leave) break;
    if (restart || cdir.empty()) continue;
    if (cdir.back() != '\\') cdir.push_back('\\');
    screen_.UseInfoColor1();
    screen_.PutText(kFieldColumn, 2, cdir);
    SendFiles(rdir, name, cdir);
    break;
  }
  CloseTransferFile(false);
  disk_.Release();
  windows_.CloseWindow();
}

void FileTransfer::FetchFilesFromController() {
  TransferState& t = T();
  DrawFrame(kTitleFetch, "Controller's directory:", "Filename (* and ? allowed):", "Remote's directory:");
  // Besides testing the link, this closes any open file and forces a full refresh through
  // ShowTransferResult, so it is also called for its effect alone.
  auto closed = [&] {
    if (link_.IsLinkOpen()) return false;
    ShowTransferResult();
    return true;
  };
  for (int round = 0; round < kMaxFieldRounds; ++round) {
    CloseTransferFile(false);
    if (closed()) break;
    // What an earlier transfer left would fail every request of this one.
    ZeroState();
    BlankFields();
    std::string cdir;
    int k = fields_.EditText(kFieldColumn, 0, 30, cdir);
    if (k == key::kEsc || closed()) break;
    if (cdir.empty()) continue;
    t.queryPath = cdir;
    // Only an answer of exactly 1 is taken; anything else starts again at the first field.
    if (link_.RequestAndWait(c::kDirectoryQuery) != 0 || t.directoryValid != 1) continue;
    cdir = t.directory;
    if (cdir.empty() || cdir.size() > kTransferPathChars - 12) continue;
    if (cdir.back() != '\\') cdir.push_back('\\');
    screen_.UseInfoColor1();
    screen_.PutText(kFieldColumn, 0, cdir);
    bool restart = false, leave = false;
    std::string name;
    for (int ask = 0; ask < kMaxFieldRounds; ++ask) {
      std::string typed;
      k = fields_.EditText(kFieldColumn, 1, 12, typed);
      if (k == key::kEsc) { restart = true; break; }
      if (typed.empty()) continue;
      if (closed()) { leave = true; break; }
      name = SplitName(typed);
      t.localError = 0;
      t.queryPath = cdir + name;
      if (link_.RequestAndWait(c::kSearchQuery) == 0 && t.searchFiles != 0) {
        // These totals come from the Controller and have to last until FetchFiles shows its
        // counts.
        totalFiles_ = t.searchFiles;
        totalBytes_ = t.searchBytes;
        break;
      }
      name.clear();
      if (!link_.IsLinkOpen()) { closed(); leave = true; break; }
    }
    if (leave) break;
    if (restart || name.empty()) continue;
    screen_.UseInfoColor1();
    screen_.PutText(kFieldColumn, 1, name);
    ShowTotals();
    std::string rdir, rtyped;
    for (int ask = 0; ask < kMaxFieldRounds; ++ask) {
      std::string typed;
      k = fields_.EditText(kFieldColumn, 2, 30, typed);
      if (k == key::kEsc) { restart = true; break; }
      if (closed()) { leave = true; break; }
      if (typed.empty()) continue;
      std::string dir = typed;
      if (!disk_.CheckDirectory(dir)) {
        // Made when the first file arrives; here only tried.
        std::string bare = dir;
        // Takes off the trailing backslash but leaves a root such as "C:\" whole.
        if (bare.size() > 3 && bare.back() == '\\') bare.pop_back();
        if (!disk_.MakeDirectory(bare)) continue;
        // The trial directory goes again, so cancelling leaves nothing behind; OpenReceived makes
        // it when a file comes.
        disk_.RemoveDirectory(bare);
      }
      if (dir.empty() || dir.size() > kTransferPathChars - 12) continue;
      if (dir.back() != '\\') dir.push_back('\\');
      rdir = dir;
      rtyped = typed;
      break;
    }
    if (leave) break;
    if (restart || rdir.empty()) continue;
    // The Controller gets the directory and sees it as typed; the files
    // it names go into its normalised form.
    screen_.UseInfoColor1();
    screen_.PutText(kFieldColumn, 2, rtyped);
    t.localError = 0;
    FetchFiles(cdir, name, rdir, rtyped);
    break;
  }
  // Reached from each way out of the loop, so the file, the disk side and the window are given up
  // whether a transfer ran or not.
  CloseTransferFile(false);
  disk_.Release();
  windows_.CloseWindow();
}

}  // namespace kv
