#pragma once
// The interfaces through which modules, dialogs and lists of both programs talk
// to each other. Slot order matters: module libraries are built apart from the
// programs and reach each other only through these tables.

#include <windows.h>

#include "StrelGuids.h"

#define STREL_CALL STDMETHODCALLTYPE

struct IStrelAppModule;

// The registry of modules.
struct IStrelSoftBus {
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;  // E_NOTIMPL always
    virtual ULONG STREL_CALL AddRef() = 0;                                    // 1: no count kept
    virtual ULONG STREL_CALL Release() = 0;                                   // destroys the bus
    virtual HRESULT STREL_CALL InitModules() = 0;
    virtual HRESULT STREL_CALL UninitModules() = 0;
    virtual HRESULT STREL_CALL RegisterModule(REFGUID moduleId, IStrelAppModule* module, HMODULE library) = 0;
    virtual HRESULT STREL_CALL QueryModule(REFGUID moduleId, IStrelAppModule** out) = 0;
};

// The module contract. Modules keep no reference counts: AddRef gives 0 and
// Release deletes.
struct IStrelAppModule {
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;
    virtual ULONG STREL_CALL AddRef() = 0;
    virtual ULONG STREL_CALL Release() = 0;
    virtual HRESULT STREL_CALL SetBus(IStrelSoftBus* bus) = 0;
    virtual HRESULT STREL_CALL SetId(REFGUID moduleId) = 0;
    virtual HRESULT STREL_CALL Initialize() = 0;
    virtual HRESULT STREL_CALL Uninitialize() = 0;
    virtual HRESULT STREL_CALL Reserved7() = 0;
};

// What a module library's factory object offers; no QueryInterface part.
struct IModuleEnumerator {
    enum { kMaxModules = 32 };
    virtual HRESULT STREL_CALL CreateModule(GUID moduleId, IStrelAppModule** out) = 0;
    virtual HRESULT STREL_CALL Reserved2() = 0;
    // `ids` holds *count entries on entry; *count becomes the number filled.
    virtual HRESULT STREL_CALL GetModuleIds(GUID* ids, int* count) = 0;
};

// Every skinned dialog and list control.
struct IStrelAppModuleView {
    virtual LRESULT STREL_CALL OnViewNotify(HWND window, UINT codeOrMessage, WPARAM wParam, LPARAM lParam) = 0;
    // `nameOrCode` is a list of control names, or VIEW_RELAYOUT cast to a pointer.
    virtual HRESULT STREL_CALL UpdateView(IStrelAppModuleView* sender, LPCWSTR nameOrCode) = 0;
    virtual HWND STREL_CALL GetHwnd() = 0;
    virtual HRESULT STREL_CALL GetName(LPWSTR buffer, int length) = 0;
    virtual HRESULT STREL_CALL DestroyView() = 0;
};

// The skin library's command message and the view codes.
enum : UINT {
    WM_SKINCOMMAND = 0x87D0,
    VIEW_RELAYOUT = 0x87D2,     // re-apply the view's own skin layout
    VIEW_PRETRANSLATE = 0x87D3, // lParam is a MSG* to pre-translate
    VIEW_REANCHOR = 5,          // the parent's WM_SIZE
};

// A module that creates and owns the embedded views of the skin.
struct IStrelAppModuleUICtrl {
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;
    virtual ULONG STREL_CALL AddRef() = 0;
    virtual ULONG STREL_CALL Release() = 0;
    virtual HRESULT STREL_CALL CreateControl(LPCWSTR name, HWND parent, const RECT* rect, LPCWSTR parameter,
                                             IStrelAppModuleView** out) = 0;
    virtual HRESULT STREL_CALL DestroyControl(IStrelAppModuleView* view) = 0;
    virtual HRESULT STREL_CALL Reserved5(LPARAM argument) = 0;
    virtual HRESULT STREL_CALL AttachView(IStrelAppModuleView* view) = 0;
    virtual HRESULT STREL_CALL DetachView(IStrelAppModuleView* view) = 0;
};

// The record that skinned dialogs and lists pass with ICommandExecutive::Execute.
// Text pointers in value and data are the sender's, valid during the call only.
struct CommandArgs {
    HWND sender;
    LONG x;
    LONG y;
    LONG_PTR value;
    LONG_PTR data;
    LONG kind;  // 13 for an edit change
};

// A module or dialog that keeps command items and runs commands by control name.
struct ICommandExecutive {
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;
    virtual ULONG STREL_CALL AddRef() = 0;
    virtual ULONG STREL_CALL Release() = 0;
    virtual int STREL_CALL GetItemEnabled(LPCWSTR name) = 0;
    // which 2 gives the address of the item's text, anything else its state; -1 for an unknown name.
    virtual LONG_PTR STREL_CALL GetItemValue(LPCWSTR name, int which) = 0;
    virtual HRESULT STREL_CALL Execute(LPCWSTR name, int parameter, CommandArgs* args) = 0;
    virtual HRESULT STREL_CALL HandleKey(UINT virtualKey, WPARAM reserved1, LPARAM reserved2) = 0;
    virtual ~ICommandExecutive() {}
    // `out` holds at least 260 characters.
    virtual LPWSTR STREL_CALL GetItemText(LPWSTR out, LPCWSTR name) = 0;
    virtual int STREL_CALL SetItemEnabled(LPCWSTR name, int value, int notify) = 0;
    virtual int STREL_CALL SetItemState(LPCWSTR name, int value, int notify) = 0;
    virtual int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int notify) = 0;
    virtual int STREL_CALL FindItem(LPCWSTR name) = 0;
};

// Brings a window's controls in line with its owner's command items.
struct IUIOperation {
    // `names`: control names separated by commas, empty for all.
    virtual HRESULT STREL_CALL UpdateItems(LPCWSTR names) = 0;
    virtual HRESULT STREL_CALL RefreshWindow() = 0;
    virtual BOOL STREL_CALL PreTranslateMessage(MSG* message) = 0;
};

// The events of a list control, passed to the page that owns it.
struct StrelEvent {
    enum Code { DoubleClick = 0, KeyDown = 2, RightButton = 3, Click = 4, CheckChanged = 5, LabelEditEnded = 6 };
    LONG code;
    LONG_PTR a;
    LONG_PTR b;
    LONG_PTR c;
};

struct IStrelEventSink {
    virtual HRESULT STREL_CALL OnEvent(StrelEvent event) = 0;
};
