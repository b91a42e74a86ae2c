#pragma once
#include <string>
#include <vector>

#include "pc/profile/profile.h"

namespace pc {

class Machine;
class DiskDrives;
namespace dos {
class Dos;
}

// Every fault of the profile must parse and name something this machine has.
bool CheckFaults(const Profile& profile, std::string* error);
// Faults that change what the hardware is (no slave PIC, no C0h table).
void ApplyProfileFaults(Profile& profile);
// Sets the faults on the freshly built devices (again after each reset).
void ApplyFaults(Machine& machine, const std::vector<std::string>& faults);

// Faults of the INT 13h drives (once, when the drives are built: the
// first-attempt faults must not come back at a reset).
void ApplyDiskFaults(DiskDrives& disks, const std::vector<std::string>& faults);

// Faults that need DOS running: drives, the memory cap, EXEC errors.
void ApplyDosFaults(Machine& machine, const std::vector<std::string>& faults);
// The same on a DOS built apart from the machine's own boot (tests, tools).
void ApplyDosFaults(dos::Dos& dos, const std::vector<std::string>& faults);

}  // namespace pc
