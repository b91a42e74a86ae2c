/*
 * Feeds TOML text to ParseProfile and LoadProfileFile and checks either the message a refused
 * profile leaves in the error string or the fields of the Profile that comes back. Refused
 * profiles are rows of one table, and a single parameterized test runs over them. Accepted
 * profiles have tests of their own for field mapping, inheritance from a base, clock and memory
 * limits, and loading from disk. Where a profile should be accepted, the optional is asserted
 * before it is dereferenced, with the error string as the failure text. The file loading test and
 * the schema example test read from disk, while the others pass text held in memory.
 */
#include "pc/profile/profile_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pc {
namespace {

// Pairs one complete profile with part of the message it must provoke. Both members point at
// string literals, which last for the whole run, so the copies gtest makes of a row stay valid.
struct ErrorCase {
  const char* toml;
  // Matched as a substring, so a row may stop before the end of a long message. Rows that leave
  // out the "t.toml:N: " prefix do not check the line number. Numbers in a fragment follow from
  // the snippet: 2048 EMS pages of 16 KB give the 32768 KB refused there, and upper RAM at D4000h
  // with no kb ends at D7FFFh, so it counts as 16 KB.
  const char* fragment;  // expected somewhere in the message
};

// Each snippet is a whole profile file named t.toml.
const ErrorCase kErrorCases[] = {
    {"[cpu\n", "t.toml:1: "},
    // The drivers and the upper memory area.
    {"[ems]\nversion = \"4.0\"\n", "ems: [ems] needs an expanded memory manager in dos.devices"},
    {"[xms]\nhma = false\n", "xms: [xms] needs HIMEM.SYS in dos.devices"},
    {"base = \"386\"\n[xms]\nversion = 0x0250\n", "t.toml:3: xms.version: 250h is not an XMS version"},
    {"base = \"386\"\n[xms]\nrevision = 0x02A0\n", "t.toml:3: xms.revision: 2A0h is not BCD"},
    {"base = \"386\"\n[xms]\nfree_kb = 2000\n", "t.toml:3: xms.free_kb: 2000 KB free is more than the 960 KB"},
    {"base = \"386\"\n[ems]\nversion = \"3.3\"\n", "t.toml:3: ems.version: unknown EMS version \"3.3\""},
    {"base = \"386\"\n[ems]\nframe = 0xD200\n", "t.toml:3: ems.frame: D200h is not on a 16 KB boundary"},
    {"base = \"386\"\n[ems]\npages = 2048\n", "t.toml:3: ems.pages: 32768 KB of expanded memory do not fit"},
    {"base = \"386\"\n[ems]\nused_handles = 64\n", "t.toml:3: ems.used_handles: more handles in use"},
    {"base = \"386\"\n[ems]\nused_pages = 200\n", "t.toml:3: ems.used_pages: more pages in use than there are"},
    {"[mouse]\ndriver = \"driver\"\n", "t.toml:2: mouse.driver: a mouse driver needs a mouse"},
    {"[mouse]\ndriver = \"tsr\"\n", "t.toml:2: mouse.driver: unknown mouse driver \"tsr\""},
    {"[network]\nnode = \"00001B\"\n", "t.toml:2: network.node: \"00001B\" is not a node address"},
    {"[network]\nlogin_time = \"1993-02-29 10:00\"\n", "t.toml:2: network.login_time: \"1993-02-29 10:00\" is not a time"},
    {"[network]\nlogin_time = \"2080-01-01 10:00\"\n", "t.toml:2: network.login_time: \"2080-01-01 10:00\" is not a time"},
    {"[network]\nlogin_time = \"1993-03-15 24:00\"\n", "t.toml:2: network.login_time: \"1993-03-15 24:00\" is not a time"},
    {"[network]\nconnection = 0\n", "t.toml:2: network.connection:"},
    {"[[option_rom]]\naddress = 0xC8100\n", "t.toml:2: option_rom[1].address: C8100h is not on a 2 KB boundary"},
    {"[[option_rom]]\nkb = 8\n", "option_rom[1]: missing key address"},
    {"[[option_rom]]\naddress = 0xEF800\nkb = 8\n", "t.toml:3: option_rom[1].kb: the ROM runs into the system ROM"},
    {"[[upper_ram]]\naddress = 0xD0000\nkb = 6\n", "upper_ram[1].address: upper memory RAM must start and end"},
    {"base = \"386\"\n[[upper_ram]]\naddress = 0xD4000\n",
     "t.toml:3: upper_ram[1].address: D4000h-D7FFFh overlaps ems.frame (D0000h-DFFFFh)"},
    {"base = \"at\"\n[[option_rom]]\naddress = 0xC3800\n",
     "t.toml:3: option_rom[1].address: C3800h-C57FFh overlaps video.rom_kb (C0000h-C3FFFh)"},
    {"[video]\nadapter = \"vga\"\nrom = true\nrom_kb = 8\n", "t.toml:4: video.rom_kb: 8 out of range (16 to 64)"},
    {"[cpu]\ntype = \"80287\"\n",
     "t.toml:2: cpu.type: unknown processor \"80287\" (expected one of 8088, 8086, v20, v30, 80188, 80186, "
     "80286, 80386, 80486)"},
    {"[machine]\nname = \"x\"\n[vidoe]\nadapter = \"cga\"\n",
     "t.toml:3: vidoe: unknown table or key (expected one of base, machine, cpu"},
    {"[cpu]\ntype = \"8088\"\ntpye = \"8086\"\n",
     "t.toml:3: cpu.tpye: unknown key (expected one of type, fpu, weitek, mhz, hz, v86)"},
    {"[video.secondary]\nadapter = \"mda\"\nsecondary = 1\n", "t.toml:3: video.secondary.secondary: unknown key"},
    {"[memory]\nbase_kb = \"640\"\n", "t.toml:2: memory.base_kb: expected an integer, got a string"},
    {"[board]\nslave_pic = 1\n", "t.toml:2: board.slave_pic: expected true or false, got an integer"},
    {"diskette = 3\n", "t.toml:1: diskette: expected [[diskette]] entries, got an integer"},
    {"[cpu]\ntype = \"80386\"\n[memory]\nextended_kb = 65537\n",
     "t.toml:4: memory.extended_kb: 65537 out of range (0 to 65536)"},
    {"[memory]\nextended_kb = 384\n", "t.toml:2: memory.extended_kb: an 8088 has 20 address lines"},
    {"base = \"at\"\n[memory]\nextended_kb = 16384\n", "t.toml:3: memory.extended_kb: 16384 KB out of range: an 80286"},
    {"[video]\nadapter = \"ega\"\n[memory]\nbase_kb = 704\n",
     "t.toml:4: memory.base_kb: 704 KB out of range: at most 640 KB"},
    {"[video]\nadapter = \"cga\"\nmemory_kb = 64\n", "t.toml:3: video.memory_kb: 64 KB out of range for cga (16)"},
    {"[video]\nadapter = \"cga\"\nrom = true\n", "t.toml:3: video.rom: an adapter of kind cga has no option ROM"},
    {"[video]\nadapter = \"mda\"\n[video.secondary]\nadapter = \"ega-mono\"\n",
     "t.toml:4: video.secondary.adapter: two monochrome displays"},
    {"[video]\nadapter = \"ega\"\n[video.secondary]\nadapter = \"vga-mono\"\n",
     "t.toml:4: video.secondary.adapter: two EGA-class adapters"},
    {"[[serial]]\nbase = 0x3F8\nirq = 16\n", "t.toml:3: serial[1].irq: 16 out of range (0 to 15)"},
    {"[[serial]]\nbase = 0x3E8\nirq = 9\n", "t.toml:3: serial[1].irq: IRQ 9 needs the second 8259"},
    {"[[serial]]\nbase = 0x3F8\nirq = 1\n", "t.toml:3: serial[1].irq: IRQ 1 belongs to the system board"},
    {"[[serial]]\nbase = 0x3F9\n", "t.toml:2: serial[1].base: 3F9h is not a valid I/O port for a serial adapter"},
    {"[[serial]]\nbase = 0x4F8\nirq = 4\n", "t.toml:2: serial[1].base: 4F8h is not a valid I/O port"},
    {"[[serial]]\nbase = 0x3220\n", "t.toml:1: serial[1]: missing key irq (no usual IRQ for base 3220h)"},
    {"[[serial]]\nbase = 0x3F8\nuart = \"16550a\"\n",
     "t.toml:3: serial[1].uart: unknown UART \"16550a\" (expected one of 8250, 16450, 16550)"},
    {"[[serial]]\nbase = 0x3F8\nuart = 16550\n", "t.toml:3: serial[1].uart: expected a string, got an integer"},
    {"[[parallel]]\nbase = 0x3BE\n", "t.toml:2: parallel[1].base: 3BEh is not a valid I/O port for a parallel"},
    {"[[serial]]\nbase = 0x3F8\n[[serial]]\nbase = 0x3F8\n",
     "t.toml:4: serial[2].base: I/O port 3F8h is already used by serial[1]"},
    {"[[serial]]\nbase = 0x3F8\n[[serial]]\nbase = 0x2F8\n[[serial]]\nbase = 0x3E8\n[[serial]]\nbase = "
     "0x2E8\n[[serial]]\nbase = 0x2E0\n",
     "t.toml:9: serial: at most 4 entries allowed"},
    {"[[parallel]]\nbase = 0x378\n[[parallel]]\nbase = 0x278\n[[parallel]]\nbase = 0x3BC\n[[parallel]]\nbase = "
     "0x2BC\n",
     "t.toml:7: parallel: at most 3 entries allowed"},
    {"[[fixed_disk]]\ncylinders=1\nheads=1\nsectors=1\n[[fixed_disk]]\ncylinders=1\nheads=1\nsectors=1\n"
     "[[fixed_disk]]\ncylinders=1\nheads=1\nsectors=1\n",
     "t.toml:9: fixed_disk: at most 2 entries allowed"},
    {"[[diskette]]\n", "t.toml:1: diskette[1]: missing key type"},
    {"[[diskette]]\ntype = \"2.88m\"\n", "t.toml:2: diskette[1].type: unknown diskette drive \"2.88m\""},
    {"[[fixed_disk]]\ncylinders = 1025\nheads = 4\nsectors = 17\n",
     "t.toml:2: fixed_disk[1].cylinders: 1025 out of range (1 to 1024)"},
    {"[[fixed_disk]]\ncylinders = 615\nheads = 4\nsectors = 17\ninterleave = 18\n",
     "t.toml:5: fixed_disk[1].interleave: larger than the sectors per track"},
    {"[bios]\ncopyright_at = \"F000-E008\"\n",
     "t.toml:2: bios.copyright_at: \"F000-E008\" is not SEG:OFF in hex (e.g. F000:E008)"},
    {"[bios]\ncopyright_at = \"F000:E0008\"\n", "t.toml:2: bios.copyright_at: \"F000:E0008\" is not SEG:OFF"},
    {"[bios]\ncopyright_at = \"F000:FFE0\"\n", "t.toml:2: bios.copyright_at: the copyright text must lie in the system ROM"},
    {"[bios]\ncopyright_at = \"E000:0000\"\n", "t.toml:2: bios.copyright_at: the copyright text must lie"},
    {"[bios]\ndate = \"13/01/84\"\n", "t.toml:2: bios.date: \"13/01/84\" is not a date written MM/DD/YY"},
    {"[bios]\ndate = \"1/10/84\"\n", "t.toml:2: bios.date: \"1/10/84\" is not a date"},
    {"[bios]\ndate = \"01-10-84\"\n", "t.toml:2: bios.date: \"01-10-84\" is not a date"},
    {"[bios]\nmodel = 0x100\n", "t.toml:2: bios.model: 100h out of range (0h to FFh)"},
    {"[bios]\ncopyright_form = \"tripled\"\n", "t.toml:2: bios.copyright_form: unknown copyright form \"tripled\""},
    {"base = \"ps2\"\n[bios]\nfeature_byte = 0x70\n",
     "t.toml:3: bios.feature_byte: bit 1 (Micro Channel) must be set on a Micro Channel machine"},
    {"[bios]\nfeature_byte = 0x72\n", "t.toml:2: bios.feature_byte: bit 1 (Micro Channel) must be clear"},
    {"[cpu]\ntype = \"8088\"\nfpu = \"80287\"\n",
     "t.toml:3: cpu.fpu: an 8088 cannot take an 80287 (expected 8087 or none)"},
    {"[cpu]\ntype = \"80486\"\nfpu = \"80387\"\n", "t.toml:3: cpu.fpu: an 80486 cannot take an 80387 (expected 80487"},
    {"[cpu]\ntype = \"80286\"\nweitek = true\n", "t.toml:3: cpu.weitek: a Weitek coprocessor needs an 80386"},
    {"[cpu]\ntype = \"80286\"\nv86 = true\n", "t.toml:3: cpu.v86: V86 mode needs an 80386"},
    {"[cpu]\nmhz = 4.77\nhz = 4772727\n", "t.toml:2: cpu.mhz: give mhz or hz, not both"},
    {"[cpu]\nmhz = 0.5\n", "t.toml:2: cpu.mhz: out of range (1 to 200)"},
    {"[cpu]\nmhz = \"fast\"\n", "t.toml:2: cpu.mhz: expected a number, got a string"},
    // A value that clashes with one inherited from the base is reported
    // where this file set its side of the clash.
    {"base = \"at\"\n[cpu]\ntype = \"8088\"\n", "t.toml:3: cpu.fpu: an 8088 cannot take an 80287"},
    {"base = \"pdp11\"\n", "t.toml:1: base: unknown built-in profile \"pdp11\" (expected one of xt, at, ps2, 386, xt-dual, net)"},
    {"base = 3\n", "t.toml:1: base: expected a string, got an integer"},
    {"[machine]\nbus = \"isa16\"\n", "t.toml:2: machine.bus: a 16-bit bus needs an 80286 or later, not an 8088"},
    {"[machine]\nname = \"../x\"\n", "t.toml:2: machine.name: \"../x\" cannot name a machine"},
    {"[machine]\nname = \"\"\n", "t.toml:2: machine.name: \"\" cannot name a machine"},
    {"[machine]\ndescription = \"caf\xC3\xA9\"\n", "t.toml:2: machine.description: only printable ASCII"},
    {"[board]\ncmos = \"ps2\"\n", "t.toml:2: board.cmos: extended CMOS belongs to Micro Channel machines"},
    {"[mouse]\ntype = \"ps2\"\n", "t.toml:2: mouse.type: a PS/2 mouse needs the 8042"},
    {"[[mca_slot]]\nid = 0x8EFE\n", "t.toml:1: mca_slot: Micro Channel slots need bus = \"mca\""},
    {"base = \"ps2\"\n[[mca_slot]]\npos = [1, 2, 3, 4, 5]\n", "t.toml:3: mca_slot[1].pos: at most 4 bytes"},
    {"base = \"ps2\"\n[[mca_slot]]\npos = [1, 256]\n", "t.toml:3: mca_slot[1].pos[2]: expected a byte"},
    {"[board]\ncmos = \"at\"\n[[fixed_disk]]\ncylinders = 306\nheads = 4\nsectors = 17\ncmos_type = 0\n",
     "t.toml:7: fixed_disk[1].cmos_type: a machine with CMOS needs a drive type"},
    {"faults = [\"cmos:absent\",\n  \"cmos:bogus\"]\n", "t.toml:2: faults[2]: unknown cmos fault \"bogus\""},
    {"faults = [\"memory:dead:0x10\", 7]\n", "t.toml:1: faults[2]: expected a string, got an integer"},
    {"faults = \"cmos:absent\"\n", "t.toml:1: faults: expected an array of strings, got a string"},
    // [dos]
    {"[dos]\nversion = \"6.22\"\n",
     "t.toml:2: dos.version: unknown DOS version \"6.22\" (expected one of 2.11, 3.00, 3.10, 3.30, 4.01, 5.00, "
     "drdos-3.41)"},
    {"[dos]\nfiles = 7\n", "t.toml:2: dos.files: 7 out of range (8 to 255)"},
    {"[dos]\nbuffers = 100\n", "t.toml:2: dos.buffers: 100 out of range (1 to 99)"},
    {"[dos]\nenv_size = 159\n", "t.toml:2: dos.env_size: 159 out of range (160 to 32768)"},
    {"[dos]\nlast_drive = \"B\"\n", "t.toml:2: dos.last_drive: \"B\" is not a drive letter from C to Z"},
    {"[dos]\nlast_drive = \"EF\"\n", "t.toml:2: dos.last_drive: \"EF\" is not a drive letter"},
    {"[dos]\nstacks = [7, 128]\n", "t.toml:2: dos.stacks: 7 stacks out of range (0, or 8 to 64)"},
    {"[dos]\nstacks = [9, 600]\n", "t.toml:2: dos.stacks: stack size 600 out of range (32 to 512)"},
    {"[dos]\nstacks = 9\n", "t.toml:2: dos.stacks: expected [count, size], e.g. [9, 128]"},
    {"[dos]\nstacks = [9, \"128\"]\n", "t.toml:2: dos.stacks: expected [count, size]"},
    {"[dos]\nversion = \"3.10\"\nstacks = [9, 128]\n", "t.toml:3: dos.stacks: STACKS= came with DOS 3.30 (this is DOS 3.10)"},
    {"[dos]\ndevices = [\"C:\\\\DOS\\\\ANSI.SYS\"]\n", "t.toml:2: dos.devices[1]: \"C:\\DOS\\ANSI.SYS\" is not a driver file name"},
    {"[dos]\ndevices = \"ANSI.SYS\"\n", "t.toml:2: dos.devices: expected an array of strings, got a string"},
    {"[dos]\ncomspec = \"COMMAND.COM\"\n", "t.toml:2: dos.comspec: \"COMMAND.COM\" is not a full DOS path"},
    {"[dos]\nverison = \"3.30\"\n", "t.toml:2: dos.verison: unknown key (expected one of version, last_drive"},
    {"base = \"at\"\n[dos]\ndos_high = true\n", "t.toml:3: dos.dos_high: DOS=HIGH needs DOS 5.00 (this is DOS 3.30)"},
    {"base = \"386\"\n[dos]\nversion = \"4.01\"\n", "t.toml:3: dos.dos_high: DOS=HIGH needs DOS 5.00 (this is DOS 4.01)"},
    {"base = \"386\"\n[dos]\nversion = \"drdos-3.41\"\ndos_high = false\n",
     "t.toml:3: dos.umb: DOS=UMB needs DOS 5.00 (this is DOS drdos-3.41)"},
    {"base = \"386\"\n[dos]\ndevices = [\"HIMEM.SYS\"]\n", "t.toml:3: dos.umb: DOS=UMB needs EMM386 in dos.devices"},
    {"base = \"386\"\n[dos]\ndevices = [\"EMM386.EXE\"]\n", "t.toml:3: dos.devices: EMM386 needs HIMEM.SYS loaded before it"},
    {"base = \"386\"\n[dos]\ndevices = [\"emm386.exe\", \"himem.sys\"]\n", "EMM386 needs HIMEM.SYS loaded before it"},
    {"base = \"386\"\n[cpu]\nv86 = false\n", "t.toml:3: dos.devices: EMM386 runs DOS in virtual-8086 mode: set cpu.v86 = true"},
    {"[dos]\ndevices = [\"HIMEM.SYS\"]\n", "t.toml:2: dos.devices: HIMEM.SYS needs an 80286 or later with at least 64 KB"},
    {"base = \"at\"\n[memory]\nextended_kb = 0\n[dos]\nversion = \"5.00\"\ndos_high = true\n", "t.toml:6: dos.dos_high: DOS=HIGH needs the HMA: an 80286 or later with at least 64 KB"},
    {"base = \"at\"\n[dos]\nversion = \"5.00\"\ndos_high = true\n", "t.toml:4: dos.dos_high: DOS=HIGH needs HIMEM.SYS in dos.devices"},
    // COMSPEC= and PATH= with their values and the final 0 are 192 bytes.
    {"[dos]\nenv_size = 191\ncomspec = \"C:\\\\SHELLS\\\\LONGNAME\\\\FOR\\\\THE\\\\COMMAND\\\\PROCESS\\\\COMMAND.COM\"\n"
     "path = \"C:\\\\DOS;C:\\\\UTIL;C:\\\\WINDOWS;C:\\\\BIN;C:\\\\TOOLS;C:\\\\NET;C:\\\\LANG;C:\\\\RKV;C:\\\\TEMP;C:\\\\X;C:\\\\Y;"
     "C:\\\\Z;C:\\\\AAAAAAAA;C:\\\\BBBBBBBB;C:\\\\CCCCCCCC\"\n",
     "t.toml:2: dos.env_size: 191 bytes cannot hold COMSPEC and PATH (192 needed)"},
    {"[dos]\nreserve_bytes = 655360\n", "t.toml:2: dos.reserve_bytes: 655360 bytes is not less than base memory (640 KB)"},
    {"[dos]\nlast_drive = \"C\"\ncomspec = \"D:\\\\COMMAND.COM\"\n", "t.toml:3: dos.comspec: COMSPEC is on a drive past LASTDRIVE=C"},
    // [[drive]]
    {"[[drive]]\ndir = \"/tmp\"\n", "t.toml:1: drive[1]: missing key letter"},
    {"[[drive]]\nletter = \"D\"\n", "t.toml:1: drive[1]: missing key dir"},
    {"[[drive]]\nletter = \"C\"\ndir = \"/tmp\"\n", "t.toml:2: drive[1].letter: \"C\" is not a drive letter from D to Z"},
    {"[[drive]]\nletter = \"D\"\ndir = \"\"\n", "t.toml:3: drive[1].dir: empty directory name"},
    {"[[drive]]\nletter = \"D\"\ndir = \"/tmp/a\\tb\"\n", "t.toml:3: drive[1].dir: control characters are not allowed"},
    {"[[drive]]\nletter = \"D\"\ndir = \"/a\"\n[[drive]]\nletter = \"d\"\ndir = \"/b\"\n",
     "t.toml:5: drive[2].letter: drive D: is already given by drive[1]"},
    {"[[drive]]\nletter = \"F\"\ndir = \"/a\"\n", "t.toml:2: drive[1].letter: drive F: is past LASTDRIVE=E"},
    {"[[drive]]\nletter = \"D\"\ndir = \"/a\"\nreadonly = true\n", "t.toml:4: drive[1].readonly: unknown key (expected one of letter, dir, read_only)"},
    {"drive = 1\n", "t.toml:1: drive: expected [[drive]] entries, got an integer"},
    // [[printer]]
    {"[[printer]]\ntarget = \"none\"\n", "t.toml:1: printer[1]: missing key port"},
    {"[[printer]]\nport = 1\n", "t.toml:1: printer[1]: missing key target"},
    {"[[printer]]\nport = 4\ntarget = \"none\"\n", "t.toml:2: printer[1].port: 4 out of range (1 to 3)"},
    {"[[printer]]\nport = 1\ntarget = \"lpt.txt\"\n",
     "t.toml:3: printer[1].target: \"lpt.txt\" is not a printer target (expected \"file:PATH\", \"command:CMD\", \"none\" or \"wrap\")"},
    {"[[printer]]\nport = 1\ntarget = \"file:\"\n", "t.toml:3: printer[1].target: \"file:\" is not a printer target"},
    {"[[printer]]\nport = 1\ntarget = \"command: \"\n", "t.toml:3: printer[1].target: \"command: \" is not a printer target"},
    {"[[printer]]\nport = 1\ntarget = \"none\"\n[[printer]]\nport = 1\ntarget = \"none\"\n",
     "t.toml:5: printer[2].port: LPT1 is already given by printer[1]"},
    {"base = \"xt\"\n[[printer]]\nport = 2\ntarget = \"none\"\n", "t.toml:3: printer[1].port: LPT2 does not exist on this machine (1 parallel port"},
    {"[[parallel]]\nbase = 0x378\nin_bda = false\n[[printer]]\nport = 1\ntarget = \"none\"\n",
     "t.toml:5: printer[1].port: LPT1 does not exist on this machine (0 parallel ports"},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ErrorCase.
// Without it a failing row would print as raw bytes. Converting to std::string makes the printer
// quote the text and escape its newlines, and keeps the pointer's address out of the output.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.toml)); }

// Holds no state of its own. It only gives the test body access to its row through GetParam().
class ProfileErrorTest : public testing::TestWithParam<ErrorCase> {};

// Each row runs as a separate test, so one wrong message does not hide the results of the rows
// after it.
TEST_P(ProfileErrorTest, NamesFileLineAndKey) {
  // Starts empty, so a profile refused without a message still fails the search below.
  std::string error;
  auto p = ParseProfile(GetParam().toml, "t.toml", &error);
  // This is an EXPECT, not an ASSERT, so the message is checked and printed even when the profile
  // was wrongly accepted. Nothing below dereferences p.
  EXPECT_FALSE(p);
  EXPECT_NE(error.find(GetParam().fragment), std::string::npos) << "message was: " << error;
}

// gtest needs unique names made of letters, digits and underscores, which the TOML text cannot
// supply, so the row's index is used, counting from 0. snippet0 is the unterminated "[cpu" row. A
// row inserted in the middle renames all the rows after it, which matters to anyone filtering
// tests by name.
INSTANTIATE_TEST_SUITE_P(Snippets, ProfileErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return "snippet" + std::to_string(info.index); });

// One file that sets every key once, so each key is seen landing in its field.
constexpr const char* kFull = R"toml(
faults = ["cmos:absent", "memory:dead:0x500"]
[machine]
name = "lab-7"
description = "bench machine"
bus = "mca"
[cpu]
type = "80486"
fpu = "80487"
weitek = true
mhz = 25
v86 = true
[memory]
base_kb = 512
extended_kb = 7168
shadow_rom = true
[bios]
date = "02/29/92"
model = 0xF8
submodel = 0x1B
revision = 0x02
config_table = true
feature_byte = 0x76
copyright = "(C) TEST"
copyright_at = "F000:1234"
copyright_form = "quadrupled"
vendor = "Test BIOS"
disk_params = false
[video]
adapter = "vga"
memory_kb = 256
port_3b8 = 0x01
rom = true
rom_copyright = "VGA (C)"
rom_kb = 24
rom_shadowed = true
[video.secondary]
adapter = "mda"
memory_kb = 4
[[diskette]]
type = "720k"
[[diskette]]
type = "1.2m"
[[fixed_disk]]
cylinders = 1024
heads = 16
sectors = 63
cmos_type = 47
rpm = 5400
interleave = 2
seek_us_per_cylinder = 120
controller_us = 250
[diskette_timing]
seek_us_per_cylinder = 3000
controller_us = 800
[[serial]]
base = 0x3220
irq = 10
in_bda = false
uart = "8250"
[[parallel]]
base = 0x3BC
in_bda = false
[board]
slave_pic = true
second_dma = true
cmos = "ps2"
keyboard = "at"
port_64_idle = 0x14
[game]
present = true
axes = 0xF
[mouse]
type = "ps2"
driver = "driver"
reset_bx = 0x0003
version = 0x0626
irq = 12
[ems]
version = "3.2"
frame = 0xE000
pages = 256
handles = 32
used_pages = 6
used_handles = 3
active = false
eems = true
conventional = false
text = "EMM (C) test"
[xms]
version = 0x0200
revision = 0x0305
hma = false
free_kb = 1000
handles = 16
text = "XMS (C) test"
[network]
netbios = true
ipx = true
net_number = 0x12345678
node = "0a0B0c0D0e0F"
login_time = "2005-01-02 00:10"
user = "GUEST"
[[option_rom]]
address = 0xC8000
kb = 16
copyright = "(C) DISK"
shadowed = true
[[upper_ram]]
address = 0xD0000
kb = 32
[[mca_slot]]
id = 0xDDFF
pos = [0x01, 0x02]
[dos]
version = "5.00"
last_drive = "m"
files = 40
fcbs = 16
buffers = 30
stacks = [0, 0]
devices = ["himem.sys", "ANSI.SYS", "EMM386.EXE"]
env_size = 1024
comspec = "D:\\SHELL\\COMMAND.COM"
path = "D:\\;C:\\RKV"
dos_high = true
umb = true
reserve_bytes = 65536
[[drive]]
letter = "m"
dir = "/srv/dos/m"
read_only = true
[[drive]]
letter = "D"
dir = "rel/dir with spaces"
)toml";

// Neighbouring keys of the same type mostly get different values, for example EMS pages 256,
// handles 32, used_pages 6 and used_handles 3, so a value stored in the wrong field shows up.
// kFull must also pass the checks between keys: a new value has to fit the rest of the machine as
// well as its own range.
TEST(ProfileLoaderTest, EveryKeyLandsInItsField) {
  std::string error;
  auto p = ParseProfile(kFull, "dir/full.toml", &error);
  // The assertion leaves the test on failure. The lines below dereference p, which is undefined
  // behaviour on an empty optional.
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->name, "lab-7");
  EXPECT_EQ(p->description, "bench machine");
  // The source name is kept whole, directory included. The name checked above comes from
  // [machine], which takes precedence over the "full" in the file name.
  EXPECT_EQ(p->sourceFile, "dir/full.toml");
  EXPECT_EQ(p->bus, Bus::kMca);
  EXPECT_EQ(p->cpu, CpuType::k80486);
  EXPECT_EQ(p->fpu, FpuType::k80487);
  EXPECT_TRUE(p->weitek);
  // mhz takes a TOML integer as well as a float. 25 is scaled by one million to 25,000,000 Hz.
  EXPECT_EQ(p->cpuHz, 25'000'000u);
  EXPECT_TRUE(p->v86);
  EXPECT_EQ(p->baseKb, 512u);
  EXPECT_EQ(p->extendedKb, 7168u);
  EXPECT_TRUE(p->shadowRom);
  EXPECT_EQ(p->bios.date, "02/29/92");
  EXPECT_EQ(p->bios.model, 0xF8);
  EXPECT_EQ(p->bios.submodel, 0x1B);
  EXPECT_EQ(p->bios.revision, 0x02);
  EXPECT_TRUE(p->bios.configTable);
  EXPECT_EQ(p->bios.featureByte, 0x76);
  EXPECT_EQ(p->bios.copyright, "(C) TEST");
  // The text "F000:1234" is split at the colon, and both halves are read as hex into separate
  // segment and offset fields.
  EXPECT_EQ(p->bios.copyrightSeg, 0xF000);
  EXPECT_EQ(p->bios.copyrightOff, 0x1234);
  EXPECT_EQ(p->bios.copyrightForm, CopyrightForm::kQuadrupled);
  EXPECT_EQ(p->bios.vendor, "Test BIOS");
  EXPECT_EQ(p->video.kind, VideoKind::kVga);
  EXPECT_EQ(p->video.memoryKb, 256u);
  EXPECT_EQ(p->video.port3B8, 0x01);
  EXPECT_TRUE(p->video.romPresent);
  EXPECT_EQ(p->video.romCopyright, "VGA (C)");
  EXPECT_EQ(p->secondaryVideo.kind, VideoKind::kMda);
  EXPECT_EQ(p->secondaryVideo.memoryKb, 4u);
  // Entries keep the order of the file: 720k comes first here although it is the smaller drive.
  EXPECT_EQ(p->diskettes, (std::vector<DisketteKind>{DisketteKind::k720, DisketteKind::k1200}));
  // The size is asserted before the element is read, since indexing past the end of a vector is
  // undefined. The other lists below follow the same pattern.
  ASSERT_EQ(p->fixedDisks.size(), 1u);
  EXPECT_EQ(p->fixedDisks[0].cylinders, 1024);
  EXPECT_EQ(p->fixedDisks[0].heads, 16);
  EXPECT_EQ(p->fixedDisks[0].sectors, 63);
  EXPECT_EQ(p->fixedDisks[0].cmosType, 47);
  EXPECT_EQ(p->fixedDisks[0].rpm, 5400u);
  EXPECT_EQ(p->fixedDisks[0].interleave, 2);
  EXPECT_EQ(p->fixedDisks[0].seekUsPerCylinder, 120u);
  EXPECT_EQ(p->fixedDisks[0].controllerUs, 250u);
  EXPECT_EQ(p->disketteTiming.seekUsPerCylinder, 3000u);
  EXPECT_EQ(p->disketteTiming.controllerUs, 800u);
  ASSERT_EQ(p->serial.size(), 1u);
  EXPECT_EQ(p->serial[0].base, 0x3220);  // Micro Channel decodes 16 address lines
  // The IRQ has to be given here because base 3220h has no usual one to fall back on; the error
  // table has the row for that. An IRQ above 7 also needs the second 8259, which kFull turns on
  // with slave_pic.
  EXPECT_EQ(p->serial[0].irq, 10);
  EXPECT_FALSE(p->serial[0].inBda);
  EXPECT_EQ(p->serial[0].uart, UartKind::k8250);
  ASSERT_EQ(p->parallel.size(), 1u);
  EXPECT_EQ(p->parallel[0].base, 0x3BC);
  EXPECT_FALSE(p->parallel[0].inBda);
  EXPECT_TRUE(p->slavePic);
  EXPECT_TRUE(p->secondDma);
  EXPECT_EQ(p->cmos, CmosKind::kPs2);
  EXPECT_EQ(p->keyboard, KeyboardKind::kAt);
  EXPECT_EQ(p->port64Idle, 0x14);
  EXPECT_TRUE(p->gamePort);
  EXPECT_EQ(p->gameAxes, 0xF);
  EXPECT_EQ(p->mouse, MouseKind::kPs2);
  ASSERT_EQ(p->mcaSlots.size(), 1u);
  EXPECT_EQ(p->mcaSlots[0].adapterId, 0xDDFF);
  // Index 0 holds POS2, the first byte the schema lists for a slot, not POS0.
  EXPECT_EQ(p->mcaSlots[0].pos[0], 0x01);
  EXPECT_EQ(p->mcaSlots[0].pos[1], 0x02);
  // The file gives two bytes for this slot. The positions after them read as zero instead of
  // making the short list an error.
  EXPECT_EQ(p->mcaSlots[0].pos[2], 0x00);
  // The fault specifications are stored as the text given in the file, in file order.
  EXPECT_EQ(p->faults, (std::vector<std::string>{"cmos:absent", "memory:dead:0x500"}));
  const DosProfile& d = p->dos;
  EXPECT_EQ(d.version, DosVersion::k500);
  // The file says "m". Drive letters are folded to upper case, so later comparisons can work on
  // one case.
  EXPECT_EQ(d.lastDrive, 'M');
  EXPECT_EQ(d.files, 40);
  EXPECT_EQ(d.fcbs, 16);
  EXPECT_EQ(d.buffers, 30);
  // A count of 0 is accepted outside the 8 to 64 range. The size of 0 beside it then passes too,
  // although 32 is the smallest size the error table names.
  EXPECT_EQ(d.stackCount, 0);
  EXPECT_EQ(d.stackSize, 0);
  // Driver names are folded to upper case: the file has "himem.sys". Their order is kept, and it
  // has to be, because EMM386 is accepted only with HIMEM.SYS loaded before it.
  EXPECT_EQ(d.devices, (std::vector<std::string>{"HIMEM.SYS", "ANSI.SYS", "EMM386.EXE"}));
  EXPECT_EQ(d.envSize, 1024);
  // kFull is a raw C++ literal, so its doubled backslashes reach the TOML parser, which reduces
  // each pair to one. This ordinary literal is reduced by the C++ compiler instead, and both sides
  // end up with single backslashes.
  EXPECT_EQ(d.comspec, "D:\\SHELL\\COMMAND.COM");
  EXPECT_EQ(d.path, "D:\\;C:\\RKV");
  EXPECT_TRUE(d.dosHigh);
  EXPECT_TRUE(d.umb);
  // 65536 is one more than 16 bits can hold, so a field or conversion of that width would give 0
  // here.
  EXPECT_EQ(d.reserveBytes, 65536u);
  ASSERT_EQ(d.drives.size(), 2u);
  // M: is also the LASTDRIVE of this profile, so the limit itself is still allowed; the error
  // table has F: refused past LASTDRIVE=E. The drives stay in file order, M before D, and are not
  // sorted by letter.
  EXPECT_EQ(d.drives[0].letter, 'M');
  EXPECT_EQ(d.drives[0].hostDir, "/srv/dos/m");
  EXPECT_TRUE(d.drives[0].readOnly);
  EXPECT_EQ(d.drives[1].letter, 'D');
  // A relative directory is stored as written, with its spaces, and is not turned into an absolute
  // path by the parser.
  EXPECT_EQ(d.drives[1].hostDir, "rel/dir with spaces");
  // The second drive leaves read_only out and gets false. The true set on the first entry does not
  // carry over to the next one.
  EXPECT_FALSE(d.drives[1].readOnly);
  EXPECT_FALSE(p->bios.diskParams);
  EXPECT_EQ(p->video.romKb, 24);
  EXPECT_TRUE(p->video.romShadowed);
  EXPECT_EQ(p->mouseDriver.kind, MouseDriverKind::kDriver);
  EXPECT_EQ(p->mouseDriver.resetBx, 0x0003);
  EXPECT_EQ(p->mouseDriver.version, 0x0626);
  EXPECT_EQ(p->mouseDriver.irq, 12);
  EXPECT_EQ(p->ems.version, EmsVersion::k32);
  // The frame is a segment, so E000h means address E0000h. Option ROMs and upper RAM are given as
  // full addresses instead, such as C8000h.
  EXPECT_EQ(p->ems.frame, 0xE000);
  EXPECT_EQ(p->ems.pages, 256);
  EXPECT_EQ(p->ems.handles, 32);
  EXPECT_EQ(p->ems.usedPages, 6);
  EXPECT_EQ(p->ems.usedHandles, 3);
  EXPECT_FALSE(p->ems.active);
  EXPECT_TRUE(p->ems.eems);
  EXPECT_FALSE(p->ems.conventional);
  EXPECT_EQ(p->ems.text, "EMM (C) test");
  EXPECT_EQ(p->xms.version, 0x0200);
  EXPECT_EQ(p->xms.revision, 0x0305);
  EXPECT_FALSE(p->xms.hma);
  EXPECT_EQ(p->xms.freeKb, 1000u);
  // The explicit limit wins because it is the smaller number. 7168 KB of extended memory less
  // EMM386's 256 pages of 16 KB (4096 KB) leaves 3072 KB, or 3008 KB once 64 KB go to the HMA, so
  // 1000 KB fits either way.
  EXPECT_EQ(XmsFreeKb(*p), 1000u);
  EXPECT_EQ(p->xms.handles, 16);
  EXPECT_EQ(p->xms.text, "XMS (C) test");
  EXPECT_TRUE(p->network.netbios);
  EXPECT_TRUE(p->network.ipx);
  EXPECT_EQ(p->network.netNumber, 0x12345678u);
  // Each pair of hex digits becomes one byte, first pair first, and upper and lower case may be
  // mixed. Both this array and the login time below are copied into vectors so that a mismatch
  // prints all the bytes. The login time reads year (5 for 2005), month, day, hour, minute, second
  // and weekday, with Sunday as 0.
  EXPECT_EQ(std::vector<uint8_t>(p->network.node, p->network.node + 6),
            (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
  // 2 January 2005 was a Sunday.
  EXPECT_EQ(std::vector<uint8_t>(p->network.loginTime, p->network.loginTime + 7),
            (std::vector<uint8_t>{5, 1, 2, 0, 10, 0, 0}));
  EXPECT_EQ(p->network.user, "GUEST");
  ASSERT_EQ(p->optionRoms.size(), 1u);
  // The blocks of kFull must not overlap. The 24 KB video ROM fills C0000h-C5FFFh, and this 16 KB
  // ROM fills C8000h-CBFFFh.
  EXPECT_EQ(p->optionRoms[0].address, 0xC8000u);
  EXPECT_EQ(p->optionRoms[0].kb, 16);
  EXPECT_EQ(p->optionRoms[0].copyright, "(C) DISK");
  EXPECT_TRUE(p->optionRoms[0].shadowed);
  ASSERT_EQ(p->upperRam.size(), 1u);
  // 32 KB from here end at D7FFFh, below the EMS page frame at E0000h. Moving either block needs a
  // check against the other.
  EXPECT_EQ(p->upperRam[0].address, 0xD0000u);
  EXPECT_EQ(p->upperRam[0].kb, 32);
}

// Covers two rules side by side: a [dos] table changes only the keys it names, while the printers
// are given as a list.
TEST(ProfileLoaderTest, DosSettingsMergeKeyByKeyAndListsReplace) {
  std::string error;
  auto p = ParseProfile(R"(
base = "386"
[dos]
files = 50
[[printer]]
port = 1
target = "command:lpr -P office"
)",
                        "t.toml", &error);
  ASSERT_TRUE(p) << error;
  // Only FILES= changes; the rest stays as the base machine had it.
  EXPECT_EQ(p->dos.files, 50);
  EXPECT_EQ(p->dos.version, DosVersion::k500);
  EXPECT_TRUE(p->dos.dosHigh);
  // Naming the [dos] table does not reset the driver list. DOS=HIGH and DOS=UMB depend on these
  // drivers, so losing them would also get the profile refused.
  EXPECT_EQ(p->dos.devices, (std::vector<std::string>{"HIMEM.SYS", "EMM386.EXE"}));
  ASSERT_EQ(p->dos.printers.size(), 1u);
  EXPECT_EQ(p->dos.printers[0].port, 1);
  // The "command:" prefix stays in the stored target, since it is what tells a command from a
  // file. The rest keeps its spaces and is not split into arguments.
  EXPECT_EQ(p->dos.printers[0].target, "command:lpr -P office");

  // A DOS without STACKS= keeps the default, and an earlier version is fine
  // as long as the file does not set it.
  p = ParseProfile("[dos]\nversion = \"2.11\"\n", "t.toml", &error);
  // p now holds the second profile, which has no base. The error table shows the other side of
  // this rule, with an explicit stacks = [9, 128] refused under DOS 3.10.
  ASSERT_TRUE(p) << error;
  // The name is the spelling the schema accepts, so the text from the file comes back unchanged.
  EXPECT_EQ(DosVersionName(p->dos.version), "2.11");
  EXPECT_EQ(DosVersionName(DosVersion::kDrDos341), "drdos-3.41");
}

// Sets one key of [memory], a new video adapter and one serial port on top of "at", then checks
// what was replaced and what came through from the base.
TEST(ProfileLoaderTest, BaseProfileIsInheritedAndOverridden) {
  std::string error;
  auto p = ParseProfile(R"(
base = "at"
[memory]
extended_kb = 1024
[video]
adapter = "vga"
[[serial]]
base = 0x2F8
)",
                        "/home/u/my-at.toml", &error);
  ASSERT_TRUE(p) << error;
  // The name comes from the source name with its directory and the .toml ending removed. The
  // base's own name is not inherited.
  EXPECT_EQ(p->name, "my-at");  // a different machine gets its own directory
  EXPECT_EQ(p->cpu, CpuType::k80286);
  // The coprocessor comes from the base together with the 80286 it fits. A file that changes only
  // the processor can clash with it, as the error table shows for an 8088 on the same base.
  EXPECT_EQ(p->fpu, FpuType::k80287);
  EXPECT_EQ(p->cmos, CmosKind::kAt);
  EXPECT_EQ(p->extendedKb, 1024u);
  // The file has no [[diskette]] entry, so the base's two drives stay.
  EXPECT_EQ(p->diskettes.size(), 2u);
  // A new adapter starts clean: none of the EGA's memory size or ROM text.
  EXPECT_EQ(p->video.kind, VideoKind::kVga);
  EXPECT_EQ(p->video.memoryKb, 0u);
  EXPECT_TRUE(p->video.romCopyright.empty());
  // An array of tables replaces the base's list rather than adding to it.
  ASSERT_EQ(p->serial.size(), 1u);
  EXPECT_EQ(p->serial[0].base, 0x2F8);
  EXPECT_EQ(p->serial[0].irq, 3);  // the usual IRQ for COM2's address
  // Replacement works list by list: giving [[serial]] leaves the base's parallel port in place.
  EXPECT_EQ(p->parallel.size(), 1u);
}

// Rows that set only the clock also check the default of 640 KB, and rows that set only memory
// check the default clock of 4,772,727 Hz.
TEST(ProfileLoaderTest, ClockAndMemoryLimitsFollowTheHardware) {
  struct Case {
    const char* toml;
    uint64_t hz;
    uint32_t baseKb;
  } cases[] = {
      {"[cpu]\nmhz = 4.77\n", 4'770'000, 640},
      {"[cpu]\nhz = 4772727\n", 4'772'727, 640},
      // Base memory may run up to the display memory: B000h with an MDA,
      // B800h with a CGA.
      {"[video]\nadapter = \"mda\"\n[memory]\nbase_kb = 704\n", 4'772'727, 704},
      {"[video]\nadapter = \"cga\"\n[memory]\nbase_kb = 736\n", 4'772'727, 736},
  };
  for (const auto& c : cases) {
    // Adds the snippet to the failure output, since all rows share the same assertion lines.
    SCOPED_TRACE(c.toml);
    std::string error;
    auto p = ParseProfile(c.toml, "t.toml", &error);
    // A failure here leaves the whole test, not just this pass of the loop, so the remaining rows
    // and the check with two adapters do not run.
    ASSERT_TRUE(p) << error;
    // 4.77 has no exact binary form. The scaled value still has to come out as 4,770,000 and not
    // one less, as truncating a product slightly below it would give.
    EXPECT_EQ(p->cpuHz, c.hz);
    // 704 KB times 1024 is B0000h and 736 KB is B8000h, so base memory ends exactly where the
    // display memory begins.
    EXPECT_EQ(p->baseKb, c.baseKb);
  }
  std::string error;
  // With two adapters the lower display memory sets the limit. 736 KB would do for the CGA alone,
  // but the MDA's memory at B0000h caps it at 704 KB.
  EXPECT_FALSE(ParseProfile("[video]\nadapter = \"mda\"\n[video.secondary]\nadapter = \"cga\"\n[memory]\n"
                            "base_kb = 736\n",
                            "t.toml", &error));
  EXPECT_NE(error.find("at most 704 KB"), std::string::npos) << error;
}

TEST(ProfileLoaderTest, LoadsFilesAndNamesThePathInErrors) {
  // TempDir may already end in a slash, which gives a doubled one below. The same string is used
  // for writing, loading and comparing, so the checks still agree.
  std::string dir = testing::TempDir();
  std::string good = dir + "/loader_good.toml", bad = dir + "/loader_bad.toml";
  // The stream is a temporary, destroyed at the end of the statement, which flushes and closes the
  // file before it is loaded. A named stream could still hold the text in its buffer at that
  // point.
  std::ofstream(good) << "base = \"xt\"\n[memory]\nbase_kb = 512\n";
  std::ofstream(bad) << "\n\n[cpu]\ntype = \"z80\"\n";

  std::string error;
  auto p = LoadProfileFile(good, &error);
  ASSERT_TRUE(p) << error;
  // As with ParseProfile, the name comes from the file and not from the "xt" base.
  EXPECT_EQ(p->name, "loader_good");
  EXPECT_EQ(p->baseKb, 512u);
  EXPECT_EQ(p->sourceFile, good);

  EXPECT_FALSE(LoadProfileFile(bad, &error));
  // rfind with position 0 can match only at the very start, so the message has to begin with the
  // full path. A plain find would also accept text in front of it.
  EXPECT_EQ(error.rfind(bad + ":4: cpu.type: unknown processor \"z80\"", 0), 0u) << error;

  // Without [machine] name the file name names the machine, if it can.
  EXPECT_FALSE(ParseProfile("[cpu]\ntype = \"8086\"\n", "dir/my lab.toml", &error));
  // The space makes "my lab" unusable as a machine name, so the profile is refused even though its
  // only setting is valid.
  EXPECT_NE(error.find("\"my lab\" cannot name a machine"), std::string::npos) << error;
  EXPECT_NE(error.find("(set [machine] name)"), std::string::npos) << error;

  // error still holds the message about "my lab". That text does not contain the missing file's
  // name, so the search below cannot succeed on the old message.
  EXPECT_FALSE(LoadProfileFile(dir + "/no_such_profile.toml", &error));
  // A file that cannot be opened has no line to point at, so "cannot open" follows the path
  // directly.
  EXPECT_NE(error.find("no_such_profile.toml: cannot open"), std::string::npos) << error;
}

// The example in the schema document is what users copy; it must load.
TEST(ProfileLoaderTest, SchemaDocumentExampleLoads) {
  const char* root = std::getenv("RKV_SOURCE_DIR");
  // The macro returns from the test, so root is not null below. A run outside CTest then reports a
  // skip instead of a failure.
  if (!root) GTEST_SKIP() << "RKV_SOURCE_DIR not set (run through CTest)";
  std::ifstream in(std::string(root) + "/profiles/SCHEMA.md");
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string doc = ss.str();
  // Takes the first fence that reads exactly ```toml with a newline right after it. Another TOML
  // block placed earlier in the document would be tested instead of the example.
  size_t start = doc.find("```toml\n");
  ASSERT_NE(start, std::string::npos);
  // Skips the 8 characters of the fence: three backticks, four letters and the newline. Line
  // numbers in a failure therefore count from the first line of the example, not of the document.
  start += 8;
  // The search has to begin after the opening fence, or it would find that fence's own backticks.
  size_t end = doc.find("```", start);
  ASSERT_NE(end, std::string::npos);
  std::string error;
  // The text runs up to the closing fence and keeps the newline before it. A temporary string is
  // enough, since it lives until the call returns.
  auto p = ParseProfile(doc.substr(start, end - start), "example.toml", &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->cpu, CpuType::k80286);
  EXPECT_EQ(p->video.kind, VideoKind::kVga);
  // This and the checks around it repeat values from the document, so an edit to the example there
  // may need the same edit here.
  EXPECT_EQ(p->faults.size(), 1u);
  EXPECT_EQ(p->dos.buffers, 30);
  EXPECT_EQ(p->dos.drives.size(), 1u);
  ASSERT_EQ(p->dos.printers.size(), 1u);
  // As with a command target, the "file:" prefix is stored along with the path.
  EXPECT_EQ(p->dos.printers[0].target, "file:lpt1.txt");
}

}  // namespace
}  // namespace pc
