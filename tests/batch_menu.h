#pragma once
// The Tests menu's "Batch testing": run a batch test file, or create and
// edit one as a tree of the catalogue with its settings and devices.
#include <cstdint>
#include <string>

#include "overlay/client/service_client.h"
#include "overlay/records/batch_file.h"
#include "tests/test_runner.h"

namespace kv {

inline constexpr size_t kBatchPathLimit = 80;

// "C:\RKV\" + "NAME" + ".KVB": the typed path completed with the current
// drive, the program's directory and the extension. Empty when too long.
std::string CompleteBatchPath(std::string_view typed, char currentDrive, std::string_view programDirectory);

class BatchMenu {
 public:
  static constexpr int kStepLimit = 100000;
  static constexpr int kAskLimit = 1000;

  // `batch`: the overlay's copy of the record; `fileBuffer`: room for a
  // whole file image in the overlay's memory.
  BatchMenu(ServiceClient& client, TestRunner& runner, BatchFile& batch, pc::FarPtr fileBuffer,
            std::string programDirectory)
      : client_(client), r_(runner), batch_(batch), fileBuffer_(fileBuffer), directory_(std::move(programDirectory)) {}

  void Run();
  bool AskBatchFileName(int row, bool mustExist);
  // 1 with the record holding the file (or a new one), 0 when an existing
  // file is not a batch file.
  bool LoadBatchFile();
  bool SaveBatchFile();
  void RunBatchFile();
  void EditBatchFile();
  void EditBatchDevices(bool printOnly);

 private:
  void DrawEntries(int first);
  // F10: the entries, then the settings and the devices, print-only.
  void PrintBatchFile();

  ServiceClient& client_;
  TestRunner& r_;
  BatchFile& batch_;
  pc::FarPtr fileBuffer_;
  std::string directory_;
  uint16_t lastChoice_ = 1;
};

}  // namespace kv
