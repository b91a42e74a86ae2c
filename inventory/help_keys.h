#pragma once
// Every help name the suite's screens hand to SetHelpTopic or to a pick
// list, with how many items can follow it: the key asked for is the name
// padded with "0" to four characters and the item's hex digit. RKV.HLP
// needs a topic for each, and a topic no key reaches is dead text.
#include <string_view>

namespace kv {

struct HelpKeyName {
  std::string_view name;
  int items;  // item digits 0 .. items - 1
  std::string_view screen;
};

inline constexpr HelpKeyName kSuiteHelpKeys[] = {
    {"MAIN", 8, "main menu bar; MAIN0 also at start-up"},
    {"RKV", 6, "Offline menu"},
    {"CONF", 9, "Config pull-down"},
    {"TEST", 3, "Tests pull-down; TEST2 also the test settings dialog"},
    {"BENC", 6, "Benchmarks pull-down"},
    {"LOG", 2, "Log pull-down"},
    {"FILE", 3, "Files pull-down"},
    {"UTIL", 5, "Utilities pull-down"},
    {"SETT", 5, "Settings pull-down; SETT3 also the RAM chip map editor"},
    {"USER", 6, "Other list: Run a program, OS shell, four user programs"},
    {"QUIT", 2, "quit question"},
    {"CMEM", 3, "memory map view, by row"},
    {"DOS", 3, "DOS information sub-list"},
    {"NET", 16, "network information sub-list"},
    {"TG", 10, "test groups"},
    {"TMEM", 5, "memory test subgroups"},
    {"TVID", 9, "video test subgroups"},
    {"KBDT", 3, "keyboard layout list"},
    {"TBAT", 2, "Batch testing menu"},
    {"ABORT", 3, "Test Interrupted choice"},
    {"HFMT", 16, "low-level format drive list"},
    {"HDDB", 16, "fixed disk benchmark drive list"},
    {"ECON", 3, "configuration files list"},
};

}  // namespace kv
