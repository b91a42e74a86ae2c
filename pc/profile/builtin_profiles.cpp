/*
 * Looks up machine profiles in the text table compiled into the program, parses them on request
 * and prints a summary table of them. BuiltinProfile goes through BuiltinProfileNested, which
 * finds the text by name and hands it to the profile parser; nothing parsed is cached.
 * DescribeProfiles walks the names in table order and parses each one the same way. The names are
 * gathered once, on first use.
 */
#include "pc/profile/builtin_profiles.h"

#include <iomanip>
#include <sstream>

#include "pc/profile/builtin_profile_texts.h"
#include "pc/profile/profile_loader.h"

namespace pc {
namespace {

std::string MemoryText(const Profile& p) {
  std::string s = std::to_string(p.baseKb) + " KB";
  // Extended memory is shown only when there is some: "640 KB + 384 KB" against plain "640 KB".
  if (p.extendedKb) s += " + " + std::to_string(p.extendedKb) + " KB";
  return s;
}

std::string CpuText(const Profile& p) {
  std::ostringstream os;
  // Whole megahertz print without decimals, others with two: 8'000'000 gives "8" and 4'772'727
  // gives "4.77".
  os << CpuTypeName(p.cpu) << " " << std::fixed << std::setprecision(p.cpuHz % 1'000'000 ? 2 : 0)
     << double(p.cpuHz) / 1e6 << " MHz";
  if (p.fpu != FpuType::kNone) os << " + " << FpuTypeName(p.fpu);
  if (p.weitek) os << " + weitek";
  return os.str();
}

std::string VideoText(const VideoProfile& v) {
  std::string s(VideoKindName(v.kind));
  if (v.memoryKb) {
    s += ' ';
    s += std::to_string(v.memoryKb);
    s += " KB";
  }
  return s;
}

}  // namespace

const std::vector<std::string>& BuiltinProfileNames() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (size_t i = 0; i < detail::kBuiltinProfileSourceCount; ++i)
      names.emplace_back(detail::kBuiltinProfileSources[i].name);
    return names;
  }();
  return kNames;
}

std::optional<std::string_view> BuiltinProfileText(std::string_view name) {
  for (size_t i = 0; i < detail::kBuiltinProfileSourceCount; ++i)
    if (name == detail::kBuiltinProfileSources[i].name) return detail::kBuiltinProfileSources[i].text;
  return std::nullopt;
}

namespace detail {
// Passes `depth` on to the parser unchanged; BuiltinProfile starts it at 0. An unknown name
// returns nullopt, and the message is built only if `error` is not null.
std::optional<Profile> BuiltinProfileNested(std::string_view name, std::string* error, int depth) {
  auto text = BuiltinProfileText(name);
  if (!text) {
    if (error) {
      std::string list;
      for (const auto& n : BuiltinProfileNames()) list += (list.empty() ? "" : ", ") + n;
      std::string shown;
      // The name may be arbitrary input, so the message shows at most 32 bytes of it, with '?' for
      // bytes outside printable ASCII.
      for (char c : name.substr(0, 32)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
      *error = "unknown built-in profile \"" + shown + "\" (expected one of " + list + ")";
    }
    return std::nullopt;
  }
  auto p = ParseProfileNested(*text, std::string(name) + ".toml", error, depth);
  if (p) p->sourceFile = "built-in " + std::string(name);
  return p;
}
}  // namespace detail

std::optional<Profile> BuiltinProfile(std::string_view name, std::string* error) {
  return detail::BuiltinProfileNested(name, error, 0);
}

std::string DescribeProfiles() {
  struct Row {
    std::string name, description, cpu, video, memory;
  };
  std::vector<Row> rows;
  for (const auto& n : BuiltinProfileNames()) {
    std::string why;
    auto p = BuiltinProfile(n, &why);
    if (!p) {
      // A profile that does not parse still gets a row carrying the reason, so one bad text does
      // not hide the others.
      rows.push_back({n, "(broken: " + why + ")", "", "", ""});
      continue;
    }
    std::string video = VideoText(p->video);
    if (p->secondaryVideo.kind != VideoKind::kNone) video += " + " + VideoText(p->secondaryVideo);
    std::string name = n == kDefaultProfileName ? n + " *" : n;
    rows.push_back({name, p->description, CpuText(*p), video, MemoryText(*p)});
  }
  // The starting widths are the lengths of the first four headings. MEMORY is last on the line and
  // needs no padding.
  size_t w[4] = {4, 11, 3, 5};
  for (const auto& r : rows) {
    w[0] = std::max(w[0], r.name.size());
    w[1] = std::max(w[1], r.description.size());
    w[2] = std::max(w[2], r.cpu.size());
    w[3] = std::max(w[3], r.video.size());
  }
  std::ostringstream os;
  auto line = [&](const Row& r) {
    // setw applies only to the next field, so it is repeated for each padded column, while left
    // stays in force.
    os << std::left << std::setw(int(w[0])) << r.name << "  " << std::setw(int(w[1])) << r.description << "  "
       << std::setw(int(w[2])) << r.cpu << "  " << std::setw(int(w[3])) << r.video << "  " << r.memory << "\n";
  };
  line({"NAME", "DESCRIPTION", "CPU", "VIDEO", "MEMORY"});
  for (const auto& r : rows) line(r);
  os << "* the default profile\n";
  return os.str();
}

}  // namespace pc
