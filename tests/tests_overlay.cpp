#include "tests/tests_overlay.h"

#include <cstring>
#include <memory>

#include "overlay/client/client_routines.h"
#include "overlay/log/log_writer.h"
#include "overlay/records/record_io.h"
#include "probe/live_machine.h"
#include "tests/batch_file_io.h"
#include "tests/batch_menu.h"
#include "tests/memory_diag.h"
#include "tests/parallel_diag.h"
#include "tests/serial_diag.h"
#include "tests/system_board_diag.h"
#include "tests/test_runner.h"
#include "tests/test_settings_dialog.h"
#include "tests/tests_menu.h"

namespace kv {
namespace {

constexpr uint16_t kLongTextOffset = 2 * ServiceClient::kTextSlotSize;
constexpr uint16_t kLogLineOffset = kLongTextOffset + RunnerText::kLongTextSize;
constexpr uint16_t kScratchOffset = 1536;  // driver request blocks
static_assert(kLogLineOffset + kLogLineAreaSize <= kScratchOffset);
constexpr uint16_t kSerialStubOffset = kScratchOffset + 16;  // the serial tests' receive handler
static_assert(kSerialStubOffset + pc::Cpu::kStubSize <= kTestsWorkSize);

}  // namespace

void RunTestsOverlay(const pc::ProgramEnv& env, OverlayEntry& entry, ServiceClient& client, pc::FarPtr work) {
  pc::Memory& m = env.memory;
  MachineFacts facts;
  facts.block = entry.ReadBlock();
  facts.map = ReadRecord<MemoryMap>(m, entry.RecordAt(kMemoryMapEntry));
  facts.ems = ReadRecord<EmsInfo>(m, entry.RecordAt(kEmsInfoEntry));
  facts.xms = ReadRecord<XmsInfo>(m, entry.RecordAt(kXmsInfoEntry));
  facts.mouseResets = [&client] { return ResetMouse(client); };
  TestSettings settings = ReadRecord<TestSettings>(m, entry.RecordAt(kTestSettingsEntry));
  const uint8_t menu = facts.block.currentMenu < 12 ? facts.block.currentMenu : 0;
  const int testsColumn = facts.block.menuColumns[menu];

  LogWriter log(m, entry.RecordAt(kLogControlEntry), client, pc::FarPtr{uint16_t(work.off + kLogLineOffset), work.seg});
  TestRunner runner(client, log, settings, facts, RunnerText{pc::FarPtr{uint16_t(work.off + kLongTextOffset), work.seg}},
                    testsColumn);
  // The routines notionally run from the overlay's own image, just past
  // its PSP.
  ChunkMachine chunks{m, env.ports, env.cpu, facts.block.cpuType >= 7};
  MemoryDiag memory(runner, chunks, (uint32_t(env.psp) << 4) + 0x100,
                    pc::FarPtr{uint16_t(work.off + kScratchOffset), work.seg});
  LiveMachine live(env);
  memory.SetWait([&live](uint32_t ms) { live.WaitMs(ms); });
  runner.SetGroupHandler(kMemoryGroup, [&memory](TestRunner&, uint32_t) { memory.RunGroup(); });
  SystemBoardDiag board(runner, env.ports);
  board.SetWait([&live](uint32_t ms) { live.WaitMs(ms); });
  runner.SetGroupHandler(kCpuGroup, [&board](TestRunner&, uint32_t) { board.RunGroup(); });
  TrialSerialPort serialPort(live, env.cpu, pc::FarPtr{uint16_t(work.off + kSerialStubOffset), work.seg});
  SerialDiag serial(runner, live, serialPort);
  serial.SetWait([&live](uint32_t ms) { live.WaitMs(ms); });
  runner.SetGroupHandler(kSerialGroup, [&serial](TestRunner&, uint32_t) { serial.RunGroup(); });
  ParallelDiag parallel(runner, env.ports);
  parallel.SetWait([&live](uint32_t ms) { live.WaitMs(ms); });
  runner.SetGroupHandler(kParallelGroup, [&parallel](TestRunner&, uint32_t) { parallel.RunGroup(); });

  auto batch = std::make_unique<BatchFile>(ReadRecord<BatchFile>(m, entry.RecordAt(kBatchFileEntry)));
  const uint16_t fileSeg = AllocateMemory(client, kBatchMaxFileBytes);
  BatchMenu batchMenu(client, runner, *batch, pc::FarPtr{0, fileSeg}, std::string(FieldText(facts.block.programDirectory)));

  TestsMenu testsMenu(client, runner);
  if (fileSeg != 0) testsMenu.SetBatchMenu([&batchMenu] { batchMenu.Run(); });
  testsMenu.SetSettingsDialog([&](int kind, bool baudRow, bool checkAvailability) {
    facts.block.helpTopic[0] = 0;
    const OverlayBlock live = entry.ReadBlock();
    std::memcpy(facts.block.helpTopic, live.helpTopic, sizeof live.helpTopic);
    EditTestSettings(client, facts, settings, 0, baudRow, kind, checkAvailability, false);
  });
  testsMenu.Run();
  WriteRecord(m, entry.RecordAt(kTestSettingsEntry), settings);
  WriteRecord(m, entry.RecordAt(kBatchFileEntry), *batch);
  if (fileSeg != 0) FreeMemory(client, fileSeg);
}

}  // namespace kv
