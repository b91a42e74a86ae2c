// RKV on machines short of memory: an EXEC that DOS refuses for memory
// (error 8) takes the memory path, never the path prompt.
#include <gtest/gtest.h>

#include <string>

#include "pc/dos/module_loader.h"
#include "pc/dos/process_manager.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

using scenario::Builtin;
using scenario::RunScript;

MachineOptions Options(const std::string& name, std::vector<std::string> faults = {}) {
  MachineOptions o;
  o.machineDir = scenario::FreshDir("rkv-memory-test", name).string();
  o.faults = std::move(faults);
  return o;
}

TEST(RkvMemoryTest, AnOverlayWithoutRoomGivesTheMemoryMessage) {
  // Room for COMMAND and RKV, not for the inventory overlay's data area.
  Profile p = Builtin("at");
  p.dos.reserveBytes = 0x5E00;
  Machine m(std::move(p), Options("reserve"));
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  EXPECT_EQ(RunScript(m, "wait \"Insufficient memory to load overlay, press any key...\" 20000\n"
                         "expect 24 0 \"Insufficient memory to load overlay, press any key...\"\n"
                         "key Space\n"),
            0);
}

TEST(RkvMemoryTest, ACapBelowRkvsOwnNeedSaysSoInsteadOfAskingForAPath) {
  Machine m(Builtin("at"), Options("cap", {"dos:memory-cap:600"}));
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  testing::internal::CaptureStderr();
  int status = RunScript(m, "wait \"Program too big to fit in memory\" 20000\n");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("cannot start C:\\RKV\\RKV.EXE (DOS error 8: not enough memory)"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("Enter path"), std::string::npos);
}

TEST(RkvMemoryTest, EverySuiteProgramDeclaresWhatItsImageNeeds) {
  // Without the declaration DOS would start the program in any block and
  // it would run over the memory after it.
  dos::ModuleLoader loader{dos::ModuleLoader::ExecutableModuleDir()};
  for (const char* name : {"RKV", "KVOVL0", "KVOVL1", "KVOVL2", "KVOVL4"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<dos::LoadedModule> m;
    ASSERT_EQ(loader.Load(dos::ModuleLoader::ExecutableModuleDir() / (std::string(name) + ".so"), &m), dos::kErrNone);
    EXPECT_GT(m->paragraphs(), dos::ProcessManager::kMinProgramParas);
  }
}

}  // namespace
}  // namespace pc
