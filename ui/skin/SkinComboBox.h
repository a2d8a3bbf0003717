#pragma once
// A skinned combo box.

#include <string>

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinComboBox : public CSkinControl {
public:
    virtual int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    virtual std::wstring GetItemText(int index) const {
        LRESULT length = SendMessage(CB_GETLBTEXTLEN, index);
        if (length < 0) return L"";
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        LRESULT copied = SendMessage(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        return text;
    }
};

}  // namespace nsSkin
