#pragma once
// A skinned list box.

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinListBox : public CSkinControl {};

}  // namespace nsSkin
