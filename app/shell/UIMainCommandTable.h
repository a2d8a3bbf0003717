/*
 * Keeps the enabled flag, state and text of named controls in one global table and runs the
 * handler behind a name. The template reaches the rows through FindItem, which ignores letter case
 * and takes the first match; Execute searches by itself because it needs a row with a handler. The
 * setters change the table alone and ignore their last argument, so refreshing the window that
 * shows the control is a separate step.
 */
#pragma once
// The command items of the main window and of every page and dialog that has the
// main module as its executor: one row per control name, so a control has one
// state in every window that shows it.

#include <windows.h>

#include "framework/StrelInterfaces.h"

class CUIMain;

struct CommandItem {
    typedef int (CUIMain::*Handler)(LPCWSTR name, int parameter, CommandArgs* args);
    const wchar_t* name;
    volatile LONG enabled;
    volatile LONG state;
    // SetItemText cuts longer text to 259 characters and the terminator.
    wchar_t text[260];
    Handler handler;
};

extern CommandItem UIMainCommandTable[];
extern const int UIMainCommandTableSize;

// The executor over the table. Owner's QueryInterface, AddRef and Release serve.
template <class Owner>
class CAppModuleCmdExecBaseT : public ICommandExecutive {
public:
    int STREL_CALL GetItemEnabled(LPCWSTR name) override {
        int at = FindItem(name);
        return at < 0 ? 0 : UIMainCommandTable[at].enabled;
    }
    // With `which` 2 the result is the address of the row's own text buffer, so a later
    // SetItemText shows through it; other values give the state. An unknown name gives -1.
    LONG_PTR STREL_CALL GetItemValue(LPCWSTR name, int which) override {
        int at = FindItem(name);
        if (at < 0) return -1;
        if (which == 2) return reinterpret_cast<LONG_PTR>(UIMainCommandTable[at].text);
        return UIMainCommandTable[at].state;
    }
    HRESULT STREL_CALL Execute(LPCWSTR name, int parameter, CommandArgs* args) override {
        // Rows without a handler are passed over, so a later row of the same name can still
        // answer. Handlers are members of CUIMain, so Owner must be that class or derive from it.
        for (int i = 0; i < UIMainCommandTableSize; ++i) {
            const CommandItem& row = UIMainCommandTable[i];
            if (row.handler && SameName(row.name, name))
                return (static_cast<Owner*>(this)->*row.handler)(name, parameter, args);
        }
        return E_NOTIMPL;
    }
    HRESULT STREL_CALL HandleKey(UINT, WPARAM, LPARAM) override { return 1; }
    LPWSTR STREL_CALL GetItemText(LPWSTR out, LPCWSTR name) override {
        int at = FindItem(name);
        if (out) lstrcpynW(out, at < 0 ? L"" : UIMainCommandTable[at].text, 260);
        return out;
    }
    int STREL_CALL SetItemEnabled(LPCWSTR name, int value, int) override {
        int at = FindItem(name);
        if (at < 0) return 0;
        ::InterlockedExchange(&UIMainCommandTable[at].enabled, value);
        return 1;
    }
    int STREL_CALL SetItemState(LPCWSTR name, int value, int) override {
        int at = FindItem(name);
        if (at < 0) return 0;
        ::InterlockedExchange(&UIMainCommandTable[at].state, value);
        return 1;
    }
    int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int) override {
        int at = FindItem(name);
        if (at < 0 || !text) return 0;
        if (::lstrcmpiW(UIMainCommandTable[at].text, text) != 0) lstrcpynW(UIMainCommandTable[at].text, text, 260);
        return 1;
    }
    int STREL_CALL FindItem(LPCWSTR name) override {
        for (int i = 0; i < UIMainCommandTableSize; ++i)
            if (SameName(UIMainCommandTable[i].name, name)) return i;
        return -1;
    }

private:
    static bool SameName(const wchar_t* a, const wchar_t* b) { return a && b && ::lstrcmpiW(a, b) == 0; }
};
