// A module library for the framework's tests: its modules report every call to
// the test program, which also decides what Initialize returns and how many
// modules the library enumerates.
#include <windows.h>

#include <cstdio>
#include <string>

#include "framework/StrelSoftBus.h"

#ifndef TEST_LIBRARY
#error TEST_LIBRARY names the library
#endif
#ifndef TEST_MODULE_COUNT
// The number of modules when the test program does not decide it; with 0 the library enumerates
// none.
#define TEST_MODULE_COUNT 0
#endif

namespace {

// Signatures of the functions the test program exports. They have to agree with it in calling
// convention and parameters, because the lookup by name checks neither.
typedef void(__cdecl* RecordProc)(const char*);
typedef HRESULT(__cdecl* ResultProc)(const char*);
typedef int(__cdecl* CountProc)(const char*, int);

template <class Proc>
Proc FromTestProgram(const char* name) {
    // A null module name means the running program, not this library, so the functions must be
    // exported by the executable itself. The result is null when the export is absent.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(nullptr), name)));
}

void Record(const std::string& what) {
    // Without the export the call is dropped, so the library also works in a program that does not
    // listen.
    if (auto record = FromTestProgram<RecordProc>("StrelTestRecord")) record(what.c_str());
}

HRESULT InitResult(const std::string& module) {
    auto result = FromTestProgram<ResultProc>("StrelTestInitResult");
    return result ? result(module.c_str()) : S_OK;
}

// The id is made from the first letter of the library's name and the index plus one. For a library
// "A", index 0 gives a first field of 0x5E570041 and a last byte of 1. Libraries with the same
// first letter would share their ids.
GUID ModuleId(int index) {
    GUID id = {0x5E570000u + static_cast<unsigned>(TEST_LIBRARY[0]), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    id.Data4[7] = static_cast<unsigned char>(index + 1);
    return id;
}

class TestModule : public CStrelAppModuleBase {
public:
    explicit TestModule(std::string name) : m_name(std::move(name)) {}
    // Reported from the destructor, so the entry marks the real end of the object and not merely a
    // dropped reference.
    ~TestModule() override { Record("release " + m_name); }
    HRESULT STREL_CALL Initialize() override {
        // The call is recorded before the result is asked for, so a start that is made to fail
        // still appears in the record.
        Record("init " + m_name);
        return InitResult(m_name);
    }
    HRESULT STREL_CALL Uninitialize() override {
        Record("uninit " + m_name);
        return S_OK;
    }

protected:
    std::string m_name;
};

class TestFactory : public TestModule, public IModuleEnumerator {
public:
    TestFactory() : TestModule(std::string(TEST_LIBRARY) + ".factory") {}
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
#ifndef TEST_NO_ENUMERATOR
        // Building with TEST_NO_ENUMERATOR removes this branch, which gives a factory that cannot
        // enumerate its modules.
        if (strel::SameGuid(iid, strel::IID_IModuleEnumerator)) {
            *out = static_cast<IModuleEnumerator*>(this);
            return S_OK;
        }
#endif
        return E_NOINTERFACE;
    }
    HRESULT STREL_CALL CreateModule(GUID id, IStrelAppModule** out) override {
        // The count is asked for again on each call, so an id is accepted only while its index
        // lies below the count the test program gives now.
        for (int i = 0; i < Count(); ++i) {
            if (strel::SameGuid(id, ModuleId(i))) {
                char name[64];
                // Gives names such as "A.m0", by which the test program tells the modules apart in
                // its record.
                std::snprintf(name, sizeof name, "%s.m%d", TEST_LIBRARY, i);
                *out = new TestModule(name);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT STREL_CALL Reserved2() override { return E_NOTIMPL; }
    HRESULT STREL_CALL GetModuleIds(GUID* ids, int* count) override {
        int n = Count();
        // A negative count from the test program makes the enumeration itself fail.
        if (n < 0) return E_FAIL;
        // On entry the count is the room in the caller's array, on return the number written. With
        // room for 2 and 3 modules, two ids are written and the answer is still S_OK.
        if (n > *count) n = *count;
        for (int i = 0; i < n; ++i) ids[i] = ModuleId(i);
        *count = n;
        return S_OK;
    }

private:
    static int Count() {
        auto count = FromTestProgram<CountProc>("StrelTestModuleCount");
        // The built-in number is passed along, so the test program can return it unchanged for
        // libraries it does not want to alter.
        return count ? count(TEST_LIBRARY, TEST_MODULE_COUNT) : TEST_MODULE_COUNT;
    }
};

}  // namespace

extern "C" IStrelAppModule* STREL_CALL TestModuleFactory() {
#ifdef TEST_NULL_FACTORY
    return nullptr;
#else
    return new TestFactory;
#endif
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // Recorded when the library leaves the process, which lets a test see whether its modules were
    // released before that.
    if (reason == DLL_PROCESS_DETACH) Record(std::string("unload ") + TEST_LIBRARY);
    return TRUE;
}
