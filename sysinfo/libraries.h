#pragma once
// The computer-type library MLIB.SPL and the POS adapter library POSLIB.SPL:
// their file formats, the in-memory tables (one 16384-byte DOS block each,
// in machine memory), loading, saving and the POS lookup.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/client/service_client.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr uint16_t kLibraryBlockSize = 16384;
// Files of this size or more are refused as corrupt.
inline constexpr uint32_t kLibraryFileRefused = 16385;

inline constexpr char kLibraryCorrupt[] = "Library file is corrupt";
inline constexpr char kComputerLibraryNoMemory[] = "Insufficient memory";
inline constexpr char kPosLibraryNoMemory[] = "Insufficient memory to load library";
inline constexpr char kLibraryWriteError[] = "Error writing library file";

#pragma pack(push, 1)
struct ComputerTypeEntry {
  char description[31];
  char biosDate[9];
  uint8_t reserved;
  int16_t model;                // -1 when unknown
  int16_t submodel;
  int16_t revision;
};
struct PosEntry {
  uint16_t id;
  char description[52];
};
#pragma pack(pop)
static_assert(sizeof(ComputerTypeEntry) == 47);
static_assert(sizeof(PosEntry) == 54);

inline constexpr int kComputerTypeDescriptionMax = 30;
inline constexpr int kComputerTypeDateMax = 8;
inline constexpr int kPosDescriptionMax = 50;
// 348 slots; the one after the last entry always holds an empty
// description, so at most 347 entries.
inline constexpr int kComputerTypeSlots = kLibraryBlockSize / sizeof(ComputerTypeEntry);
inline constexpr int kComputerTypeCapacity = kComputerTypeSlots - 1;
// 303 slots and the entry count after them.
inline constexpr int kPosSlots = kLibraryBlockSize / sizeof(PosEntry);
inline constexpr int kPosCapacity = kPosSlots;
inline constexpr uint16_t kPosCountOffset = kPosSlots * sizeof(PosEntry);

enum class LibraryKind : uint8_t { kComputerType, kPos };

// File images. Parsing stops at the end marker, at the table's capacity and
// before a record cut off by the end of the file; oversize fields are cut.
std::vector<ComputerTypeEntry> ParseComputerTypes(std::span<const uint8_t> file);
std::vector<uint8_t> FormatComputerTypes(std::span<const ComputerTypeEntry> entries);
std::vector<PosEntry> ParsePosLibrary(std::span<const uint8_t> file);
std::vector<uint8_t> FormatPosLibrary(std::span<const PosEntry> entries);

ComputerTypeEntry MakeComputerType(std::string_view description, std::string_view date, int16_t model,
                                   int16_t submodel, int16_t revision);
PosEntry MakePosEntry(uint16_t id, std::string_view description);

// The computer-type table in its block. Entries run up to the first empty
// description.
class ComputerTypeTable {
 public:
  ComputerTypeTable(pc::Memory& memory, uint16_t segment) : memory_(memory), seg_(segment) {}
  int Count() const;
  // All zero past the end.
  ComputerTypeEntry Get(int index) const;
  // index <= Count(); writing the slot past the last adds an entry when
  // there is room. False when the slot is out of reach.
  bool Put(int index, const ComputerTypeEntry& entry);
  // An empty entry at index, later ones moving down; only in front of an
  // existing entry and while there is room.
  bool Insert(int index);
  void Delete(int index);
  void Clear();
  void Fill(std::span<const ComputerTypeEntry> entries);
  std::vector<ComputerTypeEntry> All() const;

 private:
  uint16_t Offset(int index) const { return uint16_t(index * sizeof(ComputerTypeEntry)); }
  pc::Memory& memory_;
  uint16_t seg_;
};

// The POS table in its block, with the entry count after the slots.
class PosTable {
 public:
  PosTable(pc::Memory& memory, uint16_t segment) : memory_(memory), seg_(segment) {}
  int Count() const;
  PosEntry Get(int index) const;
  bool Put(int index, const PosEntry& entry);
  bool Insert(int index);
  void Delete(int index);
  void Clear();
  void Fill(std::span<const PosEntry> entries);
  std::vector<PosEntry> All() const;
  // The first entry with this id; empty text when there is none.
  std::string Lookup(uint16_t id) const;

 private:
  void SetCount(int count);
  uint16_t Offset(int index) const { return uint16_t(index * sizeof(PosEntry)); }
  pc::Memory& memory_;
  uint16_t seg_;
};

// Room the load and save need in the overlay's memory for the file names
// and the transfer chunk.
inline constexpr uint16_t kLibraryWorkSize = 1024;

// "<programDirectory>MLIB.SPL" or "...POSLIB.SPL", upper case.
std::string LibraryFileName(LibraryKind kind, std::string_view programDirectory);

// Allocates and fills the block; 0 after an error line (no memory, corrupt
// or unreadable file). A missing or empty file gives an empty table.
uint16_t LoadLibrary(ServiceClient& c, LibraryKind kind, std::string_view programDirectory,
                     pc::FarPtr work);
// Writes the table to a temporary file beside the library and puts it in
// the library's place only once it is complete, so a failed write leaves
// the old file as it was. True when the library was replaced.
bool SaveLibrary(ServiceClient& c, LibraryKind kind, std::string_view programDirectory, uint16_t block,
                 pc::FarPtr work);
void FreeLibrary(ServiceClient& c, uint16_t block);

// The POS description for an adapter id from POSLIB.SPL, empty when the
// library has none (or cannot be loaded).
std::string LookupPosAdapter(ServiceClient& c, std::string_view programDirectory, uint16_t id,
                             pc::FarPtr work);

}  // namespace kv
