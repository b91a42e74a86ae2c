// Files both ways in a whole session: RKV on a booted AT, the Remote user
// in its two transfer dialogs, the Controller's engine serving a host
// directory as its C:\. Every file that arrives is byte-identical.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "controller/file_service.h"
#include "pc/core/machine_events.h"
#include "host/keymap.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using scenario::ControllerSide;

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return v;
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The sizes around the 1024-byte block and past the Remote's 63488-byte
// buffer. An empty file is not sent by the Remote (it sends files with
// data), so F0 waits at the Controller and only comes back.
const std::vector<size_t> kSizes = {0, 1, 1023, 1024, 1025, 2500, 204800};

std::string Name(size_t i) { return "F" + std::to_string(i) + ".BIN"; }

// What a run of both dialogs left behind.
struct TransferRun {
  std::string failure;          // the script's, empty when it ran through
  std::vector<std::string> results;  // each dialog's closing message
  std::vector<std::vector<uint8_t>> files;
  fs::path dir, root;
};

// The Remote pushes C:\DATA\*.* to the Controller's C:\IN, then fetches
// C:\`fetchFrom`\*.* into C:\BACK; `noise` (optional) disturbs the line.
// The Controller's `fetchFrom`, other than IN, holds the same files.
// `setup` (optional) sees the Controller and the run's directory before the run.
TransferRun RunBothWays(const std::string& name, ControllerSide::Noise noiseIn = {},
                        ControllerSide::Noise noiseOut = {}, const std::string& fetchFrom = "IN",
                        const std::function<void(ControllerSide&, ctl::FileService&, const fs::path&)>& setup = {}) {
  TransferRun run;
  run.dir = scenario::FreshDir("rkv-transfer-test", name);
  run.root = run.dir / "controller";
  fs::create_directories(run.root / "IN");
  for (size_t i = 0; i < kSizes.size(); ++i) {
    run.files.push_back(Pattern(kSizes[i], unsigned(i)));
    WriteFile(run.dir / "C" / "DATA" / Name(i), run.files.back());
    if (kSizes[i] == 0) WriteFile(run.root / "IN" / Name(i), run.files.back());
    if (fetchFrom != "IN") WriteFile(run.root / fetchFrom / Name(i), run.files.back());
  }

  host::FakeNetwork net;
  MachineOptions o;
  o.machineDir = run.dir.string();
  o.lines.network = &net;
  o.lines.modemListen = "127.0.0.1:" + std::to_string(scenario::kModemPort);
  o.lines.paced = false;
  Machine m(scenario::Builtin("at"), o);
  ctl::FileService service({run.root.string(), false});
  EXPECT_TRUE(service.ok()) << service.error();
  ctl::EngineOptions eo;
  eo.files = &service;
  ControllerSide controller(net, eo);
  controller.SetNoise(std::move(noiseIn), std::move(noiseOut));
  if (setup) setup(controller, service, run.dir);
  // The closing message box of each dialog, as the Remote shows it.
  bool boxUp = false;
  controller.EachPump([&] {
    std::vector<uint8_t> video(4000);
    m.memory().ReadFar(0xB800, 0, video.data(), video.size());
    std::string text;
    for (size_t i = 0; i < video.size(); i += 2) text.push_back(char(video[i]));
    std::string shown;
    for (const char* t : {"File Transfer Complete", "File Transfer Aborted", "Site Error: "}) {
      const size_t at = text.find(t);
      if (at == std::string::npos) continue;
      // "Controller Site Error: ..." or "Remote Site Error: ...", up to the box's edge.
      const size_t from = t[0] == 'S' ? text.rfind(' ', at - 2) + 1 : at;
      shown = text.substr(from, text.find('\xBA', at) - from);
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    }
    // Read, then closed with Enter, as the user at the Remote would.
    if (!shown.empty() && !boxUp) {
      run.results.push_back(shown);
      m.Key(host::Tap(host::kScanEnter));
    }
    boxUp = !shown.empty();
  });
  std::string err;
  EXPECT_TRUE(m.Prepare(&err)) << err;
  controller.Call();

  const std::string text =
      std::string(scenario::kScriptToOfflineMenu) + scenario::kScriptAnswerByHand +
      "wait \"\\x10Diagnostics Main Menu\" 30000\n"
      "advance 2000\n"
      "key r\n"
      "wait \"Copy Files From Remote to Controller\" 10000\n"
      "type \"C:\\\\DATA\"\n"
      "key Enter\n"
      "type \"*.*\"\n"
      "key Enter\n"
      "wait \"Controller's directory:\" 10000\n"
      "advance 500\n"
      "type \"C:\\\\IN\"\n"
      "key Enter\n"
      // The result box is closed by the pump; a noisy line's retries take long.
      "wait \"\\x10Remote send files\" 600000\n"
      "advance 1000\n"
      "key c\n"
      "wait \"Copy Files From Controller to Remote\" 10000\n"
      "type \"C:\\\\" + fetchFrom + "\"\n"
      "key Enter\n"
      // Keys typed ahead of an answer are drained by its wait.
      "wait \"directory: C:\\\\" + fetchFrom + "\\\\\" 60000\n"
      "type \"*.*\"\n"
      "key Enter\n"
      "wait \"Total files:\" 60000\n"
      "advance 500\n"
      "type \"C:\\\\BACK\"\n"
      "key Enter\n"
      "wait \"\\x10Controller send files\" 600000\n";
  auto script = host::ParseScript(text, "transfer.rkv", &err);
  EXPECT_TRUE(script) << err;
  if (!script) return run;
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  m.Run(runner);
  if (getenv("RKV_TRANSFER_DEBUG")) std::cerr << errs.str();
  run.failure = errs.str().substr(0, errs.str().find('\n'));
  return run;
}

TEST(LinkTransferTest, PushedFilesArriveAndComeBackByteIdentical) {
  const TransferRun run = RunBothWays("clean");
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.results, (std::vector<std::string>{"File Transfer Complete", "File Transfer Complete"}));
  for (size_t i = 0; i < kSizes.size(); ++i) {
    SCOPED_TRACE(Name(i));
    EXPECT_EQ(ReadFile(run.root / "IN" / Name(i)), run.files[i]) << "at the Controller";
    EXPECT_EQ(ReadFile(run.dir / "C" / "BACK" / Name(i)), run.files[i]) << "back at the Remote";
  }
}

// A line that flips a bit, drops a byte or inserts one, each about once in
// `every` bytes in each direction, from a fixed seed.
ControllerSide::Noise LineNoise(uint32_t seed, uint32_t every, uint64_t* hits) {
  return [x = seed, every, hits](std::vector<uint8_t>& bytes) mutable {
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + 4);
    for (uint8_t b : bytes) {
      x = x * 1664525u + 1013904223u;
      const uint32_t r = (x >> 8) % (every * 3);
      if (r == 0) {
        out.push_back(uint8_t(b ^ (1u << (x >> 29))));  // flipped
        ++*hits;
      } else if (r == 1) {
        ++*hits;  // dropped
      } else if (r == 2) {
        out.push_back(b);
        out.push_back(uint8_t(x >> 13));  // one inserted after it
        ++*hits;
      } else {
        out.push_back(b);
      }
    }
    bytes.swap(out);
  };
}

// Damage about once in this many bytes, each way: the session lives
// through it. At one in 1000 it mostly ends as not responding, so the
// damage the packets' 8-bit sum misses (about one damaged packet in 256)
// is tested on its own below.
constexpr uint32_t kNoiseEvery = 8000;

// On a noisy line every file that arrives is the file, and every file that
// does not is reported: no partial or wrong file is left under its name.
TEST(LinkTransferTest, NoisyLineDeliversWholeFilesOrReportsThem) {
  uint64_t hitsIn = 0, hitsOut = 0;
  const TransferRun run = RunBothWays("noisy", LineNoise(7, kNoiseEvery, &hitsIn), LineNoise(11, kNoiseEvery, &hitsOut));
  EXPECT_GT(hitsIn + hitsOut, 10u) << "the noise reached the line";
  EXPECT_EQ(run.results.size(), 2u) << run.failure;
  const bool allPushed = !run.results.empty() && run.results[0].rfind("File Transfer Complete", 0) == 0;
  int arrived = 0;
  for (size_t i = 0; i < kSizes.size(); ++i) {
    SCOPED_TRACE(Name(i));
    for (const fs::path& p : {run.root / "IN" / Name(i), run.dir / "C" / "BACK" / Name(i)}) {
      if (!fs::exists(p)) continue;
      EXPECT_TRUE(ReadFile(p) == run.files[i]) << p << " is not the file sent";
      ++arrived;
    }
    if (allPushed) {
      EXPECT_TRUE(fs::exists(run.root / "IN" / Name(i))) << "reported complete";
    }
  }
  EXPECT_GT(arrived, 0);
  std::cerr << "noise: " << hitsIn << " Remote->Controller, " << hitsOut << " Controller->Remote; " << arrived
            << " file copies arrived; results:";
  for (const auto& r : run.results) std::cerr << " [" << r << "]";
  std::cerr << "\n";
}

// A line whose damage the packets' 8-bit sum cannot see: about once in
// `every` bytes of a packet's data, that byte and the next change places.
ControllerSide::Noise SwappingLine(uint32_t seed, uint32_t every, uint64_t* hits) {
  enum class At { kIdle, kLenLo, kLenHi, kData, kSum };
  return [x = seed, every, hits, at = At::kIdle, left = size_t(0)](std::vector<uint8_t>& bytes) mutable {
    for (size_t i = 0; i < bytes.size(); ++i) {
      switch (at) {
        case At::kIdle:
          if (bytes[i] == 0x02) at = At::kLenLo;
          break;
        case At::kLenLo:
          left = bytes[i];
          at = At::kLenHi;
          break;
        case At::kLenHi:
          left |= size_t(bytes[i]) << 8;
          at = left ? At::kData : At::kSum;
          break;
        case At::kData:
          x = x * 1664525u + 1013904223u;
          if ((x >> 8) % every == 0 && left >= 2 && i + 1 < bytes.size() && bytes[i] != bytes[i + 1]) {
            std::swap(bytes[i], bytes[i + 1]);
            ++*hits;
          }
          if (--left == 0) at = At::kSum;
          break;
        case At::kSum:
          at = At::kIdle;
          break;
      }
    }
  };
}

// Damage at one byte in 1000 that every packet's sum lets through, both
// ways: each file that arrives is its source, and a dialog that says
// complete brought every file.
TEST(LinkTransferTest, DamageThePacketSumMissesNeverGivesAWrongFile) {
  uint64_t hitsIn = 0, hitsOut = 0;
  const TransferRun run =
      RunBothWays("swapped", SwappingLine(3, 1000, &hitsIn), SwappingLine(5, 1000, &hitsOut), "OUT");
  EXPECT_GT(hitsIn, 0u) << "the damage reached the line";
  EXPECT_GT(hitsOut, 0u) << "the damage reached the line";
  ASSERT_EQ(run.results.size(), 2u) << run.failure;
  const fs::path pushed = run.root / "IN", fetched = run.dir / "C" / "BACK";
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "pushed" : "fetched");
    const fs::path dir = way == 0 ? pushed : fetched;
    const bool complete = run.results[size_t(way)] == "File Transfer Complete";
    for (size_t i = 0; i < kSizes.size(); ++i) {
      SCOPED_TRACE(Name(i));
      const fs::path p = dir / Name(i);
      if (fs::exists(p)) {
        EXPECT_TRUE(ReadFile(p) == run.files[i]) << p << " is not the file sent; the dialog said "
                                                 << run.results[size_t(way)];
      } else {
        EXPECT_FALSE(complete) << p << " missing";
      }
    }
  }
  std::cerr << "swaps: " << hitsIn << " Remote->Controller, " << hitsOut << " Controller->Remote; results:";
  for (const auto& r : run.results) std::cerr << " [" << r << "]";
  std::cerr << "\n";
}

// The Controller hangs up in the middle of a fetched file: while the
// Remote's disconnect screen waits for its key (the user may quit rkv
// there), its directory holds what was complete and nothing of the rest,
// not even the temporary file.
TEST(LinkTransferTest, AFetchCutOffMidFileLeavesNoTemporaryFile) {
  fs::path back;
  int pumpsAfterEnd = 0;
  bool tempLeft = true;
  const TransferRun run =
      RunBothWays("cut", {}, {}, "OUT", [&](ControllerSide& controller, ctl::FileService& files, const fs::path& dir) {
        back = dir / "C" / "BACK";
        controller.Then([&files] { return files.stats().bytesSent > 100'000; },
                        [&controller] { controller.engine().RequestHangup(); });
        controller.Then([&controller] { return controller.engine().ended(); }, [] {});
        controller.Then([&] { return ++pumpsAfterEnd > 200; },
                        [&] {
                          tempLeft = fs::exists(back / "RKVRECV.$$$");
                          throw MachineHalt{"checked", 0};
                        });
      });
  EXPECT_GT(pumpsAfterEnd, 200) << "the hang-up came";
  EXPECT_FALSE(tempLeft);
  ASSERT_TRUE(fs::exists(back));
  for (const auto& e : fs::directory_iterator(back)) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const size_t i = name.size() > 5 ? size_t(std::stoul(name.substr(1))) : 99;
    ASSERT_LT(i, kSizes.size());
    EXPECT_TRUE(ReadFile(e.path()) == run.files[i]);
  }
}

}  // namespace
}  // namespace pc
