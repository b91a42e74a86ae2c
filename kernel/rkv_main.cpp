#include "kernel/rkv_main.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "dosapi/memory_blocks.h"
#include "kernel/files/disk_error.h"
#include "kernel/files/file_services.h"
#include "kernel/modem_settings.h"
#include "kernel/options.h"
#include "kernel/overlay_launcher.h"
#include "kernel/program_runner.h"
#include "kernel/remote_printer.h"
#include "link/dos_transfer_disk.h"
#include "link/file_transfer.h"
#include "link/modem_control.h"
#include "link/remote_link.h"
#include "link/screen_settings.h"
#include "kernel/service_dispatcher.h"
#include "kernel/service_table.h"
#include "kernel/service_wiring.h"
#include "kernel/session_menus.h"
#include "kernel/site_settings.h"
#include "kernel/startup.h"
#include "overlay/records/batch_file.h"
#include "overlay/records/log_control.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/options_record.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "overlay/records/test_settings.h"
#include "output/print_job.h"
#include "ui/fields.h"
#include "ui/keys.h"
#include "ui/menu_bar.h"
#include "ui/menus.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/windows.h"

namespace kv {
namespace {

using L = RkvLayout;
// Each piece must end at or before the start of the next, so a record that grows too far stops the
// build instead of overlapping its neighbour. The options record, for example, starts at 0x330,
// takes 554 (0x22A) bytes and ends at 0x55A, just below the memory map at 0x560.
static_assert(L::kBlock + sizeof(OverlayBlock) <= L::kOptions);
static_assert(L::kOptions + sizeof(OptionsRecord) <= L::kMemoryMap);
static_assert(L::kMemoryMap + sizeof(MemoryMap) <= L::kEmsInfo);
static_assert(L::kEmsInfo + sizeof(EmsInfo) <= L::kXmsInfo);
static_assert(L::kXmsInfo + sizeof(XmsInfo) <= L::kLogControl);
static_assert(L::kLogControl + sizeof(LogControl) <= L::kTestSettings);
static_assert(L::kTestSettings + sizeof(TestSettings) <= L::kBatchFile);
static_assert(L::kBatchFile + sizeof(BatchFile) <= L::kScratch);
static_assert(L::kScratch + kOverlayScratchSize <= L::kExecArea);
static_assert(L::kExecArea + OverlayLauncher::kExecAreaSize <= L::kFileWork);
static_assert(L::kFileWork + FileServices::kWorkspaceBytes <= L::kTextBuffer);
static_assert(L::kTextBuffer + ServiceContext::kTextBufferSize <= L::kFixedTexts);
static_assert(L::kFixedTexts + ServiceContext::kFixedTextsSize <= L::kDispatcherStub);
static_assert(L::kDispatcherStub + pc::Cpu::kStubSize <= L::kDiskErrorStub);
static_assert(L::kDiskErrorStub + pc::Cpu::kStubSize <= L::kPrintWork);
static_assert(L::kPrintWork + PrintJob::kWorkspaceBytes <= L::kLinkStubs);
// At 8 bytes a stub, the 0x20 bytes up to kEnd hold at most four.
static_assert(L::kLinkStubs + RemoteLink::kStubCount * 8 <= L::kEnd);
// kParagraphs divides kEnd by 16, and a remainder would be lost from the memory the program keeps.
static_assert(L::kEnd % 16 == 0);

constexpr int kPathPromptColumn = 30;
constexpr int kPathFieldWidth = 24;
constexpr uint8_t kErrorLineAttribute = 0x4F;  // white on red
// 80 columns by 25 rows, with two bytes for each cell.
constexpr size_t kDosScreenBytes = 4000;
constexpr char kOverlayLoadErrorLine[] = "Error loading overlay";
// The program-name window opens under this menu-bar item.
constexpr int kRunProgramColumnEntry = 6;
// Programs run from the Other menu in one visit to the diagnostics; only a
// key source that never runs dry gets there.
constexpr int kMaxDiagnosticRuns = 10000;

std::string Upper(std::string s) {
  // The lambda takes an unsigned char because toupper is undefined for the negative values that a
  // plain char above 127 can have.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

class Rkv {
 public:
  Rkv(pc::ProgramEnv& env, RkvHooks hooks)
      : hooks_(std::move(hooks)),
        mem_(env.memory),
        cpu_(env.cpu),
        psp_(env.psp),
        data_(uint16_t(env.psp + 0x10)),
        screen_(env.memory, env.cpu, env.ports),
        sound_(env.ports),
        windows_(screen_, sound_),
        block_(env.memory, At(L::kBlock)),
        lists_(screen_, windows_, block_),
        menus_(lists_),
        keys_(screen_, sound_, At(L::kBlock)),
        prompt_(keys_),
        questions_(keys_, prompt_, windows_),
        fields_(keys_),
        diskErrors_(screen_, diskFlag_),
        files_(env.memory, env.cpu, diskFlag_, At(L::kFileWork)),
        context_{env.memory, env.cpu},
        dispatcher_(env.cpu, context_, At(L::kDispatcherStub)),
        launcher_(env.memory, env.cpu, env.psp, At(L::kExecArea), context_.overlayBlock,
                  LauncherHooks{
                      [this](std::string_view text) { prompt_.SetPromptLine(text); },
                      [this] { MemoryError(); },
                      [this](std::string* dir) { return AskPath(dir); },
                  }),
        remotePrinter_(link_, env.memory, &context_.overlayBlock),
        print_(keys_, prompt_, files_, At(L::kPrintWork), &remotePrinter_),
        runner_(windows_, prompt_, fields_, keys_, launcher_, std::string(kProductName),
                ProgramRunnerHooks{
                    [this] { RestoreDosScreen(); },
                    [this](std::string_view text) { PrintToStdout(text); },
                    [this] { SaveDosScreen(); },
                    [this] { menus_.DrawMenuScreen(); },
                    [this] { return MasterComspec(); },
                }),
        link_(env.memory, env.ports, env.cpu, screen_, windows_, keys_, questions_, sound_,
              RemoteLinkPlaces{At(L::kLinkStubs), &context_.overlayBlock, At(L::kOptions)}),
        modem_(link_, screen_, windows_, keys_, fields_, prompt_, menus_) {}

  int Run();

 private:
  pc::FarPtr At(uint16_t offset) const { return {offset, data_}; }
  // Reads the main program's own block, even while the live block is a child's copy. The result is
  // a copy too: changes reach memory only through StoreBlock, which overwrites the whole record.
  OverlayBlock Block() { return ReadRecord<OverlayBlock>(mem_, At(L::kBlock)); }
  void StoreBlock(const OverlayBlock& b) { WriteRecord(mem_, At(L::kBlock), b); }
  OptionsRecord Options() { return ReadRecord<OptionsRecord>(mem_, At(L::kOptions)); }

  void KeepOwnMemory();
  void Wire();
  bool InitKernel();
  void ApplyOptions();
  void SaveOptions();
  // Runs `dialog` on a copy of the record; a save (1) stores it back.
  int EditOptions(const std::function<int(OptionsRecord&)>& dialog);
  bool RunInventory();
  void RunDiagnostics();
  bool HelpAllowed();
  void RunHelpViewer();
  void SaveDosScreen();
  void RestoreDosScreen();
  std::string MasterComspec();
  bool IsLinkOpen() { return hooks_.isLinkOpen ? hooks_.isLinkOpen() : link_.IsLinkOpen(); }
  void PrintToStdout(std::string_view text);
  void MemoryError();
  bool AskPath(std::string* dir);

  RkvHooks hooks_;
  pc::Memory& mem_;
  pc::Cpu& cpu_;
  uint16_t psp_;
  uint16_t data_;
  Screen screen_;
  Sound sound_;
  WindowManager windows_;
  OverlayFields block_;
  PickLists lists_;
  MenuSystem menus_;
  KeyReader keys_;
  PromptLine prompt_;
  Questions questions_;
  FieldEditor fields_;
  // Shared by the disk error handler and the file services, so it must be declared before both.
  DiskErrorFlag diskFlag_;
  DiskErrorHandler diskErrors_;
  FileServices files_;
  ServiceContext context_;
  ServiceDispatcher dispatcher_;
  OverlayLauncher launcher_;
  // Binds the link declared below; used only once the program runs.
  RemotePrinter remotePrinter_;
  PrintJob print_;
  ProgramRunner runner_;
  RemoteLink link_;
  ModemControl modem_;
  // The options file is saved where it was looked for at start, whatever
  // directory an overlay search moves programDirectory to later.
  std::string optionsPath_;
  // Mode, cursor and cells form one snapshot: SaveDosScreen fills all three together, and
  // RestoreDosScreen relies on them belonging to the same moment.
  uint8_t dosMode_ = 3;
  CursorPos dosCursor_{};
  std::array<uint8_t, kDosScreenBytes> dosCells_{};
};

void Rkv::KeepOwnMemory() {
  // DOS gave us its largest block; the overlays need the rest of it.
  dosapi::Resize(cpu_, psp_, L::kParagraphs);
  // Records and work areas start zeroed; the two stubs, laid down when
  // their owners were built, stay.
  mem_.FillFar(data_, 0, 0, L::kDispatcherStub);
  mem_.FillFar(data_, L::kPrintWork, 0, PrintJob::kWorkspaceBytes);
}

void Rkv::Wire() {
  ScreenHooks sh;
  sh.menuJumpPending = [this] { return menus_.GetMenuJump(); };
  sh.hideMouse = [this] { keys_.RemoveMouseCursor(); };
  sh.resetMouse = [this] { keys_.ResetMouse(); };

  print_.AttachTo(sh);
  screen_.SetHooks(sh);

  InputHooks ih;
  ih.menuJumpPending = [this] { return menus_.GetMenuJump(); };
  ih.jumpToLetter = [this](uint8_t letter) { return menus_.JumpForLetter(letter); };
  ih.jumpToBarColumn = [this](int column) { return menus_.JumpForBarClick(column); };
  ih.showHelp = [this] { RunHelpViewer(); };
  ih.soundOn = [this] { return windows_.options().sound != 0; };
  ih.controllerSession = [this] { return IsLinkOpen(); };
  ih.controllerBeep = [this] { link_.QueueCommand(link_code::kBeep); };
  ih.continuousRefresh = [this] { link_.SetRemoteRefresh(false); };
  keys_.SetHooks(ih);
  // A session that ends under the Online menu (or one of its dialogs)
  // closes it: its choices need the link.
  link_.onSessionEnded = [this] { keys_.CancelWait(); };

  MenuHooks mh;
  mh.getKey = [this] { return keys_.GetKey(); };
  mh.setPromptLine = [this](std::string_view text) { prompt_.SetPromptLine(text); };
  mh.chooseDisplayFormat = [this](int owner) { questions_.ChooseDisplayFormat(owner); };
  mh.linkRefresh = [this] { link_.SetRemoteRefresh(true); };
  lists_.SetHooks(mh);

  context_.screen = &screen_;
  context_.windows = &windows_;
  context_.sound = &sound_;
  context_.textBuffer = At(L::kTextBuffer);
  context_.fixedTexts = At(L::kFixedTexts);
  context_.overlayBlock = At(L::kBlock);
  // The interface works on the live block, a child's copy while it runs.
  block_.Follow(&context_.overlayBlock);
  keys_.FollowBlock(&context_.overlayBlock);

  ServiceTable& table = dispatcher_.table();
  WireNumbers(table, screen_, questions_);
  WireInput(table, keys_, fields_, questions_);
  WirePromptLine(table, prompt_, questions_);
  WireMenus(table, lists_, menus_, block_);
  WireFiles(table, files_);
  WirePrinting(table, print_);
  ChildServices children;
  children.showHelp = [this] { RunHelpViewer(); };
  children.runOverlay = [this](int overlay) { return launcher_.RunOverlay(overlay); };
  children.execProgram = [this](std::string_view line) { return launcher_.ExecProgram(line); };
  children.setRemoteRefresh = [this](bool on) {
    link_.SetRemoteRefresh(on);
    return IsLinkOpen();
  };
  children.endSessionForReboot = [this] {
    if (IsLinkOpen()) link_.EndSessionForReboot();
  };
  WireChildren(table, std::move(children));

  launcher_.SetDispatcher(dispatcher_.entry());
}

// Lays down the block and the options record and returns whether a valid options file was found.
// The order counts: the disk error handler goes in before the first file access, the DOS screen is
// saved before anything is drawn, and the options are in memory before ApplyOptions reads them
// back.
bool Rkv::InitKernel() {
  diskErrors_.Install(At(L::kDiskErrorStub));

  OverlayBlock block{};
  SetRecordAddress(block, kOptionsRecordEntry, At(L::kOptions));
  // These two entries together give the segment and offset of the scratch area.
  block.reserved32[0] = data_;
  block.reserved32[1] = L::kScratch;
  block.mainPsp = psp_;
  // programDirectory: the current drive and directory, "X:\DIR\".
  mem_.Write8(data_, L::kTextBuffer, 0);
  const pc::FarPtr dirAt{uint16_t(L::kTextBuffer + 1), data_};
  if (files_.GetCurrentDirectory(At(L::kTextBuffer), dirAt, sizeof block.programDirectory))
    SetFieldText(block.programDirectory, Upper(ReadText(mem_, dirAt, 60)));
  StoreBlock(block);

  optionsPath_ = Upper(std::string(FieldText(block.programDirectory)) + std::string(kIdString) +
                       ".OPT");
  const long read = files_.ReadWholeFile(optionsPath_, At(L::kOptions), sizeof(OptionsRecord));
  std::vector<uint8_t> bytes;
  // A count of zero or less leaves the vector empty, and LoadOptions then has no file content to
  // accept.
  if (read > 0) {
    bytes.resize(size_t(read));
    mem_.ReadFar(data_, L::kOptions, bytes.data(), bytes.size());
  }
  OptionsRecord options{};
  // A missing, unreadable or foreign file leaves the defaults, unsaved.
  const bool valid = LoadOptions(bytes, &options);
  // The file was read straight into this place, so storing the checked record also wipes out the
  // bytes of a file that was turned down.
  WriteRecord(mem_, At(L::kOptions), options);

  SaveDosScreen();
  print_.InitKernel();
  ApplyOptions();
  menus_.InitMenuColumns();
  keys_.ResetMouse();
  screen_.ResetToFullScreen();
  screen_.state().promptHold = 0;
  screen_.state().listReturn = 0;
  return valid;
}

// Runs at start-up and again as a hook of the program runner; each call replaces the earlier
// snapshot.
void Rkv::SaveDosScreen() {
  // The DOS screen, to put back at the end.
  pc::Regs r;
  r.SetAh(0x0F);
  cpu_.Int(0x10, r);
  // Bit 7 only records that the mode was set without clearing the screen, so it is dropped: 0x83
  // becomes 3.
  dosMode_ = uint8_t(r.Al() & 0x7F);
  // Read before the mode is set below, because a mode set moves the cursor to the top left corner.
  dosCursor_ = screen_.HardwareCursor();
  // Mode 7, monochrome text, is kept; any other mode becomes 3, so the interface always starts in
  // an 80-column text mode.
  const uint8_t textMode = dosMode_ == 7 ? 7 : 3;
  // With bit 7 set the BIOS keeps the screen memory, so the old text is still there to copy. The
  // second mode set, without the bit, then clears it.
  screen_.SetVideoMode(uint8_t(0x80 | textMode), false);
  screen_.CopyFromScreen(dosCells_);
  screen_.SetVideoMode(textMode, false);
  sound_.Silence();
}

// Each group of settings is taken as a run of kBytes bytes from a named field, so the fields of a
// group must stay next to each other in OptionsRecord and in the order FromOptionBytes expects.
void Rkv::ApplyOptions() {
  const OptionsRecord o = Options();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&o);
  screen_.SetScheme(ColourScheme::FromOptionBytes(
      std::span(bytes + offsetof(OptionsRecord, optionKeyColor), ColourScheme::kBytes)));
  windows_.SetOptions(WindowOptions::FromOptionBytes(
      std::span(bytes + offsetof(OptionsRecord, explodingWindows), WindowOptions::kBytes)));
}

void Rkv::SaveOptions() {
  // A disk error has had its prompt; the options in memory stay in force.
  files_.WriteWholeFile(optionsPath_, At(L::kOptions), sizeof(OptionsRecord));
}

int Rkv::EditOptions(const std::function<int(OptionsRecord&)>& dialog) {
  OptionsRecord o = Options();
  const int saved = dialog(o);
  // Any other answer drops the copy, so an abandoned dialog leaves the record as it was.
  if (saved == 1) WriteRecord(mem_, At(L::kOptions), o);
  return saved;
}

// Overlay 0 serves several purposes and takes its task from currentMenu, which is why the action
// is put there for the run. On false the overlay did not run, and the Config items keep their
// earlier state.
bool Rkv::RunInventory() {
  const uint8_t menu = block_.currentMenu();
  block_.SetCurrentMenu(kActionInventory);
  // The overlay is a program of its own, so these values are passed through the records in memory.
  mem_.Write16(data_, uint16_t(L::kMemoryMap + offsetof(MemoryMap, mainProgramPsp)), psp_);
  mem_.Write8(data_, uint16_t(L::kBlock + offsetof(OverlayBlock, showProgress)), 1);
  if (!launcher_.RunOverlay(0)) return false;
  block_.SetCurrentMenu(menu);
  const OverlayBlock block = Block();
  const EmsInfo ems = ReadRecord<EmsInfo>(mem_, At(L::kEmsInfo));
  const XmsInfo xms = ReadRecord<XmsInfo>(mem_, At(L::kXmsInfo));
  // All items are enabled first, so an item disabled after an earlier inventory comes back when
  // its reason is gone.
  for (int item = 0; item < kConfigItems; ++item) menus_.EnableMenuItem(kConfigMenu, item, true);
  for (int item : ConfigItemsToDisable(block, ems, xms))
    menus_.EnableMenuItem(kConfigMenu, item, false);
  return true;
}

bool Rkv::HelpAllowed() {
  // Unlike Block(), this reads the live block, so the conditions are those of the child when one
  // is running.
  const OverlayBlock b = ReadRecord<OverlayBlock>(mem_, context_.overlayBlock);
  const uint8_t mode = screen_.videoMode();
  // Modes 3 and 7 are 80-column text modes, which the 80-cell row saved by RunHelpViewer depends
  // on. A held prompt line, a set first byte of reserved42 or an active link also rules help out.
  return b.reserved42[0] == 0 && (mode == 3 || mode == 7) && screen_.state().promptHold == 0 &&
         b.linkActive == 0;
}

void Rkv::RunHelpViewer() {
  // F1: overlay 0 shows the topic in helpTopic; row 24 comes back after.
  if (!HelpAllowed()) return;
  std::array<uint16_t, 80> row{};
  for (int c = 0; c < 80; ++c) row[size_t(c)] = screen_.ReadCell(c, PromptLine::kRow);
  // Help can interrupt work that still needs currentMenu, so the value is only borrowed.
  const uint8_t menu = block_.currentMenu();
  block_.SetCurrentMenu(kActionHelpViewer);
  // The result is not tested: menu and row are put back whether or not the overlay ran.
  launcher_.RunOverlay(0);
  block_.SetCurrentMenu(menu);
  for (int c = 0; c < 80; ++c) screen_.WriteCell(c, PromptLine::kRow, row[size_t(c)]);
}

void Rkv::RunDiagnostics() {
  // The main menu afresh after every program run from its Other menu; the
  // menu state stays in the block between runs.
  for (int run = 0; run < kMaxDiagnosticRuns; ++run) {
    // Overlay 1 is the main menu; it returns when the user leaves it or picks a program to run.
    if (!launcher_.RunOverlay(1)) {
      questions_.ShowErrorLine(kOverlayLoadErrorLine);
      return;
    }
    const OverlayBlock b = Block();
    // Any value other than kMenuRunProgram means that the user has left the diagnostics.
    if (b.currentMenu != kMenuRunProgram) return;
    const int column = b.menuColumns[kRunProgramColumnEntry];
    // The inventory is repeated only when RunProgram returns 1. With any other result, as when the
    // user cancels, the loop goes straight back to the main menu.
    if (runner_.RunProgram(column, 1, b.keyResult, Options()) == 1 && !RunInventory()) {
      questions_.ShowErrorLine(kOverlayLoadErrorLine);
      return;
    }
  }
}

std::string Rkv::MasterComspec() {
  // The master environment the inventory found, else our own copy of it.
  const MemoryMap map = ReadRecord<MemoryMap>(mem_, At(L::kMemoryMap));
  for (int i = 0; i < kMemoryMapMaxEntries; ++i) {
    const MemoryMapEntry& e = map.entries[i];
    // The map holds linear addresses, and shifting right by 4 gives the segment: 0x0A340 becomes
    // 0x0A34. The limit of 1 MB keeps the result within 16 bits, since 0xFFFFF gives 0xFFFF.
    if (e.type == kEntryMasterEnvironment && e.start != 0 && e.start < 0x100000)
      return launcher_.EnvironmentValue("COMSPEC", uint16_t(e.start >> 4));
  }
  return launcher_.EnvironmentValue("COMSPEC");
}

void Rkv::RestoreDosScreen() {
  // If the mode is unchanged, it is set again without clearing and the saved cells are copied
  // back. Otherwise the old mode is set afresh with a cleared screen, as the cells were taken in a
  // different mode.
  if (dosMode_ == screen_.videoMode()) {
    screen_.SetVideoMode(uint8_t(0x80 | dosMode_), false);
    screen_.CopyToScreen(dosCells_);
  } else {
    screen_.SetVideoMode(dosMode_, false);
  }
  keys_.RemoveMouseCursor();
  // The cursor comes last because the mode sets above move it.
  screen_.SetHardwareCursor(dosCursor_);
}

void Rkv::PrintToStdout(std::string_view text) {
  // DOS can only write from the machine's memory, so the exec area is borrowed as a buffer. Text
  // longer than that area is cut off.
  const pc::FarPtr at = At(L::kExecArea);
  const size_t n = std::min<size_t>(text.size(), OverlayLauncher::kExecAreaSize);
  mem_.WriteFar(at.seg, at.off, text.data(), n);
  pc::Regs r;
  // Function 40h writes CX bytes to a handle; handle 1 is standard output, so redirection applies.
  r.SetAh(0x40);
  r.SetBx(1);
  r.SetCx(uint16_t(n));
  r.ds = at.seg;
  r.SetDx(at.off);
  cpu_.Int(0x21, r);
}

void Rkv::MemoryError() {
  screen_.ResetToFullScreen();
  screen_.SetAttribute(kErrorLineAttribute);
  screen_.FillCells(0, PromptLine::kRow, ' ', screen_.columns());
  screen_.PutText(0, PromptLine::kRow, kInsufficientMemoryText);
  keys_.Beep();
  PromptHold hold(prompt_);
  keys_.WaitAnyKey();
}

bool Rkv::AskPath(std::string* dir) {
  PromptHold hold(prompt_);
  prompt_.SetPromptLine(kEnterPathPrompt);
  keys_.Beep();
  screen_.ResetToFullScreen();
  // The field's own colour, not whatever the last drawing left current.
  screen_.UsePromptColor1();
  std::string text = *dir;
  if (fields_.EditText(kPathPromptColumn, PromptLine::kRow, kPathFieldWidth, text) == key::kEsc)
    return false;
  *dir = Upper(text);
  return true;
}

int Rkv::Run() {
  KeepOwnMemory();
  Wire();
  // Without a valid options file the record holds the defaults, which reach
  // the disk only when the user saves a setting.
  InitKernel();

  OverlayBlock block = Block();
  SetRecordAddress(block, kMemoryMapEntry, At(L::kMemoryMap));
  SetRecordAddress(block, kEmsInfoEntry, At(L::kEmsInfo));
  SetRecordAddress(block, kXmsInfoEntry, At(L::kXmsInfo));
  SetRecordAddress(block, kLogControlEntry, At(L::kLogControl));
  SetRecordAddress(block, kTestSettingsEntry, At(L::kTestSettings));
  SetRecordAddress(block, kBatchFileEntry, At(L::kBatchFile));

  const RkvSwitches switches = ParseSwitches(CommandTail(mem_, psp_));
  if (switches.help) {
    StoreBlock(block);
    block_.SetCurrentMenu(kActionCommandLineHelp);
    if (!launcher_.RunOverlay(0)) {
      // Not silently: say why there is no help.
      RestoreDosScreen();
      PrintToStdout("\r\nError loading overlay file.\r\n");
    }
    return 0;
  }
  ApplySwitches(switches, block);
  StoreBlock(block);
  if (switches.noSnow) {
    context_.noSnow = true;
    screen_.SetVideoMode(screen_.videoMode(), true);
  }

  block_.SetCurrentMenu(0);
  SetHelpTopic(block_, "MAIN", 0);
  ShowStartupScreen(screen_, windows_, kProductName, kVersionText);
  if (!RunInventory()) {
    RestoreDosScreen();
    PrintToStdout("\r\nError loading overlay file.\r\n");
    return 0;
  }

  LogControl log{};
  SetFieldText(log.fileName, LogFilePath(FieldText(Block().programDirectory)));
  AllocateLogBuffer(cpu_, log);
  WriteRecord(mem_, At(L::kLogControl), log);

  {
    const MemoryMap map = ReadRecord<MemoryMap>(mem_, At(L::kMemoryMap));
    uint32_t highest = map.areaEnd[kAreaProgram];
    if (highest == 0) {
      // No memory map came back: the BIOS memory size stands in.
      pc::Regs r;
      cpu_.Int(0x12, r);
      highest = uint32_t(r.Ax()) * 1024u - 1u;
    }
    WriteRecord(mem_, At(L::kTestSettings),
                DefaultTestSettings(Block(), highest, ReadRecord<EmsInfo>(mem_, At(L::kEmsInfo)),
                                    ReadRecord<XmsInfo>(mem_, At(L::kXmsInfo))));
  }

  WaitToBegin(keys_, prompt_);

  SessionHooks hooks;
  hooks.saveOptions = [this] { SaveOptions(); };
  hooks.isLinkOpen = [this] { return IsLinkOpen(); };
  hooks.runDiagnostics = [this] { RunDiagnostics(); };
  hooks.endSession = [this] {
    if (hooks_.endSession) return hooks_.endSession();
    link_.EndSession(false);
  };
  hooks.dialController = [this](int x, int y) { return modem_.DialController(x, y, Options()); };
  hooks.answerController = [this](int x, int y) { return modem_.AnswerController(x, y, Options()); };
  hooks.returnToMenu = [this](bool value) { link_.session().returnToMenu = value ? 1 : 0; };
  // The Offline menu saves the options file after either of these.
  hooks.modemSettings = [this](int x, int y) {
    return EditOptions([&](OptionsRecord& o) {
      return ModemSettingsDialog(lists_, prompt_, fields_, x, y, o);
    });
  };
  hooks.siteSettings = [this](int x, int y) {
    return EditOptions([&](OptionsRecord& o) {
      return SiteSettingsDialog(lists_, prompt_, fields_, x, y, o);
    });
  };
  hooks.screenSettings = [this](int x, int y) {
    ScreenSettingsDialog(lists_, prompt_, x, y, link_.session(), [this] { link_.ClearShadow(); });
  };
  hooks.optionsChanged = [this] { ApplyOptions(); };
  DosTransferDisk transferDisk(files_, mem_, cpu_);
  FileTransfer transfer(link_, transferDisk, screen_, windows_, fields_, keys_, questions_);
  hooks.fetchFilesFromController = [&transfer] { transfer.FetchFilesFromController(); };
  hooks.sendFilesToController = [&transfer] { transfer.SendFilesToController(); };
  SessionMenus session(keys_, prompt_, lists_, menus_, questions_, At(L::kOptions),
                       std::move(hooks));
  session.Run();

  RestoreDosScreen();
  return 0;
}

}  // namespace

int RunRkv(pc::ProgramEnv& env, RkvHooks hooks) {
  Rkv rkv(env, std::move(hooks));
  return rkv.Run();
}

}  // namespace kv
