#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "pc/dos/dos_errors.h"
#include "pc/dos/program.h"

namespace pc::dos {

class ModuleLoader;

// A program module loaded for one run. Unloads (and removes its private
// copy, if it has one) when destroyed.
class LoadedModule {
 public:
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  ProgramEntry entry() const { return entry_; }
  // What the module declares its image needs; 0 when it declares nothing.
  uint16_t paragraphs() const { return paragraphs_; }
  const std::filesystem::path& source() const { return source_; }  // canonical
  bool privateCopy() const { return !copy_.empty(); }
  const std::filesystem::path& copyPath() const { return copy_; }

 private:
  friend class ModuleLoader;
  LoadedModule() = default;
  ModuleLoader* loader_ = nullptr;
  void* handle_ = nullptr;
  ProgramEntry entry_ = nullptr;
  uint16_t paragraphs_ = 0;
  std::filesystem::path source_;
  std::filesystem::path copy_;
};

// Loads program modules with dlopen. Only ELF files whose real location
// (symlinks followed) lies inside the trusted module directory are run;
// anything else is "bad format" and nothing is loaded. A module that is
// already loaded (a shell run from inside itself) is loaded again from a
// private copy, so every run starts with fresh statics.
class ModuleLoader {
 public:
  explicit ModuleLoader(std::filesystem::path trustedDir);
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  const std::filesystem::path& trustedDir() const { return trusted_; }

  // Error 11 unless `hostPath` is a module this loader would run; on
  // success `canonical` (if given) is its real path.
  DosError Check(const std::filesystem::path& hostPath,
                 std::filesystem::path* canonical = nullptr) const;
  // Error 11 also when dlopen fails or the entry symbol is missing; `why`
  // (if given) then says what failed.
  DosError Load(const std::filesystem::path& hostPath, std::unique_ptr<LoadedModule>* out,
                std::string* why = nullptr);

  // The directory of the running executable, where the program modules
  // are built.
  static std::filesystem::path ExecutableModuleDir();

 private:
  friend class LoadedModule;
  void Release(LoadedModule& m);
  std::filesystem::path CopyDir();

  std::filesystem::path trusted_;  // canonical, empty when it does not exist
  std::filesystem::path copyDir_;  // made on first need
  uint64_t copies_ = 0;
  std::unordered_map<std::string, int> loaded_;  // canonical path -> live loads
};

}  // namespace pc::dos
