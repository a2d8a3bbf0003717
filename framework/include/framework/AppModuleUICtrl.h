#pragma once
// The default part of a module that creates and owns views. QueryInterface,
// AddRef and Release are the owning module's; CreateControl is its own.

#include "StrelInterfaces.h"

template <class Owner>
class CAppModuleUICtrlBaseT : public IStrelAppModuleUICtrl {
public:
    HRESULT STREL_CALL DestroyControl(IStrelAppModuleView* view) override {
        if (!view) return E_POINTER;
        wchar_t name[128] = {};
        HRESULT result = view->GetName(name, 128);
        if (FAILED(result)) return result;
        return view->DestroyView();
    }
    HRESULT STREL_CALL Reserved5(LPARAM) override { return S_OK; }
    HRESULT STREL_CALL AttachView(IStrelAppModuleView*) override { return E_NOTIMPL; }
    HRESULT STREL_CALL DetachView(IStrelAppModuleView*) override { return E_NOTIMPL; }
};
