#pragma once
#include <cstdint>

#include "pc/profile/profile.h"

namespace pc::dos {

// Where each DOS version keeps its kernel tables. Programs find them through
// INT 21h AH=52h (ES:BX = the "list of lists") and read them as raw bytes, so
// the offsets below are the contract.
//
// Memory, bottom up (all versions):
//   0070:0000  the DOS BIOS ("IO"): the built-in device headers CON, AUX,
//              PRN, CLOCK$, the block device for A: to C:, COM1, LPT1-3,
//              COM2 (and COM3, COM4 from 3.30), chained in that order.
//   dosSeg     the DOS kernel: its data segment starts with the word holding
//              the first MCB segment, right below the list of lists, which
//              itself holds the NUL device header (so that a scan of segment
//              0070h for "NUL     " with attribute 8004h finds it), then the
//              first system file table (5 entries) and the drive parameter
//              blocks; the kernel code follows up to the first MCB.
//   firstMcb   'M', owner 0008h: what CONFIG.SYS processing allocated.
//              DOS 2/3: installable drivers in load order (each header at the
//              start of its paragraph-aligned image), the other file table
//              (FILES-5), the FCB table, the disk buffers, the CDS and, from
//              3.30, the STACKS block last, so that the paragraph two below
//              the next MCB lies in it.
//              DOS 4/5: the block is named "SD" and split into sub-blocks,
//              each with a 16-byte header (letter, data segment, size in
//              paragraphs, name): D drivers, F file table, X FCB table,
//              B buffers, L CDS, S stacks.
//   DOS 5 with DOS=HIGH: an 'M' block, owner 0008h, named "SC" (the part of
//              the kernel left low).
//   the free block to the top of base memory ('Z').
//   DOS 5 with DOS=UMB: the top paragraph of base memory holds an 'M' block,
//              owner 0008h, named "SC", spanning the video area up to the
//              first upper memory block, which ends the chain with 'Z'.
//              DR DOS does the same with an unnamed block of owner 0007h.
//
// List of lists (offsets from ES:BX; -2 is the first MCB segment):
//   all:        00 DPB chain, 04 first SFT block, 08 CLOCK$, 0C CON
//   2.x:        10 byte block devices, 11 max sector size, 13 buffer chain,
//               17 NUL header (18 bytes)
//   3.00:       10 byte block devices, 11 max sector size, 13 buffer chain,
//               17 CDS, 1B byte lastdrive, 1C STRING= area, 20 its size,
//               22 FCB table, 26 word protected FCBs, 28 NUL header
//   3.10-3.3x,  10 max sector size, 12 buffer chain (4+: buffer info),
//   DR DOS,     16 CDS, 1A FCB table, 1E protected FCBs, 20 byte block
//   4.x, 5.x:   devices, 21 byte lastdrive, 22 NUL header, 34 byte JOINed
//               drives; 4+: 3F BUFFERS x, 41 BUFFERS y (look-ahead),
//               43 boot drive, 44 32-bit moves flag, 45 extended memory KB;
//               5: 66 first UMB MCB (FFFFh without UMBs), 68 allocation
//               scan start.
//
// Entry sizes: SFT 40 (2.x), 53 (3.x, DR DOS), 59 (4+) bytes; CDS 81 (3.x)
// or 88 (4+); DPB 94 (2.x, with the current directory inside), 32 (3.x),
// 33 (4+). Buffers: DOS 2/3 a 16-byte header (far next, offset FFFFh ends)
// and 512 bytes; DOS 4/5 20-byte headers linked in a ring inside "B".
// DR DOS 3.41 says 3.31 through AH=30h and otherwise looks like 3.30 (its
// master environment carries OS=DRDOS; that is the shell's business).

inline constexpr int kNone = -1;  // the version has no such field

struct SftOffsets {
  int handleCount, openMode, attribute, deviceInfo, devicePtr, startCluster;
  int time, date, size, position, name, ownerPsp;
  bool byteCounts;  // DOS 2: handle count, open mode and drive are bytes
};

struct DosVersionLayout {
  DosVersion version;
  uint8_t major, minor;  // as INT 21h AH=30h reports them
  bool drDos;

  uint16_t listOffset;   // of the list of lists in the kernel data segment
  // List-of-lists field offsets.
  int maxSector, buffers, cds, fcbTable, protectedFcbs, blockDevices, lastDrive;
  int nul, joinCount, buffersX, buffersY, bootDrive, dwordMoves, extendedKb;
  int firstUmb, scanStart;
  int listSize;          // bytes of the list, the NUL header included

  int sftEntrySize;
  SftOffsets sft;
  int cdsEntrySize;      // 0: no CDS (DOS 2 keeps the directory in the DPB)
  int dpbSize;
  bool subBlocks;        // DOS 4+: the "SD" block with lettered sub-blocks
  bool mcbNames;         // DOS 4+: MCB +8 holds a name
  bool stacks;           // STACKS= exists (3.30 and later)
  bool com34;            // COM3 and COM4 among the built-in devices
  uint16_t blockAttribute, lptAttribute;
  uint16_t ioParas;      // size of the DOS BIOS area from 0070h
  uint16_t kernelCodeParas;  // kernel code after the kernel's data
};

const DosVersionLayout& LayoutFor(DosVersion version);

}  // namespace pc::dos
