#pragma once
// A skinned edit.

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinEdit : public CSkinControl {};

}  // namespace nsSkin
