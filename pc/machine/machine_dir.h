#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// A machine's host directory: drive C: (C/), the CMOS contents, disk images.
class MachineDir {
 public:
  // `dir` empty: $XDG_DATA_HOME/rkv/<profile>, or ~/.local/share/rkv/<profile>.
  static std::filesystem::path DefaultFor(const std::string& profileName);

  explicit MachineDir(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path DriveC() const { return root_ / "C"; }

  // Creates the directory and C/. Returns false with a message on failure.
  bool Prepare(std::string* error) const;

  std::optional<std::vector<uint8_t>> LoadCmos() const;
  bool SaveCmos(const std::vector<uint8_t>& bytes, std::string* error) const;

 private:
  std::filesystem::path root_;
};

}  // namespace pc
