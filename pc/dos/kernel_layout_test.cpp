/*
 * Builds the DOS kernel tables in emulated memory and checks them mostly as a program would find
 * them, following far pointers from the list of lists and stepping through the MCB chain. The
 * fixture owns the memory and the profile; a test fills in the profile first, then builds, then
 * reads raw bytes at offsets written out here. Parameterised tests repeat the main checks for each
 * DOS version, single tests cover drivers, upper memory, drives and file entries, and a last group
 * damages the tables and checks that a walk notices.
 */
#include "pc/dos/kernel_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios/bda.h"

namespace pc::dos {
namespace {

// What a program reading the tables expects, per version, written down
// independently of the layout tables under test.
struct VersionCase {
  const char* label;
  DosVersion version;
  int major, minor;  // as INT 21h AH=30h reports
  // DOS 2.11 has -1 for cds and fcb, and the tests use that to skip those tables.
  int nul, lastDrive, buffers, cds, fcb;  // list-of-lists offsets (-1 none)
  // A cdsEntry of 0 marks a version without a CDS, where the last-drive byte is expected to be 3
  // instead of 5. An sftOwner of -1 skips the owner check.
  int sftEntry, sftName, sftSize, sftOwner, cdsEntry;
  // subBlocks selects the DOS 4 and later expectations: the DPB link one byte further on, a buffer
  // count in place of a walked chain, and a system block named "SD".
  bool com34, subBlocks, stacks;
};

constexpr VersionCase kVersions[] = {
    {"dos211", DosVersion::k211, 2, 11, 0x17, 0x10, 0x13, -1, -1, 40, 0x04, 0x13, -1, 0, false, false, false},
    {"dos300", DosVersion::k300, 3, 0, 0x28, 0x1B, 0x13, 0x17, 0x22, 53, 0x20, 0x11, 0x31, 81, false, false, false},
    {"dos310", DosVersion::k310, 3, 10, 0x22, 0x21, 0x12, 0x16, 0x1A, 53, 0x20, 0x11, 0x31, 81, false, false, false},
    {"dos330", DosVersion::k330, 3, 30, 0x22, 0x21, 0x12, 0x16, 0x1A, 53, 0x20, 0x11, 0x31, 81, true, false, true},
    {"dos401", DosVersion::k401, 4, 0, 0x22, 0x21, 0x12, 0x16, 0x1A, 59, 0x20, 0x11, 0x31, 88, true, true, true},
    {"dos500", DosVersion::k500, 5, 0, 0x22, 0x21, 0x12, 0x16, 0x1A, 59, 0x20, 0x11, 0x31, 88, true, true, true},
    {"drdos341", DosVersion::kDrDos341, 3, 31, 0x22, 0x21, 0x12, 0x16, 0x1A, 53, 0x20, 0x11, 0x31, 81, true, false, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a parameter, not a
// dump of its bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

// Far pointers lie in memory offset first, then segment, and FarPtr is braced in the same order.
// Bytes 34 12 70 00 give 0070:1234. The cast keeps off + 2 inside the 64 KB segment.
FarPtr ReadPtr(Memory& m, uint16_t seg, uint16_t off) {
  return {m.Read16(seg, off), m.Read16(seg, uint16_t(off + 2))};
}

// Returns exactly n bytes, NULs included, so a comparison can also pin down the terminator.
std::string ReadStr(Memory& m, FarPtr p, size_t n) {
  std::string s(n, '\0');
  m.ReadFar(p.seg, p.off, s.data(), n);
  return s;
}

struct Mcb {
  // Segment of the header itself; the block's data starts one paragraph higher.
  uint16_t seg;
  char sig;
  uint16_t owner, paras;
  std::string name;
};

// The chain as a program walks it: until a block is not 'M'/'Z', or after 'Z'.
std::vector<Mcb> WalkMcbs(Memory& m, uint16_t seg, bool pastZ = false) {
  std::vector<Mcb> out;
  // The limit of 64 blocks ends the walk even when damaged links lead in a circle.
  for (int i = 0; i < 64; ++i) {
    char sig = char(m.Read8(seg, 0));
    if (sig != 'M' && sig != 'Z') break;
    Mcb b{seg, sig, m.Read16(seg, 1), m.Read16(seg, 3), ReadStr(m, {8, seg}, 8)};
    // Cuts the 8-byte field at its first NUL, so a padded "SD" compares equal to a plain "SD".
    b.name = b.name.c_str();
    out.push_back(b);
    if (sig == 'Z' && !pastZ) break;
    // The size leaves out the header, hence the extra 1: a header at 9FFFh with 2800h paragraphs
    // leads to C800h.
    seg = uint16_t(seg + b.paras + 1);
  }
  return out;
}

class KernelLayoutTest : public ::testing::Test {
 protected:
  // The layout takes the top of base memory from this BIOS data area word. 640 KB is 640 * 64 =
  // A000h paragraphs, where the MCB chain is expected to end.
  KernelLayoutTest() : memory_(640, 1024) { memory_.Write16(kBdaSeg, kBdaMemoryKb, 640); }

  // Profile settings must be in place before this call. A second call replaces the layout object,
  // which ends the life of the reference returned earlier, but it does not clear memory_ first.
  KernelLayout& Build(DosVersion v) {
    profile_.dos.version = v;
    layout_ = std::make_unique<KernelLayout>(memory_, profile_);
    layout_->Build();
    return *layout_;
  }

  Memory memory_;
  Profile profile_;
  // Declared last so that it is destroyed before the memory and profile it was constructed with.
  std::unique_ptr<KernelLayout> layout_;
};

class PerVersion : public KernelLayoutTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PerVersion, ListOfListsNulAndDeviceChain) {
  const VersionCase& c = GetParam();
  KernelLayout& k = Build(c.version);
  FarPtr list = k.ListOfLists();
  Memory& m = memory_;
  EXPECT_EQ(k.Layout().major, c.major);
  EXPECT_EQ(k.Layout().minor, c.minor);

  // The scan of segment 0070h finds the header inside the list of lists.
  auto nul = DeviceChain::FindNul(m);
  // An assertion, not an expectation, because the lines below dereference the result.
  ASSERT_TRUE(nul.has_value());
  EXPECT_EQ(nul->seg, kDosBiosSeg);
  // Compared as linear addresses, since two different segment:offset pairs can name the same byte.
  EXPECT_EQ(nul->Linear(), list.Linear() + c.nul);
  // The attribute word at +4: bit 15 marks a character device and bit 2 the NUL device.
  EXPECT_EQ(m.Read16(nul->seg, uint16_t(nul->off + 4)), 0x8004);

  // The word just below the list of lists holds the segment of the first MCB.
  EXPECT_EQ(m.Read16(list.seg, uint16_t(list.off - 2)), k.FirstMcb());
  FarPtr clock = ReadPtr(m, list.seg, uint16_t(list.off + 8));
  FarPtr con = ReadPtr(m, list.seg, uint16_t(list.off + 0x0C));
  // A device header keeps its name at +10, eight bytes padded with blanks.
  EXPECT_EQ(ReadStr(m, {uint16_t(clock.off + 10), clock.seg}, 8), "CLOCK$  ");
  EXPECT_EQ(ReadStr(m, {uint16_t(con.off + 10), con.seg}, 8), "CON     ");

  std::vector<std::string> want = {"NUL", "CON", "AUX", "PRN", "CLOCK$", "", "COM1",
                                   "LPT1", "LPT2", "LPT3", "COM2"};
  // Makes 13 headers instead of 11 on the versions that also have COM3 and COM4.
  if (c.com34) want.insert(want.end(), {"COM3", "COM4"});
  ChainWalk w = DeviceChain(m, *nul).Walk();
  // Both assertions must hold before the loop may index w.headers by the positions in want.
  ASSERT_TRUE(w.terminated);
  ASSERT_EQ(w.headers.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const DeviceHeader& h = w.headers[i];
    EXPECT_EQ(h.at.seg, kDosBiosSeg) << i;
    if (want[i].empty()) {
      EXPECT_FALSE(h.IsCharacter());
      EXPECT_EQ(h.Units(), 3);  // A:, B:, C:
    } else {
      EXPECT_TRUE(h.IsCharacter()) << want[i];
      EXPECT_EQ(h.Name(), want[i]);
    }
  }
  EXPECT_EQ(w.headers.back().next, (FarPtr{0xFFFF, 0xFFFF}));
  // With a CDS the byte counts the five entries A: to E:. Without one it equals the three block
  // units.
  EXPECT_EQ(m.Read8(list.seg, uint16_t(list.off + c.lastDrive)), c.cdsEntry ? 5 : 3);
}

TEST_P(PerVersion, TablesReadBackAtTheirOffsets) {
  const VersionCase& c = GetParam();
  profile_.dos.files = 20;
  profile_.dos.fcbs = 4;
  profile_.dos.buffers = 15;
  KernelLayout& k = Build(c.version);
  Memory& m = memory_;
  FarPtr list = k.ListOfLists();

  // DPB chain: one per block unit.
  FarPtr dpb = ReadPtr(m, list.seg, list.off);
  int dpbs = 0;
  // DOS 4 widened the sectors-per-FAT field of the DPB from a byte to a word, which moves the link
  // behind it from 18h to 19h.
  const int nextAt = c.subBlocks ? 0x19 : 0x18;
  // An offset of FFFFh ends the chain. The bound of 10 stops a looping chain, and the count check
  // after the loop then fails.
  for (; dpb.off != 0xFFFF && dpbs < 10; ++dpbs) {
    // The first byte of a DPB is its drive number, so the chain has to run A:, B:, C: in order.
    EXPECT_EQ(m.Read8(dpb.seg, dpb.off), dpbs);
    EXPECT_EQ(m.Read16(dpb.seg, uint16_t(dpb.off + 2)), 512);
    dpb = ReadPtr(m, dpb.seg, uint16_t(dpb.off + nextAt));
  }
  EXPECT_EQ(dpbs, 3);

  // File tables: 5 in the kernel, the rest in a second block.
  FarPtr sft = ReadPtr(m, list.seg, uint16_t(list.off + 4));
  std::vector<int> counts;
  while (sft.off != 0xFFFF && counts.size() < 8) {
    // A file table block starts with a 4-byte link to the next block and a 2-byte entry count; its
    // entries begin at +6.
    counts.push_back(m.Read16(sft.seg, uint16_t(sft.off + 4)));
    sft = ReadPtr(m, sft.seg, sft.off);
  }
  EXPECT_EQ(counts, (std::vector<int>{5, 15}));
  ASSERT_EQ(k.SftCount(), 20);
  SftInfo info;
  info.handleCount = 1;
  info.size = 0x12345;
  info.ownerPsp = 0x1234;
  std::memcpy(info.name, "CONFIG  SYS", 11);
  k.WriteSftEntry(7, info);  // block 2, entry 2
  FarPtr second = ReadPtr(m, list.seg, uint16_t(list.off + 4));
  second = ReadPtr(m, second.seg, second.off);
  // Index 7 less the 5 kernel entries is entry 2 of the second block. With 53-byte entries that is
  // 6 + 2 * 53 = 112 bytes into the block.
  uint16_t e = uint16_t(second.off + 6 + 2 * c.sftEntry);
  EXPECT_EQ(ReadStr(m, {uint16_t(e + c.sftName), second.seg}, 11), "CONFIG  SYS");
  EXPECT_EQ(m.Read32(second.seg, uint16_t(e + c.sftSize)), 0x12345u);
  if (c.sftOwner >= 0) {
    EXPECT_EQ(m.Read16(second.seg, uint16_t(e + c.sftOwner)), 0x1234);
  }
  k.ClearSftEntry(7);
  // The entry opens with its handle count, which was 1. Zero marks the entry as free again.
  EXPECT_EQ(m.Read8(second.seg, e), 0);

  // DOS 2/3: the buffer chain, 528 bytes apart.
  if (!c.subBlocks) {
    FarPtr b = ReadPtr(m, list.seg, uint16_t(list.off + c.buffers));
    std::vector<uint32_t> at;
    while (b.off != 0xFFFF && at.size() < 300) {
      at.push_back(b.Linear());
      b = ReadPtr(m, b.seg, b.off);
    }
    ASSERT_EQ(at.size(), 15u);
    // 528 is a 512-byte sector plus a 16-byte buffer header, so the buffers lie back to back.
    for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 528u);
  } else {
    EXPECT_EQ(m.Read16(list.seg, uint16_t(list.off + 0x3F)), 15);
  }

  if (c.cds >= 0) {
    FarPtr cds = ReadPtr(m, list.seg, uint16_t(list.off + c.cds));
    for (int d = 0; d < 5; ++d) {
      uint16_t o = uint16_t(cds.off + d * c.cdsEntry);
      // The fourth byte is compared too, which proves the root path is terminated right after
      // "A:\".
      EXPECT_EQ(ReadStr(m, {o, cds.seg}, 4), std::string(1, char('A' + d)) + ":\\" + '\0');
      // 4000h is the valid-drive flag. D: and E: have room in the table but no drive behind them,
      // so their flags are 0.
      EXPECT_EQ(m.Read16(cds.seg, uint16_t(o + 0x43)), d < 3 ? 0x4000 : 0) << d;
    }
    FarPtr fcb = ReadPtr(m, list.seg, uint16_t(list.off + c.fcb));
    EXPECT_EQ(m.Read16(fcb.seg, uint16_t(fcb.off + 4)), 4);
    // The FCB table has the same header as a file table block; an FFFFh offset in its link says no
    // further block follows.
    EXPECT_EQ(m.Read16(fcb.seg, fcb.off), 0xFFFF);
  }

  // The MCB chain: the system block, then free memory to the top.
  std::vector<Mcb> chain = WalkMcbs(m, k.FirstMcb());
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain.front().owner, 0x0008);
  EXPECT_EQ(chain.back().sig, 'Z');
  EXPECT_EQ(chain.back().owner, 0);
  EXPECT_EQ(chain.back().seg, k.ProgramMcb());
  uint32_t end = k.FirstMcb();
  // Adding each size plus one header to the first segment must land exactly at the top of base
  // memory, so a gap or an overlap anywhere in the chain shows up here.
  for (const Mcb& b : chain) end += b.paras + 1u;
  EXPECT_EQ(end, 0xA000u);
  EXPECT_EQ(chain.front().name, c.subBlocks ? "SD" : "");
}

// Checks how the system block is filled. DOS 4 and later are walked by sub-block, 3.30 is expected
// to end with the stacks, and the other versions with a CDS are expected to end with that table.
TEST_P(PerVersion, StacksAndSubBlocks) {
  const VersionCase& c = GetParam();
  profile_.dos.stackCount = 9;
  profile_.dos.stackSize = 128;
  KernelLayout& k = Build(c.version);
  Memory& m = memory_;
  FarPtr list = k.ListOfLists();
  if (c.subBlocks) {
    // Walk the system block's sub-blocks as a program does.
    std::string letters;
    // The first sub-block header sits in the first data paragraph of the system block, and the
    // last sub-block must stop where the next MCB begins.
    uint16_t seg = uint16_t(k.FirstMcb() + 1), end = k.ProgramMcb();
    uint16_t stacks = 0, cdsParas = 0;
    std::map<char, uint16_t> dataOf;
    while (seg < end && letters.size() < 20) {
      char letter = char(m.Read8(seg, 0));
      uint16_t data = m.Read16(seg, 1), paras = m.Read16(seg, 3);
      // A sub-block header has the shape of an MCB, but its owner word gives the segment of its
      // own data, one paragraph up.
      ASSERT_EQ(data, seg + 1);
      letters += letter;
      if (letter == 'S') stacks = data;
      dataOf[letter] = data;
      if (letter == 'L') cdsParas = paras;
      seg = uint16_t(data + paras);
    }
    EXPECT_EQ(seg, end);
    // The letters stand for the CONFIG.SYS settings: FILES, FCBS, BUFFERS, LASTDRIVE, STACKS.
    EXPECT_EQ(letters, "FXBLS");
    // Five entries of 88 bytes are 440 bytes, which round up to 28 paragraphs.
    EXPECT_EQ(cdsParas, (5 * 88 + 15) / 16);
    // The list points into the sub-blocks: CDS, FCBs, the second file table.
    EXPECT_EQ(ReadPtr(m, list.seg, uint16_t(list.off + 0x16)), (FarPtr{0, dataOf['L']}));
    EXPECT_EQ(ReadPtr(m, list.seg, uint16_t(list.off + 0x1A)), (FarPtr{0, dataOf['X']}));
    FarPtr sft = ReadPtr(m, list.seg, uint16_t(list.off + 4));
    EXPECT_EQ(ReadPtr(m, sft.seg, sft.off), (FarPtr{0, dataOf['F']}));
    // Still 0 if no 'S' sub-block turned up; the reads below would then look at the wrong segment.
    ASSERT_NE(stacks, 0);
    EXPECT_EQ(m.Read16(stacks, 2), 9);
    EXPECT_EQ(m.Read16(stacks, 6), 128);
  } else if (c.stacks) {
    // The stacks block ends the system block, right after the CDS.
    FarPtr cds = ReadPtr(m, list.seg, uint16_t(list.off + c.cds));
    // 5 * 81 = 405 bytes round up to 26 paragraphs. The sum uses only the segment of the CDS, so
    // it counts on the table starting at offset 0.
    uint16_t stacks = uint16_t(cds.seg + (5 * 81 + 15) / 16);
    EXPECT_EQ(m.Read16(stacks, 2), 9);
    EXPECT_EQ(m.Read16(stacks, 6), 128);
    EXPECT_LT(stacks, k.ProgramMcb() - 2);
  } else if (c.cds >= 0) {
    // No stacks: the CDS is the last thing before the next MCB.
    FarPtr cds = ReadPtr(m, list.seg, uint16_t(list.off + c.cds));
    EXPECT_EQ(cds.seg + (5 * 81 + 15) / 16, k.ProgramMcb());
  }
}

// The label becomes part of the test name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, PerVersion, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.label); });

// Each driver is linked in directly after NUL, so the chain shows them in reverse load order, and
// the list of lists must follow the newest CON.
TEST_F(KernelLayoutTest, InstalledDriversJoinTheChainAfterNul) {
  profile_.dos.devices = {"C:\\DOS\\HIMEM.SYS", "ANSI.SYS", "RAMDRIVE.SYS 512"};
  for (DosVersion v : {DosVersion::k330, DosVersion::k500}) {
    SCOPED_TRACE(int(v));
    // Wipes what the previous version left from 0070:0000 up, so the second pass cannot find old
    // headers. The BIOS data area lies below that and keeps its memory size.
    memory_.FillFar(0x0070, 0, 0, 0x8000);
    KernelLayout& k = Build(v);
    ChainWalk w = k.Devices().Walk();
    ASSERT_TRUE(w.terminated);
    ASSERT_GE(w.headers.size(), 5u);
    // Last loaded first: the RAM disk, ANSI's CON, HIMEM, then the BIOS CON.
    EXPECT_FALSE(w.headers[1].IsCharacter());
    EXPECT_EQ(w.headers[1].Units(), 1);
    EXPECT_EQ(w.headers[2].Name(), "CON");
    EXPECT_EQ(w.headers[3].Name(), "XMMXXXX0");
    EXPECT_EQ(w.headers[4].Name(), "CON");
    EXPECT_EQ(w.headers[4].at.seg, kDosBiosSeg);
    // Each driver has a segment of its own inside the system block, with its header at offset 0.
    for (int i = 1; i <= 3; ++i) {
      EXPECT_GT(w.headers[i].at.seg, k.FirstMcb());
      EXPECT_LT(w.headers[i].at.seg, k.ProgramMcb());
      EXPECT_EQ(w.headers[i].at.off, 0);
    }
    FarPtr list = k.ListOfLists();
    EXPECT_EQ(ReadPtr(memory_, list.seg, uint16_t(list.off + 0x0C)), w.headers[2].at);  // CON = ANSI
    // The three BIOS units plus the one of the RAM disk.
    EXPECT_EQ(memory_.Read8(list.seg, uint16_t(list.off + 0x20)), 4);                   // block units
    if (v == DosVersion::k500) {
      // On DOS 5 a driver sits in a 'D' sub-block whose header is one paragraph below it and
      // carries the file name without path or extension.
      uint16_t sub = uint16_t(w.headers[3].at.seg - 1);
      EXPECT_EQ(memory_.Read8(sub, 0), 'D');
      EXPECT_EQ(ReadStr(memory_, {8, sub}, 6), std::string("HIMEM\0", 6));
    }
  }
}

TEST_F(KernelLayoutTest, Dos5HighAndUpperMemory) {
  profile_.dos.dosHigh = true;
  profile_.dos.umb = true;
  KernelLayout& k = Build(DosVersion::k500);
  std::vector<Mcb> chain = WalkMcbs(memory_, k.FirstMcb());
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[0].name, "SD");
  EXPECT_EQ(chain[1].name, "SC");  // the kernel kept low beside the HMA
  EXPECT_EQ(chain[1].owner, 8);
  EXPECT_EQ(chain[2].owner, 0);  // free base memory, linked on
  EXPECT_EQ(chain[2].sig, 'M');
  // The last paragraph of base memory holds a header whose block covers the range up to C800h. Its
  // size is 2800h, since 9FFFh + 2800h + 1 = C800h.
  EXPECT_EQ(chain[3].seg, 0x9FFF);
  EXPECT_EQ(chain[3].name, "SC");
  EXPECT_EQ(chain[3].owner, 8);
  EXPECT_EQ(chain[4].seg, 0xC800);  // the free upper memory block ends the chain
  EXPECT_EQ(chain[4].sig, 'Z');
  EXPECT_EQ(chain[4].owner, 0);
  EXPECT_EQ(chain[4].seg + chain[4].paras + 1, 0xF000);
  EXPECT_EQ(k.UmbFirstMcb(), 0xC800);
  FarPtr list = k.ListOfLists();
  // The list of lists names the linking block at 9FFFh, while UmbFirstMcb gives the first block in
  // upper memory itself.
  EXPECT_EQ(memory_.Read16(list.seg, uint16_t(list.off + 0x66)), 0x9FFF);
  memory_.Write8(0xC900, 0, 0x5A);
  EXPECT_EQ(memory_.Read8(0xC900, 0), 0x5A);  // upper memory is RAM now
}

TEST_F(KernelLayoutTest, DrDosUpperMemoryHangsOffAnOwner7Block) {
  profile_.dos.umb = true;
  profile_.dos.version = DosVersion::kDrDos341;
  KernelLayout k(memory_, profile_);
  // The range has to be set before Build, which is why this test constructs the layout itself and
  // does not use the fixture's helper.
  k.SetUmbRange(0xD000, 0xE000);
  k.Build();
  std::vector<Mcb> chain = WalkMcbs(memory_, k.FirstMcb());
  ASSERT_GE(chain.size(), 3u);
  const Mcb& skip = chain[chain.size() - 2];
  EXPECT_EQ(skip.seg, 0x9FFF);
  EXPECT_EQ(skip.owner, 7);
  // Reaches over the gap: 9FFFh + 3000h + 1 = D000h.
  EXPECT_EQ(skip.seg + skip.paras + 1, chain.back().seg);
  EXPECT_EQ(chain.back().sig, 'Z');
  EXPECT_EQ(chain.back().seg, 0xD000);
  EXPECT_EQ(chain.back().seg + chain.back().paras + 1, 0xE000);
  EXPECT_EQ(memory_.KindAt(0xC8000), RegionKind::kOpenBus);  // only the asked range became RAM
}

// Upper memory is requested, yet a DOS 4.01 build must add no block above A000h and turn none of
// that range into RAM.
TEST_F(KernelLayoutTest, NoUpperMemoryBeforeDos5OrWithoutUmb) {
  profile_.dos.umb = true;
  KernelLayout& k = Build(DosVersion::k401);
  EXPECT_EQ(k.UmbFirstMcb(), 0);
  EXPECT_EQ(WalkMcbs(memory_, k.FirstMcb()).back().seg + WalkMcbs(memory_, k.FirstMcb()).back().paras + 1,
            0xA000);
  EXPECT_EQ(memory_.KindAt(0xC8000), RegionKind::kOpenBus);
}

TEST_F(KernelLayoutTest, TopOfMemoryFollowsTheBiosDataArea) {
  // Must come before Build and replaces the 640 written by the fixture. The chain should then end
  // at 639 * 64 = 9FC0h.
  memory_.Write16(kBdaSeg, kBdaMemoryKb, 639);  // 1 KB taken by an extended BIOS data area
  KernelLayout& k = Build(DosVersion::k330);
  std::vector<Mcb> chain = WalkMcbs(memory_, k.FirstMcb());
  EXPECT_EQ(chain.back().seg + chain.back().paras + 1, 639 * 64);
}

TEST_F(KernelLayoutTest, CurrentDirectoryAndDriveValidity) {
  profile_.dos.drives = {{'D', "/tmp", false}};
  for (DosVersion v : {DosVersion::k330, DosVersion::k500}) {
    KernelLayout& k = Build(v);
    FarPtr d = k.CdsEntry(3);
    // Bit 15 marks the drive as redirected, bit 14 as valid.
    EXPECT_EQ(memory_.Read16(d.seg, uint16_t(d.off + 0x43)), 0xC000);  // a host directory: redirected
    k.SetCurrentDirectory(2, "C:\\RKV\\DATA");
    FarPtr c = k.CdsEntry(2);
    EXPECT_EQ(ReadStr(memory_, c, 12), std::string("C:\\RKV\\DATA\0", 12));
    // A path without a drive letter is stored with one.
    k.SetCurrentDirectory(2, "\\");
    EXPECT_EQ(ReadStr(memory_, c, 4), std::string("C:\\\0", 4));
    k.SetDriveValid(2, false);
    EXPECT_EQ(memory_.Read16(c.seg, uint16_t(c.off + 0x43)), 0);
    // The table holds entries 0 to 4, so 5 is the first index outside it.
    EXPECT_TRUE(k.CdsEntry(5).IsNull());  // past LASTDRIVE=E
    k.SetCurrentDirectory(25, "Z:\\X");   // ignored, writes nowhere
  }
}

TEST_F(KernelLayoutTest, Dos2KeepsTheDirectoryInTheDpb) {
  KernelLayout& k = Build(DosVersion::k211);
  k.SetCurrentDirectory(2, "C:\\RKV");
  FarPtr dpb = k.DpbFor(2);
  // The path is kept without the drive letter and the leading backslash.
  EXPECT_EQ(ReadStr(memory_, {uint16_t(dpb.off + 0x1E), dpb.seg}, 4), std::string("RKV\0", 4));
  EXPECT_TRUE(k.CdsEntry(2).IsNull());
  EXPECT_EQ(k.LastDrive(), 3);
}

TEST_F(KernelLayoutTest, LastDriveCoversMappedDrives) {
  profile_.dos.lastDrive = 'E';
  profile_.dos.drives = {{'G', "/tmp", false}};
  KernelLayout& k = Build(DosVersion::k330);
  // The larger wins: E is the fifth letter, but the mapped G needs seven entries.
  EXPECT_EQ(k.LastDrive(), 7);
  FarPtr list = k.ListOfLists();
  EXPECT_EQ(memory_.Read8(list.seg, uint16_t(list.off + 0x21)), 7);
}

TEST_F(KernelLayoutTest, SftEntryForADeviceNamesItsHeader) {
  KernelLayout& k = Build(DosVersion::k330);
  SftInfo info;
  info.handleCount = 3;
  info.deviceInfo = 0x80D3;
  std::memcpy(info.name, "CON        ", 11);
  k.WriteSftEntry(0, info);
  FarPtr e = k.SftEntry(0);
  // For a device the pointer at +7 of the entry leads to the device header. Bit 7 of deviceInfo is
  // what marks this entry as a device.
  FarPtr dev = ReadPtr(memory_, e.seg, uint16_t(e.off + 7));
  EXPECT_EQ(dev, k.Devices().FindCharacterDevice("CON")->at);
  EXPECT_TRUE(k.SftEntry(20).IsNull());
  EXPECT_TRUE(k.SftEntry(-1).IsNull());
}

// --- faults ---

struct CorruptionCase {
  const char* label;
  Corruption kind;
  DosVersion version;
  // What Corrupt must return for this row. When false, the test ends after checking that refusal.
  bool applies;
};

void PrintTo(const CorruptionCase& c, std::ostream* os) { *os << c.label; }

class Corruptions : public KernelLayoutTest, public ::testing::WithParamInterface<CorruptionCase> {};

TEST_P(Corruptions, ShowUpToAProgramWalkingTheTables) {
  const CorruptionCase& c = GetParam();
  KernelLayout& k = Build(c.version);
  ASSERT_EQ(k.Corrupt(c.kind), c.applies);
  if (!c.applies) return;
  Memory& m = memory_;
  FarPtr list = k.ListOfLists();
  switch (c.kind) {
    case Corruption::kDeviceChainCycle: {
      ChainWalk w = k.Devices().Walk();
      EXPECT_TRUE(w.cyclic);
      EXPECT_FALSE(w.terminated);
      break;
    }
    case Corruption::kDeviceChainUnterminated:
      EXPECT_FALSE(k.Devices().Walk().terminated);
      break;
    case Corruption::kBadMcbSignature:
      // The walk does not store a block with a bad signature, so the last one stored is still an
      // 'M' when the chain breaks before its end.
      EXPECT_NE(WalkMcbs(m, k.FirstMcb()).back().sig, 'Z');
      break;
    case Corruption::kMcbAfterZ: {
      std::vector<Mcb> all = WalkMcbs(m, k.FirstMcb(), /*pastZ=*/true);
      std::vector<Mcb> toZ = WalkMcbs(m, k.FirstMcb());
      EXPECT_GT(all.size(), toZ.size());
      break;
    }
    case Corruption::kSftCycle: {
      FarPtr first = ReadPtr(m, list.seg, uint16_t(list.off + 4)), p = first;
      // The twenty entries lie in two blocks, so two links must lead back to the first.
      for (int i = 0; i < 2; ++i) p = ReadPtr(m, p.seg, p.off);
      EXPECT_EQ(p, first);
      EXPECT_EQ(k.SftCount(), 20);  // DOS itself keeps its own view
      break;
    }
    case Corruption::kBufferCycle: {
      FarPtr first = ReadPtr(m, list.seg, uint16_t(list.off + 0x12)), p = first;
      // With 15 buffers, following 15 links must come back to the start.
      for (int i = 0; i < 15; ++i) p = ReadPtr(m, p.seg, p.off);
      EXPECT_EQ(p, first);
      break;
    }
    // Only there to cover the enumerator: its row expects a refusal after Build, so the test has
    // returned by now.
    case Corruption::kTooManyBuffers:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Corruptions,
    ::testing::Values(CorruptionCase{"devcycle", Corruption::kDeviceChainCycle, DosVersion::k330, true},
                      CorruptionCase{"devopen", Corruption::kDeviceChainUnterminated, DosVersion::k500, true},
                      CorruptionCase{"badmcb", Corruption::kBadMcbSignature, DosVersion::k330, true},
                      CorruptionCase{"afterz", Corruption::kMcbAfterZ, DosVersion::k401, true},
                      CorruptionCase{"sftcycle", Corruption::kSftCycle, DosVersion::k310, true},
                      CorruptionCase{"bufcycle", Corruption::kBufferCycle, DosVersion::k330, true},
                      CorruptionCase{"bufcycle5", Corruption::kBufferCycle, DosVersion::k500, false},
                      CorruptionCase{"buffers_late", Corruption::kTooManyBuffers, DosVersion::k330, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KernelLayoutTest, TooManyBuffersTakesEffectAtBuild) {
  profile_.dos.version = DosVersion::k330;
  KernelLayout k(memory_, profile_);
  // Accepted here because the tables are not built yet; the "buffers_late" row checks the opposite
  // order.
  ASSERT_TRUE(k.Corrupt(Corruption::kTooManyBuffers));
  k.Build();
  FarPtr list = k.ListOfLists();
  FarPtr b = ReadPtr(memory_, list.seg, uint16_t(list.off + 0x12));
  int n = 0;
  // The limit of 500 lies well above the 120 expected, so an endless chain fails the count and
  // does not hang.
  for (; b.off != 0xFFFF && n < 500; ++n) b = ReadPtr(memory_, b.seg, b.off);
  EXPECT_EQ(n, 120);
  std::vector<Mcb> chain = WalkMcbs(memory_, k.FirstMcb());
  // 120 buffers of 528 bytes take 63,360 bytes, and the memory chain must still end properly with
  // them in place.
  EXPECT_EQ(chain.back().sig, 'Z');
}

}  // namespace
}  // namespace pc::dos
