#pragma once
// The Test Settings dialog: passes, pause mode, the serial baud-rate limit
// and the four memory test ranges with their "All memory" flags, each row
// enabled only where it applies; and the rules that keep the ranges sound.
#include <cstdint>

#include "overlay/client/service_client.h"
#include "overlay/records/test_settings.h"
#include "tests/test_catalogue.h"

namespace kv {

enum MemoryKind : int {
  kNoMemoryKind = 0,
  kBaseKind = 1,
  kExtendedKind = 2,
  kEmsKind = 3,
  kXmsKind = 4,
  kAllMemoryKinds = 5,
};

// Left and Right on the passes, pause and baud rows.
uint32_t PassesLeft(uint32_t passes);
uint32_t PassesRight(uint32_t passes);
uint32_t BaudLeft(uint32_t baud);
uint32_t BaudRight(uint32_t baud);

// Ranges rounded down to 16 KB; a start above its end becomes end - 16
// (0 at the least).
void NormaliseRanges(TestSettings& settings);
// A typed value for row 3..10 (base start .. XMS end), limited as the
// dialog limits it; clears the kind's "All memory" flag.
void ApplyTypedRange(TestSettings& settings, int row, uint32_t value, uint32_t baseLimitKb);
// F2: toggles the kind's flag; switching it on resets the kind's range.
void ToggleAllMemory(TestSettings& settings, const MachineFacts& facts, int kind);
// Whether a memory kind exists on the machine.
bool MemoryKindExists(const MachineFacts& facts, int kind);

// Answers 1 when saved (the settings fields are then changed), 0 when
// cancelled or print only. `rowOffset` moves the window down.
int EditTestSettings(ServiceClient& client, const MachineFacts& facts, TestSettings& settings, int rowOffset,
                     bool baudRow, int memoryKind, bool checkAvailability, bool printOnly);

}  // namespace kv
