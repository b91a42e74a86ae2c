#pragma once
#include <cstdint>
#include <set>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "modules/command/dos_api.h"

namespace cmd {

// DosApi over the machine's interrupts: INT 21h for DOS, INT 10h for the
// screen. Buffers DOS reads or fills (input line, DTA, paths, the EXEC
// parameter block and tail, file data) live in a scratch area of machine
// memory the interpreter owns.
class IntDosApi : public DosApi {
 public:
  // Scratch layout (offsets in the scratch segment).
  static constexpr uint16_t kLineBuffer = 0x000;  // 0Ah buffer: max, count, 128 bytes
  static constexpr uint16_t kDta = 0x090;
  static constexpr uint16_t kPathA = 0x0C0;
  static constexpr uint16_t kPathB = 0x140;
  static constexpr uint16_t kExecBlock = 0x1C0;
  static constexpr uint16_t kBlankFcb = 0x1D0;
  static constexpr uint16_t kTail = 0x200;
  static constexpr uint16_t kDirBuffer = 0x280;
  static constexpr uint16_t kIoBuffer = 0x300;
  static constexpr uint16_t kIoBufferSize = 0xC00;
  static constexpr uint16_t kCritStub = 0xF00;  // our INT 24h handler's stub
  static constexpr uint16_t kBreakStub = 0xF08;  // our INT 23h handler's stub
  static constexpr uint16_t kScratchParas = 0xF1;
  static constexpr size_t kPathMax = 127;

  IntDosApi(pc::Memory& memory, pc::Cpu& cpu, uint16_t psp)
      : mem_(memory), cpu_(cpu), psp_(psp), owner_(cpu.NewOwner()) {}
  ~IntDosApi() override;
  IntDosApi(const IntDosApi&) = delete;
  IntDosApi& operator=(const IntDosApi&) = delete;

  // Shrinks (or grows) the program's own block to the PSP and the scratch
  // area, so that children get the rest of memory; falls back to a block
  // of its own. Then takes INT 24h (see Aborted). False when DOS has no
  // memory at all.
  bool Init();
  uint16_t scratchSegment() const { return seg_; }

  void Write(std::string_view text) override;
  std::string ReadLine() override;
  char ReadKey() override;
  void ClearScreen() override;
  uint16_t VersionWord() override;
  bool IsDrDos() override;
  uint8_t CurrentDrive() override;
  void SelectDrive(uint8_t drive) override;
  uint16_t CurrentDir(uint8_t drive, std::string* dir) override;
  uint16_t ChangeDir(std::string_view path) override;
  uint16_t MakeDir(std::string_view path) override;
  uint16_t RemoveDir(std::string_view path) override;
  bool FreeSpace(uint8_t drive, uint32_t* bytes) override;
  bool VolumeSerial(uint8_t drive, uint32_t* serial) override;
  uint16_t FindFirst(std::string_view pattern, uint8_t attr, FindEntry* out) override;
  uint16_t FindNext(FindEntry* out) override;
  uint16_t GetAttributes(std::string_view path, uint8_t* attr) override;
  uint16_t Delete(std::string_view path) override;
  uint16_t Rename(std::string_view from, std::string_view to) override;
  uint16_t Open(std::string_view path, uint8_t mode, uint16_t* handle) override;
  uint16_t Create(std::string_view path, uint16_t* handle) override;
  uint16_t Read(uint16_t handle, std::vector<uint8_t>* data, uint16_t max) override;
  uint16_t WriteHandle(uint16_t handle, const uint8_t* data, uint16_t n, uint16_t* written) override;
  uint16_t SeekEnd(uint16_t handle) override;
  uint16_t Close(uint16_t handle) override;
  uint16_t GetFileTime(uint16_t handle, uint16_t* date, uint16_t* time) override;
  uint16_t SetFileTime(uint16_t handle, uint16_t date, uint16_t time) override;
  uint16_t Duplicate(uint16_t handle, uint16_t* copy) override;
  uint16_t ForceDuplicate(uint16_t handle, uint16_t target) override;
  uint16_t Exec(std::string_view path, std::string_view tail, uint8_t* exitCode) override;
  std::vector<uint8_t> ReadEnvironment(size_t* capacity) override;
  bool WriteEnvironment(const std::vector<uint8_t>& bytes) override;
  bool ResizeEnvironment(size_t bytes) override;
  void GetDate(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday) override;
  void GetTime(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths) override;
  bool Aborted() override { return aborted_; }
  void ClearAborted() override { aborted_ = false; }
  void Abandon() override;

 private:
  void OnCriticalError(pc::Regs& r);
  void OnBreak(pc::Regs& r);
  pc::Regs Call(pc::Regs r, uint8_t vector = 0x21);
  static uint16_t Result(const pc::Regs& r) { return r.Cf() ? (r.Ax() ? r.Ax() : 1) : 0; }
  void PutPath(uint16_t off, std::string_view path);
  uint16_t PathCall(uint16_t ax, std::string_view path, pc::Regs* out = nullptr);
  void ReadDta(FindEntry* out);
  size_t EnvironmentCapacity(uint16_t envSeg);

  pc::Memory& mem_;
  pc::Cpu& cpu_;
  uint16_t psp_;
  uint16_t seg_ = 0;
  uint32_t owner_;
  pc::FarPtr previousInt24_;
  bool inChild_ = false;   // a program we started is the current process
  bool aborted_ = false;
  std::set<uint16_t> open_;  // handles the interpreter opened and has not closed
};

}  // namespace cmd
