// Throughput of file reads and writes through INT 21h 3Fh/40h against plain
// host I/O of the same sizes, in the same run and the same directory.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_state.h"
#include "pc/dos/file_system.h"

namespace {

using Steady = std::chrono::steady_clock;
// Both chunk sizes used in main must divide this evenly, since the loops step by chunk until they
// reach it: 4096 gives 256 calls per pass, 32768 gives 32.
constexpr uint32_t kFileBytes = 1u << 20;
constexpr int kReps = 20;
// Real-mode segments, so kData starts at linear 0x20000, 64 KB above kPsp.
constexpr uint16_t kPsp = 0x1000, kData = 0x2000;

double Seconds(Steady::time_point a, Steady::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Members are built in declaration order, and files is constructed from the four above it, so it
// has to stay last.
struct Dos {
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu{mem, clock, pc::CpuType::k80386};
  pc::dos::DosState state;
  pc::dos::FileSystem files{mem, cpu, clock, state, nullptr};

  // Loads the registers, runs the call directly through files.Int21 and returns AX. A set carry
  // flag ends the whole run, so no figure is printed from a pass with a failed call.
  uint16_t Call(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx) {
    pc::Regs r;
    r.SetAh(ah);
    r.SetAl(al);
    r.SetBx(bx);
    r.SetCx(cx);
    r.SetDx(dx);
    r.ds = kData;
    files.Int21(r);
    if (r.Cf()) {
      std::fprintf(stderr, "INT 21h AH=%02Xh failed: %u\n", ah, r.Ax());
      std::exit(1);
    }
    return r.Ax();
  }
  uint16_t OpenPath(uint8_t ah, uint8_t al, const char* path) {
    // The extra byte is the terminating NUL. The path lies at kData:0 and the transfer buffer at
    // kData:0x100, so the two don't overlap, and a 32768-byte chunk ends at 0x80FF, inside the
    // segment.
    mem.WriteFar(kData, 0, path, std::strlen(path) + 1);
    return Call(ah, al, 0, 0, 0);
  }
};

// Seconds for kReps passes of writing, then reading, 1 MB in `chunk` calls.
std::pair<double, double> DosPass(Dos& d, uint16_t chunk) {
  double w = 0, r = 0;
  for (int rep = 0; rep < kReps; ++rep) {
    auto t0 = Steady::now();
    uint16_t h = d.OpenPath(0x3C, 0, "C:\\BENCH.DAT");
    for (uint32_t done = 0; done < kFileBytes; done += chunk) d.Call(0x40, 0, h, chunk, 0x100);
    // The close falls inside the timed span, as it does in HostPass, so both sides pay for open,
    // transfer and close.
    d.Call(0x3E, 0, h, 0, 0);
    auto t1 = Steady::now();
    h = d.OpenPath(0x3D, 0, "C:\\BENCH.DAT");
    for (uint32_t done = 0; done < kFileBytes; done += chunk) d.Call(0x3F, 0, h, chunk, 0x100);
    d.Call(0x3E, 0, h, 0, 0);
    auto t2 = Steady::now();
    w += Seconds(t0, t1);
    r += Seconds(t1, t2);
  }
  return {w, r};
}

// Mirrors DosPass step by step; a short or failed transfer ends the run.
std::pair<double, double> HostPass(const std::filesystem::path& file, uint16_t chunk) {
  std::vector<char> buf(chunk, 'x');
  double w = 0, r = 0;
  for (int rep = 0; rep < kReps; ++rep) {
    auto t0 = Steady::now();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    for (uint32_t done = 0; done < kFileBytes; done += chunk)
      if (::write(fd, buf.data(), chunk) != chunk) std::exit(1);
    ::close(fd);
    auto t1 = Steady::now();
    fd = ::open(file.c_str(), O_RDONLY);
    for (uint32_t done = 0; done < kFileBytes; done += chunk)
      if (::read(fd, buf.data(), chunk) != chunk) std::exit(1);
    ::close(fd);
    auto t2 = Steady::now();
    w += Seconds(t0, t1);
    r += Seconds(t1, t2);
  }
  return {w, r};
}

}  // namespace

int main() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/rkv_dos_bench_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  Dos d;
  std::string err;
  if (!d.files.MapDrive('C', dir, false, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  d.state.currentPsp = kPsp;
  d.files.InitProcessHandles(kPsp);
  double dosW = 0, dosR = 0, hostW = 0, hostR = 0;
  for (uint16_t chunk : {uint16_t(4096), uint16_t(32768)}) {
    auto [dw, dr] = DosPass(d, chunk);
    auto [hw, hr] = HostPass(dir / "host.dat", chunk);
    // Each repetition moves 1 MB, so repetitions divided by seconds is MB/s: 20 in 0.5 s is 40.
    std::printf("%5u-byte calls: DOS write %.0f MB/s, read %.0f MB/s; host write %.0f MB/s, read %.0f MB/s\n",
                chunk, kReps / dw, kReps / dr, kReps / hw, kReps / hr);
    dosW += dw; dosR += dr; hostW += hw; hostR += hr;
  }
  // Both sides moved the same bytes, so the speed ratio is the inverse time ratio: host 0.5 s
  // against DOS 2 s gives 25%.
  std::printf("DOS file read: %.0f%% of host, write: %.0f%% of host\n", 100.0 * hostR / dosR,
              100.0 * hostW / dosW);
  // With an error code passed in, a failed removal doesn't throw and the run still returns 0.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
