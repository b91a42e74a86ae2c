#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

// An RGB picture: `pixels` row-major, 0xRRGGBB each.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The picture as a PNG file (8-bit RGB, zlib-compressed). Returns false
// with a message when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const Picture& picture, std::string* error);
// The PNG bytes themselves.
std::vector<uint8_t> EncodePng(const Picture& picture);

}  // namespace host
