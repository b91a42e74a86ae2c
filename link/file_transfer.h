#pragma once
// Copying files between the Remote's disks and the Controller's over an
// open session: the two Online-menu dialogs and the file loops behind
// them. The disk side comes in through TransferDisk, so the loops run on
// DOS in the program and on a small in-memory disk in tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/file_check.h"
#include "link/remote_link.h"

namespace kv {

class FieldEditor;
class KeyReader;
class Questions;
class Screen;
class WindowManager;

namespace transfer_error {
inline constexpr uint8_t kCantOpen = 0x02;
inline constexpr uint8_t kPathNotFound = 0x03;
inline constexpr uint8_t kNoMemory = 0x08;
inline constexpr uint8_t kComplete = 0x12;
inline constexpr uint8_t kBadPacketLength = 0x18;
inline constexpr uint8_t kWriteError = 0x1D;
inline constexpr uint8_t kReadError = 0x1E;
inline constexpr uint8_t kAborted = 0x80;
}  // namespace transfer_error

// The text a transfer ends with for an error code.
std::string TransferErrorText(uint8_t code);

// Longest path a 61-byte field holds.
inline constexpr size_t kTransferPathChars = 60;

// What the Controller named for a received file, made safe: a plain 8.3
// name, or the chosen directory followed by one; the full path built from
// `remoteDir` ("X:\DIR\"). Empty when refused.
std::string ReceivedFilePath(std::string_view remoteDir, std::string_view named);

class TransferDisk {
 public:
  virtual ~TransferDisk() = default;
  // Normalised in place to "X:\" or "X:\DIR\"; true when it names an
  // existing directory.
  virtual bool CheckDirectory(std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path) = 0;
  virtual bool RemoveDirectory(const std::string& path) = 0;
  // Normal files of non-zero size: "NAME.EXT" and the size.
  virtual bool FindFirst(const std::string& pattern, std::string* name, uint32_t* size) = 0;
  virtual bool FindNext(std::string* name, uint32_t* size) = 0;
  // Handles, 0 = failed.
  virtual uint16_t Create(const std::string& path) = 0;
  virtual uint16_t OpenRead(const std::string& path) = 0;
  // Bytes moved, -1 on an error.
  virtual long Read(uint16_t handle, uint8_t* data, uint16_t count) = 0;
  virtual long Write(uint16_t handle, const uint8_t* data, uint16_t count) = 0;
  virtual bool Close(uint16_t handle) = 0;
  virtual bool Delete(const std::string& path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Room for the transfer buffer; false when there is not that much.
  virtual bool AllocBuffer(uint32_t bytes) = 0;
  virtual void FreeBuffer() = 0;
  // The dialog is over: whatever else it held goes back.
  virtual void Release() {}
};

class FileTransfer {
 public:
  static constexpr uint32_t kMaxBufferBytes = 0xF800;
  static constexpr uint16_t kBlockBytes = 1024;
  // The received file's name until its FileEnd arrives.
  static constexpr char kTemporaryName[] = "RKVRECV.$$$";
  // Pulls of one fetch at most: each moves a block or waits a round.
  static constexpr int kMaxPulls = 1'000'000;
  static constexpr int kMaxFiles = 0x10000;

  FileTransfer(RemoteLink& link, TransferDisk& disk, Screen& screen, WindowManager& windows,
               FieldEditor& fields, KeyReader& keys, Questions& questions);
  ~FileTransfer();

  // The Online menu's two dialogs.
  void SendFilesToController();
  void FetchFilesFromController();

  // The file loops once the fields are filled in, inside a window the
  // dialogs opened; each ends with the result message.
  // `remoteDir` and `controllerDir` in "X:\DIR\" form; `name` as "NAME.EXT".
  void SendFiles(const std::string& remoteDir, const std::string& name, const std::string& controllerDir);
  // `typedRemoteDir` is what the user typed, sent to the Controller as it
  // is; empty: `remoteDir`.
  void FetchFiles(const std::string& controllerDir, const std::string& name, const std::string& remoteDir,
                  const std::string& typedRemoteDir = {});

  uint16_t totalFiles() const { return totalFiles_; }
  uint16_t filesCopied() const { return filesCopied_; }
  uint32_t bytesCopied() const { return bytesCopied_; }
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  TransferState& T() { return link_.session().transfer; }
  void ZeroState();
  bool AllocTransferBuffer();
  uint8_t OpenSource(const std::string& path, uint32_t size);
  uint8_t OpenReceived(const std::string& named);
  uint8_t CloseTransferFile(bool complete);
  void DropReceived();
  uint8_t ReadBlock();
  uint8_t WriteBlock(const std::string& data);
  uint8_t NextSourceFile(bool first);
  void ShowTransferResult();
  void DrawFrame(std::string_view title, std::string_view l0, std::string_view l1, std::string_view l2);
  void BlankFields();
  void ShowTotals();
  void ShowCounts();
  void ShowCopyLabels(bool sending);
  void ShowFileLines();
  uint8_t Local(uint8_t code);

  RemoteLink& link_;
  TransferDisk& disk_;
  Screen& screen_;
  WindowManager& windows_;
  FieldEditor& fields_;
  KeyReader& keys_;
  Questions& questions_;

  // The file in hand.
  uint16_t handle_ = 0;
  bool writing_ = false;
  std::vector<uint8_t> buffer_;
  uint32_t position_ = 0;  // next byte to take or fill
  uint32_t filled_ = 0;    // bytes of the buffer read from disk
  uint32_t fileSize_ = 0, remaining_ = 0, received_ = 0, unread_ = 0;
  std::string tempPath_, targetPath_;
  // The received file's end-to-end check, when its header carried one.
  bool checked_ = false;
  uint32_t expectedCheck_ = 0;
  Crc32 receivedCheck_;
  // The dialog's figures.
  uint16_t totalFiles_ = 0, filesCopied_ = 0;
  uint32_t totalBytes_ = 0, bytesCopied_ = 0;
  std::string pattern_, remoteDir_, typedRemoteDir_, controllerDir_, displayPath_, destPath_;
  bool sending_ = false;
  std::string lastMessage_;
};

}  // namespace kv
