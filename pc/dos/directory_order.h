#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/host_dir.h"

namespace pc::dos {

// The order of the entries in each directory, as a FAT directory keeps it:
// an entry stays in the slot it was created in, a deleted entry leaves its
// slot free, and the next entry created takes the first free slot. A host
// directory has no such order, so it is kept here, per host directory, and
// saved in a small index file (in the machine directory, not in the user's
// mapped directory), so DIR and find first/next list the same order in
// every run. Names that appear on the host side take free slots in name
// order when the directory is next listed.
class DirectoryOrder {
 public:
  static constexpr size_t kMaxDirectories = 4096;
  static constexpr size_t kMaxSlots = 65536;

  // `indexFile` empty: the order lasts only as long as this object.
  explicit DirectoryOrder(std::filesystem::path indexFile = {});

  // Sorts `entries` (what the host directory `dir` shows now) into the
  // directory's order, giving new names their slots.
  void Arrange(const std::filesystem::path& dir, std::vector<HostEntry>* entries);
  // A DOS create or make-directory of `name` in `dir`: the first free slot.
  void Add(const std::filesystem::path& dir, const std::string& name);
  bool Knows(const std::filesystem::path& dir) const { return index_.slots.count(Key(dir)) != 0; }
  void Remove(const std::filesystem::path& dir, const std::string& name);
  // Rename inside one directory keeps the slot.
  void Rename(const std::filesystem::path& dir, const std::string& from, const std::string& to);
  // A removed directory forgets its own order; a renamed one keeps it.
  void Forget(const std::filesystem::path& dir);
  void MoveDirectory(const std::filesystem::path& from, const std::filesystem::path& to);

  // The slots of `dir` ("" = free), for tests.
  std::vector<std::string> Slots(const std::filesystem::path& dir) const;

  // Hidden, system and archive bits DOS set on an entry where they differ
  // from a fresh entry's (a file: archive; a directory: none). They live
  // with the entry: a delete drops them, a rename takes them along.
  std::optional<uint8_t> Attributes(const std::filesystem::path& dir, const std::string& name) const;
  void SetAttributes(const std::filesystem::path& dir, const std::string& name, std::optional<uint8_t> bits);

  // The index file's text, and reading it back: lines "D <path>" open a
  // directory, "E <name>" are its slots in order ("E" alone: a free slot),
  // "A <name> <hex>" an entry's attribute bits.
  struct Index {
    std::map<std::string, std::vector<std::string>> slots;
    std::map<std::string, std::map<std::string, uint8_t>> attributes;
    bool operator==(const Index&) const = default;
  };
  static std::string Serialize(const Index& index);
  static Index Parse(std::string_view text);

 private:
  static std::string Key(const std::filesystem::path& dir);
  std::vector<std::string>& SlotsOf(const std::filesystem::path& dir);
  static void Place(std::vector<std::string>& slots, const std::string& name);
  static void Trim(std::vector<std::string>& slots);
  void Save();

  std::filesystem::path file_;
  Index index_;
};

}  // namespace pc::dos
