// Runs the transcripts in transcripts/: bytes in, what the receiver and the
// screen decoder make of them out. See transcripts/README.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "link/protocol/packet.h"
#include "link/protocol/screen_decoder.h"

namespace protocol {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Hex(std::istringstream& in) {
  Bytes out;
  std::string word;
  while (in >> word) out.push_back(uint8_t(std::stoul(word, nullptr, 16)));
  return out;
}

std::string Show(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", unsigned(x));
    s += buf;
  }
  return s;
}

std::vector<fs::path> Transcripts(const std::string& ext) {
  std::vector<fs::path> out;
  const char* root = std::getenv("RKV_SOURCE_DIR");
  if (!root) return out;
  for (const auto& e : fs::directory_iterator(fs::path(root) / "link/protocol/transcripts"))
    if (e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every receiver report but "need more", in the transcript's words.
std::vector<std::string> Receive(const Bytes& in) {
  std::vector<std::string> events;
  PacketParser parser;
  for (uint8_t b : in) {
    switch (parser.Feed(b)) {
      case PacketParser::Result::kNeedMore: break;
      case PacketParser::Result::kJunk: events.push_back("junk"); break;
      case PacketParser::Result::kBadChecksum: events.push_back("bad-checksum"); break;
      case PacketParser::Result::kBadLength: events.push_back("bad-length"); break;
      case PacketParser::Result::kPacket: {
        Bytes data(parser.Data().begin(), parser.Data().end());
        events.push_back("packet " + Show(data));
        break;
      }
    }
  }
  return events;
}

TEST(ProtocolTranscripts, PacketFraming) {
  const auto files = Transcripts(".packets");
  if (files.empty()) GTEST_SKIP() << "RKV_SOURCE_DIR not set (run through CTest)";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream f(file);
    Bytes in;
    std::vector<std::string> want;
    std::string line;
    while (std::getline(f, line)) {
      std::istringstream words(line);
      std::string verb;
      if (!(words >> verb) || verb[0] == '#') continue;
      if (verb == "in") {
        const Bytes more = Hex(words);
        in.insert(in.end(), more.begin(), more.end());
      } else if (verb == "out") {
        std::string what;
        words >> what;
        want.push_back(what == "packet" ? "packet " + Show(Hex(words)) : what);
      } else {
        ADD_FAILURE() << "unknown line: " << line;
      }
    }
    EXPECT_EQ(Receive(in), want);
  }
}

TEST(ProtocolTranscripts, ScreenUpdates) {
  const auto files = Transcripts(".screen");
  if (files.empty()) GTEST_SKIP() << "RKV_SOURCE_DIR not set (run through CTest)";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream f(file);
    ScreenState screen;
    std::optional<size_t> used;
    size_t updateBytes = 0;
    bool checked = true;  // the last update's outcome was looked at
    std::string line;
    int lineNo = 0;
    while (std::getline(f, line)) {
      ++lineNo;
      SCOPED_TRACE("line " + std::to_string(lineNo));
      std::istringstream words(line);
      std::string verb;
      if (!(words >> verb) || verb[0] == '#') continue;
      if (verb == "update") {
        EXPECT_TRUE(checked || used) << "an update was refused unexpectedly";
        const Bytes update = Hex(words);
        updateBytes = update.size();
        used = DecodeScreenUpdate(update, screen);
        checked = false;
        continue;
      }
      if (verb == "reject") {
        EXPECT_FALSE(used) << "the update was taken";
        checked = true;
        continue;
      }
      if (!checked) {
        // Anything else looks at a screen the update must have changed whole.
        EXPECT_EQ(used, std::optional<size_t>(updateBytes));
        checked = true;
      }
      if (verb == "chars" || verb == "attrs") {
        size_t cell = 0;
        words >> cell;
        const Bytes want = Hex(words);
        Bytes got;
        for (size_t i = 0; i < want.size() && cell + i < size_t(kScreenCells); ++i)
          got.push_back(screen.cells[(cell + i) * 2 + (verb == "attrs" ? 1 : 0)]);
        EXPECT_EQ(Show(got), Show(want));
      } else if (verb == "cursor") {
        int column = 0, row = 0;
        words >> column >> row;
        EXPECT_EQ(screen.cursorColumn, column);
        EXPECT_EQ(screen.cursorRow, row);
      } else {
        ADD_FAILURE() << "unknown line: " << line;
      }
    }
    EXPECT_TRUE(checked || used) << "the last update was refused unexpectedly";
  }
}

}  // namespace
}  // namespace protocol
