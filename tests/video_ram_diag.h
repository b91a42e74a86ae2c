#pragma once
// The Video RAM subgroup of the Memory group: each adapter's frame buffer
// in the mode that shows it (MDA and CGA text, CGA graphics, EGA and VGA
// planes through the sequencer and graphics controller, MCGA's 256-colour
// buffer), written and verified with patterns.
#include <cstdint>
#include <functional>

#include "tests/memory_diag.h"

namespace kv {

// Paragraphs [startPara, endPara) in steps of 1 KB: every byte takes and
// gives back twelve patterns and is left holding (p + offset) mod 250.
// False at the first byte that reads back wrong.
bool CheckFrameBuffer(pc::Memory& memory, uint16_t startPara, uint16_t endPara);

// Selects EGA/VGA plane `plane` for reading and writing.
void SelectPlane(pc::Ports& ports, int plane);

// The subgroup: tests 1 to 6.
void VideoRamSubgroup(TestRunner& runner, ChunkMachine& machine, const std::function<void(uint32_t)>& waitMs);

}  // namespace kv
