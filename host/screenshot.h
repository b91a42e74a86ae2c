#pragma once
#include <string>

#include "host/console_font.h"
#include "host/view.h"
#include "host/png_writer.h"

namespace host {

// The screen as the monitor shows it: a text mode in the font's 8-pixel
// cells with the 16 text colours (through the palette on EGA and later) (blinking characters in their visible
// phase, the cursor as an underline), a graphics mode pixel for pixel
// through the adapter's palette. `font` may be null for graphics.
Picture RenderScreen(const ScreenView& screen, const ConsoleFont* font);

// RenderScreen into a PNG file; the font is loaded for text modes only.
bool Screenshot(const ScreenView& screen, const std::string& path, std::string* error);

}  // namespace host
