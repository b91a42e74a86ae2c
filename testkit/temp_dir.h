#pragma once
// A directory of the test's own under the system's temporary directory,
// made empty and removed with everything in it when the object goes. The
// name carries the process id and a serial, so parallel tests never meet.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace testkit {

class TempDir {
 public:
  explicit TempDir(const std::string& name = "dir")
      : path_(std::filesystem::temp_directory_path() /
              ("rkv-test-" + std::to_string(::getpid()) + "-" + std::to_string(Serial()) + "-" + Safe(name))) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }
  std::string string() const { return path_.string(); }

 private:
  static int Serial() {
    static std::atomic<int> next{0};
    return ++next;
  }
  // Test names may hold '/' (parameterised tests): one path component.
  static std::string Safe(std::string name) {
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    return name;
  }
  std::filesystem::path path_;
};

}  // namespace testkit
