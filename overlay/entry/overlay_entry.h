#pragma once
// The entry and exit protocol every overlay follows: read the block address
// from the command line, take the OverlayBlock and the shared records it
// uses into its own memory, and give back what it changed. Overlays 1 to 4
// hand their own block copy to the main program (MoveOverlayBlock), so the
// main program's services work on it while the overlay runs; overlay 0
// copies the block itself.
#include <cstdint>
#include <string_view>

#include "overlay/client/service_client.h"
#include "overlay/records/overlay_block.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "pc/dos/program.h"

namespace kv {

// Which records an overlay takes in and gives back, as bit masks over
// RecordEntry. LogControl is never copied: an overlay that writes the log
// uses the main program's record in place.
struct OverlayRecordUse {
  uint8_t copyIn = 0;
  uint8_t copyBack = 0;
  bool movesBlock = false;     // hands its block copy over with MoveOverlayBlock
  bool rereadsBlock = false;   // copies the command-line block over its own after the move
};
constexpr uint8_t RecordBit(RecordEntry e) { return uint8_t(1u << e); }
OverlayRecordUse RecordUseOf(int overlay);

class OverlayEntry {
 public:
  enum class Start : uint8_t {
    kReady,       // block and records copied in
    kNotStarted,  // no block address on the command line: the text was printed
    kNoMemory,    // the overlay's own block could not be made room for
  };

  // Paragraph-aligned places of the own block and the record copies in the
  // overlay's data area, which follows its PSP.
  static constexpr uint16_t kBlockOffset = 0;
  static uint16_t CopyOffset(RecordEntry entry);
  static uint16_t DataParagraphs();
  // The PSP and the data area: what an overlay declares its image needs.
  static uint16_t ImageParagraphs();

  // `client` is the overlay's register block for its service requests.
  OverlayEntry(const pc::ProgramEnv& env, ServiceClient& client, int overlay);

  // Parses the command line and, when started by the main program, shrinks
  // the overlay's memory to its PSP and data area, takes the block over and
  // copies the records in.
  Start Enter();
  // Hands the block back to the address from the command line and copies
  // back the records the overlay changes. Overlay 0 gives its block and
  // records back only after an inventory run (action 255).
  void Leave();

  pc::FarPtr commandLineBlock() const { return mainBlock_; }
  pc::FarPtr ownBlock() const { return pc::FarPtr{kBlockOffset, dataSeg_}; }
  uint8_t action() const { return action_; }
  // The overlay's copy of a record; for LogControl the main program's.
  pc::FarPtr RecordAt(RecordEntry entry) const;
  // Where the record lives in the main program (from the own block's table).
  pc::FarPtr MainRecordAt(RecordEntry entry) const;

  OverlayBlock ReadBlock() const;
  void WriteBlock(const OverlayBlock& block);

  // One record's copy in or back, also for use while the overlay runs (a
  // saved settings dialog writes its record back at once).
  void CopyIn(RecordEntry entry);
  void CopyBack(RecordEntry entry);

 private:
  void PrintNotExecutable();
  bool ShrinkToDataArea();
  void CopyFar(pc::FarPtr from, pc::FarPtr to, size_t size);

  pc::Memory& memory_;
  pc::Cpu& cpu_;
  ServiceClient& client_;
  uint16_t psp_;
  OverlayRecordUse use_;
  uint16_t dataSeg_;
  pc::FarPtr mainBlock_{};
  uint8_t action_ = 0;
  bool entered_ = false;
};

// Size in bytes of the record behind a table entry (0 for LogControl and
// the unused entry, which are never copied).
uint16_t RecordSize(RecordEntry entry);

}  // namespace kv
