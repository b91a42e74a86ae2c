#include "pc/dos/directory_order.h"

#include <algorithm>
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

DirectoryOrder::DirectoryOrder(fs::path indexFile) : file_(std::move(indexFile)) {
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::string text;
  text.resize(kMaxIndexBytes);
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  dirs_ = Parse(text);
}

std::string DirectoryOrder::Key(const fs::path& dir) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(dir, ec);
  return (ec ? dir : c).string();
}

std::vector<std::string>& DirectoryOrder::SlotsOf(const fs::path& dir) {
  std::string key = Key(dir);
  auto it = dirs_.find(key);
  if (it != dirs_.end()) return it->second;
  if (dirs_.size() >= kMaxDirectories) dirs_.erase(dirs_.begin());  // bounded: an old one goes
  return dirs_[key];
}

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

void DirectoryOrder::Arrange(const fs::path& dir, std::vector<HostEntry>* entries) {
  std::vector<std::string>& slots = SlotsOf(dir);
  const std::vector<std::string> before = slots;
  std::set<std::string> present;
  for (const HostEntry& e : *entries) present.insert(e.dosName);
  // Names gone since (deleted on the host) free their slots.
  for (std::string& s : slots)
    if (!s.empty() && !present.count(s)) s.clear();
  std::set<std::string> known(slots.begin(), slots.end());
  std::vector<std::string> fresh;
  for (const std::string& n : present)  // a set: name order
    if (!known.count(n)) fresh.push_back(n);
  for (const std::string& n : fresh) Place(slots, n);
  Trim(slots);
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].empty()) rank[slots[i]] = i;
  std::stable_sort(entries->begin(), entries->end(), [&](const HostEntry& a, const HostEntry& b) {
    auto ra = rank.find(a.dosName), rb = rank.find(b.dosName);
    size_t ia = ra == rank.end() ? SIZE_MAX : ra->second, ib = rb == rank.end() ? SIZE_MAX : rb->second;
    return ia < ib;
  });
  if (slots != before) Save();
}

void DirectoryOrder::Add(const fs::path& dir, const std::string& name) {
  std::vector<std::string>& slots = SlotsOf(dir);
  if (std::find(slots.begin(), slots.end(), name) != slots.end()) return;
  Place(slots, name);
  Save();
}

void DirectoryOrder::Remove(const fs::path& dir, const std::string& name) {
  auto it = dirs_.find(Key(dir));
  if (it == dirs_.end()) return;
  auto slot = std::find(it->second.begin(), it->second.end(), name);
  if (slot == it->second.end()) return;
  slot->clear();
  Trim(it->second);
  Save();
}

void DirectoryOrder::Rename(const fs::path& dir, const std::string& from, const std::string& to) {
  std::vector<std::string>& slots = SlotsOf(dir);
  auto slot = std::find(slots.begin(), slots.end(), from);
  if (slot == slots.end()) {
    Place(slots, to);
  } else {
    *slot = to;
  }
  Save();
}

void DirectoryOrder::Forget(const fs::path& dir) {
  if (dirs_.erase(Key(dir))) Save();
}

void DirectoryOrder::MoveDirectory(const fs::path& from, const fs::path& to) {
  auto node = dirs_.extract(Key(from));
  if (node.empty()) return;
  node.key() = Key(to);
  dirs_.insert_or_assign(node.key(), std::move(node.mapped()));
  Save();
}

std::vector<std::string> DirectoryOrder::Slots(const fs::path& dir) const {
  auto it = dirs_.find(Key(dir));
  return it == dirs_.end() ? std::vector<std::string>{} : it->second;
}

std::string DirectoryOrder::Serialize(const std::map<std::string, std::vector<std::string>>& dirs) {
  std::string out;
  for (const auto& [path, slots] : dirs) {
    if (slots.empty() || path.find('\n') != std::string::npos) continue;
    out += "D " + path + "\n";
    for (const std::string& s : slots) out += s.empty() ? "E\n" : "E " + s + "\n";
  }
  return out;
}

std::map<std::string, std::vector<std::string>> DirectoryOrder::Parse(std::string_view text) {
  std::map<std::string, std::vector<std::string>> dirs;
  std::vector<std::string>* cur = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() > 2 && line.substr(0, 2) == "D " && line.size() - 2 <= kMaxPathText) {
      cur = nullptr;
      if (dirs.size() >= kMaxDirectories) break;
      cur = &dirs[std::string(line.substr(2))];
      cur->clear();
    } else if (cur && line == "E") {
      if (cur->size() < kMaxSlots) cur->emplace_back();
    } else if (cur && line.size() > 2 && line.substr(0, 2) == "E ") {
      // Only names DOS could show: anything else in the file is ignored.
      std::string name(line.substr(2));
      auto dos = HostNameToDos(name);
      if (dos && *dos == name && cur->size() < kMaxSlots &&
          std::find(cur->begin(), cur->end(), name) == cur->end())
        cur->push_back(name);
    }
  }
  for (auto& [path, slots] : dirs) Trim(slots);
  return dirs;
}

void DirectoryOrder::Save() {
  if (file_.empty()) return;
  // Written beside and renamed over, so a crash leaves the old index whole.
  fs::path tmp = file_;
  tmp += ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << Serialize(dirs_);
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(tmp, file_, ec);
}

}  // namespace pc::dos
