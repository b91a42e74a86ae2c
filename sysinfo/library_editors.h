#pragma once
// The full-window editors of the computer-type and POS libraries, opened
// from the main menu's Settings menu.
#include <string_view>

#include "overlay/client/service_client.h"

namespace kv {

inline constexpr char kLoadingLibrary[] = "Loading library, please wait...";
inline constexpr char kComputerLibraryHeading[] =
    "Description                    BIOS Date   Model  Submodel  Revision";
inline constexpr char kComputerLibraryTitle[] = "Computer Type Library";
inline constexpr char kPosLibraryHeading[] = "I.D.   Description";
inline constexpr char kPosLibraryTitle[] = "POS Library";
inline constexpr char kLibraryPrompt[] =
    "\263\030\031 Select entry\263Ins Insert line\263Del Delete line\263End Save";

// Windows at (column, row), whole-screen. End saves and leaves (a failed
// save says so and stays), Esc leaves without saving.
void EditComputerTypeLibrary(ServiceClient& c, std::string_view programDirectory, int column, int row);
void EditPosLibrary(ServiceClient& c, std::string_view programDirectory, int column, int row);

}  // namespace kv
