#pragma once
// A skinned progress bar.

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinProgress : public CSkinControl {};

}  // namespace nsSkin
