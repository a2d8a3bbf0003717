#pragma once

namespace nsSkin {

// A small code for the running system: 8 Windows XP, 9 Vista to 8 (see the .cpp for the rest).
int GetOsVersionCode();

}  // namespace nsSkin
