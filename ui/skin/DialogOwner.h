#pragma once
// What a program's dialog asks of the module that owns it: the state and text
// of the command items its controls follow, and the module bus through which it
// reaches the other modules. The dialog finds its owner behind its executor.

#include "framework/StrelInterfaces.h"

namespace nsSkin {

class IDialogOwner {
public:
    virtual ~IDialogOwner() = default;
    virtual int STREL_CALL SetItemState(LPCWSTR name, int value, int notify) = 0;
    virtual int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int notify) = 0;
    virtual IStrelSoftBus* GetBus() const = 0;
};

}  // namespace nsSkin
