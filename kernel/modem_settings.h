#pragma once
// The modem settings dialog of the Offline menu: connection mode, port,
// IRQ, speed, and in automatic mode the dialling type and the modem's
// initialisation command, edited on a working copy of the options record
// and written back only on Enter.
#include <cstdint>

#include "overlay/records/options_record.h"
#include "ui/fields.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"

namespace kv {

inline constexpr char kArrowsSavePrompt[] = "\263Arrows change option\263Enter Save";
inline constexpr uint32_t kLowestBaud = 150;
inline constexpr uint32_t kHighestBaud = 153600;

// Right (+1) doubles, Left (-1) halves, wrapping 153600 <-> 150.
uint32_t StepModemBaud(uint32_t baud, int step);
// Right (+1) and Left (-1) on the port (COM1..COM4) and on the IRQ (2..7).
uint16_t StepModemPort(uint16_t port, int step);
uint16_t StepModemIrq(uint16_t irq, int step);

// Opens the dialog at (x, y): 1 when saved with Enter (the working copy
// written back into `options`), 0 on Esc with `options` unchanged.
int ModemSettingsDialog(PickLists& lists, PromptLine& prompt, FieldEditor& fields, int x, int y,
                        OptionsRecord& options);

}  // namespace kv
