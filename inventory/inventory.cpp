/*
 * Probes the machine through MachineAccess and fills the hardware fields of an OverlayBlock.
 * GatherInventory clears those fields and runs a Gatherer once, whose steps go in a fixed order
 * because later ones read what earlier ones stored, such as the processor code, the CMOS kind and
 * the Micro Channel flag. A step that finds nothing mostly leaves its fields at zero, so zero
 * commonly stands for "absent". DetectProcessor and FindComputerType need no Gatherer and can be
 * called by themselves.
 */
#include "inventory/inventory.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "dosapi/bios_data_area.h"
#include "dosapi/io_ports.h"
#include "probe/probe.h"

namespace kv {
namespace {

// Everything from cpuType to the end of the block is zeroed before gathering, and whatever lies
// ahead of it is kept. A field the caller fills in must therefore be declared before cpuType.
constexpr size_t kInventoryStart = offsetof(OverlayBlock, cpuType);

constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kVideoBiosSegment = 0xC000;

// Processor codes.
constexpr uint8_t kCpu8088 = 1, kCpuNec = 3, kCpu80188 = 5, kCpu80286 = 7, kCpu80386 = 8,
                  kCpu80486 = 9;

// Video codes.
constexpr uint8_t kVideoNone = 0, kVideoMda = 1, kVideoCga = 2, kVideoEga = 4, kVideoMonoEga = 5,
                  kVideoMonoVga = 7, kVideoVga = 8, kVideoMonoMcga = 11, kVideoMcga = 12,
                  kVideoSuperVga = 100;

// Drive types.
constexpr uint8_t kDriveFixed = 1, kDriveUnknownDiskette = 2, kDrive360 = 3, kDrive144 = 6;
constexpr int kDisketteEntries = 4;
// The drive arrays hold diskettes in entries 0 to 3 and fixed disks in entries 4 and 5, however
// many diskettes there are.
constexpr int kFixedEntry = 4;

constexpr int kMcaSlotsMax = 20;  // room in mcaAdapterId
constexpr uint16_t kPosSetupTest = 0x186;
constexpr uint16_t kSlotCountAddress = 0x18E;

// Cuts the text to size - 1 characters and fills the rest with zeros, so the field always ends in
// a NUL and keeps nothing of a longer earlier text. The size must be at least 1, since size - 1
// would wrap around at 0.
void SetText(char* field, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}
template <size_t N>
void SetText(char (&field)[N], std::string_view text) {
  SetText(field, N, text);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Only the low byte is shown, so a value of -1 prints as "FF".
std::string Hex2(int v) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X", unsigned(v) & 0xFFu);
  return s;
}

// Does one inventory run. It keeps references to the machine, the services, the library and the
// block, so all of them must outlive it; facts needed by several steps but not stored in the
// block, such as the ROM date and the model bytes, live in its own members.
class Gatherer {
 public:
  Gatherer(MachineAccess& m, ProbeServices& services, LibrarySource& library, OverlayBlock& b,
           const InventoryPlaces& places)
      : m_(m), services_(services), library_(library), b_(b), places_(places), probe_(m, services) {}

  // The order matters: Coprocessor needs cpuType, ComputerType needs the results of Cmos, BiosDate
  // and SystemConfiguration, and BiosCopyright and McaSlots depend on mcaBus. Drives falls back on
  // the diskette types that Cmos stored.
  void Run() {
    Progress("BIOS Equipment");
    b_.cpuType = DetectProcessor(m_);
    Coprocessor();
    Cmos();
    // The second interrupt controller's mask register and the page register of DMA channel 7 exist
    // only where the second controller does, so a register that holds its patterns doubles the
    // count.
    b_.irqLines = PatternTest(pic::kSlaveMask) ? 16 : 8;
    Progress("DMA Controllers");
    b_.dmaChannels = PatternTest(dma::kPageChannel7) ? 8 : 4;
    b_.cmosExtMemKb = b_.cmosKind != 0 ? uint32_t(b_.cmosExtMemCfgKb) : 0;
    Keyboard();
    Mouse();
    Progress("Computer Type");
    BiosDate();
    SystemConfiguration();
    ComputerType();
    BiosCopyright();
    if (b_.mcaBus == 1) {
      Progress("MCA");
      McaSlots();
    }
    Progress("Video Type");
    Video();
    Progress("Ports");
    Ports();
    Progress("Drives");
    Drives();
    Progress("Network");
    Network();
  }

 private:
  void Progress(std::string_view subject) {
    if (b_.showProgress) services_.Progress(subject);
  }

  // INT 11h returns the equipment word: bit 0 says diskette drives exist, bit 1 a coprocessor,
  // bits 4 and 5 give the initial display, and bits 6 and 7 the number of diskette drives less
  // one.
  uint16_t Equipment() {
    pc::Regs r;
    m_.Int(0x11, r);
    return r.Ax();
  }

  void Coprocessor() {
    const uint16_t equipment = Equipment();
    const uint8_t cpu = b_.cpuType;
    // The type follows the processor: 5 for an 80486, 4 for an 80386, 3 for an 80286 and 2 for the
    // rest. Returning here means the Weitek type 1 is stored only when bit 1 is clear.
    if (equipment & 0x0002) {
      b_.fpuType = cpu == kCpu80486 ? 5 : cpu == kCpu80386 ? 4 : cpu == kCpu80286 ? 3 : 2;
      return;
    }
    if (cpu == kCpu80386 || cpu == kCpu80486) {
      // The Weitek bit is reported in the high word, which only a 32-bit
      // call with EAX cleared shows.
      pc::Regs r;
      r.eax = 0;
      m_.Int(0x11, r);
      if (r.eax & (1u << 24)) b_.fpuType = 1;
    }
  }

  void Cmos() {
    const uint8_t saved10 = probe_.cmosRead(cmos::kDisketteTypes);
    const uint8_t saved12 = probe_.cmosRead(cmos::kFixedDiskTypes);
    probe_.cmosWrite(cmos::kDisketteTypes, 0);
    probe_.cmosWrite(cmos::kFixedDiskTypes, 0);
    bool present = true;
    // The second register was set to 0, so counting starts at 1; at 0 the two would agree even on
    // separate cells. The first failure ends the loop.
    for (int v = 1; v <= 255 && present; ++v) {
      probe_.cmosWrite(cmos::kDisketteTypes, uint8_t(v));
      // A register that does not hold the value, or a second register
      // that follows it (one cell decoded twice), is no CMOS.
      if (probe_.cmosRead(cmos::kDisketteTypes) != v || probe_.cmosRead(cmos::kFixedDiskTypes) == v) present = false;
    }
    // Both registers get their values back before the result is looked at, so the early return
    // below leaves nothing changed, and the types read afterwards are the real ones.
    probe_.cmosWrite(cmos::kDisketteTypes, saved10);
    probe_.cmosWrite(cmos::kFixedDiskTypes, saved12);
    if (!present) return;
    b_.cmosKind = 1;
    const uint8_t diskettes = probe_.cmosRead(cmos::kDisketteTypes);
    const uint8_t disks = probe_.cmosRead(cmos::kFixedDiskTypes);
    // The first drive is in the high half of the byte: 42h gives type 4 for drive 0 and type 2 for
    // drive 1.
    b_.cmosDiskette[0] = uint16_t(diskettes >> 4);
    b_.cmosDiskette[1] = uint16_t(diskettes & 0x0F);
    // Type 15 means the extended type byte holds the real type.
    b_.cmosFixedDisk[0] = (disks >> 4) == cmos::kFixedDiskTypeExtended ? probe_.cmosRead(cmos::kFixedDisk0Type) : uint16_t(disks >> 4);
    b_.cmosFixedDisk[1] = (disks & 0x0F) == cmos::kFixedDiskTypeExtended ? probe_.cmosRead(cmos::kFixedDisk1Type) : uint16_t(disks & 0x0F);
    b_.cmosDisplay = uint16_t((probe_.cmosRead(cmos::kEquipment) >> 4) & 3);
    // The size is kept low byte first: 80h and 02h make 0280h, which is 640 KB.
    b_.cmosBaseMemKb = uint16_t(probe_.cmosRead(cmos::kBaseMemoryLow) | (probe_.cmosRead(cmos::kBaseMemoryHigh) << 8));
    b_.cmosExtMemCfgKb = uint16_t(probe_.cmosRead(cmos::kExtendedMemoryLow) | (probe_.cmosRead(cmos::kExtendedMemoryHigh) << 8));
  }

  // A register that holds four patterns is there; the value it had is put
  // back.
  bool PatternTest(uint16_t port) {
    // The port may be a live interrupt mask, and writing 00h to it opens every line, so no
    // interrupt may come in until the old value is back. A port that reads as a constant can match
    // at most one of the four patterns. Interrupts are on when this returns, whatever they were
    // before.
    m_.DisableInterrupts();
    const uint8_t saved = m_.In(port);
    bool holds = true;
    for (uint8_t p : {uint8_t(0x00), uint8_t(0x55), uint8_t(0xAA), uint8_t(0xFF)}) {
      m_.Out(port, p);
      if (m_.In(port) != p) holds = false;
    }
    m_.Out(port, saved);
    m_.EnableInterrupts();
    return holds;
  }

  void Keyboard() {
    m_.DisableInterrupts();
    const uint8_t status = m_.In(kbc::kStatus);
    m_.EnableInterrupts();
    b_.keyboardEnhanced = status != 0 ? 1 : 0;
  }

  void Mouse() {
    b_.mouseButtons = 0;
    b_.mouseDriverVersion = 0;
    b_.mouseType = 0xFF;
    b_.mouseIrq = 0;
    const pc::FarPtr v = m_.Vector(0x33);
    // A null vector or a handler that is just an IRET (CFh) means there is no driver. This has to
    // be checked before INT 33h is issued, because calling through a null vector would run
    // whatever lies there. The type then stays at FFh.
    if (v.IsNull() || m_.Read8(v.seg, v.off) == 0xCF) return;
    pc::Regs r;
    r.SetAx(0x0000);
    m_.Int(0x33, r);
    // Function 0 answers FFFFh in AX when a driver is installed, and only then is function 24h
    // asked for version, type and interrupt.
    if (r.Ax() != 0xFFFF) return;
    // FFFFh is the reset's usual answer for a two-button mouse.
    b_.mouseButtons = r.Bx() == 0xFFFF ? 2 : r.Bl();
    pc::Regs q;
    q.SetAx(0x0024);
    m_.Int(0x33, q);
    b_.mouseDriverVersion = q.Bx();
    b_.mouseType = q.Ch();
    b_.mouseIrq = q.Cl();
  }

  std::string RomText(uint16_t off, size_t n) {
    std::string s(n, '\0');
    m_.ReadBytes(kBiosSegment, off, s.data(), n);
    return s;
  }

  // The date has the form mm/dd/yy, so slashes at positions 2 and 5 identify it; a second try is
  // made one byte further on. If both fail, biosDate stays empty, but romDate_ keeps the last
  // eight bytes read, and ComputerType still compares them.
  void BiosDate() {
    romDate_ = RomText(0xFFF5, 8);
    if (romDate_[2] != '/' || romDate_[5] != '/') {
      romDate_ = RomText(0xFFF6, 8);
      if (romDate_[2] != '/' || romDate_[5] != '/') return;
    }
    SetText(b_.biosDate, romDate_);
  }

  void SystemConfiguration() {
    pc::Regs r;
    r.SetAh(0xC0);
    m_.Int(0x15, r);
    // Only AH tells: some BIOSes leave the carry as it was.
    if (r.Ah() == 0) {
      configOk_ = true;
      // ES:BX points to the configuration table: model at offset 2, submodel at 3, revision at 4,
      // and in the feature byte at 5 bit 1 marks a Micro Channel bus.
      const uint16_t seg = r.es, off = r.Bx();
      model_ = m_.Read8(seg, uint16_t(off + 2));
      submodel_ = m_.Read8(seg, uint16_t(off + 3));
      revision_ = m_.Read8(seg, uint16_t(off + 4));
      if (m_.Read8(seg, uint16_t(off + 5)) & 0x02) b_.mcaBus = 1;
    } else {
      // Without the table only the model byte at F000:FFFE is known. Submodel and revision become
      // -1, which matches only library records that carry -1 there as well.
      model_ = m_.Read8(kBiosSegment, 0xFFFE);
      submodel_ = -1;
      revision_ = -1;
    }
  }

  void ComputerType() {
    std::string file;
    if (library_.ReadComputerTypes(&file) && file.size() <= kComputerLibraryMax) {
      // The ROM text up to a NUL, as a C string compares.
      std::string_view date(romDate_);
      date = date.substr(0, std::min(date.find('\0'), date.size()));
      if (auto rec = FindComputerType(file, model_, submodel_, revision_, date)) {
        SetText(b_.computerType, rec->description);
        // A library match also replaces the date read from ROM with the record's own spelling of
        // it.
        SetText(b_.biosDate, rec->biosDate);
        return;
      }
    }
    std::string text = b_.cmosKind == 0 ? "PC" : b_.mcaBus == 1 ? "PS/2" : "AT";
    text += " Compatible";
    // With a valid date and a configuration table the model bytes are added and the whole text
    // goes to upper case, for example "AT COMPATIBLE (M=FCH, S=01H, R=00H)"; otherwise it stays
    // "AT Compatible".
    if (b_.biosDate[0] != 0 && configOk_) {
      text += " (M=" + Hex2(model_) + "H, S=" + Hex2(submodel_) + "H, R=" + Hex2(revision_) + "H)";
      for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    SetText(b_.computerType, text);
  }

  void BiosCopyright() {
    std::string text;
    bool found = false;
    // The first hit wins: the E000 segment is tried only on a Micro Channel machine, and the F000
    // scan is left for last.
    if (b_.mcaBus == 1) found = probe_.scanCopyright(0xE000, 0x2000, text) == 1;
    if (!found) found = probe_.scanCopyright(0xF800, 0x2000, text) == 1;
    if (!found) found = probe_.scanCopyright(0xF000, 0xFFF0, text) == 1;
    SetText(b_.biosCopyright, found ? text : std::string());
  }

  void McaSlots() {
    uint8_t saved[5];
    for (int i = 0; i < 5; ++i) saved[i] = probe_.extCmosRead(uint16_t(kPosSetupTest + i));
    // All five cells are written, with 1, 2, 4, 8 and 16, before any is read. If they were one
    // cell seen at five addresses, each would read back 16 and the test would fail.
    for (int i = 0; i < 5; ++i) probe_.extCmosWrite(uint16_t(kPosSetupTest + i), uint8_t(1u << i));
    bool extended = true;
    for (int i = 0; i < 5; ++i) {
      if (probe_.extCmosRead(uint16_t(kPosSetupTest + i)) != (1u << i)) extended = false;
      probe_.extCmosWrite(uint16_t(kPosSetupTest + i), saved[i]);
    }
    if (extended) {
      b_.cmosKind = 2;
      // The byte can say more slots than the table has room for.
      const int count = std::min<int>(probe_.extCmosRead(kSlotCountAddress), kMcaSlotsMax);
      b_.mcaSlotCount = uint16_t(count);
      // Each slot has a record of 35 bytes that starts with the adapter id, low byte first; slot 2
      // is read from offsets 70 and 71.
      for (int i = 0; i < count; ++i)
        b_.mcaAdapterId[i] = uint16_t(probe_.extCmosRead(uint16_t(35 * i)) |
                                      (probe_.extCmosRead(uint16_t(35 * i + 1)) << 8));
    } else {
      b_.mcaSlotCount = 4;
      // Without the extended memory the ids of four slots come from ordinary CMOS, two bytes each
      // from 19h on, so the last is at 1Fh and 20h.
      for (int i = 0; i < 4; ++i)
        b_.mcaAdapterId[i] = uint16_t(probe_.cmosRead(uint8_t(0x19 + 2 * i)) |
                                      (probe_.cmosRead(uint8_t(0x1A + 2 * i)) << 8));
    }
  }

  // INT 10h AH=12h BL=10h: BL changes only on an EGA or later BIOS.
  bool EgaQuery(uint8_t* bh, uint8_t* bl) {
    pc::Regs r;
    r.SetAh(0x12);
    r.SetBl(0x10);
    m_.Int(0x10, r);
    *bh = r.Bh();
    *bl = r.Bl();
    // BL was sent as 10h, so an unchanged value means nobody answered. The outputs are filled in
    // either case and mean something only when this returns true: BH is 0 for colour, and BL
    // counts 64 KB steps of memory from 0.
    return r.Bl() != 0x10;
  }

  // A CRTC at `index`: its cursor register holds a test value; the value
  // it had is put back.
  bool CrtcAnswers(uint16_t index) {
    m_.Out(index, video::kCrtcCursorLow);
    const uint8_t saved = m_.In(uint16_t(index + 1));
    m_.Out(uint16_t(index + 1), 0x64);
    const bool answers = m_.In(uint16_t(index + 1)) == 0x64;
    m_.Out(uint16_t(index + 1), saved);
    return answers;
  }

  bool SuperVgaLatch() {
    const uint8_t saved = m_.In(video::kSuperVgaBank);
    // The first pattern keeps the register's top two bits: a saved C3h gives D5h. The second
    // replaces all eight bits, and the saved value goes back whether or not the test held.
    const uint8_t first = uint8_t((saved & 0xC0) | 0x55);
    m_.Out(video::kSuperVgaBank, first);
    bool ok = m_.In(video::kSuperVgaBank) == first;
    m_.Out(video::kSuperVgaBank, 0xAA);
    ok = ok && m_.In(video::kSuperVgaBank) == 0xAA;
    m_.Out(video::kSuperVgaBank, saved);
    return ok;
  }

  // Turns the code in videoType[i] into a name and a memory size. It may also change the code
  // itself, from either VGA code to 100, so code that reads videoType[i] afterwards can meet that
  // value.
  void NameDisplay(int i) {
    const uint8_t code = b_.videoType[i];
    const char* name = nullptr;
    uint16_t kb = 0;
    switch (code) {
      case kVideoNone: name = "None"; break;
      case kVideoMda: name = "MDA"; kb = 4; break;
      case kVideoCga: name = "CGA"; kb = 32; break;
      case kVideoMonoMcga: name = "Mono MCGA"; kb = 64; break;
      case kVideoMcga: name = "MCGA"; kb = 64; break;
      case kVideoEga: name = "EGA"; break;
      case kVideoMonoEga: name = "Mono EGA"; break;
      case 6: name = "PGA"; break;
      case kVideoMonoVga: name = "Mono VGA"; break;
      case kVideoVga: name = "VGA"; break;
      default: break;
    }
    std::string text = name ? name : std::to_string(code) + " EGA";
    if (code != kVideoNone && code != kVideoMda && code != kVideoCga) {
      uint8_t bh = 0, bl = 0;
      // The adapter's own answer replaces the size set above: BL = 3 gives (3 + 1) * 64 = 256 KB.
      // When the query fails, an MCGA keeps its 64 KB and an EGA or VGA stays at 0.
      if (EgaQuery(&bh, &bl)) kb = uint16_t((bl + 1) * 64);
      if ((code == kVideoMonoVga || code == kVideoVga) && SuperVgaLatch()) {
        b_.videoType[i] = kVideoSuperVga;
        text = "Super VGA";
      }
    }
    b_.videoRamKb[i] = kb;
    SetText(b_.videoName[i], text);
  }

  void Video() {
    for (int i = 0; i < 2; ++i) {
      b_.videoType[i] = 0;
      b_.videoRamKb[i] = 0;
      SetText(b_.videoName[i], "");
    }
    SetText(b_.videoCopyright, "");
    if (m_.Read8(kVideoBiosSegment, 0) == 0x55 && m_.Read8(kVideoBiosSegment, 1) == 0xAA) {
      std::string text;
      if (probe_.scanCopyright(kVideoBiosSegment, 0x600, text) == 1) SetText(b_.videoCopyright, text);
    }
    pc::Regs r;
    r.SetAx(0x1A00);
    m_.Int(0x10, r);
    // AL comes back as 1Ah only where the display combination call exists. It names both the
    // active display (BL) and the other one (BH), so the probing below is for older adapters; a BL
    // of 0Fh or more is not accepted as a code.
    if (r.Al() == 0x1A && r.Bl() < 0x0F) {
      b_.videoType[0] = r.Bl();
      b_.videoType[1] = r.Bh();
      NameDisplay(0);
      NameDisplay(1);
      return;
    }
    uint8_t bh = 0, bl = 0;
    if (EgaQuery(&bh, &bl)) {
      b_.videoType[0] = bh == 0 ? kVideoEga : kVideoMonoEga;
    } else {
      switch ((Equipment() >> 4) & 3) {
        case 3: b_.videoType[0] = kVideoMda; break;
        case 1:
        case 2: b_.videoType[0] = kVideoCga; break;
        default: b_.videoType[0] = kVideoEga; break;
      }
    }
    NameDisplay(0);
    const uint8_t primary = b_.videoType[0];
    if (primary == kVideoMda) {
      if (CrtcAnswers(video::kColourCrtcIndex)) b_.videoType[1] = EgaQuery(&bh, &bl) ? (bh == 0 ? kVideoEga : kVideoMonoEga) : kVideoCga;
    } else if (primary != kVideoMonoEga && primary != kVideoMonoVga && primary != kVideoMonoMcga &&
               primary != kVideoMcga) {
      // A monochrome CRTC alone could be a mirror; the MDA's mode port
      // reading 1 confirms the card.
      if (CrtcAnswers(video::kMonoCrtcIndex) && m_.In(video::kMonoMode) == video::kMonoModeEnabled) b_.videoType[1] = kVideoMda;
    }
    NameDisplay(1);
  }

  void Ports() {
    static constexpr uint16_t kSerial[4] = {uart::kCom1, uart::kCom2, uart::kCom3, uart::kCom4};
    for (int i = 0; i < 4; ++i) {
      const uint16_t listed = m_.Read16(bda::kSegment, uint16_t(bda::kComBase + 2 * i));
      // The BIOS table counts only when entry i holds the usual address for COM i + 1. The port
      // itself is probed only when allPorts is set; a port that reads FFh leaves F8h after the
      // mask and is taken as absent.
      bool present = listed == kSerial[i];
      // An 8250's interrupt identification reads with bits 3..7 clear.
      if (!present && b_.allPorts) present = (m_.In(uint16_t(kSerial[i] + uart::kIir)) & 0xF8) == 0;
      b_.serialPort[i] = present ? kSerial[i] : 0;
    }
    uint16_t lpt[3];
    for (int i = 0; i < 3; ++i) {
      uint16_t a = m_.Read16(bda::kSegment, uint16_t(bda::kLptBase + 2 * i));
      if (a >= 0xFFF0) a = 0;
      if (a != 0) {
        // The data latch drives a printer's lines: it gets its value back.
        const uint8_t saved = m_.In(a);
        m_.Out(a, 0xAA);
        const bool latches = m_.In(a) == 0xAA;
        m_.Out(a, saved);
        if (!latches) a = 0;
      }
      lpt[i] = a;
    }
    // Two entries with the same address are one port, and the later entry is cleared: 3BCh, 378h,
    // 378h becomes 3BCh, 378h, 0. Entries are not moved up, so the list can have gaps.
    if (lpt[2] != 0 && (lpt[2] == lpt[0] || lpt[2] == lpt[1])) lpt[2] = 0;
    if (lpt[1] != 0 && lpt[1] == lpt[0]) lpt[1] = 0;
    for (int i = 0; i < 3; ++i) b_.parallelPort[i] = lpt[i];
    b_.parallelPort[3] = 0;
    b_.gameAxes = 0;
    if (!b_.allPorts) return;
    int axes = 0;
    for (int bit = 0; bit < 4; ++bit) {
      // Writing to the game port starts its timers, and a bit reads 1 while its timer runs.
      // Interrupts stay off between the write and the first read so that a delay cannot let a
      // timer run out unseen.
      m_.DisableInterrupts();
      m_.Out(game::kPort, 0);
      const uint8_t fired = m_.In(game::kPort);
      m_.EnableInterrupts();
      m_.WaitMs(100);
      const uint8_t later = m_.In(game::kPort);
      // A connected axis has dropped back to 0 after 100 ms, while an open input still reads 1.
      // With 0Fh at first and 0Ch later, bits 0 and 1 count, which makes two axes.
      if ((fired >> bit & 1) && !(later >> bit & 1)) ++axes;
    }
    b_.gameAxes = uint8_t(axes);
  }

  bool DiskParameters(uint8_t drive, pc::Regs& r) {
    r = pc::Regs{};
    r.SetAh(0x08);
    r.SetDl(drive);
    m_.Int(0x13, r);
    return r.Ax() == 0 && !r.Cf();
  }

  void Geometry(int e, const pc::Regs& r) {
    b_.driveHeads[e] = uint8_t(r.Dh() + 1);
    // INT 13h gives the highest head and cylinder numbers, counted from 0, hence the + 1. The top
    // two bits of CL are cylinder bits 8 and 9: CH = FFh and CL = D1h give 255 + 768 + 1 = 1024
    // cylinders and 17 sectors.
    b_.driveCylinders[e] = uint16_t(r.Ch() + ((r.Cl() & 0xC0) << 2) + 1);
    b_.driveSectors[e] = uint16_t(r.Cl() & 0x3F);
  }

  void Drives() {
    const uint16_t equipment = Equipment();
    // The count in bits 6 and 7 holds only when bit 0 is set: 41h means two drives, while 40h
    // means none.
    const int diskettes = (equipment & 1) ? ((equipment >> 6) & 3) + 1 : 0;
    for (int i = 0; i < diskettes && i < kDisketteEntries; ++i) {
      b_.driveBiosNumber[i] = uint8_t(i);
      SetText(b_.driveLetter[i], std::string(1, char('A' + i)));
      b_.driveHeads[i] = 2;
      b_.driveSectorBytes[i] = 512;
      pc::Regs r;
      int type;
      if (DiskParameters(uint8_t(i), r)) {
        // The BIOS numbers diskette types from 1 for 360 KB to 4 for 1.44 MB, so adding 2 gives
        // the codes 3 to 6 used here. The CMOS types below are shifted in the same way, and an
        // unset type 0 becomes 2, unknown.
        type = (r.Bl() & 7) + 2;
        Geometry(i, r);
      } else {
        if (b_.cmosKind != 0)
          type = int(i == 0 ? b_.cmosDiskette[0] : b_.cmosDiskette[1]) + 2;
        else
          type = kDrive360;
        // Both tables are indexed by drive type: type 4 has 80 cylinders of 15 sectors. An unknown
        // type stays outside the range check and keeps zeros.
        static constexpr uint16_t kCylinders[7] = {0, 0, 0, 40, 80, 80, 80};
        static constexpr uint16_t kSectors[7] = {0, 0, 0, 9, 15, 9, 18};
        if (type >= kDrive360 && type <= kDrive144) {
          b_.driveCylinders[i] = kCylinders[type];
          b_.driveSectors[i] = kSectors[type];
        }
      }
      // Codes past 1.44 MB have no name of their own.
      b_.driveType[i] = uint8_t(type <= kDrive144 ? type : kDriveUnknownDiskette);
    }
    // A third or fourth diskette drive takes the letters C and D, so fixed disks then start at E.
    char letter = diskettes > 2 ? 'E' : 'C';
    uint8_t number = 0x80;
    for (int e = kFixedEntry; e < kFixedEntry + 2; ++e) {
      pc::Regs ready;
      ready.SetAh(0x10);
      ready.SetDl(number);
      m_.Int(0x13, ready);
      if (ready.Ah() != 0) continue;
      pc::Regs r;
      // A disk that is ready but gives no geometry is of no use to anyone.
      if (!DiskParameters(number, r)) continue;
      b_.driveType[e] = kDriveFixed;
      b_.driveBiosNumber[e] = number;
      SetText(b_.driveLetter[e], std::string(1, letter));
      Geometry(e, r);
      b_.driveSectorBytes[e] = 512;
      ++number;
      ++letter;
    }
  }

  void Network() {
    pc::Regs v;
    v.SetAh(0x30);
    m_.Int(0x21, v);
    if (v.Al() < 3) return;
    const pc::FarPtr netbios = m_.Vector(0x5C);
    // A vector in segment F000 points into the BIOS and not to a loaded NetBIOS, and without a
    // control block from the caller the call cannot be made.
    if (netbios.seg != 0 && netbios.seg != 0xF000 && !places_.ncb.IsNull()) {
      for (int i = 0; i < 64; ++i) m_.Write8(places_.ncb.seg, uint16_t(places_.ncb.off + i), 0);
      m_.Write8(places_.ncb.seg, places_.ncb.off, 0x7F);
      pc::Regs r;
      r.es = places_.ncb.seg;
      r.SetBx(places_.ncb.off);
      m_.Int(0x5C, r);
      // Invalid command: the interface is there to refuse it.
      if (r.Al() == 0x03 || m_.Read8(places_.ncb.seg, uint16_t(places_.ncb.off + 1)) == 0x03) {
        b_.networkKind = 1;
        b_.netbiosPresent = 1;
      }
    }
    pc::Regs ipx;
    ipx.SetAx(0x7A00);
    m_.Int(0x2F, ipx);
    // IPX is asked last and takes over networkKind when both are present; netbiosPresent still
    // tells that NetBIOS answered.
    if (ipx.Al() == 0xFF) b_.networkKind = 2;
  }

  MachineAccess& m_;
  ProbeServices& services_;
  LibrarySource& library_;
  OverlayBlock& b_;
  InventoryPlaces places_;
  Probe probe_;
  std::string romDate_ = std::string(8, '\0');
  bool configOk_ = false;
  int model_ = 0, submodel_ = -1, revision_ = -1;
};

}  // namespace

// Narrows the processor down by behaviour. The 8086 and 80186 families always read the top four
// flag bits as ones; an 80286 in real mode keeps bits 12 to 14 clear, and an 80386 lets them be
// set. The alignment check flag then separates the 80486.
uint8_t DetectProcessor(MachineAccess& m) {
  if ((m.FlagsAfterWrite(0x0000) & 0xF000) != 0xF000) {
    if ((m.FlagsAfterWrite(0x7000) & 0x7000) == 0) return kCpu80286;
    return m.AlignmentCheckSticks() ? kCpu80486 : kCpu80386;
  }
  uint8_t code;
  // 21h is 33. A processor that shifts the full count leaves 0, while one that takes it modulo 32
  // shifts once and leaves 7Fh.
  if (m.ShiftRight8(0xFF, 0x21) != 0) {
    // The count is taken modulo 32: the 80188 family.
    code = kCpu80188;
  } else {
    // Runs with interrupts on, as the program does: a NEC resumes an
    // interrupted string load with its prefix and runs the count out; an
    // Intel part loses the prefix.
    code = m.RepLodsWithOverride(0xFFFF) == 0 ? kCpuNec : kCpu8088;
  }
  // Interrupts are off while the queue is measured, so that no handler runs in the middle of it.
  // One is added to the code for the wider bus: 1 becomes 2, 3 becomes 4 and 5 becomes 6.
  m.DisableInterrupts();
  const int queue = m.PrefetchQueueBytes();
  m.EnableInterrupts();
  // A 6-byte queue is a 16-bit bus part: 8086, V30, 80186.
  if (queue >= 6) ++code;
  return code;
}

// Returns the first record whose model, submodel and revision are equal and whose date matches
// without regard to case. Several records may share the three numbers, so a wrong date only moves
// on to the next one. Input beyond kComputerLibraryMax bytes is ignored.
std::optional<ComputerTypeRecord> FindComputerType(std::string_view file, int model, int submodel,
                                                   int revision, std::string_view romDate) {
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(file.data()),
                               std::min(file.size(), kComputerLibraryMax));
  for (const ComputerTypeEntry& e : ParseComputerTypes(bytes)) {
    if (e.model != model || e.submodel != submodel || e.revision != revision) continue;
    ComputerTypeRecord rec{e.description, e.biosDate, e.model, e.submodel, e.revision};
    if (EqualIgnoringCase(rec.biosDate, romDate)) return rec;
  }
  return std::nullopt;
}

void GatherInventory(MachineAccess& machine, ProbeServices& services, LibrarySource& library,
                     OverlayBlock& block, const InventoryPlaces& places) {
  auto* bytes = reinterpret_cast<uint8_t*>(&block);
  // Clearing first lets the steps skip what they do not find, and keeps results of an earlier run
  // from showing through.
  std::memset(bytes + kInventoryStart, 0, sizeof(OverlayBlock) - kInventoryStart);
  Gatherer(machine, services, library, block, places).Run();
}

}  // namespace kv
