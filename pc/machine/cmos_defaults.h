#pragma once
#include "pc/profile/profile.h"

namespace pc {

class CmosRtc;

// Fills a blank CMOS the way the machine's setup program leaves it for the
// configured hardware, with a valid checksum.
void WriteCmosDefaults(CmosRtc& cmos, const Profile& profile);

}  // namespace pc
