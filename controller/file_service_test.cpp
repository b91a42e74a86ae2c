// The engine with its file service and print sink, driven as the Remote
// drives it: one request per exchange, every reply acknowledged unless a
// case says otherwise.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "link/file_check.h"
#include "testkit/temp_dir.h"

namespace ctl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Le32(uint32_t x) { return {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}; }
// The i >> 8 term shifts each run of 256 bytes, which would otherwise repeat. At 1024 the value is
// seed + 4, so swapped or doubled blocks show up.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed + (i >> 8));
  return b;
}
// A missing file reads as an empty string, so a test for empty content does not prove that the
// file exists.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, closed at the end of the statement, so the content can be read back
// at once.
void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

Bytes RemoteHello() {
  Bytes d{0x40};
  d.insert(d.end(), kHelloTag.begin(), kHelloTag.end());
  d.resize(d.size() + kSiteNameBytes + kOwnerBytes, 0);
  d.push_back(0x10);
  d.push_back(0xFF);
  return d;
}

class FileServiceTest : public ::testing::Test {
 protected:
  FileServiceTest() {
    base_ = dir_.path();
    root_ = base_ / "root";
    spool_ = base_ / "spool";
    fs::create_directories(root_ / "sub");
    Write(root_ / "REPORT.TXT", std::string(100, 'r'));
    Write(root_ / "a.bat", "@echo");
    Write(root_ / "longfilename.txt", "hidden");
    Write(root_ / "sub" / "X.DAT", "0123456789");
    Write(base_ / "secret.txt", "secret");
    fs::create_symlink(base_ / "secret.txt", root_ / "LINK.TXT");
    fs::create_directory_symlink(base_, root_ / "OUT");
  }

  void Start(bool allowOverwrite = false, const std::string& printCommand = "") {
    files_ = std::make_unique<FileService>(FileServiceOptions{root_.string(), allowOverwrite, maxFileBytes_});
    ASSERT_TRUE(files_->ok());
    PrintSinkOptions po{spool_.string(), printCommand, allowOverwrite};
    po.maxFileBytes = maxFileBytes_;
    po.quotaBytes = quotaBytes_;
    printer_ = std::make_unique<PrintSink>(po);
    EngineOptions o;
    o.files = files_.get();
    o.printer = printer_.get();
    engine_ = std::make_unique<Engine>(o);
    Exchange(RemoteHello());
    Exchange({0xFF});
    Exchange({0xFF});  // carries the start key
    ASSERT_EQ(engine_->phase(), Engine::Phase::kSession);
  }

  // One Remote packet and the reply's data; the Remote then answers it.
  Bytes Exchange(const Bytes& data, uint8_t remoteAnswer = kAck) {
    now_ += 20;
    engine_->Receive(FramePacket(data), now_);
    const Bytes out = engine_->TakeOutput(now_);
    if (out.size() < 6 || out[0] != kAck || out[1] != kStx) return {0xEE};
    now_ += 5;
    engine_->Receive(Bytes{remoteAnswer}, now_);
    return Bytes(out.begin() + 4, out.end() - 2);  // without the checksum and FFh
  }
  Bytes Request(const Bytes& command, uint8_t remoteAnswer = kAck) {
    return Exchange(Cat(command, {0xFF}), remoteAnswer);
  }
  // Pushes `content` as the Remote does; returns every status it got. The
  // header's reserved fields are `marker` and `check`.
  Bytes Push(const std::string& dest, const Bytes& content, size_t declared, uint32_t marker = 0,
             uint32_t check = 0) {
    Bytes statuses;
    auto status = [&](const Bytes& reply) {
      statuses.push_back(reply.size() == 2 && reply[0] == 0x45 ? reply[1] : 0xEE);
    };
    status(Request(
        Cat(Cat(Cat(Bytes{0x83}, Le32(uint32_t(declared))), Cat(Le32(marker), Le32(check))), Text(dest))));
    for (size_t at = 0; at < content.size(); at += kFileBlock) {
      const size_t n = std::min(kFileBlock, content.size() - at);
      Bytes cmd{0x84, uint8_t(n), uint8_t(n >> 8)};
      cmd.insert(cmd.end(), content.begin() + long(at), content.begin() + long(at + n));
      status(Request(cmd));
    }
    status(Request({0x85}));
    return statuses;
  }
  size_t LeftoverTemps() const {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_, fs::directory_options::none))
      if (e.path().filename().string().starts_with(".kvctl-")) ++n;
    return n;
  }

  ::testkit::TempDir dir_{"ctlfiles"};
  fs::path base_, root_, spool_;
  uint64_t maxFileBytes_ = kDefaultMaxFileBytes, quotaBytes_ = kDefaultSpoolQuotaBytes;
  std::unique_ptr<FileService> files_;
  std::unique_ptr<PrintSink> printer_;
  // Declared after the services it points to, so it is destroyed before them.
  std::unique_ptr<Engine> engine_;
  Millis now_ = 1000;
};

// Accepted paths come back in upper case with drive and closing backslash; refused ones come back
// as typed with flag 0.
TEST_F(FileServiceTest, DirectoryQueriesShowTheRootAsDriveC) {
  Start();
  struct Case {
    std::string path;
    uint8_t valid;
    std::string normalised;
  } cases[] = {
      {"C:\\", 1, "C:\\"},
      {"c:", 1, "C:\\"},
      {"sub", 1, "C:\\SUB\\"},
      {"C:\\SUB\\", 1, "C:\\SUB\\"},
      {"C:\\.\\sub", 1, "C:\\SUB\\"},
      {"D:\\", 0, "D:\\"},
      {"..\\..\\", 0, "..\\..\\"},
      {"C:\\SUB\\..\\..\\", 0, "C:\\SUB\\..\\..\\"},
      {"/etc", 0, "/etc"},
      {"C:\\OUT", 0, "C:\\OUT"},  // a link out of the root
      {"C:\\NOSUCH", 0, "C:\\NOSUCH"},
      {"C:\\CON", 0, "C:\\CON"},
      {"C:\\REPORT.TXT", 0, "C:\\REPORT.TXT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Request(Cat({0x13}, Text(c.path))), Cat({0x41, c.valid}, Text(c.normalised))) << c.path;
  }
  // A path without its NUL inside the 61-byte field is refused, and the
  // commands behind it are still read.
  const std::string longPath = "C:\\" + std::string(70, 'A');
  // The text is empty, not an echo of the 73 characters: DirectoryReply got no path to give back.
  EXPECT_EQ(Request(Cat(Cat({0x13}, Text(longPath)), {0x12})), (Bytes{0x41, 0, 0}));
  EXPECT_EQ(engine_->beeps(), 1u);
}

// 105 bytes are the 100 of REPORT.TXT and the 5 of a.bat, which is found by its upper-case DOS
// name. Patterns that leave the root look the same as patterns without a match: zero bytes, zero
// files.
TEST_F(FileServiceTest, SearchesCountVisibleFilesOnly) {
  Start();
  struct Case {
    std::string pattern;
    uint32_t bytes;
    uint16_t files;
  } cases[] = {
      {"C:\\*.*", 105, 2},  // not the long name, the link or the directories
      {"C:\\*.TXT", 100, 1},
      {"C:\\REP?????.T?T", 100, 1},
      {"C:\\SUB\\*.DAT", 10, 1},
      {"C:\\A*.*", 5, 1},
      {"C:\\*.EXE", 0, 0},
      {"C:\\..\\*.*", 0, 0},
      {"C:\\OUT\\*.*", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Request(Cat({0x15}, Text(c.pattern))),
              Cat(Cat({0x43}, Le32(c.bytes)), {uint8_t(c.files), uint8_t(c.files >> 8)}))
        << c.pattern;
  }
}

// The sizes lie around the block limit: 0 sends no data block, 1024 exactly one, 1025 two and 2500
// three.
TEST_F(FileServiceTest, PushedFilesArriveByteIdentical) {
  Start();
  for (size_t size : {size_t(0), size_t(1), size_t(1024), size_t(1025), size_t(2500)}) {
    const std::string name = "F" + std::to_string(size) + ".BIN";
    const Bytes content = Pattern(size, uint8_t(size));
    // Rounds up: (1025 + 1023) / 1024 is 2, so that push gets four zero statuses with its header
    // and end.
    const size_t blocks = (size + kFileBlock - 1) / kFileBlock;
    EXPECT_EQ(Push("C:\\SUB\\" + name, content, size), Bytes(blocks + 2, 0)) << size;
    EXPECT_EQ(Read(root_ / "sub" / name), std::string(content.begin(), content.end())) << size;
  }
  EXPECT_EQ(LeftoverTemps(), 0u);
  EXPECT_EQ(files_->stats().filesReceived, 5u);
  EXPECT_EQ(engine_->serviceEvent(), "Received C:\\SUB\\F2500.BIN");
}

// Each bad destination has to fail at its header, with nothing written inside or outside the root.
// C:\SUB is refused as a listed directory, while LINK.TXT is missing from the listing and caught
// by the separate look at the host name.
TEST_F(FileServiceTest, PushPathsOutsideTheRootAreRefused) {
  Start();
  struct Case {
    std::string dest;
    uint8_t status;
  } cases[] = {
      {"..\\..\\ESCAPE.TXT", 0x03},
      {"C:\\SUB\\..\\..\\ESCAPE.TXT", 0x03},
      {"/tmp/ESCAPE.TXT", 0x03},
      {"C:\\CON", 0x03},
      {"C:\\LPT1.TXT", 0x03},
      {"C:\\LONGFILENAME.TXT", 0x03},
      {"C:\\OUT\\SECRET.TXT", 0x03},  // through a link
      {"C:\\NODIR\\X.TXT", 0x03},
      {"D:\\X.TXT", 0x0F},
      {"C:\\SUB", 0x02},              // a directory
      {"C:\\REPORT.TXT", 0x13},       // exists: not allowed to overwrite
      {"C:\\LINK.TXT", 0x02},         // a link's name is not free either
      {"C:\\" + std::string(70, 'B'), 0x03},
  };
  // Ten bytes make one block, hence three statuses for each case.
  for (const auto& c : cases) {
    const Bytes statuses = Push(c.dest, Pattern(10, 1), 10);
    // The header is refused; the data and end that follow find no file.
    EXPECT_EQ(statuses, (Bytes{c.status, 0x18, 0x18})) << c.dest;
  }
  EXPECT_EQ(Read(root_ / "REPORT.TXT"), std::string(100, 'r'));
  // A write through either link would have changed this file.
  EXPECT_EQ(Read(base_ / "secret.txt"), "secret");
  EXPECT_TRUE(fs::is_symlink(root_ / "LINK.TXT"));
  EXPECT_FALSE(fs::exists(base_ / "ESCAPE.TXT"));
  EXPECT_EQ(LeftoverTemps(), 0u);
}

// The Remote only hears "write protect": the Controller's user is told
// which file was kept and what would have let it be replaced, on the
// status line and in the refusals kept for the end of the session.
TEST_F(FileServiceTest, RefusedOverwritesSayWhatAndWhy) {
  Start();
  EXPECT_EQ(Request(Cat(Cat(Cat(Bytes{0x83}, Le32(10)), Cat(Le32(0), Le32(0))), Text("C:\\REPORT.TXT"))),
            (Bytes{0x45, 0x13}));
  const std::string push = OverwriteRefused("C:\\REPORT.TXT");
  EXPECT_NE(push.find("--allow-overwrite"), std::string::npos);
  EXPECT_EQ(engine_->serviceEvent(), push);
  EXPECT_EQ(Request(Cat({0x19, 0, 0}, Text("OUT.TXT"))), (Bytes{0x44, 0x90}));
  EXPECT_EQ(Request(Cat({0x19, 0, 0}, Text("OUT.TXT"))), (Bytes{0x44, 0}));
  const std::string print = OverwriteRefused("C:\\OUT.TXT");
  EXPECT_EQ(engine_->serviceEvent(), print);
  EXPECT_EQ(engine_->refusals(), (std::vector<std::string>{push, print}));
}

// Overwriting is allowed here so that the header is accepted and the length checks are what
// protects the old file. Short: 1024 of 2000 arrive, and the end fails. Over-long: the second
// block would make 2048 of 1500, so it fails, and the end then finds no file. With 0 of 1 byte the
// end fails at once.
TEST_F(FileServiceTest, ShortAndOverlongPushesAreDataErrorsAndKeepTheOldFile) {
  Start(/*allowOverwrite=*/true);
  struct Case {
    const char* what;
    size_t sent, declared;
    Bytes statuses;
  } cases[] = {
      {"short", 1024, 2000, {0, 0, 0x18}},
      {"over-long", 2048, 1500, {0, 0, 0x18, 0x18}},
      {"nothing of one byte", 0, 1, {0, 0x18}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Push("C:\\REPORT.TXT", Pattern(c.sent, 3), c.declared), c.statuses) << c.what;
    EXPECT_EQ(Read(root_ / "REPORT.TXT"), std::string(100, 'r')) << c.what;
  }
  EXPECT_EQ(LeftoverTemps(), 0u);
  // Allowed, a complete push replaces it.
  EXPECT_EQ(Push("C:\\report.txt", Pattern(7, 4), 7), (Bytes{0, 0, 0}));
  // The push named report.txt, yet the host file keeps its own spelling. The temporary from
  // Pattern lives until the string has copied its seven bytes.
  EXPECT_EQ(Read(root_ / "REPORT.TXT"), std::string(reinterpret_cast<const char*>(Pattern(7, 4).data()), 7));
}

// With our marker the header carries the file's CRC-32: a push whose data
// does not match it is a data error and the old file stays.
TEST_F(FileServiceTest, AMarkedPushIsCheckedAtItsEnd) {
  Start(/*allowOverwrite=*/true);
  const Bytes content = Pattern(2500, 6);
  kv::Crc32 crc;
  crc.Add(content);
  const struct {
    const char* what;
    uint32_t marker, check;
    uint8_t endStatus;
  } cases[] = {
      {"damaged", kv::kFileCheckMarker, crc.value() + 1, 0x18},
      {"no marker", 0, crc.value() + 1, 0},
      {"matches", kv::kFileCheckMarker, crc.value(), 0},
  };
  for (const auto& c : cases) {
    Write(root_ / "REPORT.TXT", "old");
    EXPECT_EQ(Push("C:\\REPORT.TXT", content, content.size(), c.marker, c.check), (Bytes{0, 0, 0, 0, c.endStatus}))
        << c.what;
    EXPECT_EQ(Read(root_ / "REPORT.TXT"), c.endStatus ? "old" : std::string(content.begin(), content.end()))
        << c.what;
  }
  EXPECT_EQ(LeftoverTemps(), 0u);
}

TEST_F(FileServiceTest, DataWithNoFileOpenAndBadCountsAreDataErrors) {
  Start();
  EXPECT_EQ(Request({0x84, 2, 0, 'a', 'b'}), (Bytes{0x45, 0x18}));
  EXPECT_EQ(Request({0x85}), (Bytes{0x45, 0x18}));
  Request(Cat(Cat(Cat(Bytes{0x83}, Le32(2000)), Cat(Le32(0), Le32(0))), Text("C:\\NEW.BIN")));
  // 1025 declared: too long for a block, and the file is dropped.
  Bytes big{0x84, 0x01, 0x04};
  // The count bytes 01 04 mean 1 + 4 * 256 = 1025, one more than kFileBlock; the data really is
  // that long, so the count alone is at fault.
  big.resize(3 + 1025, 'x');
  EXPECT_EQ(Request(big), (Bytes{0x45, 0x18}));
  // The end is refused as well, which shows that the bad block closed the push.
  EXPECT_EQ(Request({0x85}), (Bytes{0x45, 0x18}));
  EXPECT_FALSE(fs::exists(root_ / "NEW.BIN"));
  // A count beyond the packet's end.
  Request(Cat(Cat(Cat(Bytes{0x83}, Le32(20)), Cat(Le32(0), Le32(0))), Text("C:\\NEW.BIN")));
  // Sent without the closing FFh, so the packet holds two data bytes where 20 are announced.
  EXPECT_EQ(Exchange({0x84, 20, 0, 'a', 'b'}), (Bytes{0x45, 0x18}));
  EXPECT_EQ(LeftoverTemps(), 0u);
}

// The declared 1500 bytes make a double write visible: taking the first block twice would come to
// 2048 and be refused.
TEST_F(FileServiceTest, ABlockSentAgainAfterAnUnansweredReplyIsWrittenOnce) {
  Start();
  const Bytes content = Pattern(1500, 9);
  Request(Cat(Cat(Cat(Bytes{0x83}, Le32(1500)), Cat(Le32(0), Le32(0))), Text("C:\\TWICE.BIN")));
  Bytes first{0x84, 0x00, 0x04};
  first.insert(first.end(), content.begin(), content.begin() + 1024);
  // The Remote refuses our reply, then sends the same block again.
  EXPECT_EQ(Request(first, kNak), (Bytes{0x45, 0}));
  EXPECT_EQ(Request(first), (Bytes{0x45, 0}));
  // DC 01 is 476, the rest of 1500 after the first 1024.
  Bytes second{0x84, 0xDC, 0x01};
  second.insert(second.end(), content.begin() + 1024, content.end());
  EXPECT_EQ(Request(second), (Bytes{0x45, 0}));
  EXPECT_EQ(Request({0x85}), (Bytes{0x45, 0}));
  EXPECT_EQ(Read(root_ / "TWICE.BIN"), std::string(content.begin(), content.end()));
}

TEST_F(FileServiceTest, FetchSendsHeaderBlocksOf1024AndEnd) {
  const Bytes content = Pattern(2500, 5);
  Write(root_ / "DATA.BIN", std::string(content.begin(), content.end()));
  Write(root_ / "EMPTY.BIN", "");
  Start();
  EXPECT_EQ(Request(Cat(Cat(Cat({0x16}, Text("C:\\")), Text("C:\\*.BIN")), Text("A:\\IN"))), (Bytes{0x45, 0}));
  std::vector<Bytes> items;
  for (int i = 0; i < 20; ++i) {
    // One pull goes unanswered: the same item comes again.
    const Bytes reply = Request({0x45, 0}, i == 2 ? uint8_t(0x00) : kAck);
    items.push_back(reply);
    if (reply == Bytes{0x45, 0x12}) break;
  }
  // Our marker and the file's CRC-32 in the reserved fields.
  auto header = [](uint32_t size, const std::string& dest, uint32_t crc) {
    return Cat(Cat(Cat(Bytes{0x83}, Le32(size)), Cat(Le32(kv::kFileCheckMarker), Le32(crc))), Text(dest));
  };
  kv::Crc32 crc;
  crc.Add(content);
  auto block = [&](size_t from, size_t n) {
    Bytes b{0x84, uint8_t(n), uint8_t(n >> 8)};
    b.insert(b.end(), content.begin() + long(from), content.begin() + long(from + n));
    return b;
  };
  const std::vector<Bytes> expected = {
      header(2500, "A:\\IN\\DATA.BIN", crc.value()), block(0, 1024), block(1024, 1024), block(1024, 1024),
      block(2048, 452), {0x85}, header(0, "A:\\IN\\EMPTY.BIN", 0), {0x85}, {0x45, 0x12}};
  EXPECT_EQ(items, expected);
  EXPECT_EQ(files_->stats().filesSent, 2u);
}

TEST_F(FileServiceTest, FetchRefusals) {
  Start();
  struct Case {
    std::string pattern, remoteDir;
    uint8_t status;
  } cases[] = {
      {"C:\\..\\*.*", "A:\\", 0x03},
      {"C:\\*.EXE", "A:\\", 0x02},
      {"E:\\*.*", "A:\\", 0x0F},
      {"C:\\*.TXT", "A:\\" + std::string(52, 'D'), 0x03},  // the Remote's path would pass 60
  };
  for (const auto& c : cases)
    EXPECT_EQ(Request(Cat(Cat(Cat({0x16}, Text("C:\\")), Text(c.pattern)), Text(c.remoteDir))),
              (Bytes{0x45, c.status}))
        << c.pattern;
  // After the refusals no fetch is left and none was completed, so the answer is 02h and not the
  // 12h of a finished one.
  EXPECT_EQ(Request({0x45, 0}), (Bytes{0x45, 0x02}));  // a pull with no fetch
}

// 600 characters go out as 251, 251 and 98. The count of a print block is a single byte, unlike
// the two bytes of a file block.
TEST_F(FileServiceTest, PrintJobOf600CharactersLandsInTheSpool) {
  Start(false, "cat > \"" + (base_ / "printed").string() + "\"");
  const Bytes text = Pattern(600, 11);
  EXPECT_EQ(Request(Cat({0x19, 1, 0}, Text(""))), (Bytes{0x44, 0x90}));
  for (size_t at : {size_t(0), size_t(251), size_t(502)}) {
    const size_t n = std::min<size_t>(251, 600 - at);
    Bytes cmd{0x86, uint8_t(n)};
    cmd.insert(cmd.end(), text.begin() + long(at), text.begin() + long(at + n));
    // The middle block's reply is lost once: it comes again and counts once.
    if (at == 251) {
      EXPECT_EQ(Request(cmd, kNak), (Bytes{0x44, 0x90}));
    }
    EXPECT_EQ(Request(cmd), (Bytes{0x44, 0x90}));
  }
  const std::string job = printer_->lastJobPath();
  EXPECT_EQ(fs::path(job).parent_path(), spool_);
  // Read before the job ends, so the spool file has to be complete without a closing command. A
  // block counted twice would make it longer than 600.
  EXPECT_EQ(Read(job), std::string(text.begin(), text.end()));
  Request({0x17});  // the job ends: to the print command
  // The output of the command is compared next, so it must have finished.
  printer_->WaitForCommands();
  EXPECT_EQ(Read(base_ / "printed"), std::string(text.begin(), text.end()));
}

// The command appends, so a job printed twice would show in the output.
TEST_F(FileServiceTest, AnIdlePrinterJobPrintsAndMoreDataStartsTheNextJob) {
  Start(false, "cat >> \"" + (base_ / "printed").string() + "\"");
  EXPECT_EQ(Request(Cat({0x19, 2, 0}, Text(""))), (Bytes{0x44, 0x90}));
  EXPECT_EQ(Request({0x86, 3, 'o', 'n', 'e'}), (Bytes{0x44, 0x90}));
  const std::string first = printer_->lastJobPath();
  // Time is moved by hand; the engine sees the printer idle without any real waiting.
  now_ += 10001;
  engine_->Tick(now_);
  now_ += 10001;
  engine_->Tick(now_);
  printer_->WaitForCommands();
  // No command ended the job here: the clock alone sent it to print.
  EXPECT_EQ(Read(base_ / "printed"), "one");
  EXPECT_EQ(Request({0x86, 3, 't', 'w', 'o'}), (Bytes{0x44, 0x90}));
  EXPECT_NE(printer_->lastJobPath(), first);
  // Just the new text: the second job begins in a file of its own instead of adding to the first.
  EXPECT_EQ(Read(printer_->lastJobPath()), "two");
  EXPECT_EQ(printer_->jobs(), 2u);
}

// Names that lead out of the spool have to be refused, and so does rewriting a file that exists.
// Appending to it is allowed.
TEST_F(FileServiceTest, PrintFilesStayInTheSpool) {
  Start();
  struct Case {
    std::string name;
    uint8_t mode;
    uint8_t status;
  } cases[] = {
      {"C:\\OUT.TXT", 0, 0x90}, {"OUT.TXT", 1, 0x90},  // append
      {"OUT.TXT", 0, 0},                               // rewrite refused
      {"..\\OUT.TXT", 0, 0},  {"/tmp/OUT.TXT", 0, 0}, {"PRN", 0, 0}, {"C:\\NODIR\\OUT.TXT", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Request(Cat({0x19, 0, c.mode}, Text(c.name))), (Bytes{0x44, c.status})) << c.name;
    // Sent after refused opens too: that data must not reach the file opened earlier.
    Request({0x86, 2, 'h', 'i'});
  }
  Request({0x1A});
  // Two of the seven opens were accepted, with two characters each; more text would mean that data
  // after a refusal was written.
  EXPECT_EQ(Read(spool_ / "OUT.TXT"), "hihi");
  // The three queries show the three answers: 2 for a name that exists, 1 for one that is free and
  // 0 for one that is refused.
  EXPECT_EQ(Request(Cat({0x14}, Text("C:\\OUT.TXT"))), (Bytes{0x42, 2}));
  EXPECT_EQ(Request(Cat({0x14}, Text("NEW.TXT"))), (Bytes{0x42, 1}));
  EXPECT_EQ(Request(Cat({0x14}, Text("..\\OUT.TXT"))), (Bytes{0x42, 0}));
  // This is where ..\OUT.TXT would have landed, one level above the spool.
  EXPECT_FALSE(fs::exists(base_ / "OUT.TXT"));
}

// A print file whose name is taken by a FIFO (or a link) is refused at
// once: the job never blocks on it, nor writes through it.
TEST_F(FileServiceTest, APrintFileNamedLikeAFifoIsRefusedAtOnce) {
  Start();
  fs::create_directories(spool_);
  ASSERT_EQ(::mkfifo((spool_ / "PIPE.TXT").c_str(), 0644), 0);
  fs::create_symlink(base_ / "secret.txt", spool_ / "LINKED.TXT");
  for (const uint8_t mode : {uint8_t(0), uint8_t(1)}) {
    EXPECT_EQ(Request(Cat({0x19, 0, mode}, Text("PIPE.TXT"))), (Bytes{0x44, 0})) << "no reader, mode " << int(mode);
    EXPECT_EQ(Request(Cat({0x19, 0, mode}, Text("LINKED.TXT"))), (Bytes{0x44, 0})) << "mode " << int(mode);
  }
  // With a reader waiting, a blocking open would succeed and feed it.
  const int reader = ::open((spool_ / "PIPE.TXT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Request(Cat({0x19, 0, 0}, Text("PIPE.TXT"))), (Bytes{0x44, 0}));
  Request({0x86, 2, 'h', 'i'});
  char got[4];
  EXPECT_EQ(::read(reader, got, sizeof got), 0) << "nothing went into the FIFO";
  ::close(reader);
  EXPECT_EQ(Read(base_ / "secret.txt"), "secret");
  // A printer job skips a job name something else holds.
  ASSERT_EQ(::mkfifo((spool_ / "LPT1-0001.prn").c_str(), 0644), 0);
  EXPECT_EQ(Request(Cat({0x19, 1, 0}, Text(""))), (Bytes{0x44, 0x90}));
  EXPECT_EQ(fs::path(printer_->lastJobPath()).filename(), "LPT1-0002.prn");
}

// Past the file limit or the spool quota, pushes are refused as a full disk
// would refuse them, file jobs fail (0) and printers run out of paper.
TEST_F(FileServiceTest, LimitsOnFilesAndTheSpool) {
  maxFileBytes_ = 800;
  quotaBytes_ = 1000;
  Start();
  EXPECT_EQ(Push("C:\\BIG.BIN", Pattern(801, 1), 801), (Bytes{0x1D, 0x18, 0x18}));
  EXPECT_FALSE(fs::exists(root_ / "BIG.BIN"));
  EXPECT_EQ(Push("C:\\FITS.BIN", Pattern(800, 1), 800), (Bytes{0, 0, 0}));
  const Bytes block = Cat({0x86, 251}, Pattern(251, 2));
  auto status = [&](const Bytes& cmd) {
    const Bytes r = Request(cmd);
    return r.size() == 2 && r[0] == 0x44 ? int(r[1]) : -1;
  };
  // A printer job to 753 bytes; the fourth block would pass 800.
  EXPECT_EQ(status(Cat({0x19, 1, 0}, Text(""))), 0x90);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status(block), 0x90) << i;
  EXPECT_EQ(status(block), 0x30);
  const std::string printed = printer_->lastJobPath();
  EXPECT_EQ(fs::file_size(printed), 753u);
  // A file job: 753 in the spool already, a block more passes 1000.
  EXPECT_EQ(status(Cat({0x19, 0, 0}, Text("OUT.TXT"))), 0x90);
  EXPECT_EQ(status(Cat({0x86, 200}, Pattern(200, 3))), 0x90);
  EXPECT_EQ(status(block), 0);
  EXPECT_EQ(fs::file_size(spool_ / "OUT.TXT"), 200u);
  // Full: no job opens.
  Write(spool_ / "fill", std::string(100, 'f'));
  EXPECT_EQ(status(Cat({0x19, 2, 0}, Text(""))), 0x30);
  EXPECT_EQ(status(Cat({0x19, 0, 1}, Text("OUT.TXT"))), 0);
  EXPECT_EQ(fs::file_size(printed), 753u);
}

}  // namespace
}  // namespace ctl
