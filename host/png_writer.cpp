/*
 * Builds a complete PNG in memory and then writes it out in one go. EncodePng puts the signature
 * first and sends the header, the compressed rows and the end mark through Chunk, which frames
 * each one. It does not check the picture: WritePng does so beforehand, and a direct caller must
 * itself supply width * height pixels.
 */
#include "host/png_writer.h"

#include <zlib.h>

#include <fstream>

namespace host {
namespace {

void Be32(std::vector<uint8_t>& out, uint32_t v) {
  // Most significant byte first, as PNG wants: 13 becomes 00 00 00 0D.
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  Be32(out, uint32_t(data.size()));
  // Taken after the length is written, because the checksum covers the type and data but not the
  // length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
  Be32(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> EncodePng(const Picture& p) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, uint32_t(p.width));
  Be32(ihdr, uint32_t(p.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(out, "IHDR", ihdr);
  // Each row: filter byte 0, then R, G, B per pixel.
  std::vector<uint8_t> raw;
  // One filter byte and three bytes per pixel in each row: a 3 by 2 picture needs 2 * (3 * 3 + 1)
  // = 20.
  raw.reserve(size_t(p.height) * (size_t(p.width) * 3 + 1));
  for (int y = 0; y < p.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
      raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  // The worst case for the buffer. compress2 then replaces size with the real length, and the
  // resize cuts off the unused tail.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6);
  z.resize(size);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::filesystem::path& path, const Picture& picture, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) {
    if (error) *error = "nothing to write: the screen has no picture";
    return false;
  }
  const std::vector<uint8_t> bytes = EncodePng(picture);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open also ends up here, since writing to such a stream does nothing and leaves it
  // failed.
  if (!f) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace host
