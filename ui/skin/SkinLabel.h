#pragma once
// A skinned label.

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinLabel : public CSkinControl {};

}  // namespace nsSkin
