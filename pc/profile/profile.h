#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/cpu.h"

namespace pc {

// What the hardware is. A profile describes one machine as it really was;
// the Machine builds its devices from it.

enum class Bus : uint8_t { kIsa8, kIsa16, kMca };
enum class CmosKind : uint8_t { kNone = 0, kAt = 1, kPs2 = 2 };  // kPs2: with 2 KB extended CMOS
enum class KeyboardKind : uint8_t { kXt, kAt };                 // kAt: 8042 at 60h/64h
enum class VideoKind : uint8_t { kNone, kMda, kCga, kEga, kEgaMono, kVga, kVgaMono, kMcga, kMcgaMono, kSvga };
enum class DisketteKind : uint8_t { k360, k1200, k720, k1440 };
enum class MouseKind : uint8_t { kNone, kBus, kSerial, kInPort, kPs2 };
enum class CopyrightForm : uint8_t { kSingle, kDoubled, kQuadrupled };

struct VideoProfile {
  VideoKind kind = VideoKind::kNone;
  uint32_t memoryKb = 0;     // 0: the adapter's usual size
  uint8_t port3B8 = 0xFF;    // what a read of 3B8h returns (MDA mode register)
  bool romPresent = false;   // option ROM at C000h (EGA and later)
  std::string romCopyright;  // text inside the video BIOS
  uint16_t romKb = 32;       // length of that ROM
  bool romShadowed = false;  // copied to writable RAM by the chipset set-up
};

struct FixedDiskProfile {
  uint16_t cylinders = 615;
  uint8_t heads = 4;
  uint8_t sectors = 17;
  uint8_t cmosType = 2;  // CMOS drive type (15 = see 19h/1Ah)
  uint32_t rpm = 3600;
  uint8_t interleave = 3;
  // Virtual-time costs of an INT 13h call: the head moves this long per
  // cylinder crossed, and the controller takes this long per command.
  uint32_t seekUsPerCylinder = 300;
  uint32_t controllerUs = 500;
};

// The same costs for the diskette drives (their rotation follows the
// medium: 300 rpm, 360 for a high-density medium in a 1.2 MB drive).
struct DisketteTimingProfile {
  uint32_t seekUsPerCylinder = 6000;
  uint32_t controllerUs = 1000;
};

// The UART on a serial adapter: the 8250 has no scratch register, the
// 16550 adds the FIFOs.
enum class UartKind : uint8_t { k8250, k16450, k16550 };

struct SerialProfile {
  uint16_t base = 0x3F8;
  uint8_t irq = 4;
  bool inBda = true;  // POST lists it at 0040:0000
  UartKind uart = UartKind::k16450;
};

struct ParallelProfile {
  uint16_t base = 0x378;
  bool inBda = true;
};

struct McaSlot {
  uint16_t adapterId = 0;  // 0 = empty slot
  uint8_t pos[4] = {0, 0, 0, 0};  // POS registers 2..5 as set up
};

struct BiosProfile {
  std::string date = "01/10/84";  // MM/DD/YY at F000:FFF5
  uint8_t model = 0xFC;           // F000:FFFE
  uint8_t submodel = 0x00;
  uint8_t revision = 0x00;
  bool configTable = true;        // INT 15h C0h answers
  uint8_t featureByte = 0x70;     // C0h table byte 5 (bit 1 = Micro Channel)
  std::string copyright = "COPYRIGHT IBM CORP 1984";
  uint16_t copyrightSeg = 0xF000;
  uint16_t copyrightOff = 0xE008;
  CopyrightForm copyrightForm = CopyrightForm::kSingle;
  std::string vendor = "Virtual PC BIOS";  // first POST line
  bool diskParams = true;         // INT 13h 08h and 15h (not in the PC/XT BIOS)
};

// An adapter's ROM in the upper memory area (a fixed-disk BIOS, a network
// card's boot ROM): 55h AAh, the length byte, and its copyright text.
struct OptionRomProfile {
  uint32_t address = 0xC8000;
  uint16_t kb = 8;
  std::string copyright;     // at offset 10h
  bool shadowed = false;     // writable copy
};

// Memory on an adapter that shows in the upper memory area (a network
// card's shared buffer).
struct UpperRamProfile {
  uint32_t address = 0xD0000;
  uint16_t kb = 16;
};

// The expanded memory manager a DEVICE= line loads (EMM386 or a board's
// EMM.SYS): what its INT 67h answers.
enum class EmsVersion : uint8_t { k32, k40 };
struct EmsProfile {
  EmsVersion version = EmsVersion::k40;
  uint16_t frame = 0xD000;    // page frame segment: 4 physical pages of 16 KB
  uint16_t pages = 64;        // logical pages of 16 KB
  uint16_t handles = 64;      // handle table size, the OS handle 0 included
  uint16_t usedPages = 0;     // held by programs loaded before ours
  uint16_t usedHandles = 0;
  bool active = true;         // EMM386 ON; off: the header name loses its 'E'
  bool eems = false;          // answers the EEMS window function 6000h
  bool conventional = true;   // 4.0: 4000h-9C00h mappable as well
  std::string text = "Expanded Memory Manager 4.20 (C) Copyright Virtual PC 1986, 1991";
};

// The extended memory manager (HIMEM.SYS) behind INT 2Fh 43h.
struct XmsProfile {
  uint16_t version = 0x0300;   // BCD
  uint16_t revision = 0x0260;  // BCD
  bool hma = true;             // the HMA exists
  uint32_t freeKb = 0;         // free extended memory; 0: all that is left
  uint16_t handles = 32;
  std::string text = "XMS Driver, Version 2.60 (C) Copyright Virtual PC 1988-1991";
};

// What INT 33h is: nothing (vector 0), a vector at an IRET, or a driver.
enum class MouseDriverKind : uint8_t { kNone, kIret, kDriver };
struct MouseDriverProfile {
  MouseDriverKind kind = MouseDriverKind::kNone;
  uint16_t resetBx = 0xFFFF;  // function 0's BX: FFFFh two buttons, else the count
  uint16_t version = 0x0820;  // BCD, major in the high byte
  uint8_t irq = 0xFF;         // FFh: the line the mouse type implies
};

// Network drivers loaded as resident programs.
struct NetworkProfile {
  bool netbios = false;       // INT 5Ch
  bool ipx = false;           // INT 2Fh 7Ah
  uint32_t netNumber = 0;     // IPX network number, as sent (big endian)
  uint8_t node[6] = {0, 0, 0, 0, 0, 1};
  // The NetWare shell's login: the connection, the file server and the
  // login time (year - 1900 or - 2000, month, day, hour, minute, second,
  // day of week 0 = Sunday).
  uint8_t connection = 1;
  std::string user = "SUPERVISOR";
  std::string server = "SERVER";
  uint32_t serverNetNumber = 0;  // 0: the workstation's own
  uint8_t serverNode[6] = {0, 0, 0, 0, 0, 1};
  uint8_t loginTime[7] = {93, 3, 15, 9, 5, 0, 1};
};

enum class DosVersion : uint8_t { k211, k300, k310, k330, k401, k500, kDrDos341 };

// A drive letter mapped to a host directory, with injectable faults.
struct DriveProfile {
  char letter = 'D';
  std::string hostDir;
  bool readOnly = false;  // the medium is write-protected
};

// Where a printer port's output goes: a host file (appended), a host
// command fed on its standard input, or nowhere.
struct PrinterProfile {
  int port = 1;            // LPT1..LPT3
  std::string target;      // "file:PATH", "command:CMD" or "none"
};

struct DosProfile {
  DosVersion version = DosVersion::k330;
  char lastDrive = 'E';
  uint16_t files = 20;     // FILES=
  uint16_t fcbs = 4;       // FCBS=
  uint16_t buffers = 15;   // BUFFERS=
  uint16_t stackCount = 9, stackSize = 128;  // STACKS= (3.30 and later)
  std::vector<std::string> devices;  // DEVICE= drivers that appear in the chain
  uint16_t envSize = 256;  // master environment, bytes
  std::string comspec = "C:\\COMMAND.COM";
  std::string path = "C:\\;C:\\RKV";
  bool dosHigh = false;    // DOS=HIGH (5.00)
  bool umb = false;        // DOS=UMB: a UMB chain above A000h (5.00)
  uint32_t reserveBytes = 0;  // memory held back so that only so much stays free
  std::vector<DriveProfile> drives;
  std::vector<PrinterProfile> printers;
};

struct Profile {
  std::string name;
  std::string description;
  std::string sourceFile;  // where it was loaded from, for messages

  CpuType cpu = CpuType::k8088;
  FpuType fpu = FpuType::kNone;
  uint64_t cpuHz = 4'772'727;
  bool v86 = false;            // DOS runs in V86 mode under a memory manager
  bool weitek = false;

  Bus bus = Bus::kIsa8;
  uint32_t baseKb = 640;
  uint32_t extendedKb = 0;
  bool shadowRom = false;      // ROM copied to RAM, then write-protected
  bool slavePic = false;
  bool secondDma = false;
  CmosKind cmos = CmosKind::kNone;
  KeyboardKind keyboard = KeyboardKind::kXt;
  uint8_t port64Idle = 0x1C;   // 8042 status when idle

  BiosProfile bios;
  VideoProfile video;          // primary display
  VideoProfile secondaryVideo; // kNone when absent
  std::vector<DisketteKind> diskettes;
  DisketteTimingProfile disketteTiming;
  std::vector<FixedDiskProfile> fixedDisks;
  std::vector<SerialProfile> serial;
  std::vector<ParallelProfile> parallel;
  bool gamePort = false;
  uint8_t gameAxes = 0x3;      // bit per axis that has a stick attached
  MouseKind mouse = MouseKind::kNone;
  MouseDriverProfile mouseDriver;
  std::vector<OptionRomProfile> optionRoms;
  std::vector<UpperRamProfile> upperRam;
  EmsProfile ems;              // used when dos.devices loads an EMS driver
  XmsProfile xms;              // used when dos.devices loads HIMEM.SYS
  NetworkProfile network;
  std::vector<McaSlot> mcaSlots;

  DosProfile dos;

  std::vector<std::string> faults;  // fault specifications, as on the command line
};

}  // namespace pc
