// Our stand-in for the version library: the factory object is the library's
// module and answers the version service.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "framework/FileVersion.h"
#include "framework/ModuleDir.h"
#include "framework/OutsideServices.h"
#include "StandInLibrary.h"

namespace {

// One object is both the module and the version service. GetString looks a name up through Value,
// which prefers a stored entry over the built-in answers. As in the settings module, references
// are not counted.
class CTessalyModule : public CStrelAppModuleBase, public ITessalyService {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!strel::SameGuid(iid, strel::IID_ITessalyService)) return E_NOINTERFACE;
        *out = static_cast<ITessalyService*>(this);
        return S_OK;
    }
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return CStrelAppModuleBase::Release(); }

    HRESULT STREL_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT STREL_CALL Reserved5() override { return E_NOTIMPL; }
    // On success the caller owns the string and must free it with SysFreeString. The output is
    // null on every failure, and an unknown name fails just like one whose value is empty.
    HRESULT STREL_CALL GetString(LPCWSTR name, BSTR* out, int) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!name) return E_INVALIDARG;
        std::wstring value = Value(name);
        if (value.empty()) return E_INVALIDARG;
        *out = ::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::wstring Value(LPCWSTR name) {
        std::wstring file = GetModuleDir(StandInLibrary(), true) + L"Tessaly.dll.cfg";
        std::vector<wchar_t> stored(32768, 0);
        ::GetPrivateProfileStringW(L"Values", name, L"", stored.data(), static_cast<DWORD>(stored.size()), file.c_str());
        // A stored entry overrides the built-in values, Version included.
        if (stored[0]) return stored.data();
        if (_wcsicmp(name, L"LocalHelp") == 0) return L"Help\\Dovrane.chm";
        if (_wcsicmp(name, L"Version") == 0) {
            wchar_t program[MAX_PATH] = {};
            wchar_t version[32] = {};
            // A null module means the running executable. The call returns the full buffer size
            // when the path was cut, so only a smaller, non-zero length is used.
            DWORD n = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
            if (n && n < MAX_PATH && GetFileVersionString(program, version, 32)) return version;
        }
        return std::wstring();
    }
};

}  // namespace

extern "C" IStrelAppModule* STREL_CALL TessalyModuleFactory() { return NewStandInModule<CTessalyModule>(); }
