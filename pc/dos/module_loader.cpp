/*
 * Runs program modules as shared objects: a path is resolved and checked against one directory,
 * opened with dlopen, and handed out as a LoadedModule holding its entry point. Loader and modules
 * share the loaded_ counts, keyed by canonical path, which decide whether a load opens the file
 * itself or a private copy. A module's destructor calls back into its loader, so the loader must
 * outlive the modules it hands out.
 */
#include "pc/dos/module_loader.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

namespace pc::dos {

namespace fs = std::filesystem;

LoadedModule::~LoadedModule() {
  // loader_ is set only once a load has succeeded, so a module dropped halfway through Load
  // releases nothing here.
  if (loader_) loader_->Release(*this);
}

ModuleLoader::ModuleLoader(fs::path trustedDir) {
  std::error_code ec;
  fs::path canon = fs::canonical(trustedDir, ec);
  if (!ec && fs::is_directory(canon, ec)) trusted_ = canon;
}

ModuleLoader::~ModuleLoader() {
  if (!copyDir_.empty()) {
    std::error_code ec;
    fs::remove_all(copyDir_, ec);
  }
}

fs::path ModuleLoader::ExecutableModuleDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

DosError ModuleLoader::Check(const fs::path& hostPath, fs::path* canonical) const {
  // An empty path has no components to mismatch, so without this test the prefix comparison below
  // would accept every file.
  if (trusted_.empty()) return kErrBadFormat;
  std::error_code ec;
  fs::path canon = fs::canonical(hostPath, ec);
  if (ec || !fs::is_regular_file(canon, ec)) return kErrBadFormat;
  // Inside the trusted directory component by component, so a sibling
  // such as "bin2" next to "bin" does not pass.
  auto [t, c] = std::mismatch(trusted_.begin(), trusted_.end(), canon.begin(), canon.end());
  if (t != trusted_.end() || c == canon.end()) return kErrBadFormat;
  std::ifstream in(canon, std::ios::binary);
  char magic[4] = {};
  if (!in.read(magic, 4) || magic[0] != 0x7F || magic[1] != 'E' || magic[2] != 'L' ||
      magic[3] != 'F')
    return kErrBadFormat;
  if (canonical) *canonical = canon;
  return kErrNone;
}

fs::path ModuleLoader::CopyDir() {
  if (copyDir_.empty()) {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "rkv-modules-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure copyDir_ stays empty, and the next call tries
    // again.
    if (mkdtemp(tmpl.data())) copyDir_ = tmpl;
  }
  return copyDir_;
}

DosError ModuleLoader::Load(const fs::path& hostPath, std::unique_ptr<LoadedModule>* out,
                            std::string* why) {
  auto fail = [&](std::string msg) {
    if (why) *why = std::move(msg);
    return kErrBadFormat;
  };
  fs::path canon;
  if (Check(hostPath, &canon)) return fail(hostPath.string() + ": not a trusted program module");

  std::unique_ptr<LoadedModule> m(new LoadedModule);
  m->source_ = canon;
  fs::path file = canon;
  if (loaded_.count(canon.string())) {
    // dlopen of a path already open hands back the same copy, statics and
    // all; a copy under another name is a separate load.
    fs::path dir = CopyDir();
    if (dir.empty()) return fail("cannot make a directory for module copies");
    // copies_ only counts up, so names don't repeat within a loader: x.so is copied as x-1.so,
    // then x-2.so.
    file = dir / (canon.stem().string() + "-" + std::to_string(++copies_) + canon.extension().string());
    std::error_code ec;
    fs::copy_file(canon, file, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(file.string() + ": " + ec.message());
    m->copy_ = file;
  }
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a run; RTLD_LOCAL
  // keeps one module's symbols from resolving another's.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* err = dlerror();
    std::string msg = err ? err : "dlopen failed";
    if (!m->copy_.empty()) {
      std::error_code ec;
      fs::remove(m->copy_, ec);
    }
    return fail(msg);
  }
  auto entry = reinterpret_cast<ProgramEntry>(dlsym(h, kProgramEntrySymbol));
  if (!entry) {
    dlclose(h);
    if (!m->copy_.empty()) {
      std::error_code ec;
      fs::remove(m->copy_, ec);
    }
    return fail(canon.string() + ": no program entry");
  }
  m->handle_ = h;
  m->entry_ = entry;
  // Optional symbol, read by value because its address is gone after dlclose.
  if (auto* need = static_cast<const uint16_t*>(dlsym(h, kProgramParagraphsSymbol))) m->paragraphs_ = *need;
  m->loader_ = this;
  // Copies count under the original's path too, so the original isn't reopened while any copy is
  // live.
  ++loaded_[canon.string()];
  *out = std::move(m);
  return kErrNone;
}

void ModuleLoader::Release(LoadedModule& m) {
  if (m.handle_) dlclose(m.handle_);
  m.handle_ = nullptr;
  m.entry_ = nullptr;
  if (!m.copy_.empty()) {
    std::error_code ec;
    fs::remove(m.copy_, ec);
  }
  auto it = loaded_.find(m.source_.string());
  // At zero the entry goes, and the next load opens the original file again.
  if (it != loaded_.end() && --it->second <= 0) loaded_.erase(it);
}

}  // namespace pc::dos
