/*
 * Exercises the loader with a real probe module built next to the test executable. One test
 * follows repeated loads of the same file and the release of each; the other fills a temporary
 * directory with files that must be refused, each for its own reason.
 */
#include "pc/dos/module_loader.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

fs::path ProbeModule() { return ModuleLoader::ExecutableModuleDir() / "dos_exec_probe.so"; }

using ::testkit::TempDir;

TEST(ModuleLoader, LoadsATrustedModuleAndCopiesItForASecondLoad) {
  ASSERT_TRUE(fs::exists(ProbeModule())) << ProbeModule();
  ModuleLoader loader(ModuleLoader::ExecutableModuleDir());
  std::unique_ptr<LoadedModule> first, second;
  ASSERT_EQ(loader.Load(ProbeModule(), &first), kErrNone);
  ASSERT_NE(first->entry(), nullptr);
  EXPECT_FALSE(first->privateCopy());

  ASSERT_EQ(loader.Load(ProbeModule(), &second), kErrNone);
  // The count for the probe's path is already 1, which sends this load through a copy.
  EXPECT_TRUE(second->privateCopy());
  EXPECT_NE(second->entry(), first->entry());  // a separate load, own statics
  fs::path copy = second->copyPath();
  EXPECT_TRUE(fs::exists(copy));
  // Releasing the copy deletes its file and drops the count from 2 to 1; the original stays
  // loaded.
  second.reset();
  EXPECT_FALSE(fs::exists(copy));

  // With the first gone too, the next load is the original file again.
  first.reset();
  ASSERT_EQ(loader.Load(ProbeModule(), &first), kErrNone);
  EXPECT_FALSE(first->privateCopy());
}

TEST(ModuleLoader, RefusesAnythingButAnElfModuleInsideTheTrustedDirectory) {
  TempDir tmp;
  fs::path trusted = tmp.path() / "mods";
  fs::path sibling = tmp.path() / "mods2";
  fs::create_directories(trusted);
  fs::create_directories(sibling);
  fs::copy_file(ProbeModule(), trusted / "good.so");
  fs::copy_file(ProbeModule(), sibling / "outside.so");
  fs::copy_file(ProbeModule(), tmp.path() / "above.so");
  // The link sits inside the directory, but its canonical path doesn't, and that path is the one
  // compared.
  fs::create_symlink(ProbeModule(), trusted / "link.so");
  fs::create_symlink(tmp.path() / "above.so", trusted / "uplink.so");
  // Starts with 'n' instead of 7Fh, so it is refused before dlopen; noentry.so below has the four
  // magic bytes and gets as far as dlopen.
  std::ofstream(trusted / "text.so") << "not a module\n";
  { std::ofstream elf(trusted / "noentry.so", std::ios::binary); elf << "\x7F" "ELF and nothing more"; }
  fs::create_directories(trusted / "dir.so");

  ModuleLoader loader(trusted);
  std::unique_ptr<LoadedModule> m;
  EXPECT_EQ(loader.Load(trusted / "good.so", &m), kErrNone);
  // Emptied so that the null checks in the loop show that a failed Load leaves the output pointer
  // alone.
  m.reset();
  struct Case {
    fs::path file;
    const char* why;
  } cases[] = {
      {sibling / "outside.so", "a directory whose name starts like the trusted one"},
      {tmp.path() / "above.so", "the parent directory"},
      {trusted / ".." / "above.so", "a path that climbs out"},
      {trusted / "link.so", "a symlink to a module elsewhere"},
      {trusted / "uplink.so", "a symlink to a module just outside"},
      {trusted / "text.so", "a file without the ELF magic"},
      {trusted / "noentry.so", "an ELF file dlopen rejects"},
      {trusted / "dir.so", "a directory"},
      {trusted / "missing.so", "a file that does not exist"},
  };
  for (const Case& k : cases) {
    std::string why;
    EXPECT_EQ(loader.Load(k.file, &m, &why), kErrBadFormat) << k.why;
    EXPECT_EQ(m, nullptr) << k.why;
    // The reason must be filled in whether the path check or dlopen refused the file.
    EXPECT_FALSE(why.empty()) << k.why;
  }
  // A loader whose trusted directory does not exist trusts nothing.
  ModuleLoader none(tmp.path() / "absent");
  // The constructor can't resolve the missing directory and leaves its path empty, so even a
  // genuine module is refused.
  EXPECT_EQ(none.Check(ProbeModule()), kErrBadFormat);
}

}  // namespace
}  // namespace pc::dos
