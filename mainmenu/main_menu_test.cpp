/*
 * Checks the menu loop against a scripted main program that answers INT FEh. Tests fill queues of
 * bar keys, pull-down results and list results, call Run or SaveOptions, and then compare the
 * recorded calls and the fields left in the OverlayBlock. Menu and fake meet in machine memory:
 * the fake stores keyResult and currentMenu there for the loop, and reads the menu's strings back
 * from the work area. An exhausted queue answers Esc, which lets a run wind down to the bar and
 * leave.
 */
#include "mainmenu/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "overlay/records/log_control.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "overlay/service_numbers.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

namespace kv {
namespace {

using pc::FarPtr;
using pc::Regs;

// The segments lie 0x100 paragraphs apart, which gives each area 4096 bytes; the work area needs
// 1024 of them.
constexpr FarPtr kBlock{0, 0x2000};
constexpr FarPtr kOptions{0, 0x2100};
constexpr FarPtr kMainOptions{0, 0x2200};
constexpr FarPtr kLogControl{0, 0x2300};
constexpr uint16_t kLogBufferSeg = 0x2400;
constexpr FarPtr kWork{0, 0x2500};
constexpr FarPtr kId{0, 0x2600};

constexpr uint16_t kEsc = 27, kEnter = 13, kF9 = 323, kF10 = 370, kLeft = 331, kRight = 333;

// The strings are copied out during the call, because the menu reuses its text slots afterwards.
struct PickCall {
  int x, y, initial;
  std::string help, items;
};

// A scripted main program behind INT FEh. It serves on the overlay's block
// copy the way the real services do: MenuBar moves and stores currentMenu,
// PullDownMenu answers preselect - 1 when set and stores keyResult, the
// others answer from their scripts. An empty script answers Esc.
class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() : cpu(mem, clock, pc::CpuType::k8088), client(cpu, mem) {
    clock.SetCpuHz(pc::kOscHz, 3);
    cpu.SetVector(0xFE, cpu.InstallStub(FarPtr{0x0000, 0x0050}, [this](Regs& r) { Serve(r); },
                                        cpu.NewOwner()));
    OverlayBlock block{};
    const uint8_t columns[] = {1, 10, 18, 31, 37, 45, 57, 68, 76};
    for (int i = 0; i < 12; ++i) block.menuColumns[i] = i < 9 ? columns[i] : kNoMenuColumn;
    // The remembered Settings item. The Other list starts on it, so its test expects an initial
    // position of 2.
    block.menuMemory[6][0] = 2;
    block.currentMenu = 0;
    // No key or item used here has this value, so a 0 found later was written by the run.
    block.keyResult = 0x5555;
    WriteRecord(mem, kBlock, block);
    WriteRecord(mem, kOptions, OptionsRecord{});
    WriteRecord(mem, kMainOptions, OptionsRecord{});
    LogControl log{};
    log.bufferSegment = kLogBufferSeg;
    log.bufferSize = 512;
    log.usedLength = 20;
    log.logDevice = kLogDisplayOnly;
    WriteRecord(mem, kLogControl, log);
    mem.FillFar(kLogBufferSeg, 0, 'x', 20);
    SetId("RKV");
  }

  void SetId(std::string_view id) {
    for (size_t i = 0; i < id.size(); ++i) mem.Write8(kId.seg, uint16_t(kId.off + i), uint8_t(id[i]));
    mem.Write8(kId.seg, uint16_t(kId.off + id.size()), 0);
  }

  std::string Str(FarPtr at) {
    std::string s;
    for (int i = 0; i < 300; ++i) {
      const uint8_t ch = mem.Read8(at.seg, uint16_t(at.off + i));
      if (!ch) break;
      s.push_back(char(ch));
    }
    return s;
  }

  OverlayBlock Block() { return ReadRecord<OverlayBlock>(mem, kBlock); }
  // Reads the whole block, changes the copy and writes all of it back. A callback must work on its
  // argument, as a direct write to the block in memory would be lost.
  void Patch(std::function<void(OverlayBlock&)> change) {
    OverlayBlock b = Block();
    change(b);
    WriteRecord(mem, kBlock, b);
  }

  // Esc from an empty script ends a run under the id RKV. Under KV the quit question would get Esc
  // as well, which means stay, so such a test has to script a 1.
  static uint16_t Pop(std::deque<uint16_t>& script) {
    if (script.empty()) return kEsc;
    const uint16_t v = script.front();
    script.pop_front();
    return v;
  }

  // The service number comes in AH and the first string or buffer address in DS:DI. Each number is
  // recorded before it is served, so Count also sees services that have no case of their own.
  void Serve(Regs& r) {
    const uint8_t number = r.Ah();
    services.push_back(number);
    const FarPtr p1{r.Di(), r.ds};
    switch (number) {
      case service::MenuBar: {
        menuBarModes.push_back(int16_t(r.Bx()));
        uint16_t key;
        Patch([&](OverlayBlock& b) {
          b.preselect = 0;
          if (int16_t(r.Bx()) != 0) {
            // A move needs no key: from menu 0, mode -1 gives (0 + 8 - 1) % 8 = 7. The added 8
            // keeps the remainder from going negative, and the Enter below makes the loop open
            // that menu at once.
            b.currentMenu = uint8_t((b.currentMenu + 8 + int16_t(r.Bx())) % 8);
            key = kEnter;
          } else {
            key = Pop(menuBarKeys);
            if (!menuBarMenus.empty()) {
              b.currentMenu = uint8_t(menuBarMenus.front());
              menuBarMenus.pop_front();
            }
          }
          b.keyResult = key;
        });
        r.SetAx(key);
        break;
      }
      case service::PullDownMenu: {
        OverlayBlock b = Block();
        pullDownPreselects.push_back(+b.preselect);
        // A preselection is answered without taking from the script and is cleared below, so it
        // works once: 2 answers item 1.
        const uint16_t result = b.preselect ? uint16_t(b.preselect - 1) : Pop(pullDownResults);
        if (result < 10) b.menuMemory[b.currentMenu][0] = uint8_t(result);
        b.preselect = 0;
        b.keyResult = result;
        WriteRecord(mem, kBlock, b);
        r.SetAx(result);
        break;
      }
      case service::PickList:
        // BH and BL carry the position, CX the starting item, ES:SI the help name and DS:DI the
        // items.
        picks.push_back({r.Bh(), r.Bl(), r.Cx(), Str({r.Si(), r.es}), Str(p1)});
        r.SetAx(Pop(pickResults));
        break;
      case service::RunOverlay: {
        const OverlayBlock b = Block();
        overlaysRun.push_back(r.Bl());
        preselectAtRun.push_back(+b.preselect);
        // Without a hook the block stays as it was, which looks to the menu like an overlay that
        // failed to load.
        if (overlayRun) overlayRun(r.Bl());
        break;
      }
      case service::GetIdString:
        r.ds = kId.seg;
        r.SetDi(kId.off);
        break;
      case service::IsPromptFree: r.SetAx(holds == 0 ? 1 : 0); break;
      case service::HoldPrompt:
        // BX 0 adds a hold and any other value takes one away, stopping at zero.
        if (r.Bx() == 0) ++holds;
        else if (holds > 0) --holds;
        break;
      case service::SetPromptLine: prompts.push_back(Str(p1)); break;
      case service::PutText: texts.push_back({r.Bh(), r.Bl(), Str(p1)}); break;
      case service::CreateFile:
        createdName = Str(p1);
        r.SetAx(createFails ? 0 : 5);
        break;
      case service::WriteFile:
        // Keeps the latest write alone, so a record saved in two pieces would fail the size
        // checks.
        writtenBytes.resize(r.Cx());
        mem.ReadFar(p1.seg, p1.off, writtenBytes.data(), writtenBytes.size());
        r.SetAx(1);
        break;
      case service::CloseFile: r.SetAx(1); break;
      case service::PrintLine: r.SetAx(1); break;
      default: break;
    }
  }

  MainMenu Menu(MainMenuActions actions = {}) {
    return MainMenu(client, MainMenuPlaces{kBlock, kOptions, kMainOptions, kLogControl, kWork},
                    std::move(actions));
  }
  // Counts from the building of the fixture; loops over cases do not reset it.
  int Count(uint8_t number) const {
    int n = 0;
    for (uint8_t s : services) n += s == number;
    return n;
  }

  struct TextCall {
    int column, row;
    std::string text;
  };

  // Members are built in declaration order: cpu needs mem and clock, and client needs cpu, so
  // these four must keep their order.
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu;
  ServiceClient client;

  std::deque<uint16_t> menuBarKeys, menuBarMenus, pullDownResults, pickResults;
  std::function<void(uint8_t)> overlayRun;
  std::vector<uint8_t> services;
  std::vector<int16_t> menuBarModes;
  std::vector<int> pullDownPreselects, preselectAtRun;
  std::vector<uint8_t> overlaysRun;
  std::vector<PickCall> picks;
  std::vector<std::string> prompts;
  std::vector<TextCall> texts;
  std::string createdName;
  std::vector<uint8_t> writtenBytes;
  bool createFails = false;
  int holds = 0;
};

TEST_F(MainMenuTest, EscWithTheMainProgramsIdLeavesAtOnceAfterRestartingTheLog) {
  // Three holds make the menu release the prompt line three times before it is free.
  holds = 3;
  menuBarKeys = {kEsc};
  Menu().Run();

  const OverlayBlock b = Block();
  EXPECT_EQ(+b.currentMenu, 0);
  EXPECT_EQ(+b.keyResult, 0);
  EXPECT_TRUE(picks.empty());  // no quit question
  EXPECT_EQ(Count(service::MenuBar), 1);
  EXPECT_EQ(holds, 0);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], kMainMenuPrompt);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().text, "Quit");
  EXPECT_EQ(texts.back().column + 4, 79);
  EXPECT_EQ(texts.back().row, 24);

  // The log starts again with its title record.
  const LogControl log = ReadRecord<LogControl>(mem, kLogControl);
  // The title record is 1 code byte and 21 characters, 22 in all, so a larger length means that
  // more was logged after it.
  EXPECT_GT(+log.usedLength, 22);
  EXPECT_EQ(mem.Read8(kLogBufferSeg, 0), kLogTitle);
  std::string title;
  for (int i = 1; i <= 21; ++i) title.push_back(char(mem.Read8(kLogBufferSeg, uint16_t(i))));
  EXPECT_EQ(title, "Remote KV Testing Log");
}

// Esc on the bar with a menu highlighted must not leave that menu and the
// Esc as a request: with "Other" (7) and keyResult 27 the main program
// would run a user program slot.
TEST_F(MainMenuTest, EscLeavesNoMenuAndNoKeyBehindWhateverWasHighlighted) {
  for (const uint8_t menu : {kOtherMenu, kSettingsMenu, kConfigMenu}) {
    SCOPED_TRACE(+menu);
    menuBarKeys = {kEsc};
    menuBarMenus = {menu};
    Menu().Run();
    EXPECT_EQ(+Block().currentMenu, 0);
    EXPECT_EQ(+Block().keyResult, 0);
    EXPECT_EQ(Count(service::PullDownMenu), 0);
  }
}

TEST_F(MainMenuTest, QuitQuestionForKvQuitsOnlyOnYes) {
  struct Case {
    uint16_t answer;
    bool quits;
  } cases[] = {{1, true}, {0, false}, {kEsc, false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.answer);
    SetId("KV");
    picks.clear();
    // A yes uses one Esc and leaves the other in the queue. Any other answer returns to the bar,
    // takes the second Esc and is then answered with the scripted 1, so the run still ends.
    menuBarKeys = {kEsc, kEsc};
    pickResults = {tc.answer, 1};
    Patch([](OverlayBlock& b) { b.currentMenu = 4; b.keyResult = 99; });
    Menu().Run();
    ASSERT_EQ(picks.size(), tc.quits ? 1u : 2u);
    EXPECT_EQ(picks[0].x, 28);
    EXPECT_EQ(picks[0].y, 9);
    EXPECT_EQ(picks[0].help, "QUIT0");
    EXPECT_EQ(picks[0].items, "No, don't quit$Yes, quit$");
    EXPECT_TRUE(menuBarKeys.empty() != tc.quits);
    EXPECT_EQ(+Block().currentMenu, 0);
    EXPECT_EQ(+Block().keyResult, 0);
  }
  bool headed = false;
  for (const auto& t : texts) headed |= t.text == "QUIT" && t.column == 34 && t.row == 8;
  EXPECT_TRUE(headed);
}

TEST_F(MainMenuTest, F9AndF10OnTheMenuBarAskTheMenuBarAgain) {
  menuBarKeys = {kF9, kF10, kEnter, kEsc};
  // The third entry goes with Enter and opens the Log pull-down. Esc there returns to the bar,
  // whose fourth request takes the last Esc.
  menuBarMenus = {0, 0, 3};
  pullDownResults = {kEsc};
  Menu().Run();
  EXPECT_EQ(Count(service::MenuBar), 4);
  EXPECT_EQ(Count(service::PullDownMenu), 1);
  EXPECT_EQ(menuBarModes, (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST_F(MainMenuTest, ChosenItemIsPreselectedForTheOverlayAndRightOpensTheNextPullDown) {
  menuBarKeys = {kEnter, kEsc};
  pullDownResults = {1, kEsc};
  // Overlay 2 opens its pull-down (getting the chosen item at once) and is
  // left with Right.
  std::vector<uint16_t> seenInOverlay;
  // Run stores preselect 2 for item 1, so subtracting 1 gives the item back. The Right left in
  // keyResult makes Run ask the bar to move by 1.
  overlayRun = [&](uint8_t) {
    OverlayBlock b = Block();
    seenInOverlay.push_back(uint16_t(b.preselect - 1));
    b.preselect = 0;
    b.keyResult = kRight;
    WriteRecord(mem, kBlock, b);
  };
  Menu().Run();
  EXPECT_EQ(overlaysRun, (std::vector<uint8_t>{2}));
  EXPECT_EQ(seenInOverlay, (std::vector<uint16_t>{1}));
  EXPECT_EQ(+Block().menuMemory[0][0], 1);
  // Right: the menu bar moves on by one (to Tests) and its pull-down opens.
  EXPECT_EQ(menuBarModes, (std::vector<int16_t>{0, 1, 0}));
  EXPECT_EQ(pullDownPreselects, (std::vector<int>{0, 0}));
}

TEST_F(MainMenuTest, MenusOwnedByOtherOverlaysStartThemAndAFailedLoadShowsThePullDownAgain) {
  const struct {
    uint8_t menu, overlay;
  } cases[] = {{0, 2}, {1, 3}, {2, 4}, {4, 4}, {5, 4}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(+tc.menu);
    overlaysRun.clear();
    picks.clear();
    preselectAtRun.clear();
    pullDownPreselects.clear();
    menuBarModes.clear();
    menuBarKeys = {kEnter, kEsc};
    menuBarMenus = {tc.menu};
    // Item 3 starts an overlay that changes nothing, so the pull-down returns and takes Left. The
    // menu before it finds its script empty and gets Esc.
    pullDownResults = {3, kLeft};
    Menu().Run();  // the load fails: keyResult stays the item
    EXPECT_EQ(overlaysRun, (std::vector<uint8_t>{tc.overlay}));
    EXPECT_EQ(preselectAtRun, (std::vector<int>{4}));
    // Again after the failure, then Left opens the previous menu's (from
    // Config, wrapping to the Other list).
    const bool wraps = tc.menu == kConfigMenu;
    // All zeros, although the failed overlay left preselect at 4, because the loop clears it
    // before each pull-down. From Config there are two, as the step to the left opens a pick list
    // instead.
    EXPECT_EQ(pullDownPreselects, std::vector<int>(wraps ? 2 : 3, 0));
    EXPECT_EQ(picks.size(), wraps ? 1u : 0u);
    EXPECT_EQ(menuBarModes, (std::vector<int16_t>{0, -1, 0}));
  }
}

TEST_F(MainMenuTest, OtherListNamesTheSlotOfTheChosenTitle) {
  OptionsRecord options{};
  // Slot 0 has no program and slot 2 no title, so both drop out. List positions 2 and 3 then stand
  // for slots 1 and 3, with requests 3 and 5.
  SetFieldText(options.userTitle[0], "Title only");
  SetFieldText(options.userTitle[1], "Second");
  SetFieldText(options.userProgram[1], "TWO.EXE");
  SetFieldText(options.userProgram[2], "NOTITLE.EXE");
  SetFieldText(options.userTitle[3], "Fourth");
  SetFieldText(options.userProgram[3], "FOUR.EXE");
  WriteRecord(mem, kOptions, options);

  const struct {
    uint16_t choice, request;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 5}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.choice);
    picks.clear();
    menuBarKeys = {kEnter};
    menuBarMenus = {kOtherMenu};
    pickResults = {tc.choice};
    Menu().Run();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].items, "Run a program$OS shell$Second$Fourth$");
    EXPECT_EQ(picks[0].help, "USER");
    EXPECT_EQ(picks[0].x, 57);
    EXPECT_EQ(picks[0].y, 1);
    // Comes from the Settings memory. Choices made here are stored under menu 7, so it stays 2 in
    // each pass.
    EXPECT_EQ(picks[0].initial, 2);
    const OverlayBlock b = Block();
    EXPECT_EQ(+b.currentMenu, kMenuRunProgram);
    EXPECT_EQ(+b.keyResult, tc.request);
    // The position is remembered, not the request: choice 3 stores 3 while keyResult is 5.
    EXPECT_EQ(+b.menuMemory[7][0], tc.choice);
  }
  EXPECT_TRUE(overlaysRun.empty());
}

TEST_F(MainMenuTest, EscInTheOtherListGoesBackToTheMenuBar) {
  menuBarKeys = {kEnter, kEsc};
  menuBarMenus = {kOtherMenu, kOtherMenu};
  pickResults = {kEsc};
  Menu().Run();
  EXPECT_EQ(Count(service::MenuBar), 2);
  EXPECT_EQ(+Block().currentMenu, 0);
  EXPECT_EQ(+Block().keyResult, 0);
}

TEST_F(MainMenuTest, SettingsItemsOpenTheirDialogsAndSaveOnlyWhenTheyReturnOne) {
  // Item 3 is absent because its callback takes no position to compare. An editor that answers 27,
  // the Esc code, must not cause a save.
  const struct {
    uint16_t item;
    int answer;
    int row;
    bool saves;
  } cases[] = {{0, 1, 3, true}, {0, 0, 3, false}, {1, 0, 4, false},
               {2, 0, 5, false}, {4, 1, 7, true},  {4, 27, 7, false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.item);
    OptionsRecord options{};
    // A colour that differs by item marks the record, 0x14 for item 4, so it can be found both in
    // the written bytes and in the main program's copy.
    options.frameColor = uint8_t(0x10 + tc.item);
    WriteRecord(mem, kOptions, options);
    WriteRecord(mem, kMainOptions, OptionsRecord{});
    createdName.clear();
    writtenBytes.clear();
    std::vector<std::pair<int, int>> opened;
    auto at = [&](int column, int row) {
      opened.push_back({column, row});
      return tc.answer;
    };
    MainMenuActions actions;
    actions.editOtherPrograms = at;
    actions.windowSettings = at;
    actions.computerLibrary = [&](int c, int r) { at(c, r); };
    actions.posLibrary = [&](int c, int r) { at(c, r); };
    menuBarKeys = {kEnter, kEsc};
    menuBarMenus = {kSettingsMenu};
    pullDownResults = {tc.item, kEsc};
    Menu(actions).Run();

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::pair<int, int>{57, tc.row}));
    const OptionsRecord main = ReadRecord<OptionsRecord>(mem, kMainOptions);
    if (tc.saves) {
      EXPECT_EQ(createdName, "RKV.OPT");
      ASSERT_EQ(writtenBytes.size(), sizeof(OptionsRecord));
      EXPECT_EQ(writtenBytes[offsetof(OptionsRecord, frameColor)], 0x10 + tc.item);
      EXPECT_EQ(+main.frameColor, 0x10 + tc.item);
    } else {
      EXPECT_TRUE(createdName.empty());
      EXPECT_EQ(+main.frameColor, 0);
    }
    // After the dialog the same pull-down is shown again.
    EXPECT_EQ(Count(service::PullDownMenu) % 2, 0);
  }
}

TEST_F(MainMenuTest, LogItemsRunTheViewerAndTheSettings) {
  std::vector<std::string> ran;
  MainMenuActions actions;
  actions.viewLog = [&] { ran.push_back("view"); };
  actions.logSettings = [&] { ran.push_back("settings"); };
  menuBarKeys = {kEnter, kEsc};
  menuBarMenus = {kLogMenu};
  // Each callback leaves the item in keyResult, so the pull-down returns until Esc. Item 0 is the
  // last one remembered, since Esc is above the item range and is not stored.
  pullDownResults = {1, 0, kEsc};
  Menu(actions).Run();
  EXPECT_EQ(ran, (std::vector<std::string>{"settings", "view"}));
  EXPECT_EQ(+Block().menuMemory[kLogMenu][0], 0);
}

TEST_F(MainMenuTest, SavingUsesTheIdStringForTheFileNameAndStillTakesEffectWhenTheDiskFails) {
  SetId("KV");
  // The create call now answers 0, so the save reports false, yet the new colour must still reach
  // the main program's record.
  createFails = true;
  OptionsRecord options{};
  options.headingColor = 0x4E;
  WriteRecord(mem, kOptions, options);
  EXPECT_FALSE(Menu().SaveOptions());
  EXPECT_EQ(createdName, "KV.OPT");
  EXPECT_EQ(+ReadRecord<OptionsRecord>(mem, kMainOptions).headingColor, 0x4E);
}

// The file goes where the main program reads it: its program directory,
// whatever the current directory is. A directory that fills its field
// unterminated is cut at the field.
TEST_F(MainMenuTest, OptionsAreSavedInTheProgramDirectory) {
  const std::string longest(60, 'D');
  const struct {
    std::string id, directory, file;
  } cases[] = {
      {"RKV", "C:\\DIAG\\", "C:\\DIAG\\RKV.OPT"},
      {"KV", "A:\\", "A:\\KV.OPT"},
      {"RKV", "", "RKV.OPT"},
      {"RKV", longest + "XYZ", longest + "RKV.OPT"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.file);
    SetId(tc.id);
    Patch([&](OverlayBlock& b) {
      // Clears what the case before left, so a shorter directory ends at its own length.
      std::memset(b.programDirectory, 0, sizeof b.programDirectory);
      // The copy is capped at the field, so the longest case leaves no zero in it. The menu stops
      // after 60 characters, which is why XYZ is absent from the expected name.
      std::memcpy(b.programDirectory, tc.directory.data(),
                  std::min(tc.directory.size(), sizeof b.programDirectory));
    });
    createdName.clear();
    writtenBytes.clear();
    EXPECT_TRUE(Menu().SaveOptions());
    EXPECT_EQ(createdName, tc.file);
    EXPECT_EQ(writtenBytes.size(), sizeof(OptionsRecord));
  }
}

}  // namespace
}  // namespace kv
