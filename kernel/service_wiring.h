#pragma once
// Hands each subsystem's services to the INT FEh table. One function per
// subsystem; each Sets the handlers of the numbers that subsystem serves,
// so RKV wires a subsystem once it has built it. The handlers keep
// references: the parts must outlive the table.
#include <functional>
#include <string_view>

#include "kernel/service_table.h"

namespace kv {

class FieldEditor;
class PrintJob;
class FileServices;
class KeyReader;
class MenuSystem;
class OverlayFields;
class PickLists;
class PromptLine;
class Questions;

// 12, 17..22, 75, 119: the display format and number output.
void WireNumbers(ServiceTable& table, Screen& screen, Questions& questions);
// 26..35, 72, 76, 93, 95, 106/107, 129: keys, mouse, field editors and the
// questions that wait for an answer.
void WireInput(ServiceTable& table, KeyReader& keys, FieldEditor& fields, Questions& questions);
// 39, 40, 71, 117, 120, 121: the prompt line.
void WirePromptLine(ServiceTable& table, PromptLine& prompt, Questions& questions);
// 36..38, 41..44, 66, 68, 69, 91, 92, 116, 122, 126, 128: pick lists,
// scrolling lists, the menu bar and its pull-downs, help topics.
void WireMenus(ServiceTable& table, PickLists& lists, MenuSystem& menus, OverlayFields& block);
// 47..65: the main program's file services.
void WireFiles(ServiceTable& table, FileServices& files);
// 81..85, 124: print echo, print jobs, window printing and one-line jobs.
void WirePrinting(ServiceTable& table, PrintJob& job);

// What the children services ask of the main program.
struct ChildServices {
  std::function<void()> showHelp;                             // 67
  std::function<bool(int overlay)> runOverlay;                // 123
  std::function<uint16_t(std::string_view line)> execProgram;  // 125: DOS error or 0
  std::function<bool(bool atConfiguredRate)> setRemoteRefresh;  // 131: the link is open
  // 73: a child about to reset the machine ends the session first, so the
  // Controller is told; returns when no session was open.
  std::function<void()> endSessionForReboot;
};
// 67, 73, 123, 125, 131.
void WireChildren(ServiceTable& table, ChildServices children);

}  // namespace kv
