/*
 * Checks AnalyseMemory against simulated machines built in a FakeMachine. A Build function writes
 * a DOS layout into memory (list of lists, device chain, block chain, ROM and bus marks) and sets
 * the input fields. A test may then overwrite parts of that layout or replace interrupt handlers,
 * and Run fills the map, EMS and XMS records held by the same Fixture. Area, At and CountType read
 * the resulting table for comparison with expected rows. Fixture flags must be set before the
 * Build call, and changes to memory or handlers must come after it and before Run, because a later
 * Build step would overwrite them.
 */
#include "inventory/memory_analysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "probe/memory_table.h"
#include "probe/test_image_builder.h"

namespace kv {
namespace {

using testkit::ImageBuilder;
using testkit::Lin;

// FFFF:FFFF ends the device, file table and buffer chains alike, so one constant serves the three
// kinds of link.
constexpr pc::FarPtr kEnd{0xFFFF, 0xFFFF};

// A map entry in a form that compares by value. The name is a std::string so that equality looks
// at the characters and not at the address of the entry's text field. Field order matters, because
// the expected tables use positional initialisers.
struct Row {
  uint8_t area, type;
  uint32_t start, size;
  std::string name;
  bool operator==(const Row&) const = default;
};
// GoogleTest finds this operator through the namespace of Row and uses it when a comparison fails.
// The output has the same shape as the rows in the expected tables, so actual and expected values
// can be read side by side.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  char text[96];
  std::snprintf(text, sizeof text, "{%d, %d, 0x%05X, 0x%X, \"%s\"}", r.area, r.type, r.start, r.size, r.name.c_str());
  return o << text;
}
// Keeps the order of the table, so comparing the result with a list checks the sorting as well as
// the contents. Entries at or beyond entryCount are ignored.
std::vector<Row> Area(const MemoryMap& map, int area) {
  std::vector<Row> rows;
  for (int i = 0; i < map.entryCount; ++i) {
    const MemoryMapEntry& e = map.entries[i];
    if (e.area == area) rows.push_back({e.area, e.type, e.start, e.size, e.name});
  }
  return rows;
}

class RecordingServices : public SilentProbeServices {
 public:
  // The text is copied into a string, because a string_view does not keep its characters alive
  // after the call.
  void Progress(std::string_view subject) override { subjects.emplace_back(subject); }
  void ScanAddress(uint32_t a) override { scanned.push_back(a); }
  std::vector<std::string> subjects;
  std::vector<uint32_t> scanned;
};

// The DOS 3.x devices in the DOS BIOS segment: CON .. COM4 with the
// 3-unit block device among them; the last one ends the chain.
void DosBiosDevices(ImageBuilder& b) {
  // Device names fill eight characters and are padded with blanks. The null pointer marks the
  // place of the block device, which has a unit count in place of a name.
  const char* names[] = {"CON     ", "AUX     ", "PRN     ", "CLOCK$  ", nullptr, "COM1    ",
                         "LPT1    ", "LPT2    ", "LPT3    ", "COM2    ", "COM3    ", "COM4    "};
  for (int k = 0; k < 12; ++k) {
    // Headers lie 12h bytes apart from offset 23h, so the last one (k = 11) is at 23h + C6h = E9h.
    // A test that closes the device chain into a loop computes the same offset, so both places
    // must change together.
    const uint16_t off = uint16_t(0x23 + 0x12 * k);
    const pc::FarPtr next = k < 11 ? pc::FarPtr{uint16_t(off + 0x12), 0x0070} : kEnd;
    if (names[k])
      b.Device(0x0070, off, next, 0x8000, names[k]);
    else
      b.Device(0x0070, off, next, 0x0800, {}, 3);
  }
}

// One simulated machine with the inputs and outputs of a single run. The member m must stay
// declared before b, which is initialised from it. Handlers installed by the builders capture m or
// the whole fixture by reference, so a Fixture must stay where it was built and must not be copied
// or moved.
struct Fixture {
  FakeMachine m;
  ImageBuilder b{m};
  RecordingServices s;
  MemoryAnalysisInput in;
  MemoryMap map{};
  EmsInfo ems{};
  XmsInfo xms{};
  // Linear address of the DOS list of lists. It is 0 until ListOfLists runs, and Pointer adds its
  // offsets to it, so ListOfLists has to come first.
  uint32_t list = 0;
  // Segments passed to XMS function 11h, in call order. An empty list means that no upper memory
  // block was released.
  std::vector<uint16_t> umbFreed;
  // Variations chosen before the layout is built (ROM marks are final).
  bool shadowedVideoBios = false;
  // Leaves out the empty bus mark for E0000h to EFFFFh in BuildDos500, so that range answers as
  // RAM. It has no effect in the other builders.
  bool ramAtE0000 = false;
  bool writableSystemBios = false;

  void ListOfLists(uint8_t major, uint8_t minor, uint16_t seg, uint16_t off, uint16_t firstMcb) {
    b.Dos(major, minor, seg, off);
    list = Lin(seg, off);
    // DOS keeps the segment of the first memory control block in the word just below the list,
    // hence the minus 2.
    m.Poke16(list - 2, firstMcb);
  }
  // A far pointer is stored with the offset word first and the segment word after it.
  void Pointer(uint16_t at, pc::FarPtr p) {
    m.Poke16(list + at, p.off);
    m.Poke16(list + at + 2, p.seg);
  }
  // Writes a chain of buffers 528 bytes apart, each beginning with a far pointer to the next. For
  // 20 buffers at 0E42h the chain takes 20 * 528 = 2940h bytes and ends at 10D60h, which is where
  // BuildAt330 puts the drive path table. A count of 0 writes nothing.
  void Buffers(uint16_t seg, int count) {
    for (int k = 0; k < count; ++k) {
      const pc::FarPtr next = k + 1 < count ? pc::FarPtr{uint16_t((k + 1) * 528), seg} : kEnd;
      m.Poke16(Lin(seg, uint16_t(k * 528)), next.off);
      m.Poke16(Lin(seg, uint16_t(k * 528)) + 2, next.seg);
    }
  }
  void Run() { AnalyseMemory(m, s, in, map, ems, xms); }
};

// DOS 3.30 on an AT with an EGA and an MDA: a 3-unit block driver and a
// console driver, STACKS, COMMAND with its master environment, then the
// main program and the overlay with their environments, and the free block.
void BuildAt330(Fixture& f) {
  FakeMachine& m = f.m;
  ImageBuilder& b = f.b;
  // Video type 4 as primary and 1 as secondary make the expected map show text memory at both
  // B0000h and B8000h.
  f.in.videoType[0] = 4;
  f.in.videoType[1] = 1;
  f.in.mainProgramPsp = 0x1311;
  f.in.ownPsp = 0x3323;
  // The list is at 0200:0026, linear 2026h. The pointers that follow use the DOS 3.x offsets: 04h
  // file tables, 12h buffers, 16h drive path table, 1Ah FCB table. The byte at 21h is the last
  // drive.
  f.ListOfLists(3, 30, 0x0200, 0x0026, 0x0A00);
  b.VideoMode(3);
  f.Pointer(0x04, {0x00CC, 0x0200});
  f.Pointer(0x12, {0x0000, 0x0E42});
  f.Pointer(0x16, {0x0000, 0x10D6});
  f.Pointer(0x1A, {0x0000, 0x0E34});
  m.Fill(f.list + 0x21, 5, 1);
  // The file tables are linked, and their counts add up: 5 + 15 = 20 files. With 53-byte entries
  // and a 6-byte header the second table needs 15 * 53 + 6 = 801 bytes, rounded up to 330h, so it
  // ends at E340h where the FCB table starts.
  b.Table(0x0200, 0x00CC, {0x0000, 0x0E01}, 5);
  b.Table(0x0E01, 0x0000, kEnd, 15);
  b.Table(0x0E34, 0x0000, kEnd, 4);
  f.Buffers(0x0E42, 20);
  // The NUL header sits at list + 22h and starts the device chain. It leads to the two loaded
  // drivers and then into the DOS BIOS devices. The BIOS block device already has three units, so
  // the three units of the driver at 0A01h become D: to F:.
  b.Device(0x0200, 0x0048, {0x0000, 0x0A01}, 0x8004, "NUL     ");
  b.Device(0x0A01, 0x0000, {0x0000, 0x0D01}, 0x0800, {}, 3);
  b.Device(0x0D01, 0x0000, {0x0023, 0x0070}, 0xC000, "VXANSI  ", 0, 0x18, 0x23);
  DosBiosDevices(b);
  // In the block chain the next header is at segment + 1 + size: 0A00h + 1 + 077Fh = 1180h, then
  // 12D1h, 1300h, 1310h, 3311h, 3322h and 4B23h. Changing one size means moving the headers behind
  // it, or the walk reads something that is not a header.
  b.Mcb(0x0A00, 'M', 8, 0x077F);
  // The words at offsets 2 and 6 of the STACKS data are the number of stacks and the size of one
  // stack, expected later as 9 and 128.
  m.Poke16(Lin(0x10F0, 2), 9);
  m.Poke16(Lin(0x10F0, 6), 128);
  b.Mcb(0x1180, 'M', 0x1181, 0x0150);
  b.Psp(0x1181, 0x12D2);
  // The INT 2Eh vector points into COMMAND at 1181h, and the PSP there names 12D2h as its
  // environment. Together they give the expected master environment segment.
  m.SetVectorTo(0x2E, {0x0100, 0x1181});
  b.Mcb(0x12D1, 'M', 0x1181, 0x002E);
  b.Env(0x12D2, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\DIAG", "PROMPT=$P$G"});
  b.Mcb(0x1300, 'M', 0, 0x000F);  // the main program's environment, freed
  b.Mcb(0x1310, 'M', 0x1311, 0x2000);
  b.Psp(0x1311, 0x1301);
  b.Mcb(0x3311, 'M', 0x3323, 0x0010);
  b.Env(0x3312, {"COMSPEC=C:\\COMMAND.COM"}, "C:\\RKV\\KVOVL0.EXE");
  b.Mcb(0x3322, 'M', 0x3323, 0x1800);
  b.Psp(0x3323, 0x3312);
  // The size is chosen so that the last block ends exactly at A000h, the 640 KB line.
  b.Mcb(0x4B23, 'Z', 0, 0xA000 - 0x4B24);
  // The ROM length is counted in units of 512 bytes: 40h gives 8000h bytes up to C8000h, 20h gives
  // 4000h bytes up to C4000h. The empty range must begin where the chosen ROM ends.
  if (f.shadowedVideoBios) {
    b.OptionRom(0xC0000, 0x40, true, "(C) Copyright 1993 Vexa Video");
    b.EmptyBus(0xC8000, 0xF0000);
  } else {
    b.OptionRom(0xC0000, 0x20, false, "(C) Copyright Vexa Graphics Inc. 1984");
    b.EmptyBus(0xC4000, 0xF0000);
  }
  b.RomData(0xF0000, 0x100000);
}

// The same DOS on an XT with a CGA: no drivers, no STACKS, a disk BIOS.
void BuildXt330(Fixture& f) {
  FakeMachine& m = f.m;
  ImageBuilder& b = f.b;
  f.in.videoType[0] = 2;
  f.in.mainProgramPsp = 0x0E11;
  f.in.ownPsp = 0x0E11;  // not reached: the free block follows COMMAND
  f.ListOfLists(3, 30, 0x0200, 0x0026, 0x0A00);
  b.VideoMode(3);
  f.Pointer(0x04, {0x00CC, 0x0200});
  f.Pointer(0x12, {0x0000, 0x0A1A});
  // The table takes 5 * 81 = 405 bytes, rounded up to 1A0h or 1Ah paragraphs. 0BE6h + 1Ah = 0C00h,
  // which is the first program block, so nothing is left between them that could count as stacks.
  f.Pointer(0x16, {0x0000, 0x0BE6});
  f.Pointer(0x1A, {0x0000, 0x0A0C});
  m.Fill(f.list + 0x21, 5, 1);
  b.Table(0x0200, 0x00CC, {0x0000, 0x0A01}, 5);
  b.Table(0x0A01, 0x0000, kEnd, 3);
  b.Table(0x0A0C, 0x0000, kEnd, 4);
  f.Buffers(0x0A1A, 3);
  b.Device(0x0200, 0x0048, {0x0023, 0x0070}, 0x8004, "NUL     ");
  DosBiosDevices(b);
  b.Mcb(0x0A00, 'M', 8, 0x01FF);
  b.Mcb(0x0C00, 'M', 0x0C01, 0x0150);
  b.Psp(0x0C01, 0x0D52);
  m.SetVectorTo(0x2E, {0x0100, 0x0C01});
  b.Mcb(0x0D51, 'M', 0x0C01, 0x00AE);
  b.Env(0x0D52, {"COMSPEC=C:\\COMMAND.COM"});
  // Ends the chain at A000h. The free run from E000h to 9FFFFh is the 92000h bytes expected as
  // free program memory.
  b.Mcb(0x0E00, 'Z', 0, 0xA000 - 0x0E01);
  b.EmptyBus(0xC0000, 0xC8000);
  b.OptionRom(0xC8000, 0x10, false, "(C) Vexa Disk 1983");
  b.EmptyBus(0xCA000, 0xF6000);
  b.RomData(0xF6000, 0x100000);
}

// DOS 5.00 on a 386 with DOS=HIGH,UMB, an expanded memory manager and an
// XMS driver, and a mouse driver loaded high.
void BuildDos500(Fixture& f) {
  FakeMachine& m = f.m;
  ImageBuilder& b = f.b;
  f.in.videoType[0] = 100;
  f.in.mainProgramPsp = 0x0A10;
  f.in.ownPsp = 0x2A21;
  // Paragraph 8000h lies inside the large free block from 4221h, so the array written by the
  // simulated EMS driver does not damage the layout. It also spares the analysis a block request
  // to DOS.
  f.in.scratchSegment = 0x8000;
  f.ListOfLists(5, 0, 0x0116, 0x0026, 0x0200);
  b.VideoMode(3);
  f.Pointer(0x04, {0x00CC, 0x0116});
  m.Fill(f.list + 0x21, 5, 1);
  // From DOS 4 on, the buffer count is read at list + 3Fh. No buffer chain is built here, and the
  // expected 20 buffers come from this 14h.
  m.Fill(f.list + 0x3F, 0x14, 1);
  b.Table(0x0116, 0x00CC, {0x0000, 0x056C}, 5);
  b.Table(0x056C, 0x0000, kEnd, 25);
  b.Table(0x05CA, 0x0000, kEnd, 4);
  b.Device(0x0116, 0x0048, {0x0000, 0x031B}, 0x8004, "NUL     ");
  b.Device(0x031B, 0x0000, {0x0000, 0x0202}, 0xC000, "EMMXXXX0");
  m.LoadText(Lin(0x031B, 0x31), "Vexa Expanded Memory Manager 386 Version 4.20 (C) Copyright Vexa Corp. 1986, 1991");
  b.Device(0x0202, 0x0000, {0x0023, 0x0070}, 0xA000, "XMMXXXX0");
  m.LoadText(Lin(0x0202, 0x21), "Vexa XMS Driver, Version 2.60 - 04/05/91 (C) Copyright Vexa Corp. 1988-1991");
  DosBiosDevices(b);
  // The SD block holds its own chain of sub-blocks, again at segment + 1 + size: 0201h, 031Ah,
  // 056Bh, 05C9h, 05DAh, 087Bh, 0898h. The last one ends at 092Fh, exactly where the next main
  // block begins.
  b.Mcb(0x0200, 'M', 8, 0x072E, "SD");
  b.SubMcb(0x0201, 'D', 0x0202, 0x0118, "HIMEM");
  b.SubMcb(0x031A, 'D', 0x031B, 0x0250, "EMM386");
  b.SubMcb(0x056B, 'F', 0x056C, 0x005D);
  b.SubMcb(0x05C9, 'X', 0x05CA, 0x0010);
  b.SubMcb(0x05DA, 'B', 0x05DB, 0x02A0);
  b.SubMcb(0x087B, 'L', 0x087C, 0x001C);
  b.SubMcb(0x0898, 'S', 0x0899, 0x0096);
  m.Poke16(Lin(0x0899, 2), 9);
  m.Poke16(Lin(0x0899, 6), 256);
  b.Mcb(0x092F, 'M', 8, 0x0009, "SC");
  b.Mcb(0x0939, 'M', 0x093A, 0x00A3, "COMMAND");
  b.Psp(0x093A, 0x09DE);
  m.SetVectorTo(0x2E, {0x0100, 0x093A});
  b.Mcb(0x09DD, 'M', 0x093A, 0x0020);
  b.Env(0x09DE, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"});
  b.Mcb(0x09FE, 'M', 0, 0x0010);
  b.Mcb(0x0A0F, 'M', 0x0A10, 0x2000, "RKV");
  b.Psp(0x0A10, 0x09FF);
  b.Mcb(0x2A10, 'M', 0x2A21, 0x000F);
  b.Env(0x2A11, {"COMSPEC=C:\\COMMAND.COM"}, "C:\\RKV\\KVOVL0.EXE");
  b.Mcb(0x2A20, 'M', 0x2A21, 0x1800, "KVOVL0");
  b.Psp(0x2A21, 0x2A11);
  b.Mcb(0x4221, 'M', 0, 0x5DDD);
  // This block starts one paragraph below 640 KB and covers the adapter area, so that the chain
  // goes on in upper memory: 9FFFh + 1 + 2800h = C800h. Its last paragraph is C7FFh, the value
  // expected in umbChainMark.
  b.Mcb(0x9FFF, 'M', 8, 0x2800, "SC");
  b.Mcb(0xC800, 'M', 0xC801, 0x0400, "MOUSE");
  b.Psp(0xC801, 0);
  // Closes the upper chain at CC01h + 1 + 03FEh = D000h, directly below the EMS page frame.
  b.Mcb(0xCC01, 'Z', 0, 0x03FE);
  b.OptionRom(0xC0000, 0x40, false, "(C) Copyright 1990 Vexa Video Systems");
  if (!f.ramAtE0000) b.EmptyBus(0xE0000, 0xF0000);
  if (f.writableSystemBios) {
    // The factor 7 is odd, so the pattern runs through 256 different byte values before it repeats
    // and the range does not look like a constant fill.
    for (uint32_t a = 0xF0000; a < 0x100000; ++a) m.Fill(a, uint8_t(a * 7 + 3), 1);
    m.Fill(0xF0000, 0xEA, 1);
  } else {
    b.RomData(0xF0000, 0x100000);
  }

  // Simulated EMS 4.0 driver. AH = 0 reports success, and 84h reports an unknown function. The
  // handler keeps a reference to the machine because functions 5800h and 5900h write their answers
  // into memory at ES:DI.
  m.OnInt(0x67, [&m](pc::Regs& r) {
    switch (r.Ax()) {
      case 0x4100: r.SetAh(0); r.SetBx(0xD000); return;
      case 0x4600: r.SetAx(0x0040); return;
      case 0x6000: r.SetAh(0x84); return;
      case 0x5801: r.SetAh(0); r.SetCx(28); return;
      case 0x5800:
        // Writes 28 pairs of segment and physical page number, 4 bytes apiece. Entries 0 to 23 are
        // conventional memory from 4000h to 9C00h with pages 4 to 27. Entries 24 to 27 are the
        // page frame D000h to DC00h with pages 0 to 3, so the frame's pages come last in the array
        // although their numbers are lowest.
        for (int i = 0; i < 28; ++i) {
          const uint16_t seg = i < 24 ? uint16_t(0x4000 + i * 0x400) : uint16_t(0xD000 + (i - 24) * 0x400);
          m.Poke16(Lin(r.es, uint16_t(r.Di() + i * 4)), seg);
          m.Poke16(Lin(r.es, uint16_t(r.Di() + i * 4 + 2)), uint16_t(i < 24 ? i + 4 : i - 24));
        }
        r.SetAh(0);
        r.SetCx(28);
        return;
      case 0x4200: r.SetAh(0); r.SetBx(120); r.SetDx(128); return;
      case 0x5402: r.SetAh(0); r.SetBx(64); return;
      case 0x4B00: r.SetAh(0); r.SetBx(3); return;
      case 0x5900:
        m.Poke16(Lin(r.es, r.Di()), 1024);
        m.Poke16(Lin(r.es, r.Di()) + 2, 7);
        r.SetAh(0);
        return;
      case 0x5901: r.SetAh(0); r.SetBx(120); r.SetDx(128); return;
      default: r.SetAh(0x84); return;
    }
  });
  // Function 4300h answers 80h when an XMS driver is present, and 4310h returns its entry point.
  // The address 0202:0170 must match the one registered for the far call below.
  m.OnInt(0x2F, [](pc::Regs& r) {
    if (r.Ax() == 0x4300) r.SetAl(0x80);
    if (r.Ax() == 0x4310) {
      r.es = 0x0202;
      r.SetBx(0x0170);
    }
  });
  // Simulated XMS driver, selected by AH. The HMA request (01h) fails with 91h, already in use,
  // which the test expects as hma = 2. Function 09h hands out handle 5, and 0Eh then reports 29
  // free handles. Since the caller holds one at that moment, the expected total is 29 + 1 = 30.
  m.OnFarCall({0x0170, 0x0202}, [&f](pc::Regs& r) {
    switch (r.Ah()) {
      case 0x00: r.SetAx(0x0300); r.SetBx(0x0260); r.SetDx(1); return;
      case 0x08: r.SetAx(896); r.SetDx(896); return;
      case 0x07: r.SetAx(1); r.SetBl(0); return;
      case 0x01: r.SetAx(0); r.SetBl(0x91); return;
      case 0x10: r.SetAx(0); r.SetBl(0xB1); r.SetDx(0); return;
      case 0x09: r.SetAx(1); r.SetDx(5); return;
      case 0x0E: r.SetAx(1); r.SetBx(29); return;
      case 0x0A: r.SetAx(1); return;
      case 0x11: f.umbFreed.push_back(r.Dx()); r.SetAx(1); return;
      default: r.SetAx(0); r.SetBl(0x80); return;
    }
  });
}

// DOS 4.00 on a PS/2 with a VGA: sub-blocks but no drivers, no names in
// the MCBs, an extended BIOS data area at the top of conventional memory.
void BuildDos400(Fixture& f) {
  FakeMachine& m = f.m;
  ImageBuilder& b = f.b;
  f.in.videoType[0] = 8;
  f.in.mainProgramPsp = 0x062D;
  f.in.ownPsp = 0x062D;
  f.ListOfLists(4, 0, 0x0116, 0x0026, 0x0200);
  b.VideoMode(3);
  f.Pointer(0x04, {0x00CC, 0x0116});
  m.Fill(f.list + 0x21, 5, 1);
  m.Fill(f.list + 0x3F, 20, 1);
  // The byte at list + 41h is the second BUFFERS value, expected as secondaryBuffers = 8.
  m.Fill(f.list + 0x41, 8, 1);
  b.Table(0x0116, 0x00CC, {0x0000, 0x0202}, 5);
  b.Table(0x0202, 0x0000, kEnd, 15);
  b.Table(0x023B, 0x0000, kEnd, 4);
  b.Device(0x0116, 0x0048, {0x0023, 0x0070}, 0x8004, "NUL     ");
  DosBiosDevices(b);
  b.Mcb(0x0200, 'M', 8, 0x0359);
  b.SubMcb(0x0201, 'F', 0x0202, 0x0038);
  b.SubMcb(0x023A, 'X', 0x023B, 0x0010);
  b.SubMcb(0x024B, 'B', 0x024C, 0x02A0);
  b.SubMcb(0x04EC, 'L', 0x04ED, 0x001C);
  b.SubMcb(0x0509, 'S', 0x050A, 0x0050);
  m.Poke16(Lin(0x050A, 2), 9);
  m.Poke16(Lin(0x050A, 6), 128);
  b.Mcb(0x055A, 'M', 0x055B, 0x00B0);
  b.Psp(0x055B, 0x060C);
  m.SetVectorTo(0x2E, {0x0100, 0x055B});
  b.Mcb(0x060B, 'M', 0x055B, 0x0020);
  b.Env(0x060C, {"COMSPEC=C:\\COMMAND.COM"});
  b.Mcb(0x062C, 'Z', 0x062D, 0x9FC0 - 0x062D);  // the analysis run by the main program itself
  b.Psp(0x062D, 0);
  // The first byte of the extended BIOS data area is its size in KB, and INT 15h function C1h
  // returns its segment in ES. The last block above ends at 9FC0h, so the data area begins right
  // behind the program area.
  m.Fill(Lin(0x9FC0), 1, 1);
  m.OnInt(0x15, [](pc::Regs& r) {
    if (r.Ax() == 0xC100) r.es = 0x9FC0;
  });
  b.EmptyBus(0xC0000, 0xC8000);
  b.OptionRom(0xC8000, 0x20, false, "(C) Vexa Disk 1987");
  b.EmptyBus(0xCC000, 0xE0000);
  b.RomData(0xE0000, 0x100000);
}

int CountType(const MemoryMap& map, uint8_t type) {
  int n = 0;
  for (int i = 0; i < map.entryCount; ++i) n += map.entries[i].type == type;
  return n;
}
// Matches the start address exactly, so an address in the middle of an entry gives null. If two
// entries share a start, the first in the table is returned.
const MemoryMapEntry* At(const MemoryMap& map, uint32_t start) {
  for (int i = 0; i < map.entryCount; ++i)
    if (map.entries[i].start == start) return &map.entries[i];
  return nullptr;
}

TEST(MemoryAnalysis, Dos330OnAnAt) {
  Fixture f;
  BuildAt330(f);
  f.Run();
  // The rows adjoin without a gap: 20CCh + 110h = 21DCh, for example. The 10h bytes at A000h are
  // the control block header at 0A00h, shown apart from the drivers that follow it.
  const std::vector<Row> dos = {
      {1, 2, 0x00000, 0x400, "Interrupts"},     {1, 3, 0x00400, 0x100, "BIOS Data Area"},
      {1, 4, 0x00500, 0x200, "DOS Data Area"},  {1, 5, 0x00700, 0x1900, "IO"},
      {1, 6, 0x02000, 0xCC, "DOS"},             {1, 70, 0x020CC, 0x110, "5 Files"},
      {1, 6, 0x021DC, 0x7E24, "DOS"},           {1, 5, 0x0A000, 0x10, "IO"},
      {1, 68, 0x0A010, 0x3000, "D: - F:"},      {1, 68, 0x0D010, 0x1000, "VXANSI"},
      {1, 70, 0x0E010, 0x330, "15 Files"},      {1, 88, 0x0E340, 0xE0, "4 FCBs"},
      {1, 66, 0x0E420, 0x2940, "20 Buffers"},   {1, 76, 0x10D60, 0x1A0, "Drive Path Table"},
      {1, 83, 0x10F00, 0x900, "Stacks"},
  };
  EXPECT_EQ(Area(f.map, 1), dos);
  // The main program's and the overlay's blocks count as free memory.
  const std::vector<Row> tpa = {
      {2, 77, 0x11800, 0x1510, "COMMAND"},
      {2, 9, 0x12D10, 0x2F0, "COMMAND"},
      {2, 10, 0x13000, 0x8D000, "Free Memory"},
  };
  EXPECT_EQ(Area(f.map, 2), tpa);
  const std::vector<Row> uma = {
      {3, 11, 0xA0000, 0x10000, "Graphics VRAM"}, {3, 11, 0xB0000, 0x8000, "Text VRAM"},
      {3, 11, 0xB8000, 0x8000, "Text VRAM"},      {3, 20, 0xC0000, 0x4000, "Video BIOS"},
      {3, 1, 0xC4000, 0x2C000, "Not Used"},       {3, 21, 0xF0000, 0x10000, "System ROM"},
  };
  EXPECT_EQ(Area(f.map, 3), uma);
  EXPECT_EQ(+f.map.dosKind, 3);
  EXPECT_EQ(+f.map.programMcb, 0x1180);
  // The program area starts with COMMAND's control block and not with its PSP: 1180h * 16 =
  // 11800h, so the DOS area ends one byte lower.
  EXPECT_EQ(+f.map.areaEnd[1], 0x117FFu);
  EXPECT_EQ(+f.map.areaStart[2], 0x11800u);
  EXPECT_EQ(+f.map.areaEnd[2], 0x9FFFFu);
  EXPECT_EQ(+f.map.areaStart[3], 0xA0000u);
  EXPECT_EQ(+f.map.areaEnd[3], 0xFFFFFu);
  // The freed environment, the main program, the overlay with its environment and the last block
  // form one run: A0000h - 13000h = 8D000h.
  EXPECT_EQ(+f.map.tpaFree, 0x8D000u);
  EXPECT_EQ(+f.map.masterEnvSegment, 0x12D2);
  EXPECT_EQ(+f.map.mainProgramPsp, 0x1311);
  EXPECT_EQ(+f.map.lastDrive, 5);
  EXPECT_EQ(+f.map.deviceCount, 2);
  EXPECT_EQ(+f.map.driversSize, 0x4000u);
  EXPECT_EQ(+f.map.fileCount, 20);
  EXPECT_EQ(+f.map.fcbCount, 4);
  EXPECT_EQ(+f.map.bufferCount, 20);
  EXPECT_EQ(+f.map.buffersSize, 20u * 528);
  EXPECT_EQ(+f.map.cdsSize, 0x1A0u);
  EXPECT_EQ(+f.map.stackCount, 9);
  EXPECT_EQ(+f.map.stackSize, 128);
  EXPECT_EQ(+f.map.stacksSize, 0x900u);
  EXPECT_EQ(+f.map.sftPointer[1], 0x0200);
  EXPECT_EQ(+f.map.reserved50[0], 0xFF);  // the unused pointer words stay FFFFh
  EXPECT_EQ(+f.ems.state, 0);
  EXPECT_EQ(+f.xms.version, 0);
  // Joining the free blocks shortens the table, and the slot just past the new end must be
  // cleared, not left holding an old entry.
  EXPECT_EQ(+f.map.entries[f.map.entryCount].start, 0u);
  EXPECT_EQ(f.m.intsEnabled, 1);  // every probe's CLI has its STI
}

TEST(MemoryAnalysis, Dos330OnAnXt) {
  Fixture f;
  BuildXt330(f);
  f.Run();
  const std::vector<Row> uma = {
      {3, 1, 0xA0000, 0x10000, "Not Used"}, {3, 1, 0xB0000, 0x8000, "Not Used"},
      {3, 11, 0xB8000, 0x8000, "Text VRAM"}, {3, 1, 0xC0000, 0x8000, "Not Used"},
      {3, 20, 0xC8000, 0x2000, "Disk BIOS"}, {3, 1, 0xCA000, 0x2C000, "Not Used"},
      {3, 21, 0xF6000, 0xA000, "System ROM"},
  };
  EXPECT_EQ(Area(f.map, 3), uma);
  EXPECT_EQ(+f.map.programMcb, 0x0C00);
  EXPECT_EQ(+f.map.tpaFree, 0x92000u);
  EXPECT_EQ(+f.map.masterEnvSegment, 0x0D52);
  // Without STACKS the paragraphs below the program area are the Drive
  // Path Table, which stays as it is.
  EXPECT_EQ(CountType(f.map, kEntryStacks), 0);
  EXPECT_EQ(+f.map.stacksSize, 0u);
  EXPECT_EQ(CountType(f.map, kEntryDevice), 0);
  EXPECT_EQ(+f.map.bufferCount, 3);
}

TEST(MemoryAnalysis, Dos500OnA386WithEmsXmsAndUpperMemory) {
  Fixture f;
  BuildDos500(f);
  f.Run();
  // Only the last rows are compared. The size check before the comparison must be an ASSERT, since
  // going back further than the vector reaches would be undefined.
  const std::vector<Row> tail = {
      {1, 68, 0x02010, 0x1190, "HIMEM"},      {1, 68, 0x031A0, 0x2510, "EMM386"},
      {1, 70, 0x056B0, 0x5E0, "25 Files"},    {1, 88, 0x05C90, 0x110, "4 FCBs"},
      {1, 66, 0x05DA0, 0x2A10, "20 Buffers"}, {1, 76, 0x087B0, 0x1D0, "Drive Path Table"},
      {1, 83, 0x08980, 0x970, "Stacks"},      {1, 6, 0x092F0, 0xA0, "DOS"},
  };
  const auto dos = Area(f.map, 1);
  ASSERT_GE(dos.size(), tail.size());
  EXPECT_EQ(std::vector<Row>(dos.end() - long(tail.size()), dos.end()), tail);
  const std::vector<Row> tpa = {
      {2, 77, 0x09390, 0xA40, "COMMAND"},
      {2, 9, 0x09DD0, 0x210, "COMMAND"},
      {2, 10, 0x09FE0, 0x96010, "Free Memory"},
      {2, 77, 0x9FFF0, 0x10, "UMB Jump Marker"},
  };
  EXPECT_EQ(Area(f.map, 2), tpa);
  const std::vector<Row> uma = {
      {3, 11, 0xA0000, 0x10000, "Graphics VRAM"}, {3, 1, 0xB0000, 0x8000, "Not Used"},
      {3, 11, 0xB8000, 0x8000, "Text VRAM"},      {3, 20, 0xC0000, 0x8000, "Video BIOS"},
      {3, 77, 0xC8000, 0x4010, "MOUSE"},          {3, 17, 0xCC010, 0x3FF0, "Free Memory"},
      {3, 13, 0xD0000, 0x10000, "EMS Page Frame"}, {3, 1, 0xE0000, 0x10000, "Not Used"},
      {3, 21, 0xF0000, 0x10000, "System ROM"},    {3, 24, 0x100000, 0xFFF0, "HMA used by DOS"},
  };
  EXPECT_EQ(Area(f.map, 3), uma);
  EXPECT_EQ(+f.map.dosKind, 7);
  EXPECT_EQ(+f.map.hmaUsedByDos, 1);
  EXPECT_EQ(+f.map.umbProvider, 5);
  EXPECT_EQ(+f.map.programMcb, 0x0939);
  // Five neighbouring blocks from 09FEh up to 9FFFh count as free: 9FFFh - 09FEh = 9601h
  // paragraphs, or 96010h bytes.
  EXPECT_EQ(+f.map.tpaFree, 0x96010u);
  EXPECT_EQ(+f.map.umbChainMark, 0xC7FF);
  // The upper chain spans C800h to D000h, or 8000h bytes with headers. The free part is the block
  // at CC01h: (03FEh + 1) * 16 = 3FF0h.
  EXPECT_EQ(+f.map.umbTotal, 0x8000u);
  EXPECT_EQ(+f.map.umbFree, 0x3FF0u);
  // The HMA ends 16 bytes short of 64 KB: 100000h + FFF0h - 1 = 10FFEFh.
  EXPECT_EQ(+f.map.areaEnd[3], 0x10FFEFu);
  EXPECT_EQ(+f.map.fileCount, 30);
  EXPECT_EQ(+f.map.bufferCount, 20);
  EXPECT_EQ(+f.map.deviceCount, 2);
  EXPECT_EQ(+f.map.driversSize, 0x36A0u);
  EXPECT_EQ(+f.map.stackSize, 256);

  EXPECT_EQ(+f.ems.state, 2);
  EXPECT_EQ(+f.ems.pageFrame, 0xD000);
  EXPECT_EQ(+f.ems.version, 40);
  EXPECT_EQ(+f.ems.eems, 0);
  EXPECT_EQ(+f.ems.physicalPages, 28);
  EXPECT_EQ(+f.ems.totalPages, 128);
  EXPECT_EQ(+f.ems.freePages, 120);
  // An EMS page is 16 KB, so 128 pages give 2048 KB and 120 free pages give 1920 KB. Free handles
  // are 64 - 3 in use = 61.
  EXPECT_EQ(+f.ems.totalKb, 2048u);
  EXPECT_EQ(+f.ems.freeKb, 1920u);
  EXPECT_EQ(+f.ems.totalHandles, 64);
  EXPECT_EQ(+f.ems.freeHandles, 61);
  EXPECT_EQ(+f.ems.rawPageSize, 1024);
  EXPECT_EQ(+f.ems.alternateSets, 7);
  EXPECT_EQ(+f.ems.rawPages, 128);
  EXPECT_EQ(+f.ems.freeRawPages, 120);
  EXPECT_EQ(+f.ems.manager, 1);
  // The XMS driver's notice does not replace the memory manager's.
  EXPECT_STREQ(f.ems.managerText,
               "Vexa Expanded Memory Manager 386 Version 4.20 (C) Copyright Vexa Corp. 1986, 1991");

  EXPECT_EQ(+f.xms.entrySegment, 0x0202);
  EXPECT_EQ(+f.xms.entryOffset, 0x0170);
  EXPECT_EQ(+f.xms.version, 300);
  EXPECT_EQ(+f.xms.revision, 260);
  EXPECT_EQ(+f.xms.hma, 2);
  EXPECT_EQ(+f.xms.freeKb, 896u);
  EXPECT_EQ(+f.xms.a20, 1);
  EXPECT_EQ(+f.xms.largestUmb, 0);
  EXPECT_EQ(+f.xms.freeHandles, 30);
  EXPECT_STREQ(f.xms.driverText,
               "Vexa XMS Driver, Version 2.60 - 04/05/91 (C) Copyright Vexa Corp. 1988-1991");
  EXPECT_TRUE(f.umbFreed.empty());
}

TEST(MemoryAnalysis, Dos400OnAPs2) {
  Fixture f;
  BuildDos400(f);
  f.Run();
  const std::vector<Row> tail = {
      {1, 5, 0x02000, 0x10, "IO"},
      {1, 70, 0x02010, 0x390, "15 Files"},    {1, 88, 0x023A0, 0x110, "4 FCBs"},
      {1, 66, 0x024B0, 0x2A10, "20 Buffers"}, {1, 76, 0x04EC0, 0x1D0, "Drive Path Table"},
      {1, 83, 0x05090, 0x510, "Stacks"},
  };
  const auto dos = Area(f.map, 1);
  ASSERT_GE(dos.size(), tail.size());
  EXPECT_EQ(std::vector<Row>(dos.end() - long(tail.size()), dos.end()), tail);
  const std::vector<Row> tpa = {
      {2, 77, 0x055A0, 0xB10, "COMMAND"},
      {2, 9, 0x060B0, 0x210, "COMMAND"},
      {2, 90, 0x062C0, 0x99940, "RKV"},  // own blocks named by the id text, not free
  };
  EXPECT_EQ(Area(f.map, 2), tpa);
  // The extended BIOS data area at 9FC00h lies between the areas: no entry.
  const std::vector<Row> uma = {
      {3, 11, 0xA0000, 0x10000, "Graphics VRAM"}, {3, 1, 0xB0000, 0x8000, "Not Used"},
      {3, 11, 0xB8000, 0x8000, "Text VRAM"},      {3, 1, 0xC0000, 0x8000, "Not Used"},
      {3, 20, 0xC8000, 0x4000, "Disk BIOS"},      {3, 1, 0xCC000, 0x14000, "Not Used"},
      {3, 19, 0xE0000, 0x10000, "ROM"},           {3, 21, 0xF0000, 0x10000, "System ROM"},
  };
  EXPECT_EQ(Area(f.map, 3), uma);
  EXPECT_EQ(+f.map.dosKind, 5);
  EXPECT_EQ(+f.map.areaEnd[2], 0x9FBFFu);
  EXPECT_EQ(+f.map.tpaFree, 0u);
  EXPECT_EQ(+f.map.fileCount, 20);
  EXPECT_EQ(+f.map.bufferCount, 20);
  EXPECT_EQ(+f.map.secondaryBuffers, 8);
  EXPECT_EQ(+f.map.stackCount, 9);
  EXPECT_EQ(+f.map.deviceCount, 0);
  EXPECT_EQ(+f.map.hmaUsedByDos, 0);
}

TEST(MemoryAnalysis, AFullTableDropsFurtherEntriesAndKeepsTheTotals) {
  Fixture f;
  // Must be set before the build, which would otherwise mark the whole range as empty bus and
  // leave no RAM between the holes.
  f.ramAtE0000 = true;
  BuildDos500(f);
  // Makes 32 holes of 1 KB with 1 KB of RAM before each of them, 64 pieces in all. That is more
  // than the table can take, whatever it already contains.
  for (uint32_t a = 0xE0400; a < 0xF0000; a += 0x800) f.b.EmptyBus(a, a + 0x400);  // RAM, hole, RAM ...
  f.Run();
  // The scan filled the table: the page frame and the HMA had no room; the
  // free program blocks merged afterwards.
  EXPECT_EQ(At(f.map, 0xD0000), nullptr);
  EXPECT_EQ(At(f.map, 0x100000), nullptr);
  // The table takes 63 entries. The five free program blocks then become one, which gives back
  // four slots: 63 - 4 = 59.
  EXPECT_EQ(+f.map.entryCount, 63 - 4);
  const MemoryMapEntry zero{};
  // Slot 63 must stay zero, as the end mark behind a completely filled table.
  EXPECT_EQ(std::memcmp(&f.map.entries[63], &zero, sizeof zero), 0);
  EXPECT_EQ(+f.map.tpaFree, 0x96010u);
  EXPECT_EQ(+f.map.umbTotal, 0x8000u);
  for (int i = 1; i < f.map.entryCount; ++i) EXPECT_LE(f.map.entries[i - 1].start, f.map.entries[i].start);
}

TEST(MemoryAnalysis, UpperMemoryBlocksByProvider) {
  // One upper memory layout per case. The setup lambdas capture nothing, because they have to
  // convert to a plain function pointer. The headers they write must chain from C800h to D000h, or
  // the totals no longer fit.
  struct Case {
    const char* what;
    bool umaDetail;
    void (*setup)(Fixture&);
    uint8_t provider;
    std::vector<Row> expected;  // the entries from C8000h to CFFFFh
    uint32_t umbTotal, umbFree;
  } cases[] = {
      {"DOS 5 header, SD block and its drivers", false,
       [](Fixture& f) {
         // A block of size 0 is legal: its successor is the very next paragraph, C801h. The two
         // headers appear as one IO entry of 20h bytes.
         f.b.Mcb(0xC800, 'M', 0xC801, 0x0000, "UMB");
         f.b.Mcb(0xC801, 'M', 8, 0x0101, "SD");
         f.b.SubMcb(0xC802, 'D', 0xC803, 0x0100, "ANSI");
         f.b.Mcb(0xC903, 'Z', 0, 0x06FC);
       },
       5,
       {{3, 5, 0xC8000, 0x20, "IO"}, {3, 68, 0xC8020, 0x1010, "ANSI"}, {3, 17, 0xC9030, 0x6FD0, "Free Memory"}},
       0x8000, 0x6FD0},
      {"DOS 5 jump marker limits the RAM run", true,
       [](Fixture& f) {
         f.b.Mcb(0xC800, 'M', 8, 0x0001, "SC");
         // The word at offset 3 of the marker's data gives the length of the RAM run behind it:
         // C802h + 03FEh = CC00h, where the next block starts. The run is not counted as upper
         // memory, so the total is 20h + 4000h = 4020h.
         f.m.Poke16(Lin(0xC801, 3), 0x03FE);
         f.b.Mcb(0xCC00, 'Z', 0, 0x03FF);
       },
       5,
       {{3, 16, 0xC8000, 0x20, "UMB Jump Marker"}, {3, 18, 0xC8020, 0x3FE0, "RAM"}, {3, 17, 0xCC000, 0x4000, "Free Memory"}},
       0x4020, 0x4000},
      {"QEMM: the block owned by the anchor is a jump marker", true,
       [](Fixture& f) {
         f.b.Device(0x0116, 0x0048, {0x0000, 0x0400}, 0x8004, "NUL     ");
         f.b.Device(0x0400, 0x0000, {0x0000, 0x031B}, 0xC000, "QEMM386$");
         // Ends the conventional chain at 4221h + 1 + 5DDEh = A000h, so the upper blocks are not
         // reachable by following it.
         f.b.Mcb(0x4221, 'Z', 0, 0x5DDE);  // no DOS upper memory chain
         // The owner 031Bh is the memory manager's segment, and this is what marks the block as a
         // jump marker. Its 100h bytes show as RAM and are left out of the total: 8000h - 100h =
         // 7F00h.
         f.b.Mcb(0xC800, 'M', 0x031B, 0x0010);
         f.b.Mcb(0xC811, 'M', 0xC812, 0x0100, "TSR");
         f.b.Psp(0xC812, 0);
         f.b.Mcb(0xC912, 'Z', 0, 0x06ED);
       },
       2,
       {{3, 16, 0xC8000, 0x10, "UMB Jump Marker"}, {3, 18, 0xC8010, 0x100, "RAM"}, {3, 77, 0xC8110, 0x1010, "TSR"},
        {3, 17, 0xC9120, 0x6EE0, "Free Memory"}},
       0x7F00, 0x6EE0},
      {"386MAX: header, free block, program, jump marker limiting a RAM run", true,
       [](Fixture& f) {
         f.b.Device(0x0116, 0x0048, {0x0000, 0x0400}, 0x8004, "NUL     ");
         f.b.Device(0x0400, 0x0000, {0x0000, 0x031B}, 0xC000, "386MAX$$");
         f.b.Mcb(0x4221, 'Z', 0, 0x5DDE);
         f.b.Mcb(0xC800, 'M', 8, 0x0004);
         f.m.LoadText(0xC8000 + 20, "UMB     ");
         f.b.Mcb(0xC805, 'M', 0, 0x0100);
         f.b.Mcb(0xC906, 'M', 0xC907, 0x0100, "TSR");
         f.b.Psp(0xC907, 0);
         f.m.Poke16(Lin(0xC907, 0x0A), 0x1234);  // a program's PSP, not DOS data
         // The last block covers 05F8h paragraphs, but just its header counts. The total is 50h +
         // 1010h + 1010h + 10h = 2080h.
         f.b.Mcb(0xCA07, 'Z', 0x0001, 0x05F8);
         f.m.Poke16(Lin(0xCA08, 0x0A), 0x0001);  // not DOS's own block
       },
       3,
       {{3, 15, 0xC8000, 0x50, "UMB Header"}, {3, 17, 0xC8050, 0x1010, "Free Memory"},
        {3, 77, 0xC9060, 0x1010, "TSR"}, {3, 16, 0xCA070, 0x10, "UMB Jump Marker"},
        {3, 18, 0xCA080, 0x5F80, "RAM"}},
       0x2080, 0x1010},
      {"DR DOS: owner 8 is the IO block, owner 7 at 9FFF0h marks the chain", true,
       [](Fixture& f) {
         f.b.Mcb(0x9FFF, 'M', 7, 0x2800);
         f.b.Mcb(0xC800, 'M', 8, 0x00FF);
         f.b.Mcb(0xC900, 'M', 0xC901, 0x0100, "TSR");
         f.b.Psp(0xC901, 0);
         f.b.Mcb(0xCA01, 'Z', 0, 0x05FE);
       },
       6,
       {{3, 15, 0xC8000, 0x1000, "IO"}, {3, 77, 0xC9000, 0x1010, "TSR"}, {3, 17, 0xCA010, 0x5FF0, "Free Memory"}},
       0x8000, 0x5FF0},
  };
  for (const Case& c : cases) {
    Fixture f;
    BuildDos500(f);
    // Removes the MOUSE block and the free block written by the builder, so that stale headers do
    // not mix with the case's own chain. It has to run before setup.
    f.m.Fill(0xC8000, 0, 0x8000);
    c.setup(f);
    f.in.umaDetail = c.umaDetail;
    f.Run();
    std::vector<Row> got;
    // Leaves out the ROMs, video memory and page frame, which are the same in these cases and are
    // tested elsewhere.
    for (const Row& r : Area(f.map, 3))
      if (r.start >= 0xC8000 && r.start < 0xD0000) got.push_back(r);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(+f.map.umbProvider, c.provider) << c.what;
    EXPECT_EQ(+f.map.umbTotal, c.umbTotal) << c.what;
    EXPECT_EQ(+f.map.umbFree, c.umbFree) << c.what;
  }
}

TEST(MemoryAnalysis, ShadowedSystemBiosIsOneRunUpToTheMegabyte) {
  Fixture f;
  f.writableSystemBios = true;
  BuildDos500(f);
  f.Run();
  const auto uma = Area(f.map, 3);
  ASSERT_GE(uma.size(), 2u);
  // The extra parentheses keep the commas inside the braces from being taken as macro arguments.
  // The run has to stop at 100000h so that the HMA keeps an entry of its own.
  EXPECT_EQ(uma[uma.size() - 2], (Row{3, 18, 0xF0000, 0x10000, "RAM"}));
  EXPECT_EQ(uma.back().name, "HMA used by DOS");
  EXPECT_NE(At(f.map, 0xD0000), nullptr);  // the page frame kept its place
}

TEST(MemoryAnalysis, ShellVectorOutsideAProgramGivesNoMasterEnvironment) {
  Fixture f;
  BuildXt330(f);
  // The PSP is rewritten without an environment and the vector is moved as well, so neither of
  // them leads to an environment segment. The expected answer is 0 and no entry, not a guess.
  f.b.Psp(0x0C01, 0);                       // COMMAND without an environment
  f.m.SetVectorTo(0x2E, {0x1234, 0xF000});  // and INT 2Eh into ROM
  f.Run();
  EXPECT_EQ(+f.map.masterEnvSegment, 0);
  EXPECT_EQ(CountType(f.map, kEntryMasterEnvironment), 0);
}

TEST(MemoryAnalysis, MemoryManagerIdentification) {
  struct Case {
    const char* what;
    void (*setup)(Fixture&);
    uint8_t manager;
    uint16_t anchor;
    const char* text;
  } cases[] = {
      {"a notice in the HMA naming Tele-Ware",
       [](Fixture& f) { f.m.LoadText(0xFFFF0 + 0x100, "\001Turbo EMS (C) 1990 Tele-Ware\r\n"); }, 3, 0xFFFF,
       "Turbo EMS (C) 1990 Tele-Ware"},
      {"QEMM386$ in the device chain",
       [](Fixture& f) {
         // Rewriting the NUL header puts the new device at the head of the chain, and its own link
         // leads back to the old first driver. The expected text has no trailing $.
         f.b.Device(0x0116, 0x0048, {0x0000, 0x0400}, 0x8004, "NUL     ");
         f.b.Device(0x0400, 0x0000, {0x0000, 0x031B}, 0xC000, "QEMM386$");
       },
       2, 0x031B, "QEMM386"},
      {"386MAX$$ in the device chain",
       [](Fixture& f) {
         f.b.Device(0x0116, 0x0048, {0x0000, 0x0400}, 0x8004, "NUL     ");
         // 031A:0010 and 031B:0000 are the same byte, 31B0h. The anchor is expected as 031Bh even
         // though the link is written with the other segment.
         f.b.Device(0x0400, 0x0000, {0x0010, 0x031A}, 0xC000, "386MAX$$");
       },
       4, 0x031B, "386MAX"},
      {"Tele-Ware's notice in the manager's own memory",
       [](Fixture& f) {
         const std::string_view text = "Turbo EMS 2.0 (C) 1990 Tele-Ware Inc.";
         f.m.LoadText(Lin(0x031B, 0x31), text);
         // The new notice is shorter than the one the builder loaded, so a zero byte has to end
         // it. Otherwise the rest of the old text would follow.
         f.m.Fill(Lin(0x031B, 0x31) + uint32_t(text.size()), 0, 1);
       },
       3, 0x031B,
       "Turbo EMS 2.0 (C) 1990 Tele-Ware Inc."},
  };
  for (const Case& c : cases) {
    Fixture f;
    BuildDos500(f);
    c.setup(f);
    f.Run();
    EXPECT_EQ(+f.ems.manager, c.manager) << c.what;
    EXPECT_EQ(+f.ems.umbAnchor, c.anchor) << c.what;
    EXPECT_STREQ(f.ems.managerText, c.text) << c.what;
  }
}

TEST(MemoryAnalysis, ProgressSubjectsAndScanAddressOnlyWhenAsked) {
  for (bool show : {false, true}) {
    Fixture f;
    BuildAt330(f);
    f.in.showProgress = show;
    f.Run();
    const std::vector<std::string> subjects = {"DOS", "EMS", "XMS", "TPA", "UMA"};
    // Without the progress switch neither subjects nor scan addresses may be reported. With it,
    // the subjects follow the order of the analysis steps.
    EXPECT_EQ(f.s.subjects, show ? subjects : std::vector<std::string>{});
    EXPECT_EQ(f.s.scanned.empty(), !show);
    if (show) {
      EXPECT_EQ(f.s.scanned.front(), 0xA0000u);
    }
  }
}

TEST(MemoryAnalysis, MemoryDetailKeepsEachFreeBlock) {
  for (bool detail : {false, true}) {
    Fixture f;
    BuildAt330(f);
    f.in.memoryDetail = detail;
    f.Run();
    // The five blocks are the freed environment at 1300h, the main program at 1310h, the overlay's
    // environment at 3311h, the overlay at 3322h and the free block at 4B23h. The sum of free
    // memory is the same in both settings.
    EXPECT_EQ(CountType(f.map, kEntryFreeMemory), detail ? 5 : 1);
    EXPECT_EQ(+f.map.tpaFree, 0x8D000u);
  }
}

TEST(MemoryAnalysis, UmaDetailSplitsRomByProbe) {
  for (bool detail : {false, true}) {
    Fixture f;
    BuildAt330(f);
    f.b.RomData(0xE0000, 0xF0000);
    // Cuts a hole into the system ROM. Without the detail switch the ROM is still reported as one
    // entry up to the megabyte; with it, the hole splits the ROM in three.
    f.b.EmptyBus(0xF4000, 0xF8000);
    f.in.umaDetail = detail;
    f.Run();
    auto uma = Area(f.map, 3);
    // Keeps just the rows from E0000h on, four with detail and two without, since the rows below
    // are the same either way.
    uma.erase(uma.begin(), uma.end() - (detail ? 4 : 2));
    const std::vector<Row> off = {{3, 19, 0xE0000, 0x10000, "ROM"}, {3, 21, 0xF0000, 0x10000, "System ROM"}};
    const std::vector<Row> on = {{3, 19, 0xE0000, 0x10000, "ROM"},
                                 {3, 21, 0xF0000, 0x4000, "System ROM"},
                                 {3, 1, 0xF4000, 0x4000, "Not Used"},
                                 {3, 21, 0xF8000, 0x8000, "System ROM"}};
    EXPECT_EQ(uma, detail ? on : off);
  }
}

TEST(MemoryAnalysis, ShadowedVideoBiosIsOneEntryWithACutName) {
  Fixture f;
  f.shadowedVideoBios = true;
  BuildAt330(f);
  f.Run();
  const MemoryMapEntry* e = At(f.map, 0xC0000);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(+e->type, kEntryRomBios);
  EXPECT_EQ(+e->size, 0x8000u);
  // The name is cut after 19 characters, which leaves the closing letters of the word out of the
  // entry.
  EXPECT_STREQ(e->name, "Video BIOS (Shadowe");
  EXPECT_EQ(At(f.map, 0xC8000)->start, 0xC8000u);
}

TEST(MemoryAnalysis, VideoMemoryByAdapterAndMode) {
  struct Case {
    uint8_t primary, secondary, mode;
    const char *a0000, *b0000, *b8000;
  } cases[] = {
      {2, 0, 3, "Not Used", "Not Used", "Text VRAM"},
      {1, 0, 7, "Not Used", "Text VRAM", "Not Used"},
      {4, 1, 3, "Graphics VRAM", "Text VRAM", "Text VRAM"},
      {8, 0, 7, "Graphics VRAM", "Text VRAM", "Not Used"},
      {8, 0, 3, "Graphics VRAM", "Not Used", "Text VRAM"},
  };
  for (const Case& c : cases) {
    Fixture f;
    BuildXt330(f);
    f.in.videoType[0] = c.primary;
    f.in.videoType[1] = c.secondary;
    f.b.VideoMode(c.mode);
    f.Run();
    EXPECT_STREQ(At(f.map, 0xA0000)->name, c.a0000) << int(c.primary) << " mode " << int(c.mode);
    EXPECT_STREQ(At(f.map, 0xB0000)->name, c.b0000) << int(c.primary) << " mode " << int(c.mode);
    EXPECT_STREQ(At(f.map, 0xB8000)->name, c.b8000) << int(c.primary) << " mode " << int(c.mode);
    EXPECT_EQ(At(f.map, 0xB8000)->size, 0x8000u);
  }
}

TEST(MemoryAnalysis, RamRunStopsAtColourTextMemory) {
  Fixture f;
  BuildXt330(f);
  // A400h paragraphs are 656 KB, so conventional memory reaches past A0000h. The RAM found behind
  // it runs from A4000h over B0000h up to B8000h, 14000h bytes, because this adapter has memory at
  // B8000h only.
  f.b.Mcb(0x0E00, 'Z', 0, 0xA400 - 0x0E01);  // 656 KB of conventional memory
  f.Run();
  EXPECT_EQ(+f.map.areaEnd[2], 0xA3FFFu);
  const std::vector<Row> head = {{3, 18, 0xA4000, 0x14000, "RAM"}, {3, 11, 0xB8000, 0x8000, "Text VRAM"}};
  const auto uma = Area(f.map, 3);
  EXPECT_EQ(std::vector<Row>(uma.begin(), uma.begin() + 2), head);
}

TEST(MemoryAnalysis, EmsValuesOnlyFromCallsThatSucceeded) {
  Fixture f;
  // A 3.2 driver: 5402h and 5800h are unknown to it and leave BX and the
  // buffer as they were; RAM at E0000h that a stale page array would claim.
  f.ramAtE0000 = true;
  BuildDos500(f);
  f.m.OnInt(0x67, [&f](pc::Regs& r) {
    switch (r.Ax()) {
      case 0x4100: r.SetAh(0); r.SetBx(0xD000); return;
      case 0x4600: r.SetAx(0x0032); return;
      case 0x4200: r.SetAh(0); r.SetBx(120); r.SetDx(128); return;
      case 0x4B00: r.SetAh(0); r.SetBx(3); return;
      // BX is filled with a conspicuous value on failure, so a field taken from a failed call
      // would not stay 0.
      default: r.SetAh(0x84); r.SetBx(0xBEEF); return;
    }
  });
  // Looks like one valid array entry, segment E000h and page 5. An analysis that read the buffer
  // after the failed 5800h would report an EMS page there in place of RAM.
  f.m.Poke16(Lin(0x8000), 0xE000);
  f.m.Poke16(Lin(0x8000, 2), 5);
  f.Run();
  EXPECT_EQ(+f.ems.version, 32);
  EXPECT_EQ(+f.ems.physicalPages, 4);
  EXPECT_EQ(+f.ems.totalHandles, 0);
  EXPECT_EQ(+f.ems.freeHandles, 0);
  EXPECT_EQ(+f.ems.rawPageSize, 0);
  EXPECT_EQ(+f.ems.rawPages, 0);
  EXPECT_EQ(CountType(f.map, kEntryEmsPage), 0);
  EXPECT_STREQ(At(f.map, 0xE0000)->name, "RAM");
}

TEST(MemoryAnalysis, UnsupportedEmsVersionStopsTheStep) {
  Fixture f;
  BuildDos500(f);
  f.m.OnInt(0x67, [](pc::Regs& r) {
    if (r.Ax() == 0x4100) { r.SetAh(0); r.SetBx(0xD000); return; }
    if (r.Ax() == 0x4600) { r.SetAx(0x0030); return; }
    // Other functions claim success and return 77, so the zero fields show that nothing was taken
    // over after the version was rejected. The page frame was read before that and stays.
    r.SetAh(0); r.SetBx(77); r.SetDx(77);
  });
  f.Run();
  EXPECT_EQ(+f.ems.pageFrame, 0xD000);
  EXPECT_EQ(+f.ems.version, 0);
  EXPECT_EQ(+f.ems.totalPages, 0);
  EXPECT_EQ(+f.ems.manager, 0);
}

TEST(MemoryAnalysis, UmbGrantedToTheSizeQueryIsFreed) {
  Fixture f;
  BuildDos500(f);
  f.m.OnFarCall({0x0170, 0x0202}, [&f](pc::Regs& r) {
    switch (r.Ah()) {
      case 0x00: r.SetAx(0x0300); r.SetBx(0x0260); r.SetDx(1); return;
      // The size query normally fails and returns the largest size in DX. Here the driver grants
      // the block at E000h, so the analysis owns it and has to give it back, while DX still serves
      // as the size.
      case 0x10: r.SetAx(1); r.SetBx(0xE000); r.SetDx(0x0100); return;
      case 0x11: f.umbFreed.push_back(r.Dx()); r.SetAx(1); return;
      default: r.SetAx(0); return;
    }
  });
  f.Run();
  EXPECT_EQ(f.umbFreed, std::vector<uint16_t>{0xE000});
  EXPECT_EQ(+f.xms.largestUmb, 0x0100);
}

TEST(MemoryAnalysis, Dos2HasNoDrivePathTableAndNoAreaBeyondThree) {
  Fixture f;
  BuildXt330(f);
  f.b.Dos(2, 11, 0x0200, 0x0026);
  // DOS 2 has a different list layout: the last drive is the byte at 10h and the buffer pointer is
  // at 13h. There is no drive path table, so its pointer words stay FFFFh.
  f.m.Fill(f.list + 0x10, 2, 1);
  f.Pointer(0x13, {0x0000, 0x0A1A});
  f.Run();
  EXPECT_EQ(+f.map.dosKind, 1);
  EXPECT_EQ(+f.map.lastDrive, 2);
  EXPECT_EQ(+f.map.cdsPointer[0], 0xFFFF);
  EXPECT_EQ(+f.map.cdsPointer[1], 0xFFFF);
  EXPECT_EQ(CountType(f.map, kEntryDrivePathTable), 0);
  EXPECT_EQ(+f.map.cdsSize, 0u);
  EXPECT_EQ(+f.map.bufferCount, 3);
  // 5 * 40 + 6 = 206 bytes, rounded up to D0h. The 53-byte entries of DOS 3 would give 110h.
  EXPECT_EQ(At(f.map, 0x20CC)->size, 0xD0u);  // 40-byte file entries
  for (int i = 0; i < f.map.entryCount; ++i) {
    EXPECT_GE(+f.map.entries[i].area, 1);
    EXPECT_LE(+f.map.entries[i].area, 3);
  }
}

TEST(MemoryAnalysis, ProgramWalkEndsAtTheLastBlock) {
  Fixture f;
  BuildAt330(f);
  // The 'Z' mark ends the chain at 4B23h + 1 + 100h = 4C24h. The block placed there is well
  // formed, but must not be visited, so the area ends at 4C24h * 16 - 1 = 4C23Fh.
  f.b.Mcb(0x4B23, 'Z', 0, 0x0100);
  f.b.Mcb(0x4C24, 'M', 0x1234, 0x0100);  // leftovers after the chain
  f.Run();
  EXPECT_EQ(+f.map.areaEnd[2], 0x4C23Fu);
  EXPECT_EQ(+f.map.tpaFree, 0x4C240u - 0x13000u);
  EXPECT_EQ(findEntryByOwner(f.map, 0x1234), 0);
}

TEST(MemoryAnalysis, LoopingTablesAndBufferChainsAreWalkedOnce) {
  Fixture f;
  BuildAt330(f);
  f.b.Table(0x0E01, 0x0000, {0x00CC, 0x0200}, 15);                // back to the first table
  // Turns the links at the end of three chains back to an earlier element. The counts must equal
  // those of the unbroken layout; a walk without a check for elements already seen would count
  // twice or not end.
  f.m.Poke16(Lin(0x0E42, 19 * 528), 0);                           // last buffer -> first
  f.m.Poke16(Lin(0x0E42, 19 * 528) + 2, 0x0E42);
  f.b.Device(0x0070, 0x0023 + 0x12 * 11, {0x0000, 0x0A01}, 0x8000, "COM4    ");  // device loop
  f.Run();
  EXPECT_EQ(+f.map.fileCount, 20);
  EXPECT_EQ(+f.map.bufferCount, 20);
  EXPECT_EQ(+f.map.deviceCount, 2);
  EXPECT_EQ(+f.map.tpaFree, 0x8D000u);
}

TEST(MemoryAnalysis, DrDosIsRecognisedFromTheShellEnvironment) {
  struct Case {
    uint8_t minor;
    const char* osString;
    uint8_t kind;
  } cases[] = {{31, "OS=DRDOS", 4}, {31, "os=drdos6", 4}, {31, "OS=MSDOS", 3}, {30, "OS=DRDOS", 3}};
  for (const Case& c : cases) {
    Fixture f;
    BuildAt330(f);
    f.b.Dos(3, c.minor, 0x0200, 0x0026);
    f.b.Env(0x12D2, {"COMSPEC=C:\\COMMAND.COM", c.osString});
    f.Run();
    EXPECT_EQ(+f.map.dosKind, c.kind) << c.osString << " 3." << int(c.minor);
  }
}

TEST(MemoryAnalysis, ExtendedBiosDataAreaOnlyStrictlyInsideAnArea) {
  struct Case {
    uint16_t topOfMemory;  // paragraph where the chain ends
    uint16_t ebda;
    bool entry;
  } cases[] = {{0x9FC0, 0x9FC0, false}, {0xA000, 0x9FC0, true}};
  for (const Case& c : cases) {
    Fixture f;
    BuildXt330(f);
    f.b.Mcb(0x0E00, 'Z', 0, uint16_t(c.topOfMemory - 0x0E01));
    f.m.Fill(Lin(c.ebda), 1, 1);
    f.m.OnInt(0x15, [&c](pc::Regs& r) {
      if (r.Ax() == 0xC100) r.es = c.ebda;
    });
    f.Run();
    const MemoryMapEntry* e = At(f.map, Lin(c.ebda));
    // The type is tested too, since an entry of another kind could start at the same address.
    const bool found = e && e->type == kEntryBiosData;
    EXPECT_EQ(found, c.entry) << std::hex << c.topOfMemory;
    if (found) {
      EXPECT_EQ(+e->size, 1024u);
    }
  }
}

}  // namespace
}  // namespace kv
