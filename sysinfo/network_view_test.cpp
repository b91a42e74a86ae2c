/*
 * Runs ShowNetworkInformation against a scripted main program: queued keys go in, and the recorded
 * windows, screen text and service calls are checked.
 */
#include "sysinfo/network_view.h"

#include <gtest/gtest.h>

#include "probe/fake_machine.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

TEST(NetworkView, NetBiosAloneIpxAbsentAndPresent) {
  FakeMainProgram rig;
  ServiceClient client(rig.cpu, rig.mem, {0, 0x2000});
  FakeMachine machine;
  OverlayBlock b{};
  uint16_t item = 0;
  b.networkKind = 1;
  // The X is passed over and 27, Esc, ends the view; the queue is empty afterwards only if both
  // were read.
  rig.keys = {'X', 27};
  EXPECT_TRUE(ShowNetworkInformation(client, b, machine, 4, 10, item));
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].title, "Net BIOS Information");
  EXPECT_EQ(rig.windows[0].width, 42);
  EXPECT_EQ(rig.At(5 + 1, 11 + 2, 39), "NetBIOS Driver is installed and active.");
  EXPECT_TRUE(rig.keys.empty());

  // IPX wanted and not there: the message, nothing else.
  b.networkKind = 2;
  rig.windows.clear();
  EXPECT_TRUE(ShowNetworkInformation(client, b, machine, 4, 10, item));
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_EQ(rig.services.back(), service::MessageBox);

  // INT 2Fh with AX=7A00h asks for IPX: AL=FFh means present, with the entry point in ES:DI, here
  // 0C00:0010.
  machine.OnInt(0x2F, [](pc::Regs& r) {
    if (r.Ax() != 0x7A00) return;
    r.SetAl(0xFF);
    r.es = 0x0C00;
    r.SetDi(0x0010);
  });
  EXPECT_EQ(FindIpx(machine).seg, 0x0C00);
}

}  // namespace
}  // namespace kv
