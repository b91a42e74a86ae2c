// The testing log's device output end to end: an overlay's log writer
// sends each record through service PrintLine to RKV's print job, which
// writes the log file through DOS.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kernel/files/file_services_test_rig.h"
#include "kernel/service_dispatcher.h"
#include "kernel/service_wiring.h"
#include "overlay/client/service_client.h"
#include "overlay/log/log_writer.h"
#include "overlay/records/log_control.h"
#include "overlay/records/record_io.h"
#include "output/print_job.h"
#include "ui/keys.h"
#include "ui/prompt_line.h"
#include "ui/sound.h"

namespace kv {
namespace {

using testkit::DosMachine;

// Offsets in the process's scratch memory, past what the rig uses.
constexpr uint16_t kControlAt = 0x700;
constexpr uint16_t kLineAt = 0x940;
constexpr uint16_t kStubAt = 0xA00;
constexpr uint16_t kPrintWorkAt = 0xA10;
constexpr uint16_t kTextsAt = 0xA60;
constexpr uint16_t kIdleStubAt = 0xB70;

class LogPrintingTest : public ::testing::Test {
 protected:
  LogPrintingTest()
      : m(testkit::AtProfile(pc::DosVersion::k330)),
        sound(m.machine().ports()),
        keys(m.screen(), sound),
        prompt(keys),
        job(keys, prompt, m.files(), m.At(kPrintWorkAt)),
        context{m.mem(), m.machine().cpu()},
        dispatcher(m.machine().cpu(), context, m.At(kStubAt)),
        client(m.machine().cpu(), m.mem(), m.At(kTextsAt)) {
    ScreenHooks hooks;
    job.AttachTo(hooks);
    m.screen().SetHooks(hooks);
    context.screen = &m.screen();
    WirePrinting(dispatcher.table(), job);
    hook.emplace(dispatcher);

    LogControl log{};
    uint16_t seg = 0, largest = 0;
    EXPECT_EQ(m.dos().arena().Allocate(0x40, m.scratch(), &seg, &largest), pc::dos::kErrNone);
    log.bufferSegment = seg;
    log.bufferSize = 0x400;
    log.logDevice = kLogToFile;
    log.storedInfo = kLogAllInformation;
    SetFieldText(log.fileName, "C:\\KV.LOG");
    WriteRecord(m.mem(), m.At(kControlAt), log);
  }

  LogControl Control() { return ReadRecord<LogControl>(m.mem(), m.At(kControlAt)); }

  DosMachine m;
  Sound sound;
  KeyReader keys;
  PromptLine prompt;
  PrintJob job;
  ServiceContext context;
  ServiceDispatcher dispatcher;
  std::optional<ServiceHook> hook;
  ServiceClient client;
};

TEST_F(LogPrintingTest, EachRecordReachesTheLogFileOnItsOwnLine) {
  LogWriter log(m.mem(), m.At(kControlAt), client, m.At(kLineAt));
  log.LogGroup("Memory");
  log.LogTestStart("MEM", 1, "Base memory");
  log.LogResult("Passed");
  log.LogFinishPending();
  EXPECT_EQ(+Control().logDevice, kLogToFile);  // every line was delivered

  const std::string file = m.Contents(m.C() / "KV.LOG");
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.find("Memory\r\n"), std::string::npos) << file;
  const size_t test = file.find("Base memory");
  ASSERT_NE(test, std::string::npos) << file;
  EXPECT_NE(file.find("Passed", test), std::string::npos) << file;
  // Appended, not rewritten: the group line stays before the test line.
  EXPECT_LT(file.find("Memory\r\n"), test);
}

TEST_F(LogPrintingTest, AFileThatCannotBeWrittenSwitchesTheDeviceOff) {
  LogControl c = Control();
  SetFieldText(c.fileName, "C:\\NO\\SUCH\\DIR\\KV.LOG");
  WriteRecord(m.mem(), m.At(kControlAt), c);
  LogWriter log(m.mem(), m.At(kControlAt), client, m.At(kLineAt));
  // The open error's prompt waits for a key; Esc gives up the job.
  // The key reader's idle call answers the open error's prompt.
  bool answered = false;
  pc::Cpu& cpu = m.machine().cpu();
  cpu.SetVector(0x28, cpu.InstallStub(m.At(kIdleStubAt), [&](pc::Regs&) {
    if (answered || m.Row24().find("Error opening print file") == std::string::npos) return;
    answered = true;
    m.Type("\x1b");
  }, cpu.NewOwner()));
  log.LogGroup("Memory");
  EXPECT_TRUE(answered);
  EXPECT_EQ(+Control().logDevice, kLogDisplayOnly);
  // Storing goes on without the device.
  EXPECT_GT(Control().usedLength, 0);
}

}  // namespace
}  // namespace kv
