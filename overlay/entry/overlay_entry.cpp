#include "overlay/entry/overlay_entry.h"

#include <vector>

#include "dosapi/memory_blocks.h"
#include "overlay/entry/overlay_args.h"
#include "overlay/records/batch_file.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/options_record.h"
#include "overlay/records/record_io.h"
#include "overlay/records/test_settings.h"

namespace kv {
namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kPspTail = 0x80;

constexpr uint16_t RoundToParagraph(uint32_t bytes) { return uint16_t((bytes + 15) & ~15u); }

constexpr uint8_t kMaps = RecordBit(kMemoryMapEntry) | RecordBit(kEmsInfoEntry) |
                          RecordBit(kXmsInfoEntry);
constexpr uint8_t kMenuRecords = RecordBit(kOptionsRecordEntry) | kMaps |
                                 RecordBit(kTestSettingsEntry) | RecordBit(kBatchFileEntry);
constexpr uint8_t kSettings = RecordBit(kTestSettingsEntry) | RecordBit(kBatchFileEntry);

}  // namespace

uint16_t RecordSize(RecordEntry entry) {
  switch (entry) {
    case kOptionsRecordEntry: return sizeof(OptionsRecord);
    case kMemoryMapEntry: return sizeof(MemoryMap);
    case kEmsInfoEntry: return sizeof(EmsInfo);
    case kXmsInfoEntry: return sizeof(XmsInfo);
    case kTestSettingsEntry: return sizeof(TestSettings);
    case kBatchFileEntry: return sizeof(BatchFile);
    default: return 0;
  }
}

OverlayRecordUse RecordUseOf(int overlay) {
  switch (overlay) {
    case 0: return {kMaps, kMaps, false, false};
    // The main menu reads the settings but leaves them to the Tests menu:
    // giving its stale copy back at exit would undo what overlay 3 saved.
    case 1: return {kMenuRecords, 0, true, false};
    case 2: return {kMaps, 0, true, false};
    case 3: return {kMenuRecords, kSettings, true, true};
    case 4: return {RecordBit(kMemoryMapEntry), 0, true, false};
    default: return {};
  }
}

uint16_t OverlayEntry::CopyOffset(RecordEntry entry) {
  uint32_t at = RoundToParagraph(sizeof(OverlayBlock));
  for (int e = 0; e < entry; ++e) at += RoundToParagraph(RecordSize(RecordEntry(e)));
  return uint16_t(at);
}

uint16_t OverlayEntry::DataParagraphs() { return uint16_t(CopyOffset(kRecordEntries) / 16); }
uint16_t OverlayEntry::ImageParagraphs() { return uint16_t(kPspParagraphs + DataParagraphs()); }

static_assert(sizeof(OverlayBlock) + sizeof(OptionsRecord) + sizeof(MemoryMap) + sizeof(EmsInfo) +
                      sizeof(XmsInfo) + sizeof(TestSettings) + sizeof(BatchFile) + 7 * 15 <
                  0x10000,
              "the block and every record copy share one segment");

OverlayEntry::OverlayEntry(const pc::ProgramEnv& env, ServiceClient& client, int overlay)
    : memory_(env.memory),
      cpu_(env.cpu),
      client_(client),
      psp_(env.psp),
      use_(RecordUseOf(overlay)),
      dataSeg_(uint16_t(env.psp + kPspParagraphs)) {}

pc::FarPtr OverlayEntry::RecordAt(RecordEntry entry) const {
  if (RecordSize(entry) == 0) {
    // LogControl (and the unused entry) stay where the main program keeps them.
    return MainRecordAt(entry);
  }
  return pc::FarPtr{CopyOffset(entry), dataSeg_};
}

pc::FarPtr OverlayEntry::MainRecordAt(RecordEntry entry) const {
  pc::FarPtr at = ownBlock();
  return pc::FarPtr{memory_.Read16(at.seg, uint16_t(at.off + 16 + 2 * entry)),
                    memory_.Read16(at.seg, uint16_t(at.off + 2 * entry))};
}

OverlayBlock OverlayEntry::ReadBlock() const { return ReadRecord<OverlayBlock>(memory_, ownBlock()); }

void OverlayEntry::WriteBlock(const OverlayBlock& block) { WriteRecord(memory_, ownBlock(), block); }

void OverlayEntry::CopyFar(pc::FarPtr from, pc::FarPtr to, size_t size) {
  std::vector<uint8_t> bytes(size);
  memory_.ReadFar(from.seg, from.off, bytes.data(), size);
  memory_.WriteFar(to.seg, to.off, bytes.data(), size);
}

void OverlayEntry::CopyIn(RecordEntry entry) {
  uint16_t size = RecordSize(entry);
  pc::FarPtr from = MainRecordAt(entry);
  // A record the main program has not set up stays zero here.
  if (size == 0 || from.IsNull()) return;
  CopyFar(from, RecordAt(entry), size);
}

void OverlayEntry::CopyBack(RecordEntry entry) {
  uint16_t size = RecordSize(entry);
  pc::FarPtr to = MainRecordAt(entry);
  // Never through a null table entry: that would overwrite the vector table.
  if (size == 0 || to.IsNull()) return;
  CopyFar(RecordAt(entry), to, size);
}

void OverlayEntry::PrintNotExecutable() {
  // Written as a DOS program's text-mode output is: each LF goes out as CR LF.
  std::string text;
  for (char c : kNotExecutableText) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  // The tail has been read, so the PSP's tail field is free for the text.
  memory_.WriteFar(psp_, kPspTail, text.data(), text.size());
  pc::Regs r;
  r.SetAh(0x40);
  r.SetBx(1);
  r.SetCx(uint16_t(text.size()));
  r.ds = psp_;
  r.SetDx(kPspTail);
  cpu_.Int(0x21, r);
}

bool OverlayEntry::ShrinkToDataArea() {
  // DOS gives a program the largest free block; give back all but the PSP
  // and the data area, so the main program can start the next overlay.
  return dosapi::Resize(cpu_, psp_, ImageParagraphs()).ok();
}

OverlayEntry::Start OverlayEntry::Enter() {
  mainBlock_ = ParseOverlayArgs(ReadCommandTail(memory_, psp_));
  if (mainBlock_.IsNull()) {
    PrintNotExecutable();
    return Start::kNotStarted;
  }
  if (!ShrinkToDataArea()) return Start::kNoMemory;
  memory_.FillFar(dataSeg_, 0, 0, size_t(DataParagraphs()) * 16);
  if (use_.movesBlock) {
    // From here on the main program's services work on this copy.
    MoveOverlayBlock(client_, ownBlock());
    if (use_.rereadsBlock) CopyFar(mainBlock_, ownBlock(), sizeof(OverlayBlock));
  } else {
    CopyFar(mainBlock_, ownBlock(), sizeof(OverlayBlock));
  }
  for (int e = 0; e < kRecordEntries; ++e)
    if (use_.copyIn & RecordBit(RecordEntry(e))) CopyIn(RecordEntry(e));
  action_ = ReadBlock().currentMenu;
  entered_ = true;
  return Start::kReady;
}

void OverlayEntry::Leave() {
  if (!entered_) return;
  entered_ = false;
  bool giveBack = true;
  if (use_.movesBlock) {
    MoveOverlayBlock(client_, mainBlock_);
  } else {
    // Overlay 0 changes the main program's records only when it gathered
    // the inventory.
    giveBack = action_ == kActionInventory;
    if (giveBack) CopyFar(ownBlock(), mainBlock_, sizeof(OverlayBlock));
  }
  if (!giveBack) return;
  for (int e = 0; e < kRecordEntries; ++e)
    if (use_.copyBack & RecordBit(RecordEntry(e))) CopyBack(RecordEntry(e));
}

}  // namespace kv
