#pragma once
// The configuration file editor: CONFIG.SYS, AUTOEXEC.BAT or any text
// file listed line by line; a line is changed, inserted or deleted and the
// file rewritten at once. The rewrite goes through a file beside the
// original, which replaces it only once it is complete; every line the
// user did not touch keeps its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "overlay/client/service_client.h"
#include "utilities/file_utilities.h"

namespace kv {

// The file beside `path` that a rewrite goes through: the last name's
// extension replaced by `extension` (".SN$"), or appended when it has
// none; ".SN%" when that would be `path` itself.
std::string IntermediateName(const std::string& path, const std::string& extension = ".SN$");

// A line change: replace, insert before, or delete line `index`.
enum class LineChange { kReplace = 0, kInsert = 1, kDelete = -1 };

// Where the lines of a file start; a line ends after its LF or at the end.
struct LineTable {
  static constexpr size_t kMaxLines = 1022;
  std::vector<uint32_t> starts;
  uint32_t fileSize = 0;
  uint32_t textEnd = 0;   // before a closing end-of-file mark
  bool endsOpen = false;  // the last line has no LF
  bool exists = false;
  // Bytes [start, end) of line `index` (the end entry is empty).
  uint32_t Start(size_t index) const { return index < starts.size() ? starts[index] : fileSize; }
  uint32_t End(size_t index) const { return index + 1 < starts.size() ? starts[index + 1] : textEnd; }
};

class ConfigEditor {
 public:
  ConfigEditor(ServiceClient& c, const FileWork& work, pc::FarPtr block) : c_(c), work_(work), block_(block) {}

  // The Files menu's third item: the pick list of files, until it is left.
  void Run(int menuColumn);
  void Listing(int row, const std::string& path);

  // Rewrites the file with line `index` changed to `text`; false when the
  // original was kept (an error line says why).
  bool SaveLineChange(size_t index, LineChange mode, const std::string& text);
  bool Load();
  const LineTable& table() const { return table_; }
  void SetFileName(const std::string& path) { fileName_ = path; }

 private:
  void EditNamed(int column, int row, const char* name);
  void AskFileName(int column, int row);
  std::string ReadLineText(size_t index, size_t max);
  bool EditLine(size_t index, const std::string& title, std::string* text);
  void Error(const std::string& text);

  ServiceClient& c_;
  FileWork work_;
  pc::FarPtr block_;
  std::string fileName_;
  LineTable table_;
  bool insertMode_ = true;
};

}  // namespace kv
