#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

// A Linux console font (PSF version 1 or 2, gzipped or not) with its
// Unicode table: 8 pixels wide glyphs, one byte a row.
class ConsoleFont {
 public:
  // Where Debian's psf-unifont package puts its 8x16 font.
  static constexpr const char* kDefaultPath = "/usr/share/consolefonts/Unifont-APL8x16.psf.gz";

  static std::optional<ConsoleFont> Load(const std::filesystem::path& path, std::string* error);
  // From the (decompressed) file bytes.
  static std::optional<ConsoleFont> Parse(const std::vector<uint8_t>& bytes, std::string* error);

  int height() const { return height_; }
  // The rows of the glyph for `cp`; the font's U+FFFD (or glyph 0) when it
  // has none.
  const uint8_t* Glyph(char32_t cp) const;

 private:
  int height_ = 0;
  size_t bytesPerGlyph_ = 0;
  std::vector<uint8_t> glyphs_;
  std::unordered_map<char32_t, uint32_t> index_;
};

}  // namespace host
