/*
 * Runs the push and fetch loops of FileTransfer against a disk held in memory and a scripted
 * Controller, then checks the packets sent, the closing message and what is left on the disk. A
 * link test builds a Rig, whose constructor opens the link and completes the handshake, then
 * scripts the answers through far.onPacket or ServeFetch, and only then starts the transfer, which
 * runs to its end inside that one call. Whatever shows only during the transfer is therefore
 * sampled from onIdle or from inside a packet handler. Faults come from MemoryDisk's switches or
 * from the items the Controller serves.
 */
#include "link/file_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/link_test_rig.h"
#include "ui/fields.h"

namespace kv {
namespace {

using testkit::Bytes;
using testkit::LinkRig;
using testkit::Reply;
namespace c = link_code;

// A disk of a few files in memory, with faults to order.
class MemoryDisk final : public TransferDisk {
 public:
  // Full path to contents. The map is public so that a test can plant files beforehand and count
  // entries afterwards; a forgotten temporary file shows up as one entry too many.
  std::map<std::string, std::string> files;
  std::set<std::string> dirs{"C:\\"};
  // Copied into the handle by OpenRead, so it has to be set before the transfer starts, and each
  // new open of the same file gets the whole allowance again.
  long readLimit = -1;      // bytes the reads of one opened file return at most
  bool failFlush = false;   // writes of a close store nothing
  int closes = 0;

  // Adds the closing backslash but does not change case, and the lookup is exact: "C:\INBOX"
  // becomes "C:\INBOX\" and is found only if a test inserted it in that spelling or MakeDirectory
  // made it.
  bool CheckDirectory(std::string& path) override {
    if (path.empty() || path.back() != '\\') path.push_back('\\');
    return dirs.count(path) != 0;
  }
  bool MakeDirectory(const std::string& path) override { return dirs.insert(path + "\\").second; }
  bool RemoveDirectory(const std::string& path) override { return dirs.erase(path + "\\") != 0; }
  // Takes a snapshot of the matching names, which FindNext then hands out, so files created or
  // deleted during the walk do not disturb it. Only "*.*" and an exact name match; other wildcards
  // find nothing.
  bool FindFirst(const std::string& pattern, std::string* name, uint32_t* size) override {
    found_.clear();
    const size_t cut = pattern.rfind('\\');
    const std::string dir = pattern.substr(0, cut + 1), want = pattern.substr(cut + 1);
    for (const auto& [path, data] : files) {
      // Empty files are passed over, as TransferDisk promises only files of non-zero size.
      if (path.compare(0, dir.size(), dir) != 0 || data.empty()) continue;
      const std::string n = path.substr(dir.size());
      // A backslash left after the directory is cut off means the file lies in a subdirectory, so
      // it does not belong to this search.
      if (n.find('\\') == std::string::npos && (want == "*.*" || want == n)) found_.push_back(n);
    }
    next_ = 0;
    return FindNext(name, size);
  }
  bool FindNext(std::string* name, uint32_t* size) override {
    if (next_ >= found_.size()) return false;
    *name = found_[next_++];
    for (const auto& [path, data] : files)
      if (path.size() >= name->size() && path.compare(path.size() - name->size(), name->size(), *name) == 0)
        *size = uint32_t(data.size());
    return true;
  }
  // Fails when the directory is not in `dirs`, so a fetch can store nothing in a directory that
  // was neither planted nor made. An existing file is emptied at once, which is how a test would
  // notice a target opened too early.
  uint16_t Create(const std::string& path) override {
    if (!dirs.count(path.substr(0, path.rfind('\\') + 1))) return 0;
    files[path].clear();
    // Counting up before use makes the first handle 1, which keeps 0 free to mean failure.
    open_[++last_] = {path, 0, true, -1};
    return last_;
  }
  uint16_t OpenRead(const std::string& path) override {
    if (!files.count(path)) return 0;
    open_[++last_] = {path, 0, false, readLimit};
    return last_;
  }
  long Read(uint16_t h, uint8_t* data, uint16_t count) override {
    // at() throws for a handle that was closed or never given out, so such a use fails the test
    // instead of passing unnoticed.
    Open& o = open_.at(h);
    const std::string& f = files.at(o.path);
    long n = long(std::min<size_t>(count, f.size() - o.pos));
    // Once the allowance is used up the read returns 0 bytes, like an early end of file, and not
    // the -1 of an error. The caller can notice it only by comparing with the size it expected.
    if (o.left >= 0) {
      n = std::min(n, o.left);
      o.left -= n;
    }
    std::copy(f.begin() + long(o.pos), f.begin() + long(o.pos) + n, data);
    o.pos += size_t(n);
    return n;
  }
  long Write(uint16_t h, const uint8_t* data, uint16_t count) override {
    // Reports 0 bytes moved, as a full disk does, and not -1; the caller has to compare the result
    // with the count it asked for.
    if (failFlush) return 0;
    files.at(open_.at(h).path).append(reinterpret_cast<const char*>(data), count);
    return count;
  }
  bool Close(uint16_t h) override {
    ++closes;
    return open_.erase(h) != 0;
  }
  bool Delete(const std::string& path) override { return files.erase(path) != 0; }
  bool Rename(const std::string& from, const std::string& to) override {
    // Refuses to replace an existing file, as DOS does. A received file can take its final name
    // only after the old target has been deleted.
    if (!files.count(from) || files.count(to)) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  // The limit of 16384 bytes is below FileTransfer::kMaxBufferBytes (0xF800), so a request for the
  // full size is refused and a file larger than 16384 bytes cannot be held in one piece.
  bool AllocBuffer(uint32_t bytes) override { return bytes <= 0x4000; }  // a tight memory
  void FreeBuffer() override {}

 private:
  struct Open {
    std::string path;
    size_t pos;
    bool writing;
    long left;  // -1: no limit
  };
  std::map<uint16_t, Open> open_;
  uint16_t last_ = 0;
  std::vector<std::string> found_;
  size_t next_ = 0;
};

// As 31 is odd, the bytes (7, 38, 69, ...) pass through all 256 values before they repeat. Zeros
// and FFh thus occur inside the data, and a block can be delimited only by its length.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char(i * 31 + 7));
  return s;
}

// Reserved fields 0, as a Controller that does not check sends them.
Bytes Header(uint32_t size, const std::string& path, uint32_t marker = 0, uint32_t check = 0) {
  Bytes b{c::kFileHeader};
  // Three 32-bit values, low byte first, between the command code and the zero-terminated path: a
  // size of 2500 (9C4h) goes out as C4 09 00 00.
  for (uint32_t v : {size, marker, check})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  b.insert(b.end(), path.begin(), path.end());
  b.push_back(0);
  return b;
}

// The length is 16 bits, low byte first: 1024 becomes 00 04. It is not capped at the block size,
// so a test can also build a block that is too long.
Bytes Data(const std::string& d) {
  Bytes b{c::kFileData, uint8_t(d.size()), uint8_t(d.size() >> 8)};
  b.insert(b.end(), d.begin(), d.end());
  return b;
}

// The LinkRig base is built first and destroyed last, so the link, screen and keys that `transfer`
// refers to outlive it. `disk` and `fields` are declared before `transfer` for the same reason.
struct Rig : LinkRig {
  Rig() : fields(keys), transfer(link, disk, screen, windows, fields, keys, questions) {
    EXPECT_TRUE(Establish());
    // Drops the packets of the handshake, so that the tests see only what the transfer itself
    // sent.
    far.packets.clear();
    keys.SetMaxWaitPolls(100);  // the result message's wait for a key
  }
  bool SentTransferEnd() const {
    // The last command of a packet that may start with the full screen.
    for (const Bytes& p : far.packets)
      if (p.size() >= 2 && p[p.size() - 2] == c::kTransferEnd && p.back() == 0xFF) return true;
    return false;
  }
  // The Controller's side of a fetch: the request is taken, then each pull
  // gets the next item of `items` (then "complete").
  void ServeFetch(std::vector<Bytes> items) {
    // `items` and `next` live inside the handler, so the script advances by one item per pull and
    // is independent of the caller's vector. Once it has run out, every further pull gets status
    // 12h (kComplete).
    far.onPacket = [this, items, next = size_t(0)](const Bytes& p, int) mutable {
      if (p.empty()) return Reply::Ack();
      if (p[0] == c::kFetchRequest) return Reply::Ack({c::kStatusReport, 0, 0xFF});
      if (p[0] != c::kStatusReport) return Reply::Ack();
      Bytes r = next < items.size() ? items[next++] : Bytes{c::kStatusReport, 0x12};
      // The closing FFh is added here, so the items in the tests are written without it.
      r.push_back(0xFF);
      return Reply::Ack(r);
    };
  }
  MemoryDisk disk;
  FieldEditor fields;
  FileTransfer transfer;
};

// 2500 bytes split into 1024 + 1024 + 452, which with the header and the end makes five items.
TEST(FileTransferTest, APushOf2500BytesIsAHeaderThreeBlocksAndTheEnd) {
  Rig m;
  const std::string file = Pattern(2500);
  m.disk.dirs.insert("C:\\DATA\\");
  m.disk.files["C:\\DATA\\REPORT.TXT"] = file;
  // Every item is answered with status 0, which lets the sender go on; a bare acknowledgement
  // would leave it waiting, as the Esc test below relies on.
  m.far.onPacket = [](const Bytes& p, int) {
    const bool item = !p.empty() && (p[0] == c::kFileHeader || p[0] == c::kFileData || p[0] == c::kFileEnd);
    return item ? Reply::Ack({c::kStatusReport, 0, 0xFF}) : Reply::Ack();
  };
  bool shown = false;
  // lastMessage() proves only which text was chosen. That it also reached the screen has to be
  // seen while SendFiles is still running.
  m.onIdle = [&] { shown |= m.ScreenShows("File Transfer Complete"); };
  m.transfer.SendFiles("C:\\DATA\\", "REPORT.TXT", "D:\\IN\\");

  std::vector<Bytes> items;
  for (const Bytes& p : m.far.packets)
    if (!p.empty() && (p[0] == c::kFileHeader || p[0] == c::kFileData || p[0] == c::kFileEnd)) items.push_back(p);
  ASSERT_EQ(items.size(), 5u);
  Crc32 crc;
  // The check covers the whole file but travels in the header, so the sender has to know it before
  // the first data block goes out.
  crc.Add(file.data(), file.size());
  Bytes header = Header(2500, "D:\\IN\\REPORT.TXT", kFileCheckMarker, crc.value());
  header.push_back(0xFF);
  EXPECT_EQ(items[0], header);
  std::string moved;
  const size_t sizes[] = {1024, 1024, 452};
  for (int i = 0; i < 3; ++i) {
    const Bytes& d = items[size_t(i + 1)];
    // The code and the two length bytes come first and the FFh last: the 452-byte block makes a
    // packet of 456 bytes.
    ASSERT_EQ(d.size(), 3 + sizes[i] + 1);
    EXPECT_EQ(d[1] | d[2] << 8, int(sizes[i]));
    moved.append(d.begin() + 3, d.end() - 1);
  }
  EXPECT_EQ(moved, file);
  EXPECT_EQ(items[4], (Bytes{c::kFileEnd, 0xFF}));
  EXPECT_EQ(m.transfer.lastMessage(), "File Transfer Complete");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(m.SentTransferEnd());
  EXPECT_EQ(m.transfer.filesCopied(), 1);
}

TEST(FileTransferTest, FaultsOfThePushingSideEndItWithTheirCode) {
  const struct {
    long readLimit;
    std::string message;
  } cases[] = {
      {2500, "File Transfer Complete"},
      {2000, "Remote Site Error: Error reading file"},  // shorter on disk than its entry
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    Rig m;
    // More than one bufferful, so a refill reads the short part.
    m.disk.files["C:\\BIG.DAT"] = Pattern(0x4000 + 2500);
    m.disk.readLimit = k.readLimit + 0x4000;
    m.far.onPacket = [](const Bytes& p, int) {
      return !p.empty() && p[0] >= 0x83 && p[0] <= 0x85 ? Reply::Ack({c::kStatusReport, 0, 0xFF}) : Reply::Ack();
    };
    m.transfer.SendFiles("C:\\", "BIG.DAT", "D:\\");
    EXPECT_EQ(m.transfer.lastMessage(), k.message);
  }
}

TEST(FileTransferTest, ABlockOf1025BytesEndsTheFetchWithTheRemotesError) {
  Rig m;
  m.disk.dirs.insert("C:\\INBOX\\");
  // The announced 2000 bytes leave room for 1025, so it is only the block limit of 1024 that this
  // data breaks.
  m.ServeFetch({Header(2000, "REPORT.TXT"), Data(Pattern(1025))});
  m.transfer.FetchFiles("D:\\OUT\\", "REPORT.TXT", "C:\\INBOX\\");
  EXPECT_EQ(m.transfer.lastMessage(), "Remote Site Error: Invalid data packet length");
  EXPECT_TRUE(m.SentTransferEnd());
  EXPECT_FALSE(m.disk.files.count("C:\\INBOX\\REPORT.TXT"));
  EXPECT_FALSE(m.disk.files.count(std::string("C:\\INBOX\\") + FileTransfer::kTemporaryName));
}

TEST(FileTransferTest, EscDuringAWaitAbortsEitherWay) {
  for (bool fetch : {false, true}) {
    SCOPED_TRACE(fetch);
    Rig m;
    m.disk.files["C:\\A.TXT"] = "abc";
    m.far.onPacket = [](const Bytes&, int) { return Reply::Ack(); };  // never answers
    // The key is already waiting when the transfer starts. The far end acknowledges packets but
    // never sends a status, so Esc is what ends the wait.
    m.Type(testkit::word::kEsc);
    if (fetch) {
      m.transfer.FetchFiles("D:\\", "*.*", "C:\\");
    } else {
      m.transfer.SendFiles("C:\\", "A.TXT", "D:\\");
    }
    EXPECT_EQ(m.transfer.lastMessage(), "File Transfer Aborted");
    EXPECT_TRUE(m.SentTransferEnd());
  }
}

// A full path passes only if the chosen directory is followed directly by one plain name. Names
// fail for a base longer than 8 or an extension longer than 3, for wildcards, for DOS device names
// even with an extension, and for the temporary name, which the file being received already
// occupies.
TEST(FileTransferTest, ReceivedPathsStayInTheChosenDirectory) {
  const struct {
    const char* named;
    const char* path;  // "" = refused
  } cases[] = {
      {"REPORT.TXT", "C:\\INBOX\\REPORT.TXT"},
      {"report.txt", "C:\\INBOX\\REPORT.TXT"},
      {"C:\\INBOX\\DATA", "C:\\INBOX\\DATA"},
      {"C:\\AUTOEXEC.BAT", ""},
      {"..\\AUTOEXEC.BAT", ""},
      {"C:\\INBOX\\..\\RKV.OPT", ""},
      {"C:\\INBOX\\SUB\\A.TXT", ""},
      {"D:\\INBOX\\A.TXT", ""},
      {"LONGERNAME.TXT", ""},
      {"A.TEXT", ""},
      {"A*.TXT", ""},
      {"CON", ""},
      {"LPT1.TXT", ""},
      {"RKVRECV.$$$", ""},
      {"", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.named);
    EXPECT_EQ(ReceivedFilePath("C:\\INBOX\\", k.named), k.path);
  }
  // One character more than kTransferPathChars.
  EXPECT_EQ(ReceivedFilePath("C:\\INBOX\\", std::string(61, 'A')), "") << "over-long";
}

TEST(FileTransferTest, AHostileHeaderIsRefusedAndTouchesNothing) {
  const std::string hostile[] = {"C:\\AUTOEXEC.BAT", "..\\AUTOEXEC.BAT", "C:\\INBOX\\" + std::string(60, 'X')};
  for (const std::string& named : hostile) {
    SCOPED_TRACE(named);
    Rig m;
    m.disk.dirs.insert("C:\\INBOX\\");
    m.disk.files["C:\\AUTOEXEC.BAT"] = "PATH C:\\DOS";
    // The Controller is ready to go on with data and an end after the refused header, so the test
    // would also notice a loop that carried on regardless.
    m.ServeFetch({Header(5, named), Data("EVIL!"), {c::kFileEnd}});
    m.transfer.FetchFiles("D:\\", "*.*", "C:\\INBOX\\");
    EXPECT_EQ(m.transfer.lastMessage(), "Remote Site Error: Can't open file");
    EXPECT_EQ(m.disk.files["C:\\AUTOEXEC.BAT"], "PATH C:\\DOS");
    // The one entry is the planted AUTOEXEC.BAT, so not even a temporary file was created.
    EXPECT_EQ(m.disk.files.size(), 1u);
  }
}

// The size in the header decides: 1024 bytes are too few for 1500 and too many for 1000, and both
// count as data errors. The message names the side at fault, so a status sent by the far end reads
// "Controller Site Error" and a fault found here "Remote Site Error".
TEST(FileTransferTest, TheOldTargetGoesOnlyAtACompleteFileEnd) {
  const std::string fresh = Pattern(1500);
  const struct {
    const char* what;
    std::vector<Bytes> items;
    bool failFlush;
    std::string message;
    bool replaced;
  } cases[] = {
      {"complete", {Header(1500, "REPORT.TXT"), Data(fresh.substr(0, 1024)), Data(fresh.substr(1024)), {c::kFileEnd}},
       false, "File Transfer Complete", true},
      {"Controller error", {Header(1500, "REPORT.TXT"), Data(fresh.substr(0, 1024)), {c::kStatusReport, 0x15}},
       false, "Controller Site Error: Drive Not Ready", false},
      {"short file", {Header(1500, "REPORT.TXT"), Data(fresh.substr(0, 1024)), {c::kFileEnd}},
       false, "Remote Site Error: Invalid data packet length", false},
      {"over-long file", {Header(1000, "REPORT.TXT"), Data(fresh.substr(0, 1024)), {c::kFileEnd}},
       false, "Remote Site Error: Invalid data packet length", false},
      {"data with no file", {Data(fresh.substr(0, 100))}, false, "Remote Site Error: Invalid data packet length",
       false},
      {"flush fails", {Header(1500, "REPORT.TXT"), Data(fresh.substr(0, 1024)), Data(fresh.substr(1024)), {c::kFileEnd}},
       true, "Remote Site Error: Error writing file", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Rig m;
    m.disk.dirs.insert("C:\\INBOX\\");
    m.disk.files["C:\\INBOX\\REPORT.TXT"] = "old contents";
    m.disk.failFlush = k.failFlush;
    m.ServeFetch(k.items);
    m.transfer.FetchFiles("D:\\", "*.*", "C:\\INBOX\\");
    EXPECT_EQ(m.transfer.lastMessage(), k.message);
    EXPECT_EQ(m.disk.files["C:\\INBOX\\REPORT.TXT"], k.replaced ? fresh : "old contents");
    EXPECT_EQ(m.disk.files.size(), 1u) << "no temporary file left";
    EXPECT_TRUE(m.SentTransferEnd());
  }
}

TEST(FileTransferTest, Crc32OfTheCheckValue) {
  Crc32 crc;
  crc.Add("123456789", 9);
  // The published check value of CRC-32 for these nine digits. Agreement on it matters because the
  // sender and the receiver of a file compute the sum separately.
  EXPECT_EQ(crc.value(), 0xCBF43926u);
  // With no data the all-ones start value and the final inversion cancel out to 0.
  EXPECT_EQ(Crc32{}.value(), 0u);
}

// A header with our marker carries the file's CRC-32: a file whose data
// does not match it is a data error and the old file stays; without the
// marker the file is taken as it comes.
TEST(FileTransferTest, AMarkedHeaderChecksTheWholeFile) {
  const std::string fresh = Pattern(1500);
  Crc32 right;
  right.Add(fresh.data(), fresh.size());
  // The lengths are right in each case, so only the check can refuse the file. "damaged" flips one
  // bit of the expected value, which looks the same to the receiver as a damaged byte; "no marker"
  // carries a wrong value that has to be ignored.
  const struct {
    const char* what;
    uint32_t marker, check;
    std::string message;
  } cases[] = {
      {"matches", kFileCheckMarker, right.value(), "File Transfer Complete"},
      {"damaged", kFileCheckMarker, right.value() ^ 0x00010000u, "Remote Site Error: Invalid data packet length"},
      {"no marker", 0, 0x12345678, "File Transfer Complete"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Rig m;
    m.disk.dirs.insert("C:\\INBOX\\");
    m.disk.files["C:\\INBOX\\REPORT.TXT"] = "old contents";
    m.ServeFetch({Header(1500, "REPORT.TXT", k.marker, k.check), Data(fresh.substr(0, 1024)),
                  Data(fresh.substr(1024)), {c::kFileEnd}});
    m.transfer.FetchFiles("D:\\", "*.*", "C:\\INBOX\\");
    EXPECT_EQ(m.transfer.lastMessage(), k.message);
    const bool taken = k.message == "File Transfer Complete";
    EXPECT_EQ(m.disk.files["C:\\INBOX\\REPORT.TXT"], taken ? fresh : "old contents");
    EXPECT_EQ(m.disk.files.size(), 1u) << "no temporary file left";
  }
}

// A fetch that dies mid-file (the Controller hangs up, the line drops)
// leaves neither the part it received nor its temporary name behind.
TEST(FileTransferTest, AFetchEndedMidFileLeavesNoTemporaryFile) {
  for (const bool hangup : {true, false}) {
    SCOPED_TRACE(hangup ? "hangup" : "carrier lost");
    Rig m;
    m.disk.dirs.insert("C:\\INBOX\\");
    // Only 1024 of the 3000 announced bytes arrive, so the temporary file is still open when the
    // link ends.
    std::vector<Bytes> items = {Header(3000, "REPORT.TXT"), Data(Pattern(1024))};
    if (hangup) items.push_back({c::kHangup});
    m.ServeFetch(items);
    if (!hangup) {
      // Copies the handler together with its position in the script; the wrapper calls this copy
      // after far.onPacket itself has been replaced.
      auto serve = m.far.onPacket;
      m.far.onPacket = [&m, serve, n = 0](const Bytes& p, int i) mutable {
        // The first three packets are the request, the pull answered with the header and the pull
        // answered with the block. The fourth finds the carrier gone.
        if (++n < 4) return serve(p, i);
        m.far.SetLines(false, true);  // after the first block
        return Reply::Silence();
      };
    }
    // Nor while the disconnect screen waits for its key (rkv may be
    // quit or the machine rebooted from there).
    bool leftWhileWaiting = false;
    // |= keeps a single bad sighting: a file that was there during the wait and removed afterwards
    // still fails the test.
    m.onIdle = [&] {
      leftWhileWaiting |= m.ScreenShows("Press any key to return to Offline Menu") && !m.disk.files.empty();
    };
    m.transfer.FetchFiles("D:\\", "*.*", "C:\\INBOX\\");
    EXPECT_FALSE(m.link.IsLinkOpen());
    EXPECT_FALSE(leftWhileWaiting);
    // The name is streamed only when the expectation fails, and then the map is not empty, so
    // begin() can be dereferenced.
    EXPECT_TRUE(m.disk.files.empty()) << m.disk.files.begin()->first;
  }
}

// "Complete" from the Controller while a file is still open is no success.
TEST(FileTransferTest, CompleteInTheMiddleOfAFileIsADataError) {
  Rig m;
  m.disk.dirs.insert("C:\\INBOX\\");
  // The same status 12h ends a fetch successfully when it comes between files; here 1024 of 3000
  // bytes have arrived.
  m.ServeFetch({Header(3000, "REPORT.TXT"), Data(Pattern(1024)), {c::kStatusReport, 0x12}});
  m.transfer.FetchFiles("D:\\", "*.*", "C:\\INBOX\\");
  EXPECT_EQ(m.transfer.lastMessage(), "Remote Site Error: Invalid data packet length");
  EXPECT_TRUE(m.disk.files.empty());
}

TEST(FileTransferTest, AStaleErrorDoesNotStopTheNextFetch) {
  Rig m;
  m.disk.dirs.insert("C:\\INBOX\\");
  // 80h is kAborted. Left in the session, it would end the new fetch at once, so the fetch has to
  // clear it before its first wait.
  m.link.session().transfer.localError = 0x80;  // an earlier transfer's end
  m.ServeFetch({Header(3, "A.TXT"), Data("abc"), {c::kFileEnd}});
  m.transfer.FetchFiles("D:\\", "*.*", "C:\\INBOX\\");
  EXPECT_EQ(m.transfer.lastMessage(), "File Transfer Complete");
  EXPECT_EQ(m.disk.files["C:\\INBOX\\A.TXT"], "abc");
}

// The fetch dialog sends the Remote directory as it was typed and shows it
// so; files named by the Controller below that text still land in it.
TEST(FileTransferTest, TheFetchRequestCarriesTheRemoteDirectoryAsTyped) {
  Rig m;
  // Each field is typed once the dialog waits in it: a request's wait
  // drains keys typed ahead, as it should.
  std::vector<uint16_t> keys;
  std::vector<size_t> fieldEnds;
  for (const char* field : {"D:\\OUT", "*.*", "C:\\back"}) {
    for (const char* ch = field; *ch; ++ch) keys.push_back(testkit::word::Char(*ch));
    keys.push_back(testkit::word::kEnter);
    // Running totals of the keys, Enter included: 7 after "D:\OUT", 11 after "*.*" and 19 after
    // "C:\back".
    fieldEnds.push_back(keys.size());
  }
  size_t next = 0, allowed = fieldEnds[0];
  m.onIdle = [&] {
    // One key per idle call, and none beyond `allowed`, which the packet handler raises when it
    // answers the query of the field before.
    if (next < allowed) m.Type(keys[next++]);
  };
  Bytes request;
  // `shownChanged` starts as true so that the test fails if no fetch request ever arrives to set
  // it.
  bool shownAsTyped = false, shownChanged = true;
  // The command after the screen update a packet may start with.
  auto command = [](const Bytes& p) -> Bytes {
    for (uint8_t code : {c::kDirectoryQuery, c::kSearchQuery, c::kFetchRequest, c::kStatusReport}) {
      // A code byte may also turn up inside the screen update, so it counts only when "D:\"
      // follows it or, for a status report, when it stands at the very end of the packet.
      const Bytes head = code == c::kStatusReport ? Bytes{code, 0, 0xFF} : Bytes{code, 'D', ':', '\\'};
      const auto at = std::search(p.begin(), p.end(), head.begin(), head.end());
      if (at != p.end() && (code != c::kStatusReport || at + 3 == p.end())) return Bytes(at, p.end());
    }
    return {};
  };
  m.far.onPacket = [&, pulls = 0](const Bytes& packet, int) mutable {
    const Bytes p = command(packet);
    if (p.empty()) return Reply::Ack();
    switch (p[0]) {
      case c::kDirectoryQuery:
        allowed = fieldEnds[1];
        // The answer gives the directory with its closing backslash, and this form, not the typed
        // "D:\OUT", is what the request below is expected to carry.
        return Reply::Ack(LinkRig::Join({c::kDirectoryReply, 1}, {'D', ':', '\\', 'O', 'U', 'T', '\\', 0, 0xFF}));
      case c::kSearchQuery:
        allowed = fieldEnds[2];
        // 3 bytes in 1 file, as a 32-bit and a 16-bit value, low byte first.
        return Reply::Ack({c::kSearchReply, 3, 0, 0, 0, 1, 0, 0xFF});
      case c::kFetchRequest:
        request = p;
        // The space after the path matters: it proves that no backslash was added to what was
        // typed.
        shownAsTyped = m.ScreenShows("Remote's directory: C:\\back ");
        shownChanged = m.ScreenShows("C:\\back\\") || m.ScreenShows("C:\\BACK");
        return Reply::Ack({c::kStatusReport, 0, 0xFF});
      case c::kStatusReport: {
        // The header repeats the typed lower-case directory, yet the file has to be accepted and
        // stored under C:\BACK. Pulls after the fourth get the last item again.
        const Bytes items[] = {Header(3, "C:\\back\\A.TXT"), Data("abc"), {c::kFileEnd}, {c::kStatusReport, 0x12}};
        return Reply::Ack(LinkRig::Join(items[std::min(pulls++, 3)], {0xFF}));
      }
      default:
        return Reply::Ack();
    }
  };
  m.transfer.FetchFilesFromController();
  // The zeros are added as single characters, because a string literal would be cut off at the
  // first one.
  const std::string expected = std::string(1, char(c::kFetchRequest)) + "D:\\OUT\\" + '\0' + "D:\\OUT\\*.*" + '\0' +
                               "C:\\back" + '\0' + char(0xFF);
  EXPECT_EQ(std::string(request.begin(), request.end()), expected);
  EXPECT_TRUE(shownAsTyped);
  EXPECT_FALSE(shownChanged);
  EXPECT_EQ(m.transfer.lastMessage(), "File Transfer Complete");
  EXPECT_EQ(m.disk.files["C:\\BACK\\A.TXT"], "abc");
}

TEST(FileTransferTest, ErrorTexts) {
  EXPECT_EQ(TransferErrorText(0x02), "Can't open file");
  EXPECT_EQ(TransferErrorText(0x1D), "Error writing file");
  // 0 has no text of its own, and unknown codes are shown in decimal: 99h gives 153.
  EXPECT_EQ(TransferErrorText(0x00), "0 Undefined Error");
  EXPECT_EQ(TransferErrorText(0x99), "153 Undefined Error");
}

}  // namespace
}  // namespace kv
