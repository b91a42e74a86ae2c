/*
 * Builds a map of the first megabyte of a DOS machine, plus records of its EMS and XMS drivers, by
 * reading memory and calling interrupts through MachineAccess. AnalyseMemory makes one Analysis
 * object, whose Run takes the steps in a fixed order: DOS structures, EMS, XMS, program memory,
 * upper memory, then a clean-up of the entry table. The steps share the three records, so later
 * ones depend on earlier ones: the DOS version decides how blocks are read, the EMS manager and
 * the end of the program chain decide how upper memory is walked. Chain walks are bounded by step
 * limits, since the links come from the machine's memory.
 */
#include "inventory/memory_analysis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "dosapi/memory_blocks.h"
#include "probe/memory_table.h"
#include "probe/probe.h"

namespace kv {

namespace {

constexpr uint32_t kUmaStart = 0xA0000;
constexpr uint32_t kUmaEnd = 0x100000;
constexpr uint32_t kSystemRomStart = 0xF0000;
constexpr uint32_t kTextVramColour = 0xB8000;
// 2048 bytes are 128 paragraphs, the unit in which DOS allocates memory.
constexpr uint16_t kScratchParagraphs = 2048 / 16;

// UMA probe classes.
enum ProbeClass : uint8_t {
  kClassNotUsed = 1,
  kClassUmbMcb = 14,
  kClassRam = 18,
  kClassRomSigned = 20,
  kClassRom = 21,
  kClassShadowRom = 22,
};

// Rounds up to a whole paragraph: 1066 becomes 1072, and 1072 stays as it is.
uint32_t Round16(uint32_t n) { return (n + 15) & ~15u; }
// Reads four BCD digits as a decimal number, so 0x0271 becomes 271. Digits are not checked, so the
// input must be proper BCD.
uint16_t BcdAsDecimal(uint16_t v) {
  return uint16_t(((v >> 12) & 15) * 1000 + ((v >> 8) & 15) * 100 + ((v >> 4) & 15) * 10 + (v & 15));
}
// The counts in the map are single bytes; the sum stops at 255 instead of wrapping to a small
// number.
uint8_t AddCount(uint8_t have, uint32_t more) { return uint8_t(std::min<uint32_t>(have + more, 255)); }

// The plural starts at 2: "1 File", "8 Files", and also "0 File". The word must bring its own
// leading space.
std::string Counted(uint32_t n, const char* word) {
  return std::to_string(n) + word + (n > 1 ? "s" : "");
}

// Clears the whole field first, so the text ends in a zero byte and nothing of an older text
// remains. Text longer than cap - 1 is cut; cap must be at least 1.
void CopyText(char* dst, size_t cap, const std::string& text) {
  std::memset(dst, 0, cap);
  std::memcpy(dst, text.data(), std::min(text.size(), cap - 1));
}

// One run of the analysis. It holds references to the caller's records and fills them in place, so
// the records must outlive the object.
class Analysis {
 public:
  Analysis(MachineAccess& m, ProbeServices& s, const MemoryAnalysisInput& in, MemoryMap& map, EmsInfo& ems,
           XmsInfo& xms)
      : m_(m), s_(s), in_(in), map_(map), ems_(ems), xms_(xms), probe_(m, s) {
    // The probe gets pointers to the records themselves, not to copies, before any step has filled
    // them.
    probe_.UseRecords(&map_, &ems_, &xms_);
  }

  // The order matters. DosStep clears the map and adds the entries in which the EMS and XMS steps
  // look up their drivers. TpaStep finds where upper memory begins and may name its provider,
  // which UmaStep needs. The scratch block must last until UmaStep, which passes it to the page
  // lookup, so it is given back at the very end.
  void Run() {
    Announce("DOS");
    DosStep();
    TakeScratch();
    Announce("EMS");
    EmsStep();
    Announce("XMS");
    XmsStep();
    Announce("TPA");
    TpaStep();
    Announce("UMA");
    UmaStep();
    Finish();
    GiveScratchBack();
  }

 private:
  void Announce(const char* subject) {
    if (in_.showProgress) s_.Progress(subject);
  }
  int Count() const { return map_.entryCount; }
  MemoryMapEntry& Entry(int i) { return map_.entries[i]; }
  // The offset is added in 16 bits and wraps within the segment, which lets DosStep pass -2 for
  // the word just before the list.
  uint8_t ListByte(uint16_t off) { return m_.Read8(map_.listSegment, uint16_t(map_.listOffset + off)); }
  uint16_t ListWord(uint16_t off) { return m_.Read16(map_.listSegment, uint16_t(map_.listOffset + off)); }
  // A far pointer is stored with its offset word first, so dst[0] is the offset and dst[1] the
  // segment.
  void ListPointer(uint16_t* dst, uint16_t offWord) {
    dst[0] = ListWord(offWord);
    dst[1] = ListWord(uint16_t(offWord + 2));
  }
  // The owner name takes bytes 8 to 15 of a memory control block. It ends at the first zero byte,
  // or after eight characters if there is none, and trailing blanks are dropped so that callers
  // can compare it with short names such as "SC".
  std::string McbName(uint32_t mcb) {
    char raw[8];
    m_.ReadBytes(MachineAccess::SegOf(mcb), uint16_t(MachineAccess::OffOf(mcb) + 8), raw, 8);
    std::string n(raw, std::find(raw, raw + 8, '\0'));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
  }

  // --- DOS ---
  void DosStep() {
    std::memset(&map_, 0, sizeof map_);
    // Bytes 30 to 61 of the map start as FFh, so a table pointer that this DOS version does not
    // supply reads FFFF:FFFF and the walks below stop at once. This ties the code to the layout of
    // MemoryMap: moving fields there means changing these two numbers.
    std::memset(reinterpret_cast<uint8_t*>(&map_) + 30, 0xFF, 32);
    pc::Regs r;
    r.SetAx(0x3000);
    m_.Int(0x21, r);
    map_.dosMajor = r.Al();
    map_.dosMinor = r.Ah();
    pc::Regs l;
    // Function 52h returns the address of the DOS list of lists in ES:BX. The table pointers below
    // are read at offsets from it.
    l.SetAx(0x5200);
    m_.Int(0x21, l);
    map_.listSegment = l.es;
    map_.listOffset = l.Bx();
    // The segment of the first memory control block is kept in the word just before the list.
    map_.firstMcb = ListWord(uint16_t(-2));
    ListPointer(map_.dpbPointer, 0);
    ListPointer(map_.sftPointer, 4);
    map_.mainProgramPsp = in_.mainProgramPsp;

    const uint8_t major = map_.dosMajor, minor = map_.dosMinor;
    bool like31 = false;
    // The layout of the list depends on the version. DOS 3.0 has offsets of its own, while 3.1 and
    // later, 4 and 5 share those read under like31.
    if (major == 3 && minor == 0) {
      map_.dosKind = 2;
      map_.lastDrive = ListByte(0x1B);
      ListPointer(map_.bufferPointer, 0x13);
      ListPointer(map_.fcbPointer, 0x22);
      ListPointer(map_.cdsPointer, 0x17);
      map_.protectedFcbs = ListByte(0x26);
    } else if (major == 3) {
      // DR DOS reports itself as 3.31, so only that version is worth the environment search.
      // TpaStep can still change the kind to 4 when it meets a block with owner 7.
      map_.dosKind = (minor == 31 && IsDrDos()) ? 4 : 3;
      like31 = true;
    } else if (major == 4) {
      map_.dosKind = 5;
      like31 = true;
    } else if (major == 5) {
      map_.dosKind = 7;
      like31 = true;
    } else {
      map_.dosKind = 1;
      map_.lastDrive = ListByte(0x10);
      ListPointer(map_.bufferPointer, 0x13);
    }
    if (like31) {
      map_.lastDrive = ListByte(0x21);
      ListPointer(map_.bufferPointer, 0x12);
      ListPointer(map_.fcbPointer, 0x1A);
      ListPointer(map_.cdsPointer, 0x16);
      map_.protectedFcbs = ListByte(0x1E);
    }

    const uint32_t listBase = uint32_t(map_.listSegment) << 4;
    const uint32_t firstMcb = uint32_t(map_.firstMcb) << 4;
    addEntry(map_, kAreaDosSystem, kEntryInterrupts, 0, 0, 0x400, "Interrupts");
    addEntry(map_, kAreaDosSystem, kEntryBiosData, 0, 0x400, 0x100, "BIOS Data Area");
    addEntry(map_, kAreaDosSystem, kEntryDosData, 0, 0x500, 0x200, "DOS Data Area");
    // The sizes come from differences of two addresses read from the machine. If the order is not
    // as expected the size becomes 0 rather than a huge unsigned number, and Finish deletes
    // entries of size 0.
    addEntry(map_, kAreaDosSystem, kEntryIo, 0, 0x700, listBase > 0x700 ? listBase - 0x700 : 0, "IO");
    addEntry(map_, kAreaDosSystem, kEntryDos, 0, listBase, firstMcb > listBase ? firstMcb - listBase : 0, "DOS");
    McbInfo first;
    // If the first block cannot be read, an empty one of 16 bytes stands in, so that programStart
    // still moves past the header.
    if (!probe_.readMcb(firstMcb, first)) first = McbInfo{'M', 0, 16};
    addEntry(map_, kAreaDosSystem, kEntryIo, first.owner, firstMcb, first.size, "IO");
    uint32_t programStart = firstMcb + first.size;

    const uint8_t kind = map_.dosKind;
    if (kind == 5 || kind == 7) {
      // In kinds 5 and 7 the first block is divided into sub-blocks with their own headers. The
      // walk starts just after the block's own 16-byte header.
      SubBlockWalk(firstMcb + 16, firstMcb + first.size);
      McbInfo sc;
      // A second system block, owned by 8 and named "SC", also belongs to DOS here. It moves the
      // start of program memory up and sets the flag from which Finish names the HMA entry.
      if (kind == 7 && probe_.readMcb(programStart, sc) && sc.owner == 8 && McbName(programStart) == "SC") {
        addEntry(map_, kAreaDosSystem, kEntryDos, sc.owner, programStart, sc.size, "DOS");
        map_.hmaUsedByDos = 1;
        programStart += sc.size;
      }
    }
    // Area ends are inclusive: a first program block at 0A000h gives an end of 09FFFh.
    map_.areaEnd[kAreaDosSystem] = programStart - 1;
    map_.programMcb = uint16_t(programStart >> 4);
    // The sub-blocks have already supplied drivers, files, FCBs, buffers and stacks for these
    // kinds; walking the chains below as well would count them twice.
    if (kind == 5 || kind == 7) return;

    for (const DeviceInfo& d : probe_.DeviceChain()) {
      // Segment 0070h is address 700h, where the IO entry added above begins, so these drivers get
      // no entry of their own.
      if (d.segment == 0x0070) continue;
      std::string name(d.name, strnlen(d.name, sizeof d.name));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // A driver header does not tell the driver's length. The entry goes in with size 0 and gets
      // its size further down, once its neighbours are known.
      addEntry(map_, kAreaDosSystem, kEntryDevice, 0, d.Linear(), 0, name);
      map_.deviceCount = AddCount(map_.deviceCount, 1);
    }
    // A file table entry takes 40 bytes in DOS 2 and 53 in DOS 3. The later layout of 59 bytes is
    // handled in SubBlockWalk.
    TableWalk(map_.sftPointer, map_.dosMajor == 2 ? 40 : 53, kEntryFiles, false, false);
    TableWalk(map_.fcbPointer, 53, kEntryFcbs, false, false);
    BufferWalk();
    // DOS 2 keeps no Drive Path Table: its pointer stays FFFF:FFFF.
    if (map_.cdsPointer[0] != 0xFFFF) {
      // Each drive takes 81 bytes: with 5 drives that is 405, rounded up to 416.
      const uint32_t size = Round16(uint32_t(map_.lastDrive) * 81);
      addEntry(map_, kAreaDosSystem, kEntryDrivePathTable, 0,
               (uint32_t(map_.cdsPointer[1]) << 4) + map_.cdsPointer[0], size, "Drive Path Table");
      map_.cdsSize = size;
    }
    // A driver owns the rest of the IO block up to the next structure.
    for (int i = 0; i + 1 < Count(); ++i) {
      // The driver is copied, and the size of the following entry is read out, before addEntry
      // changes the table they come from.
      MemoryMapEntry d = Entry(i);
      const MemoryMapEntry& next = Entry(i + 1);
      if (d.type != kEntryDevice || d.size != 0 || next.type != kEntryIo) continue;
      const uint32_t size = next.size;
      if (addEntry(map_, kAreaDosSystem, kEntryDevice, d.owner, d.start, size, d.name))
        map_.driversSize += size;
    }
    if (kind == 3 && map_.dosMinor >= 30) {
      // Two paragraphs below the first program block lies the last piece of the IO block. From
      // 3.30 on, if nothing else has claimed that piece, it is taken as the interrupt stacks,
      // whose count and size are the words at offsets 2 and 6.
      const int i = findEntryContaining(map_, uint16_t(map_.programMcb - 2), 0);
      if (i < Count() && Entry(i).type == kEntryIo) {
        MemoryMapEntry& e = Entry(i);
        e.type = kEntryStacks;
        SetEntryName(e, "Stacks");
        map_.stacksSize = e.size;
        map_.stackCount = m_.Read16(uint16_t(e.start >> 4), 2);
        map_.stackSize = m_.Read16(uint16_t(e.start >> 4), 6);
      }
    }
  }

  // The environment of the program owning INT 2Eh, when that vector's
  // segment is a program's PSP (it starts with INT 20h); else 0.
  uint16_t ShellEnvironment() {
    const uint16_t shell = m_.Vector(0x2E).seg;
    // The bytes CD 20, an INT 20h instruction, read as 20CDh because the low byte comes first.
    if (shell == 0 || m_.Read16(shell, 0) != 0x20CD) return 0;
    // Offset 2Ch of a PSP holds the segment of the program's environment.
    return m_.Read16(shell, 0x2C);
  }

  // DR DOS is recognised by an environment string starting with OS=DRDOS in any letter case.
  // Without a shell environment the answer is no.
  bool IsDrDos() {
    const uint16_t env = ShellEnvironment();
    if (env == 0) return false;
    std::string s;
    for (int i = 0; i < 4096 && probe_.envString(i, env, s, 240); ++i)
      if (s.size() >= 8 && EqualNoCase(std::string_view(s).substr(0, 8), "OS=DRDOS")) return true;
    return false;
  }

  void SubBlockWalk(uint32_t from, uint32_t to) {
    // The upper end comes from a block size read from the machine, so it is cut to the range that
    // linear reads can reach.
    to = std::min(to, MachineAccess::kLinearLimit);
    bool filesWalked = false;
    for (uint32_t p = from; p + 16 <= to;) {
      // A sub-block header is one paragraph: the letter, a segment word at 1 and a length in
      // paragraphs at 3. The length leaves out the header, hence the + 1: 20h paragraphs give 528
      // bytes.
      const char letter = char(m_.ReadLinear(p));
      const uint16_t data = m_.ReadLinear16(p + 1);
      const uint16_t paras = m_.ReadLinear16(p + 3);
      const uint32_t size = (uint32_t(paras) + 1) * 16;
      // The letter itself serves as the entry type, and 8 is the owner that DOS uses for its own
      // blocks.
      auto add = [&](const std::string& name) { addEntry(map_, kAreaDosSystem, uint8_t(letter), 8, p, size, name); };
      switch (letter) {
        case 'B':
          map_.bufferCount = ListByte(0x3F);
          map_.secondaryBuffers = ListByte(0x41);
          add(std::to_string(map_.bufferCount) + " Buffers");
          map_.buffersSize = size;
          break;
        case 'C':
          add("Buffers EMS workspace");
          break;
        case 'D':
        case 'I':
          map_.deviceCount = AddCount(map_.deviceCount, 1);
          [[fallthrough]];
        case 'E':
          map_.driversSize += size;
          add(McbName(p));
          break;
        case 'F':
          // The first F block starts a walk of the whole file table chain, which covers the tables
          // of later F blocks too. A second walk would double the file count.
          if (!filesWalked) TableWalk(map_.sftPointer, 59, kEntryFiles, true, false);
          filesWalked = true;
          break;
        case 'X': {
          // The FCB table starts at offset 0 of the segment named in the header. The last argument
          // makes TableWalk include that header in the entry.
          uint16_t at[2] = {0, data};
          TableWalk(at, 59, kEntryFcbs, false, true);
          break;
        }
        case 'L':
          add("Drive Path Table");
          map_.cdsSize = size;
          break;
        case 'S':
          add("Stacks");
          map_.stacksSize = size;
          map_.stackCount = m_.Read16(data, 2);
          map_.stackSize = m_.Read16(data, 6);
          break;
        default:
          break;
      }
      // When the data follows its header directly, the step is the whole sub-block: at 5000h with
      // segment 0501h and 10h paragraphs the next header is at 5110h. Otherwise the walk goes on
      // one paragraph, so it moves forward whatever the header holds.
      p = (data == (p >> 4) + 1) ? (uint32_t(data) + paras) << 4 : p + 16;
    }
  }

  // File and FCB tables: a far pointer to the next table, then a count.
  void TableWalk(const uint16_t* ptr, uint32_t entrySize, uint8_t type, bool headerWhenF, bool header) {
    uint16_t off = ptr[0], seg = ptr[1];
    // Addresses visited so far. A chain that leads back to one of them ends the walk, as do an
    // offset of FFFFh, an address out of range and kChainLimit steps.
    std::array<uint32_t, kChainLimit> seen{};
    for (int step = 0; step < kChainLimit && off != 0xFFFF; ++step) {
      const uint32_t a = (uint32_t(seg) << 4) + off;
      if (a >= MachineAccess::kLinearLimit || std::find(seen.begin(), seen.begin() + step, a) != seen.begin() + step)
        break;
      seen[step] = a;
      const uint16_t count = m_.Read16(seg, uint16_t(off + 4));
      // The 6 bytes are the link and the count. 20 entries of 59 bytes make 1186, rounded up to
      // 1200.
      uint32_t start = a, size = Round16(count * entrySize + 6);
      // With headerWhenF the paragraph below the table is included only if the table is
      // paragraph-aligned and that paragraph starts with the letter F; the first table of the
      // chain may have no such header.
      const bool withHeader = header || (headerWhenF && (a & 15) == 0 && a >= 16 && m_.ReadLinear(a - 16) == 'F');
      if (withHeader && a >= 16) {
        start -= 16;
        size += 16;
      }
      if (type == kEntryFiles) {
        map_.fileCount = AddCount(map_.fileCount, count);
        map_.filesSize += size;
        addEntry(map_, kAreaDosSystem, type, 0, start, size, Counted(count, " File"));
      } else {
        map_.fcbCount = AddCount(map_.fcbCount, count);
        map_.fcbsSize += size;
        addEntry(map_, kAreaDosSystem, type, 0, start, size, Counted(count, " FCB"));
      }
      // Both link words lie in the current segment, so the new offset waits in nextOff until the
      // segment has been read too.
      const uint16_t nextOff = m_.Read16(seg, off);
      seg = m_.Read16(seg, uint16_t(off + 2));
      off = nextOff;
    }
  }

  // Collects the addresses of the buffer chain, then reports neighbours as one entry. Each buffer
  // takes 528 bytes: 2000h, 2210h and 2420h become "3 Buffers" with 1584 bytes.
  void BufferWalk() {
    std::array<uint32_t, kChainLimit> at{};
    int n = 0;
    uint16_t off = map_.bufferPointer[0], seg = map_.bufferPointer[1];
    while (n < kChainLimit && off != 0xFFFF) {
      const uint32_t a = (uint32_t(seg) << 4) + off;
      if (a >= MachineAccess::kLinearLimit || std::find(at.begin(), at.begin() + n, a) != at.begin() + n) break;
      at[n++] = a;
      map_.bufferCount = AddCount(map_.bufferCount, 1);
      map_.buffersSize += 528;
      const uint16_t nextOff = m_.Read16(seg, off);
      seg = m_.Read16(seg, uint16_t(off + 2));
      off = nextOff;
    }
    // The chain links buffers in no fixed address order; the grouping below compares neighbours
    // and needs them ascending.
    std::sort(at.begin(), at.begin() + n);
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && at[j] == at[j - 1] + 528) ++j;
      addEntry(map_, kAreaDosSystem, kEntryBuffers, 0, at[i], uint32_t(j - i) * 528, Counted(uint32_t(j - i), " Buffer"));
      i = j;
    }
  }

  // --- scratch memory for driver answers ---
  void TakeScratch() {
    // The caller's segment is preferred. If there is none and DOS grants none, scratch_ stays 0
    // and EmsStep leaves out the calls that write to a buffer.
    scratch_ = in_.scratchSegment;
    if (scratch_) return;
    // A machine that does not answer leaves AX at 4800h.
    const uint16_t segment = dosapi::AllocateSegment(m_, kScratchParagraphs);
    if (segment != 0 && segment != 0x4800) {
      scratch_ = segment;
      // Marks the block as ours, so that GiveScratchBack never frees the caller's segment.
      ownScratch_ = true;
    }
  }
  void GiveScratchBack() {
    if (!ownScratch_) return;
    dosapi::Free(m_, scratch_);
    ownScratch_ = false;
  }

  // --- EMS ---
  pc::Regs Ems(uint16_t ax, uint16_t bx = 0, bool buffer = false) {
    pc::Regs r;
    r.SetAx(ax);
    r.SetBx(bx);
    if (buffer) {
      // Calls that return a table write it to ES:DI, here the start of the scratch block. Callers
      // must check scratch_ before asking for this.
      r.es = scratch_;
      r.SetDi(0);
    }
    m_.Int(0x67, r);
    return r;
  }

  void EmsStep() {
    std::memset(&ems_, 0, sizeof ems_);
    ems_.state = uint8_t(probe_.emsDriverState());
    // State 0 ends the step. State 2 allows the queries below, while any other state goes straight
    // to identifying the manager.
    if (ems_.state == 0) return;
    if (ems_.state == 2) {
      // Every value is taken only from a call that answered AH = 0.
      if (auto r = Ems(0x4100); r.Ah() == 0) ems_.pageFrame = r.Bx();
      const auto v = Ems(0x4600);
      // The version is BCD in AL: 40h becomes 40 and 32h becomes 32. Any other result, or a failed
      // call, ends the step with no version and no manager.
      const uint16_t version = v.Ah() == 0 ? uint16_t((v.Al() >> 4) * 10 + (v.Al() & 15)) : 0;
      if (version != 32 && version != 40) return;
      ems_.version = version;
      if (scratch_) ems_.eems = Ems(0x6000, 0, true).Ah() == 0;
      // For version 3.2 the number of physical pages is set to 4; version 4.0 is asked through
      // function 58h.
      if (version == 32) {
        ems_.physicalPages = 4;
      } else if (auto r = Ems(0x5801); r.Ah() == 0) {
        ems_.physicalPages = r.Cx();
      }
      if (auto r = Ems(0x4200); r.Ah() == 0) {
        ems_.freePages = r.Bx();
        ems_.totalPages = r.Dx();
        // An EMS page is 16 KB, so 64 pages give 1024 KB.
        ems_.totalKb = uint32_t(ems_.totalPages) * 16;
        ems_.freeKb = uint32_t(ems_.freePages) * 16;
      }
      if (auto r = Ems(0x5402); r.Ah() == 0) ems_.totalHandles = r.Bx();
      // Function 4Bh returns the handles in use. The comparison keeps the unsigned subtraction
      // from wrapping, and also leaves the field at 0 when the total is unknown.
      if (auto r = Ems(0x4B00); r.Ah() == 0 && ems_.totalHandles >= r.Bx())
        ems_.freeHandles = uint16_t(ems_.totalHandles - r.Bx());
      if (scratch_) {
        if (Ems(0x5900, 0, true).Ah() == 0) {
          ems_.rawPageSize = m_.Read16(scratch_, 0);
          ems_.alternateSets = m_.Read16(scratch_, 2);
        }
      }
      if (auto r = Ems(0x5901); r.Ah() == 0) {
        ems_.freeRawPages = r.Bx();
        ems_.rawPages = r.Dx();
      }
    }
    IdentifyManager();
  }

  void IdentifyManager() {
    ems_.manager = 1;
    std::string text;
    if (probe_.scanDriverCopyright(0xFFFF, 0x2000, text)) {
      CopyText(ems_.managerText, sizeof ems_.managerText, text);
      if (text.find("Tele-Ware") != std::string::npos) {
        ems_.manager = 3;
        ems_.umbAnchor = 0xFFFF;
        return;
      }
    }
    for (const DeviceInfo& d : probe_.DeviceChain()) {
      const std::string n = probe_.RawDeviceName(d);
      // The paragraph of the next driver in the chain, which becomes the anchor for the two
      // managers known by device name.
      const uint16_t nextPara = uint16_t(d.nextSegment + d.nextOffset / 16);
      if (EqualNoCase(n, "QEMM386$")) {
        ems_.manager = 2;
        ems_.umbAnchor = nextPara;
        CopyText(ems_.managerText, sizeof ems_.managerText, "QEMM386");
        return;
      }
      if (EqualNoCase(n, "386MAX$$")) {
        ems_.manager = 4;
        ems_.umbAnchor = nextPara;
        CopyText(ems_.managerText, sizeof ems_.managerText, "386MAX");
        return;
      }
      // The first letter may differ, but X is excluded: with it the name would be that of the XMS
      // driver, XMMXXXX0.
      if (EqualNoCase(n.substr(1), "MMXXXX0") && n[0] != 'X' && n[0] != 'x') {
        // The map entry that DosStep made for this driver gives the range to search for its text.
        const int i = findEntryContaining(map_, d.segment, d.offset);
        if (i < Count() && probe_.scanDriverCopyright(uint16_t(Entry(i).start >> 4), Entry(i).size, text)) {
          CopyText(ems_.managerText, sizeof ems_.managerText, text);
          if (text.find("Tele-Ware") != std::string::npos) {
            ems_.manager = 3;
            ems_.umbAnchor = uint16_t(d.segment + d.offset / 16);
            return;
          }
        }
      }
    }
    ems_.manager = 1;
  }

  // --- XMS ---
  pc::Regs Xms(uint16_t ax, uint16_t dx = 0) {
    pc::Regs r;
    r.SetAx(ax);
    r.SetDx(dx);
    probe_.xmsCall(r);
    return r;
  }

  void XmsStep() {
    std::memset(&xms_, 0, sizeof xms_);
    pc::Regs r;
    r.SetAx(0x4300);
    m_.Int(0x2F, r);
    // The multiplex call answers AL = 80h when an XMS driver is installed.
    if (r.Al() != 0x80) return;
    pc::Regs e;
    e.SetAx(0x4310);
    m_.Int(0x2F, e);
    xms_.entrySegment = e.es;
    xms_.entryOffset = e.Bx();
    if (xms_.entrySegment == 0 && xms_.entryOffset == 0) return;

    const auto v = Xms(0x0000);
    xms_.version = BcdAsDecimal(v.Ax());
    xms_.revision = BcdAsDecimal(v.Bx());
    // For now this says only that an HMA exists. The request below refines it: 1 is free, 2 is in
    // use.
    xms_.hma = v.Dx() != 0;
    if (auto f = Xms(0x0800); f.Ax() != 0) xms_.freeKb = f.Dx();
    xms_.a20 = Xms(0x0700).Al();
    if (xms_.hma) {
      // The only way to learn whether the HMA is free is to ask for it. A granted request is
      // released at once, or the HMA would stay taken after the analysis.
      if (Xms(0x0100, 0xFFFF).Ax() == 1) {
        xms_.hma = 1;
        Xms(0x0200);
      } else {
        xms_.hma = 2;
      }
      // Asking for FFFFh paragraphs is meant to fail; the driver then reports the largest free
      // block in DX.
      const auto u = Xms(0x1000, 0xFFFF);
      xms_.largestUmb = u.Dx();
      if (u.Ax() == 1) {
        // A block granted to a size query is still a block: give it back.
        pc::Regs f;
        f.SetAx(0x1100);
        f.SetDx(u.Bx());
        probe_.xmsCall(f);
      }
      if (xms_.freeKb != 0) {
        // The free handle count comes with the information on a handle, so a 1 KB block is taken
        // to have one. That handle is in use during the query, hence the + 1: an answer of 30
        // means 31. The block is released whether or not the query succeeded.
        const auto a = Xms(0x0900, 1);
        if (a.Ax() == 1) {
          const uint16_t handle = a.Dx();
          if (auto h = Xms(0x0E00, handle); h.Ax() == 1) xms_.freeHandles = uint16_t(h.Bl() + 1);
          Xms(0x0A00, handle);
        }
      }
    }
    for (const DeviceInfo& d : probe_.DeviceChain()) {
      if (!EqualNoCase(probe_.RawDeviceName(d), "XMMXXXX0")) continue;
      const int i = findEntryContaining(map_, d.segment, d.offset);
      std::string text;
      // The scan covers the map entry around the driver header, and the search ends with the first
      // driver that yields a text.
      if (i < Count() && probe_.scanDriverCopyright(uint16_t(Entry(i).start >> 4), Entry(i).size, text)) {
        CopyText(xms_.driverText, sizeof xms_.driverText, text);
        break;
      }
    }
  }

  // --- TPA ---
  void TpaStep() {
    map_.masterEnvSegment = 0;
    map_.areaStart[kAreaProgram] = uint32_t(map_.programMcb) << 4;
    // If the two PSPs are the same, the program's blocks are listed under its own name; if they
    // differ, the blocks of both programs are shown as free.
    const bool ownIsMain = in_.ownPsp == in_.mainProgramPsp;
    bool commandUsed = false;
    uint32_t a = map_.areaStart[kAreaProgram];
    for (int step = 0; step < kChainLimit && a < kUmaStart; ++step) {
      McbInfo mcb;
      if (!probe_.readMcb(a, mcb)) break;
      // The segment just after the header. For a program's main block this is its PSP, and for an
      // environment block it is the value at offset 2Ch of its owner.
      const uint16_t block = uint16_t((a >> 4) + 1);
      uint16_t owner = mcb.owner;
      // The diagnostic programs' own blocks count as free memory.
      if (!ownIsMain && owner != 0 && (owner == in_.mainProgramPsp || owner == in_.ownPsp)) owner = 0;
      const std::string mcbName = McbName(a);
      // A block owned by 8 and named "SC", or one owned by 7, marks the jump from conventional
      // memory over the video area. It ends this walk, and UmaStep goes on with the upper part of
      // the chain.
      if ((map_.dosKind == 7 && owner == 8 && mcbName == "SC") ||
          (owner == 7 && (map_.dosKind == 4 || a == 0x9FFF0))) {
        if (owner == 7) {
          map_.dosKind = 4;
          map_.umbProvider = 6;
        } else {
          map_.umbProvider = 5;
        }
        addEntry(map_, kAreaProgram, uint8_t(mcb.signature), owner, a, 16, "UMB Jump Marker");
        // The paragraph of the next header in the chain. A marker at 9FFF0h with a size of 28010h
        // reaches to C8000h, so the mark is C7FFh.
        map_.umbChainMark = uint16_t((a + mcb.size) / 16 - 1);
        break;
      }
      uint8_t type = uint8_t(mcb.signature);
      std::string name;
      if (owner == 0) {
        map_.tpaFree += mcb.size;
        type = kEntryFreeMemory;
        name = "Free Memory";
      } else {
        if (ownIsMain && owner == in_.ownPsp) {
          name = s_.IdString();
        } else {
          int found = 0;
          name = probe_.OwnerNameText(owner, &found);
          if (!found) {
            const int i = findEntryByOwner(map_, owner);
            // The first owner without a name of its own is taken to be the command shell. Later
            // ones take over the name of an entry already listed for the same owner.
            if (!commandUsed) {
              name = "COMMAND";
              commandUsed = true;
            } else if (i < Count() && Entry(i).owner == owner) {
              name = Entry(i).name;
            }
          }
        }
        const uint16_t env = m_.Read16(owner, 0x2C);
        if (env == block || (env == 0 && map_.masterEnvSegment == 0)) {
          if (env != 0) type = kEntryEnvironment;
          // An environment lying above its owner's PSP is taken as the master environment, and the
          // first one found is kept.
          if (owner < block && map_.masterEnvSegment == 0) {
            map_.masterEnvSegment = env;
            commandUsed = true;
          }
        }
      }
      addEntry(map_, kAreaProgram, type, owner, a, mcb.size, name);
      // The letter Z marks the last block of the chain.
      if (mcb.signature == 'Z') break;
      a += mcb.size;
    }
    // With no entry in the area its end lies just below its start. Otherwise the loop takes the
    // last program entry and its final byte.
    map_.areaEnd[kAreaProgram] = map_.areaStart[kAreaProgram] ? map_.areaStart[kAreaProgram] - 1 : 0;
    for (int i = Count() - 1; i >= 0; --i) {
      if (Entry(i).area == kAreaProgram) {
        map_.areaEnd[kAreaProgram] = Entry(i).start + Entry(i).size - 1;
        break;
      }
    }
    // If the chain did not show the master environment, the owner of INT 2Eh is asked for it.
    if (map_.masterEnvSegment == 0) map_.masterEnvSegment = ShellEnvironment();
    if (map_.masterEnvSegment != 0) {
      const int i = findEntryContaining(map_, map_.masterEnvSegment, 0);
      if (i < Count()) Entry(i).type = kEntryMasterEnvironment;
    }
  }

  // --- UMA ---
  uint8_t Classify(uint32_t a) {
    const uint16_t seg = MachineAccess::SegOf(a), off = MachineAccess::OffOf(a);
    bool writable = true;
    // The probe writes live memory: nothing may run in between.
    m_.DisableInterrupts();
    // Writes each single bit to one byte and reads it back, which tells RAM from ROM or empty
    // space. The old value must be put back before interrupts are enabled again and before the
    // signature bytes are read.
    const uint8_t saved = m_.Read8(seg, off);
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t v = uint8_t(1u << bit);
      m_.Write8(seg, off, v);
      if (m_.Read8(seg, off) != v) writable = false;
    }
    m_.Write8(seg, off, saved);
    m_.EnableInterrupts();
    const uint8_t b0 = m_.ReadLinear(a), b1 = m_.ReadLinear(a + 1);
    if (writable) {
      if (b0 == 0x55 && b1 == 0xAA) return kClassShadowRom;
      // A leading M or Z alone proves little, so it counts as a block header only if an EMS or XMS
      // driver or DOS 5 could have made upper memory blocks, and if the length is below 2A00h
      // paragraphs, that is 168 KB.
      if ((b0 == 'M' || b0 == 'Z') && (ems_.version || xms_.version || map_.dosKind >= 7) &&
          m_.ReadLinear16(a + 3) < 0x2A00)
        return kClassUmbMcb;
      return kClassRam;
    }
    if (b0 == 0x55 && b1 == 0xAA) return kClassRomSigned;
    std::array<uint8_t, 1024> first, again;
    m_.ReadBytes(seg, off, first.data(), first.size());
    // Real ROM gives the same bytes on each read. Two differing reads, or nothing but FFh, mean
    // that no memory answers here.
    m_.ReadBytes(seg, off, again.data(), again.size());
    if (first != again) return kClassNotUsed;
    bool anyData = false;
    for (uint8_t b : first) anyData |= b != 0xFF;
    if (!anyData) return kClassNotUsed;
    // A floating bus can repeat a byte once; read the data bytes 32 more times.
    for (int k = 0; k < 32; ++k) {
      m_.ReadBytes(seg, off, again.data(), again.size());
      for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != 0xFF && again[i] != first[i]) return kClassNotUsed;
    }
    return kClassRom;
  }

  // What the scan is about to add at one address. The defaults describe an empty range, so a
  // branch that sets only the size yields a "Not Used" entry.
  struct Pending {
    uint8_t type = kEntryNotUsed;
    uint16_t owner = 0xFFF0;
    uint32_t size = 0;
    std::string name = "Not Used";
  };

  void NameByOwner(Pending& e, uint32_t a, uint16_t owner, char signature) {
    e.owner = owner;
    e.name = probe_.OwnerNameText(owner);
    e.type = uint8_t(signature);
    // A block is an environment when its owner's PSP points at the segment just after this header;
    // otherwise the block's signature letter stays as its type.
    if (m_.Read16(owner, 0x2C) == uint16_t((a >> 4) + 1)) e.type = kEntryEnvironment;
  }

  // An MCB in upper memory; returns where the scan goes on.
  uint32_t UmbBlock(uint32_t a, Pending& e, uint32_t& jump) {
    McbInfo mcb;
    probe_.readMcb(a, mcb);
    e.type = uint8_t(mcb.signature);
    e.owner = mcb.owner;
    e.size = mcb.size;
    const uint8_t provider = map_.umbProvider;
    const uint32_t next = a + 16;
    const std::string name = McbName(a);
    // Provider 3 also leaves the owner at 0 in its headers, so its free blocks are tested further
    // down, after the header checks.
    if (mcb.owner == 0 && provider != 3) {
      e.type = kEntryFreeUmb;
      e.name = "Free Memory";
      map_.umbFree += mcb.size;
    } else if (provider == 5) {
      if (mcb.owner == uint16_t((a >> 4) + 1) && name == "UMB") {
        e.type = kEntryUmbHeader;
        e.name = "UMB Header";
        // Only the header paragraph is taken, so the scan goes on inside the block and finds the
        // headers it contains.
        e.size = 16;
        McbInfo sd;
        if (probe_.readMcb(next, sd) && sd.signature == 'M' && McbName(next) == "SD") {
          addEntry(map_, kAreaUpperMemory, kEntryUmbHeader, mcb.owner, a, 16, "UMB Header");
          addEntry(map_, kAreaUpperMemory, kEntryIo, sd.owner, next, 16, "IO");
          map_.umbTotal += 32;
          uint32_t p = next + 16;
          for (int step = 0; step < kChainLimit && p + 16 <= kUmaEnd && m_.ReadLinear(p) == 'D'; ++step) {
            // The length word leaves out the sub-block's own header, hence the extra 16.
            const uint32_t size = uint32_t(m_.ReadLinear16(p + 3)) * 16 + 16;
            addEntry(map_, kAreaUpperMemory, kEntryDevice, 8, p, size, McbName(p));
            map_.umbTotal += size;
            p += size;
          }
          // A size of 0 keeps UmaStep from adding an entry, and the returned address lets it
          // resume after the last driver. The total is already counted here.
          e.size = 0;  // already added
          return p;
        }
      } else if (mcb.owner == 8 && name == "SC") {
        e.type = kEntryUmbJumpMarker;
        e.name = "UMB Jump Marker";
        e.size = 32;
        // The length is taken from the second header, one paragraph on. From C8000h with 17FEh
        // paragraphs the next part starts at E0000h. UmaStep uses this address as the end for RAM
        // and ROM runs in the gap.
        jump = a + 16 * uint32_t(m_.ReadLinear16(next + 3)) + 32;
      } else {
        NameByOwner(e, a, mcb.owner, mcb.signature);
      }
    } else if (provider == 6) {
      if (mcb.owner == 8) {
        e.type = kEntryUmbHeader;
        e.name = "IO";
        jump = a + mcb.size - 16;
      } else if (mcb.owner == 7) {
        e.type = kEntryUmbJumpMarker;
        e.name = "UMB Jump Marker";
        e.size = 16;
        jump = a + 16 * uint32_t(m_.ReadLinear16(next + 3));
      } else {
        NameByOwner(e, a, mcb.owner, mcb.signature);
      }
    } else if (provider == 3) {
      char umb[8], dev[8];
      // The two texts are read at fixed places: one 20 bytes past this header, the other where a
      // device header in the block would keep its name.
      m_.ReadBytes(MachineAccess::SegOf(a + 20), MachineAccess::OffOf(a + 20), umb, 8);
      m_.ReadBytes(MachineAccess::SegOf(next + 10), MachineAccess::OffOf(next + 10), dev, 8);
      if (std::memcmp(umb, "UMB     ", 8) == 0) {
        e.type = kEntryUmbHeader;
        e.name = "UMB Header";
        e.size = 80;
      } else if (EqualNoCase(std::string_view(dev, 8), "EMMXXXX0")) {
        e.type = kEntryDevice;
        e.name = "386MAX$$";
      } else if (mcb.owner == 0) {
        e.type = kEntryFreeUmb;
        e.name = "Free Memory";
        map_.umbFree += mcb.size;
      } else if (m_.ReadLinear16(next + 10) == 0) {
        e.type = kEntryDos;
        e.name = "DOS";
      } else if (mcb.owner > 0xB000 && mcb.owner < 0xFF00) {
        NameByOwner(e, a, mcb.owner, mcb.signature);
      } else {
        e.type = kEntryUmbJumpMarker;
        e.name = "UMB Jump Marker";
        e.size = 16;
        jump = a + mcb.size;
      }
    } else if (provider == 2 || provider == 4) {
      if (mcb.owner == ems_.umbAnchor) {
        e.type = kEntryUmbJumpMarker;
        e.name = "UMB Jump Marker";
        e.size = 16;
        jump = a + 16 * uint32_t(m_.ReadLinear16(a + 3)) + 16;
      } else if (mcb.owner > 0xB000) {
        NameByOwner(e, a, mcb.owner, mcb.signature);
      }
    } else {
      NameByOwner(e, a, mcb.owner, mcb.signature);
    }
    map_.umbTotal += e.size;
    return a + e.size;
  }

  void UmaStep() {
    pc::Regs v;
    v.SetAx(0x0F00);
    m_.Int(0x10, v);
    const uint8_t mode = v.Al();
    // A provider found by TpaStep in the DOS chain has priority; otherwise the EMS manager
    // decides. The two code sets differ: manager 3 is provider 4 and manager 4 is provider 3.
    if (map_.umbProvider == 0) {
      if (ems_.manager == 2) map_.umbProvider = 2;
      if (ems_.manager == 3) map_.umbProvider = 4;
      if (ems_.manager == 4) map_.umbProvider = 3;
    }
    uint32_t jump = (map_.umbProvider == 5 || map_.umbProvider == 6) ? uint32_t(map_.umbChainMark) << 4 : 0;
    // Starts after the last program entry, but not below A0000h.
    uint32_t a = std::max(map_.areaEnd[kAreaProgram] + 1, kUmaStart);
    map_.areaStart[kAreaUpperMemory] = a;
    const bool colourGraphics = in_.videoType[0] >= 4 || in_.videoType[1] >= 4;
    const bool mono = in_.videoType[0] == 1 || in_.videoType[1] == 1 || mode == 7;
    for (int step = 0; step < 4096 && a < kUmaEnd; ++step) {
      if (in_.showProgress) s_.ScanAddress(a);
      const uint8_t cls = Classify(a);
      Pending e;
      // Stays 0 unless UmbBlock has said where to go on, which also exempts its entries from the
      // clipping below.
      uint32_t resume = 0;
      if (cls == kClassRomSigned || cls == kClassShadowRom) {
        // The third byte of a ROM is its length in 512-byte units, rounded up here to a multiple
        // of four: 65 units become 68, or 34816 bytes. The lower limit of 2048 covers a length
        // byte of 0.
        const uint32_t blocks = (uint32_t(m_.ReadLinear(a + 2)) + 3) & ~3u;
        e.type = kEntryRomBios;
        e.owner = 0xFFF0;
        e.size = std::max<uint32_t>(blocks * 512, 2048);
        e.name = std::string(a == 0xC0000 ? "Video" : a == 0xC8000 ? "Disk" : "ROM") + " BIOS" +
                 (cls == kClassShadowRom ? " (Shadowed)" : "");
      } else if (ems_.pageFrame != 0 && a == uint32_t(ems_.pageFrame) << 4) {
        a += 0x10000;  // the frame gets its own entry at the end
        continue;
      } else if (cls == kClassUmbMcb) {
        resume = UmbBlock(a, e, jump);
      } else if (uint16_t page = cls != kClassNotUsed ? probe_.emsPhysicalPage(uint16_t(a >> 4), scratch_) : 0) {
        e.type = kEntryEmsPage;
        e.size = 0x4000;
        e.name = "EMS Page " + std::to_string(page);
      } else if (a == 0xA0000) {
        e.size = 0x10000;
        if (colourGraphics) {
          e.type = kEntryVideoRam;
          e.name = "Graphics VRAM";
        }
      } else if (a == 0xB0000) {
        e.size = 0x8000;
        if (mono) {
          e.type = kEntryVideoRam;
          e.name = "Text VRAM";
        }
      } else if (a == kTextVramColour) {
        e.size = 0x8000;
        if (mode != 7) {
          e.type = kEntryVideoRam;
          e.name = "Text VRAM";
        }
      } else if (cls == kClassRam) {
        // Writable memory from F0000h up (a shadowed BIOS) runs to the end
        // of the first megabyte rather than one kilobyte at a time.
        const uint32_t limit = jump >= a ? jump : a < kSystemRomStart ? kSystemRomStart : kUmaEnd;
        e.type = kEntryRam;
        e.name = "RAM";
        e.size = 0x400;
        while (a + e.size < limit && Classify(a + e.size) == kClassRam) e.size += 0x400;
        if (a + e.size > limit && limit > a) e.size = limit - a;
      } else if (cls == kClassNotUsed) {
        e.size = 0x400;
        while (a + e.size < kUmaEnd && Classify(a + e.size) == kClassNotUsed) e.size += 0x400;
      } else {  // ROM without a signature
        // Without the detail option the system ROM is one entry up to the jump target or the end
        // of the megabyte; with it the range is probed in 1 KB steps.
        if (!in_.umaDetail && a >= kSystemRomStart) {
          e.size = (jump > a ? jump : kUmaEnd) - a;
        } else {
          const uint32_t limit = a < kSystemRomStart ? kSystemRomStart : kUmaEnd;
          e.size = 0x400;
          while (a + e.size < limit && Classify(a + e.size) == kClassRom) e.size += 0x400;
        }
        e.type = a < kSystemRomStart ? kEntryRom : kEntrySystemRom;
        e.name = a < kSystemRomStart ? "ROM" : "System ROM";
      }
      if (resume == 0) {
        // An entry that would cross B8000h is cut there, so that the colour text memory gets its
        // own step: 800h bytes from B7C00h become 400h.
        if (a < kTextVramColour && a + e.size > kTextVramColour) e.size = kTextVramColour - a;
        if (a + e.size > kUmaEnd) e.size = kUmaEnd - a;
      }
      if (e.size) addEntry(map_, kAreaUpperMemory, e.type, e.owner, a, e.size, e.name);
      const uint32_t nextA = resume ? resume : a + e.size;
      a = nextA > a ? nextA : a + 16;  // the scan always moves on
    }
  }

  // --- finishing passes ---
  void Finish() {
    // The HMA starts at 100000h and holds FFF0h bytes, 16 short of 64 KB, so its last byte is
    // 10FFEFh.
    if (xms_.hma) {
      const char* name = map_.hmaUsedByDos ? "HMA used by DOS" : xms_.hma == 2 ? "HMA (in use)" : "HMA (available)";
      addEntry(map_, kAreaUpperMemory, kEntryHma, 0, 0x100000, 0xFFF0, name);
      map_.areaEnd[kAreaUpperMemory] = 0x10FFEF;  // inclusive, as for the other areas
    } else {
      map_.areaEnd[kAreaUpperMemory] = 0xFFFFF;
    }
    // The short view joins neighbouring free blocks and folds headers and jump markers into the
    // entries beside them.
    if (!in_.umaDetail) {
      mergeRuns(map_, kEntryFreeUmb);
      mergeIntoNext(map_, kEntryUmbHeader);
      mergeIntoPrevious(map_, kEntryUmbJumpMarker);
    }
    const uint32_t frame = uint32_t(ems_.pageFrame) << 4;
    const uint16_t ebda = probe_.ebdaSegment();
    const uint32_t ebdaAt = uint32_t(ebda) << 4;
    // The page frame and the extended BIOS data area can lie in any area, so each is added to the
    // one whose bounds enclose it. The first byte of the extended BIOS data area is its size in
    // KB.
    for (uint8_t c = kAreaDosSystem; c <= kAreaUpperMemory; ++c) {
      const uint32_t lo = map_.areaStart[c], hi = map_.areaEnd[c];
      if (frame && frame > lo && frame < hi) addEntry(map_, c, kEntryEmsPageFrame, 0, frame, 0x10000, "EMS Page Frame");
      if (ebda && ebdaAt > lo && ebdaAt < hi)
        addEntry(map_, c, kEntryBiosData, 0, ebdaAt, uint32_t(m_.Read8(ebda, 0)) * 1024, "BIOS Data Area");
    }
    if (!in_.memoryDetail) mergeRuns(map_, kEntryFreeMemory);
    // The last pass drops empty entries, cuts overlaps and sets the areas. After a deletion or a
    // cut the same index is looked at again, so an entry cut to nothing is deleted as well. An
    // entry of 2000h bytes at 9000h followed by one at A000h keeps 1000h.
    uint8_t c = kAreaDosSystem;
    for (int i = 0; i < Count();) {
      MemoryMapEntry& e = Entry(i);
      if (e.size == 0) {
        deleteEntry(map_, i);
        continue;
      }
      if (i < Count() - 2 && e.start + e.size > Entry(i + 1).start) {
        e.size = Entry(i + 1).start - e.start;
        continue;
      }
      // Nothing lies beyond the upper memory area.
      if (e.start <= map_.areaEnd[c] || c == kAreaUpperMemory) {
        e.area = c;
        ++i;
      } else {
        // Entries are visited in address order, so the area number only rises; the same entry is
        // then tested against the next area.
        ++c;
      }
    }
  }

  MachineAccess& m_;
  ProbeServices& s_;
  const MemoryAnalysisInput& in_;
  MemoryMap& map_;
  EmsInfo& ems_;
  XmsInfo& xms_;
  Probe probe_;
  // Segment of the scratch block; 0 means that there is none.
  uint16_t scratch_ = 0;
  bool ownScratch_ = false;
};

}  // namespace

void AnalyseMemory(MachineAccess& machine, ProbeServices& services, const MemoryAnalysisInput& in,
                   MemoryMap& map, EmsInfo& ems, XmsInfo& xms) {
  Analysis(machine, services, in, map, ems, xms).Run();
}

}  // namespace kv
