#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "pc/profile/profile.h"

namespace pc {

// Machine profiles in TOML. The full schema, with every key, its range and
// its default, is profiles/SCHEMA.md. In short:
//
//   base = "at"                      optional: start from a built-in profile
//   faults = ["cmos:absent", ...]    fault specifications (see fault_spec.h)
//   [machine]  name, description, bus = "isa8" | "isa16" | "mca"
//   [cpu]      type = "8088" | "8086" | "v20" | "v30" | "80188" | "80186" |
//                     "80286" | "80386" | "80486",
//              fpu = "none" | "8087" | "80287" | "80387" | "80487",
//              weitek (bool), mhz (float) or hz (integer), v86 (bool)
//   [memory]   base_kb, extended_kb (<= 65536), shadow_rom
//   [bios]     date = "MM/DD/YY", model, submodel, revision, config_table,
//              feature_byte, copyright, copyright_at = "F000:E008",
//              copyright_form = "single" | "doubled" | "quadrupled", vendor
//   [video], [video.secondary]
//              adapter = "none" | "mda" | "cga" | "ega" | "ega-mono" | "vga" |
//                        "vga-mono" | "mcga" | "mcga-mono" | "svga",
//              memory_kb, port_3b8, rom, rom_copyright, rom_kb, rom_shadowed
//   [[diskette]]   type = "360k" | "1.2m" | "720k" | "1.44m"       (up to 4)
//   [[fixed_disk]] cylinders, heads, sectors, cmos_type, rpm, interleave,
//     seek_us_per_cylinder, controller_us (up to 2)
//   [diskette_timing] seek_us_per_cylinder, controller_us
//   [[serial]]     base, irq, in_bda                                (up to 4)
//   [[parallel]]   base, in_bda                                     (up to 3)
//   [board]    slave_pic, second_dma, cmos = "none" | "at" | "ps2",
//              keyboard = "xt" | "at", port_64_idle
//   [game]     present, axes
//   [mouse]    type = "none" | "bus" | "serial" | "inport" | "ps2"
//              driver = "none" | "iret" | "driver", reset_bx, version, irq
//   [ems]      version = "3.2" | "4.0", frame, pages, handles, used_pages,
//              used_handles, active, eems, conventional, text
//   [xms]      version, revision, hma, free_kb, handles, text
//   [network]  netbios, ipx, net_number, node = "00001B02C3D4"
//   [[option_rom]] address, kb, copyright, shadowed                 (up to 8)
//   [[upper_ram]]  address, kb                                      (up to 4)
//   [[mca_slot]]   id, pos = [POS2, POS3, POS4, POS5]               (up to 8)
//   [dos]      version = "2.11" | "3.00" | "3.10" | "3.30" | "4.01" | "5.00" |
//                        "drdos-3.41", last_drive = "E", files, fcbs,
//              buffers, stacks = [COUNT, SIZE], devices = ["ANSI.SYS", ...],
//              env_size, comspec, path, dos_high, umb, reserve_bytes
//   [[drive]]      letter = "D".."Z", dir (host directory), read_only   (up to 23)
//   [[printer]]    port = 1..3, target = "file:PATH" | "command:CMD" | "none"
//
// Unknown tables and keys are errors, so a typo is never silently ignored.
// Keys left out keep the base profile's value (or the defaults in
// profile.h); an array of tables given in the file replaces the base's list.
// Errors read "file:line: key: what is wrong".

std::optional<Profile> ParseProfile(std::string_view text, const std::string& sourceName,
                                    std::string* error);
std::optional<Profile> LoadProfileFile(const std::string& path, std::string* error);

// The schema's words for the enumerations, for messages and listings.
std::string_view CpuTypeName(CpuType t);
std::string_view FpuTypeName(FpuType t);
std::string_view VideoKindName(VideoKind k);
std::string_view DosVersionName(DosVersion v);  // "3.30", "drdos-3.41", ...

// The memory managers dos.devices loads: HIMEM.SYS, and EMM386 or a
// board's EMM.SYS.
bool HasXmsDriver(const Profile& p);
bool HasEmsDriver(const Profile& p);
// EMM386 takes its pages out of extended memory; a board's EMM.SYS does not.
bool EmsFromExtended(const Profile& p);
// Extended memory the XMS driver hands out: what is left after the HMA
// and EMM386's pages, unless xms.free_kb says less.
uint32_t XmsFreeKb(const Profile& p);

namespace detail {
// ParseProfile with the depth of base = "..." chains so far.
std::optional<Profile> ParseProfileNested(std::string_view text, const std::string& sourceName,
                                          std::string* error, int depth);
}  // namespace detail

}  // namespace pc
