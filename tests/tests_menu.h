#pragma once
// KVOVL3's Tests menu: its pull-down loop, and the screens of "Run tests
// individually" through which a group, a subgroup, the tests and the
// devices are picked before the runner starts.
#include <cstdint>
#include <functional>

#include "overlay/client/service_client.h"
#include "tests/test_runner.h"

namespace kv {

enum TestsMenuItem : uint16_t {
  kRunIndividuallyItem = 0,
  kBatchTestingItem = 1,
  kTestSettingsItem = 2,
};

// The Test Settings dialog as the menu calls it: memory kind (1 base ..
// 4 XMS, 5 all, other none), with the baud row, with availability checks.
using SettingsDialog = std::function<void(int memoryKind, bool baudRow, bool checkAvailability)>;

class TestsMenu {
 public:
  static constexpr int kStepLimit = 100000;

  TestsMenu(ServiceClient& client, TestRunner& runner) : client_(client), r_(runner) {}

  void SetSettingsDialog(SettingsDialog dialog) { settings_ = std::move(dialog); }
  void SetBatchMenu(std::function<void()> batch) { batch_ = std::move(batch); }

  void Run();
  void RunIndividually();
  // The test check list of a group (subgroup 0) or subgroup; true with
  // the selection made and a run asked for.
  bool CheckList(uint32_t group, uint32_t subgroup);
  // The device list of a device group; true when accepted with a device.
  bool DeviceList(uint32_t group);

 private:
  void NotAvailable();
  void SubgroupMenu(uint32_t group);

  ServiceClient& client_;
  TestRunner& r_;
  SettingsDialog settings_;
  std::function<void()> batch_;
  uint16_t lastGroup_ = 0;
  uint16_t lastSubgroup_[kGroupCount] = {};
};

}  // namespace kv
