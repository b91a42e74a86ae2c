/*
 * Checks the service table against the lookup by number, so that a missing, swapped or misnamed
 * entry fails a test. One test walks the table in order, one looks for names used twice, and one
 * compares chosen constants with literal numbers. Those literals matter because renumbering a
 * constant and its table entry together would still pass the other two.
 */
#include "overlay/service_numbers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv {
namespace {

TEST(ServiceNumbersTest, EveryNumberFrom0To132ExactlyOnceInOrder) {
  auto all = AllServices();
  ASSERT_EQ(all.size(), size_t(kServiceCount));
  std::set<int> seen;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(int(all[i].number), int(i)) << all[i].name;
    EXPECT_TRUE(seen.insert(all[i].number).second) << "duplicate " << int(all[i].number);
    EXPECT_EQ(ServiceName(all[i].number), all[i].name);
  }
  EXPECT_EQ(seen.size(), 133u);
}

TEST(ServiceNumbersTest, NamesAreUniqueExceptTheHideMouseAlias) {
  std::set<std::string> names;
  for (const ServiceInfo& s : AllServices()) {
    // Placeholder names repeat by design, and the alias shares its name with another service.
    // Skipping the alias's number lets "HideMouse" go into the set once, so a third use of it
    // would still fail.
    if (s.name == "(none)" || s.name == "(reserved)" || s.number == service::HideMouseAlias)
      continue;
    EXPECT_TRUE(names.insert(std::string(s.name)).second) << s.name;
  }
  EXPECT_EQ(ServiceName(106), "HideMouse");
  EXPECT_EQ(ServiceName(107), "HideMouse");
}

TEST(ServiceNumbersTest, NumbersOtherProgramsDependOn) {
  struct Case {
    Service service;
    int number;
    const char* name;
  };
  const Case cases[] = {
      {service::SetVideoMode, 0, "SetVideoMode"},  {service::OpenWindow, 25, "OpenWindow"},
      {service::PickList, 42, "PickList"},         {service::ReadFile, 55, "ReadFile"},
      {service::SetDumpPrompt, 70, "SetDumpPrompt"}, {service::SaveScreen, 99, "SaveScreen"},
      {service::GetVersionText, 114, "GetVersionText"}, {service::RunOverlay, 123, "RunOverlay"},
      {service::PrintLine, 124, "PrintLine"},      {service::MoveOverlayBlock, 127, "MoveOverlayBlock"},
      {service::IsOnline, 132, "IsOnline"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int(c.service), c.number) << c.name;
    EXPECT_EQ(ServiceName(uint8_t(c.number)), c.name);
  }
  for (int n : {1, 45, 46, 98, 103, 109, 110}) EXPECT_EQ(ServiceName(uint8_t(n)), "(none)") << n;
  for (int n : {74, 77, 78, 79, 80}) EXPECT_EQ(ServiceName(uint8_t(n)), "(reserved)") << n;
  // 133 is one past the last number and 255 is the largest a uint8_t holds, so both ends of the
  // out-of-range span are tried.
  for (int n : {133, 200, 255}) EXPECT_EQ(ServiceName(uint8_t(n)), "") << n;
}

}  // namespace
}  // namespace kv
