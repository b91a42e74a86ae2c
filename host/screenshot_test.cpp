// Screenshots: the console font's Unicode table, text cells in the font
// with their colours, graphics through the palette, and the PNG encoding.

#include "host/screenshot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "testkit/temp_dir.h"

namespace host {
namespace {

// A PSF1 font of 256 glyphs, 4 rows each: glyph g's rows are all g, and
// the table maps glyph 0x41 to U+0041 and glyph 0x10 to U+25BA (CP437 10h).
std::vector<uint8_t> TinyFont() {
  std::vector<uint8_t> b = {0x36, 0x04, 0x02, 4};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 4; ++r) b.push_back(uint8_t(g));
  for (int g = 0; g < 256; ++g) {
    auto put = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    if (g == 0x41) put(0x41);
    if (g == 0x10) put(0x25BA);
    if (g == 0x3F) put(0xFFFD);
    put(0xFFFF);
  }
  return b;
}

// The RGB pixels of a PNG written by EncodePng (one IDAT, filter 0).
std::vector<uint32_t> DecodeOurPng(const std::vector<uint8_t>& png, int w, int h) {
  size_t at = 8;
  std::vector<uint8_t> z;
  while (at + 8 <= png.size()) {
    const uint32_t len = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
    if (type == "IDAT") z.insert(z.end(), png.begin() + long(at) + 8, png.begin() + long(at) + 8 + len);
    at += 12 + len;
  }
  std::vector<uint8_t> raw(size_t(h) * (size_t(w) * 3 + 1));
  uLongf size = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, z.data(), uLong(z.size())), Z_OK);
  std::vector<uint32_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &raw[size_t(y) * (size_t(w) * 3 + 1) + 1 + size_t(x) * 3];
      px.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  return px;
}

TEST(ScreenshotTest, TextCellsUseTheFontsUnicodeGlyphsAndTextColours) {
  std::string err;
  auto font = ConsoleFont::Parse(TinyFont(), &err);
  ASSERT_TRUE(font) << err;
  EXPECT_EQ(font->Glyph(U'A')[0], 0x41);
  EXPECT_EQ(font->Glyph(0x25BA)[0], 0x10);
  EXPECT_EQ(font->Glyph(0x1234)[0], 0x3F);  // no glyph: the replacement's
  ScreenView s;
  s.cols = 2;
  s.rows = 1;
  s.cells = {uint16_t(0x1E41), uint16_t(0x9F10)};  // 'A' yellow on blue; 10h white on blue, blinking
  s.cursorVisible = false;
  Picture p = RenderScreen(s, &*font);
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 4);
  // 41h = 01000001b: pixels 1 and 7 are foreground.
  EXPECT_EQ(p.pixels[0], 0x0000AAu);
  EXPECT_EQ(p.pixels[1], 0xFFFF55u);
  EXPECT_EQ(p.pixels[7], 0xFFFF55u);
  // 10h = 00010000b at pixel 3 of the second cell; with blink on, the
  // background's bit 3 blinks instead of brightening.
  EXPECT_EQ(p.pixels[8 + 3], 0xFFFFFFu);
  EXPECT_EQ(p.pixels[8 + 0], 0x0000AAu);
  s.blinkEnabled = false;
  EXPECT_EQ(RenderScreen(s, &*font).pixels[8], 0x5555FFu);
  // The cursor: an underline in the foreground colour.
  s.cursorVisible = true;
  s.cursorRow = 0;
  s.cursorCol = 0;
  Picture c = RenderScreen(s, &*font);
  EXPECT_EQ(c.pixels[3 * 16 + 0], 0xFFFF55u);
  EXPECT_EQ(c.pixels[0], 0x0000AAu);
}

TEST(ScreenshotTest, GraphicsGoThroughThePaletteIntoThePng) {
  ScreenView s;
  s.text = false;
  s.width = 3;
  s.height = 2;
  s.pixels = {0, 1, 2, 2, 1, 0};
  s.rgb[0] = 0x000000;
  s.rgb[1] = 0x12AB34;
  s.rgb[2] = 0xFFFFFF;
  testkit::TempDir dir("shot");
  std::string err;
  const auto path = dir / "g.png";
  ASSERT_TRUE(Screenshot(s, path.string(), &err)) << err;
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  ASSERT_EQ(bytes[1], 'P');
  EXPECT_EQ(DecodeOurPng(bytes, 3, 2), (std::vector<uint32_t>{0, 0x12AB34, 0xFFFFFF, 0xFFFFFF, 0x12AB34, 0}));
  EXPECT_FALSE(Screenshot(s, (dir / "no" / "such" / "dir.png").string(), &err));
}

TEST(ScreenshotTest, MalformedFontsAreRefused) {
  std::string err;
  EXPECT_FALSE(ConsoleFont::Parse({0x36, 0x04, 0x00, 16, 1, 2}, &err));  // glyphs cut short
  EXPECT_FALSE(ConsoleFont::Parse({1, 2, 3}, &err));
  std::vector<uint8_t> psf2(32, 0);
  psf2[0] = 0x72; psf2[1] = 0xB5; psf2[2] = 0x4A; psf2[3] = 0x86;
  psf2[8] = 32;
  psf2[16] = 0xFF; psf2[17] = 0xFF; psf2[18] = 0xFF; psf2[19] = 0x7F;  // a huge count
  psf2[20] = 16; psf2[24] = 16; psf2[28] = 8;
  EXPECT_FALSE(ConsoleFont::Parse(psf2, &err));
  EXPECT_FALSE(ConsoleFont::Load("/nonexistent/font.psf", &err));
}

}  // namespace
}  // namespace host
