/*
 * Gives a host directory's entries a lasting order by holding, per canonical path, a list of names
 * in which an empty string marks a free slot, plus a second map for attribute bits. The
 * constructor loads both maps through Parse; from then on the copy in memory leads, and changes go
 * back to the file through Serialize and Save. Arrange reconciles a whole listing with the slots
 * and sorts it, while Add, Remove and Rename follow single changes. They share Place, which fills
 * gaps before it appends, and Trim, which cuts free slots off the end.
 */
#include "pc/dos/directory_order.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace pc::dos {
namespace fs = std::filesystem;

namespace {
constexpr size_t kMaxIndexBytes = 16u << 20;  // far more than kMaxDirectories full ones need
constexpr size_t kMaxPathText = 4096;
}  // namespace

// A missing or unreadable file is no error: the index starts empty.
DirectoryOrder::DirectoryOrder(fs::path indexFile) : file_(std::move(indexFile)) {
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::string text;
  // The buffer is sized to the limit first and cut to what was really read, so bytes past 16 MiB
  // never reach Parse.
  text.resize(kMaxIndexBytes);
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  index_ = Parse(text);
}

// Different spellings of one directory must meet in one map entry. weakly_canonical also takes a
// path whose last parts do not exist, so a directory already gone from the host still yields a
// key; on an error the path is used as given.
std::string DirectoryOrder::Key(const fs::path& dir) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(dir, ec);
  return (ec ? dir : c).string();
}

// Creates an empty list for an unknown directory, so Knows() is true from then on, though
// Serialize leaves empty lists out. The reference stays valid while other directories are added,
// because a std::map does not move its values.
std::vector<std::string>& DirectoryOrder::SlotsOf(const fs::path& dir) {
  std::string key = Key(dir);
  auto it = index_.slots.find(key);
  if (it != index_.slots.end()) return it->second;
  // The one dropped is the first in path order. It goes before the insert, so the new directory
  // cannot be the victim.
  if (index_.slots.size() >= kMaxDirectories) index_.slots.erase(index_.slots.begin());  // bounded: an old one goes
  return index_.slots[key];
}

// Keeps each name in one slot at most. When all kMaxSlots are taken the name gets none, and
// Arrange then lists it after the others.
void DirectoryOrder::Place(std::vector<std::string>& slots, const std::string& name) {
  if (std::find(slots.begin(), slots.end(), name) != slots.end()) return;
  auto free = std::find(slots.begin(), slots.end(), std::string());
  if (free != slots.end()) {
    *free = name;
  } else if (slots.size() < kMaxSlots) {
    slots.push_back(name);
  }
}

void DirectoryOrder::Trim(std::vector<std::string>& slots) {
  while (!slots.empty() && slots.back().empty()) slots.pop_back();
}

// Example: slots A, B, C and a host listing of C, D, A. B is gone, so its slot is cleared; D is
// new and takes that slot; the entries come out as A, D, C.
void DirectoryOrder::Arrange(const fs::path& dir, std::vector<HostEntry>* entries) {
  std::vector<std::string>& slots = SlotsOf(dir);
  // Kept to compare at the end, so that listing an unchanged directory does not rewrite the index
  // file.
  const std::vector<std::string> before = slots;
  std::set<std::string> present;
  for (const HostEntry& e : *entries) present.insert(e.dosName);
  // Names gone since (deleted on the host) free their slots.
  for (std::string& s : slots)
    if (!s.empty() && !present.count(s)) s.clear();
  // Bits of vanished names go too, or a later file of the same name would inherit them.
  bool attrsChanged = false;
  if (auto a = index_.attributes.find(Key(dir)); a != index_.attributes.end()) {
    attrsChanged = std::erase_if(a->second, [&](const auto& kv) { return !present.count(kv.first); }) > 0;
    if (a->second.empty()) index_.attributes.erase(a);
  }
  std::set<std::string> known(slots.begin(), slots.end());
  std::vector<std::string> fresh;
  for (const std::string& n : present)  // a set: name order
    if (!known.count(n)) fresh.push_back(n);
  for (const std::string& n : fresh) Place(slots, n);
  Trim(slots);
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].empty()) rank[slots[i]] = i;
  // Entries without a slot all rank SIZE_MAX, so they come last, and the stable sort leaves them
  // in the order the host gave.
  std::stable_sort(entries->begin(), entries->end(), [&](const HostEntry& a, const HostEntry& b) {
    auto ra = rank.find(a.dosName), rb = rank.find(b.dosName);
    size_t ia = ra == rank.end() ? SIZE_MAX : ra->second, ib = rb == rank.end() ? SIZE_MAX : rb->second;
    return ia < ib;
  });
  if (slots != before || attrsChanged) Save();
}

void DirectoryOrder::Add(const fs::path& dir, const std::string& name) {
  std::vector<std::string>& slots = SlotsOf(dir);
  if (std::find(slots.begin(), slots.end(), name) != slots.end()) return;
  Place(slots, name);
  Save();
}

void DirectoryOrder::Remove(const fs::path& dir, const std::string& name) {
  auto it = index_.slots.find(Key(dir));
  if (it == index_.slots.end()) return;
  auto slot = std::find(it->second.begin(), it->second.end(), name);
  if (slot == it->second.end()) return;
  slot->clear();
  Trim(it->second);
  // Has to follow the slot: a file created later under this name must start without the old bits.
  SetAttributes(dir, name, std::nullopt);
  Save();
}

// A name that has no slot yet is treated as a new entry and takes the first free one.
void DirectoryOrder::Rename(const fs::path& dir, const std::string& from, const std::string& to) {
  std::vector<std::string>& slots = SlotsOf(dir);
  auto slot = std::find(slots.begin(), slots.end(), from);
  if (slot == slots.end()) {
    Place(slots, to);
  } else {
    *slot = to;
  }
  // The old bits are read before they are dropped. Passing them on even when empty also clears
  // anything still stored under the new name.
  auto bits = Attributes(dir, from);
  SetAttributes(dir, from, std::nullopt);
  SetAttributes(dir, to, bits);
  Save();
}

void DirectoryOrder::Forget(const fs::path& dir) {
  // The sum makes both erases run; with || the attributes would stay whenever slots had been
  // erased.
  const bool had = index_.slots.erase(Key(dir)) + index_.attributes.erase(Key(dir)) > 0;
  if (had) Save();
}

std::optional<uint8_t> DirectoryOrder::Attributes(const fs::path& dir, const std::string& name) const {
  auto d = index_.attributes.find(Key(dir));
  if (d == index_.attributes.end()) return std::nullopt;
  auto e = d->second.find(name);
  if (e == d->second.end()) return std::nullopt;
  return e->second;
}

// No value means the entry is dropped, and the directory's map with it once empty. At the
// directory limit a new directory is refused here, not swapped for another as in SlotsOf; names
// already stored can still be changed when their map is full.
void DirectoryOrder::SetAttributes(const fs::path& dir, const std::string& name, std::optional<uint8_t> bits) {
  const std::string key = Key(dir);
  if (!bits) {
    auto d = index_.attributes.find(key);
    if (d == index_.attributes.end() || !d->second.erase(name)) return;
    if (d->second.empty()) index_.attributes.erase(d);
  } else {
    if (!index_.attributes.count(key) && index_.attributes.size() >= kMaxDirectories) return;
    auto& m = index_.attributes[key];
    if (m.size() >= kMaxSlots && !m.count(name)) return;
    m[name] = *bits;
  }
  Save();
}

// Whatever was stored under the target path is replaced. A node handle still counts as non-empty
// after its value is moved out, so the last test tells whether anything was moved.
void DirectoryOrder::MoveDirectory(const fs::path& from, const fs::path& to) {
  auto node = index_.slots.extract(Key(from));
  if (!node.empty()) index_.slots.insert_or_assign(Key(to), std::move(node.mapped()));
  auto attrs = index_.attributes.extract(Key(from));
  if (!attrs.empty()) index_.attributes.insert_or_assign(Key(to), std::move(attrs.mapped()));
  if (!node.empty() || !attrs.empty()) Save();
}

std::vector<std::string> DirectoryOrder::Slots(const fs::path& dir) const {
  auto it = index_.slots.find(Key(dir));
  return it == index_.slots.end() ? std::vector<std::string>{} : it->second;
}

std::string DirectoryOrder::Serialize(const Index& index) {
  std::string out;
  // Paths come from both maps, since a directory can have attribute bits but no slots.
  std::set<std::string> paths;
  for (const auto& [path, slots] : index.slots)
    if (!slots.empty()) paths.insert(path);
  for (const auto& [path, attrs] : index.attributes)
    if (!attrs.empty()) paths.insert(path);
  for (const std::string& path : paths) {
    // The format is one record per line, so a path holding a line break could not be read back.
    if (path.find('\n') != std::string::npos) continue;
    out += "D " + path + "\n";
    if (auto s = index.slots.find(path); s != index.slots.end())
      for (const std::string& name : s->second) out += name.empty() ? "E\n" : "E " + name + "\n";
    if (auto a = index.attributes.find(path); a != index.attributes.end()) {
      for (const auto& [name, bits] : a->second) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", bits);
        out += "A " + name + " " + hex + "\n";
      }
    }
  }
  return out;
}

// Takes any text and skips lines it cannot use. A dropped "E" line leaves no gap: "E A.TXT", "E
// a.txt", "E", "E B" gives the slots A.TXT, free, B.
DirectoryOrder::Index DirectoryOrder::Parse(std::string_view text) {
  Index index;
  std::vector<std::string>* cur = nullptr;
  std::map<std::string, uint8_t>* curAttrs = nullptr;
  // Only names DOS could show: anything else in the file is ignored.
  auto dosName = [](std::string_view n) {
    auto dos = HostNameToDos(n);
    return dos && *dos == n;
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() > 2 && line.substr(0, 2) == "D " && line.size() - 2 <= kMaxPathText) {
      cur = nullptr;
      curAttrs = nullptr;
      if (index.slots.size() >= kMaxDirectories) break;
      std::string path(line.substr(2));
      // Pointers into the maps survive later inserts. A path that appears twice starts over, so
      // its last block counts.
      cur = &index.slots[path];
      cur->clear();
      curAttrs = &index.attributes[path];
      curAttrs->clear();
    } else if (cur && line == "E") {
      if (cur->size() < kMaxSlots) cur->emplace_back();
    } else if (cur && line.size() > 2 && line.substr(0, 2) == "E ") {
      std::string name(line.substr(2));
      if (dosName(name) && cur->size() < kMaxSlots && std::find(cur->begin(), cur->end(), name) == cur->end())
        cur->push_back(name);
    } else if (curAttrs && line.size() > 2 && line.substr(0, 2) == "A ") {
      std::string_view rest = line.substr(2);
      size_t blank = rest.find(' ');
      if (blank == std::string_view::npos) continue;
      std::string name(rest.substr(0, blank));
      std::string hex(rest.substr(blank + 1));
      // Exactly two hex digits are required before std::stoul, which therefore cannot throw. With
      // the mask below, 37 is stored as 26h.
      if (!dosName(name) || hex.size() != 2 || !std::isxdigit(uint8_t(hex[0])) || !std::isxdigit(uint8_t(hex[1])))
        continue;
      // Only hidden, system and archive live here.
      if (curAttrs->size() < kMaxSlots) (*curAttrs)[name] = uint8_t(std::stoul(hex, nullptr, 16) & 0x26);
    }
  }
  // Brings the result to the form Serialize writes, without trailing free slots or empty
  // directories, so an index in that form compares equal after a round trip.
  for (auto it = index.slots.begin(); it != index.slots.end();) {
    Trim(it->second);
    it = it->second.empty() ? index.slots.erase(it) : std::next(it);
  }
  std::erase_if(index.attributes, [](const auto& kv) { return kv.second.empty(); });
  return index;
}

// Failures are silent: the index in memory stays in force and the next change tries again.
void DirectoryOrder::Save() {
  if (file_.empty()) return;
  // Written beside and renamed over, so a crash leaves the old index whole.
  fs::path tmp = file_;
  // += extends the file name itself, so the new file lies in the same directory and the rename
  // need not cross file systems.
  tmp += ".new";
  {
    // The inner block closes the stream, which flushes it, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << Serialize(index_);
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(tmp, file_, ec);
}

}  // namespace pc::dos
