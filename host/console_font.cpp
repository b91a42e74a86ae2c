/*
 * Turns a PSF1 or PSF2 font file into one flat array of glyph rows and a map from code point to
 * glyph number. Load unpacks the file into memory and hands the bytes to Parse, which checks the
 * header's sizes against the buffer before it copies the glyphs and then fills the map. Glyph
 * looks a code point up in that map and turns the number into an offset in the array, so every
 * number stored must be below the glyph count.
 */
#include "host/console_font.h"

#include <zlib.h>

namespace host {
namespace {

constexpr size_t kMaxFontBytes = 4u << 20;
constexpr uint32_t kMaxGlyphs = 65536;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One UTF-8 sequence from the PSF2 table; false at a malformed one.
bool NextUtf8(const std::vector<uint8_t>& b, size_t& at, char32_t* cp) {
  const uint8_t c = b[at];
  // The lead byte's high bits give the number of bytes that follow: 0xE2 >> 4 is 14, so two. -1
  // marks a byte that cannot start a sequence.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || at + size_t(extra) >= b.size()) return false;
  char32_t v = extra == 0 ? c : char32_t(c & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) v = (v << 6) | (b[at + size_t(i)] & 0x3F);
  at += size_t(extra) + 1;
  *cp = v;
  return true;
}

}  // namespace

std::optional<ConsoleFont> ConsoleFont::Load(const std::filesystem::path& path, std::string* error) {
  gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!f) {
    if (error) *error = "cannot open font " + path.string() + " (Debian package psf-unifont)";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0 && bytes.size() < kMaxFontBytes) bytes.insert(bytes.end(), buf, buf + n);
  gzclose(f);
  // The loop also stops with n above zero when the size limit is reached, so both tests are
  // needed. A file of exactly 4 MiB unpacked is refused too.
  if (n < 0 || bytes.size() >= kMaxFontBytes) {
    if (error) *error = "cannot read font " + path.string();
    return std::nullopt;
  }
  return Parse(bytes, error);
}

std::optional<ConsoleFont> ConsoleFont::Parse(const std::vector<uint8_t>& b, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<ConsoleFont> {
    if (error) *error = std::string("not a usable console font: ") + why;
    return std::nullopt;
  };
  ConsoleFont font;
  size_t tableAt = 0;
  uint32_t count = 0;
  bool psf2 = false, hasTable = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    count = (b[2] & 0x01) ? 512 : 256;
    hasTable = b[2] & 0x06;
    font.height_ = b[3];
    font.bytesPerGlyph_ = b[3];
    // With 256 glyphs of 16 rows the table starts at 4 + 256 * 16 = 4100.
    tableAt = 4 + size_t(count) * font.bytesPerGlyph_;
    if (font.height_ == 0 || tableAt > b.size()) return fail("PSF1 glyphs cut short");
    font.glyphs_.assign(b.begin() + 4, b.begin() + long(tableAt));
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    psf2 = true;
    const uint32_t header = Le32(b, 8), flags = Le32(b, 12);
    count = Le32(b, 16);
    const uint32_t size = Le32(b, 20), height = Le32(b, 24), width = Le32(b, 28);
    // One byte a row means size must equal height. The limits also bound the glyph data to 65536 *
    // 64 bytes.
    if (width != 8 || height == 0 || height > 64 || size != height || count == 0 || count > kMaxGlyphs)
      return fail("only 8-pixel-wide PSF2 fonts");
    hasTable = flags & 1;
    font.height_ = int(height);
    font.bytesPerGlyph_ = size;
    tableAt = size_t(header) + size_t(count) * size;
    if (header < 32 || tableAt > b.size()) return fail("PSF2 glyphs cut short");
    font.glyphs_.assign(b.begin() + long(header), b.begin() + long(tableAt));
  } else {
    return fail("no PSF magic");
  }
  // The Unicode table: per glyph its code points, then a terminator.
  if (hasTable) {
    size_t at = tableAt;
    for (uint32_t g = 0; g < count && at < b.size(); ++g) {
      // Entries after a sequence marker describe combined characters, which a map keyed by single
      // code points cannot hold, so they are skipped up to the terminator.
      bool inSequence = false;
      while (at < b.size()) {
        if (!psf2) {
          if (at + 1 >= b.size()) break;
          const uint16_t v = uint16_t(b[at] | b[at + 1] << 8);
          at += 2;
          if (v == 0xFFFF) break;
          // emplace keeps the first glyph listed when a code point appears twice.
          if (v == 0xFFFE) inSequence = true;
          else if (!inSequence) font.index_.emplace(char32_t(v), g);
        } else {
          const uint8_t c = b[at];
          // 0xFF and 0xFE never occur in UTF-8, so they are tested before decoding.
          if (c == 0xFF) {
            ++at;
            break;
          }
          if (c == 0xFE) {
            ++at;
            inSequence = true;
            continue;
          }
          char32_t cp;
          if (!NextUtf8(b, at, &cp)) return fail("bad Unicode table");
          if (!inSequence) font.index_.emplace(cp, g);
        }
      }
    }
  } else {
    // Without a table, each glyph's number serves as its code point.
    for (uint32_t g = 0; g < count; ++g) font.index_.emplace(char32_t(g), g);
  }
  return font;
}

const uint8_t* ConsoleFont::Glyph(char32_t cp) const {
  auto it = index_.find(cp);
  if (it == index_.end()) it = index_.find(0xFFFD);
  const uint32_t g = it == index_.end() ? 0 : it->second;
  return glyphs_.data() + size_t(g) * bytesPerGlyph_;
}

}  // namespace host
