#pragma once
// A skinned slider.

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinSlider : public CSkinControl {};

}  // namespace nsSkin
