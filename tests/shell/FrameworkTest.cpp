// The module bus and the loading of module libraries, with test libraries
// whose modules report every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "framework/StrelSoftBus.h"

namespace {

// One log shared by the test libraries and the modules defined here, so its order shows how calls
// from different modules follow each other. Like the two maps below it outlives a test; SetUp
// empties all three.
std::vector<std::string> g_calls;
std::map<std::string, HRESULT> g_initResults;
std::map<std::string, int> g_moduleCounts;

}  // namespace

// Reached by the test module libraries through the program's export table.
extern "C" __declspec(dllexport) void __cdecl StrelTestRecord(const char* what) { g_calls.push_back(what); }
extern "C" __declspec(dllexport) HRESULT __cdecl StrelTestInitResult(const char* module) {
    auto found = g_initResults.find(module);
    return found == g_initResults.end() ? S_OK : found->second;
}
extern "C" __declspec(dllexport) int __cdecl StrelTestModuleCount(const char* library, int builtIn) {
    auto found = g_moduleCounts.find(library);
    return found == g_moduleCounts.end() ? builtIn : found->second;
}

namespace {

using Calls = std::vector<std::string>;

const GUID kAlphaId = {0xA1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kBetaId = {0xB2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const GUID kMainId = {0xC3, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

std::wstring Library(const wchar_t* name) { return shelltest::ProbeFolder() + name + L".dll"; }

// GetModuleHandleW takes no reference, so asking does not itself keep the library loaded.
bool IsLoaded(const wchar_t* name) { return ::GetModuleHandleW(Library(name).c_str()) != nullptr; }

// A module of the program itself, as CUIMain is.
class ProgramModule : public CStrelAppModuleBase {
public:
    // Logged from the destructor, so "release Main" stands for the object really being deleted.
    ~ProgramModule() override { g_calls.push_back("release Main"); }
    HRESULT STREL_CALL Initialize() override {
        g_calls.push_back("init Main");
        return StrelTestInitResult("Main");
    }
    HRESULT STREL_CALL Uninitialize() override {
        g_calls.push_back("uninit Main");
        return S_OK;
    }
};

// The main program's pattern: two libraries, then a module of its own.
class TestApplication : public CStrelApplication {
public:
    std::wstring second = L"Beta";
    bool LoadModules(IStrelSoftBus* bus) override {
        // The first failure ends loading: with a broken second library Main is never registered,
        // while Alpha's modules already are.
        if (!LoadModuleLibrary(bus, kAlphaId, Library(L"Alpha").c_str())) return false;
        if (!LoadModuleLibrary(bus, kBetaId, Library(second.c_str()).c_str())) return false;
        return SUCCEEDED(bus->RegisterModule(kMainId, new ProgramModule, nullptr));
    }
};

class StrelFramework : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_initResults.clear();
        g_moduleCounts.clear();
    }
    // The calls recorded since the last take.
    Calls Take() {
        // Swapping empties the log, so each check sees just the calls since the one before.
        Calls taken;
        taken.swap(g_calls);
        return taken;
    }
};

TEST_F(StrelFramework, ModulesStartInRegistrationOrderStopInReverseAndGoBeforeTheirLibrary) {
    {
        TestApplication app;
        ASSERT_EQ(app.Init(), S_OK);
        // A library's modules come first and its factory last, registered under the id given to
        // LoadModuleLibrary.
        EXPECT_EQ(Take(), (Calls{"init Alpha.m0", "init Alpha.m1", "init Alpha.factory", "init Beta.m0",
                                 "init Beta.factory", "init Main"}));
        EXPECT_TRUE(IsLoaded(L"Alpha"));
        // Uninit only stops the modules; they are released when app leaves the block.
        EXPECT_EQ(app.Uninit(), S_OK);
        EXPECT_EQ(Take(), (Calls{"uninit Main", "uninit Beta.factory", "uninit Beta.m0", "uninit Alpha.factory",
                                 "uninit Alpha.m1", "uninit Alpha.m0"}));
    }
    // Release goes in registration order, library by library. A module's code lies in its DLL, so
    // the DLL may be unloaded only after its last module is gone.
    EXPECT_EQ(Take(), (Calls{"release Alpha.m0", "release Alpha.m1", "release Alpha.factory", "unload Alpha",
                             "release Beta.m0", "release Beta.factory", "unload Beta", "release Main"}));
    EXPECT_FALSE(IsLoaded(L"Alpha"));
    EXPECT_FALSE(IsLoaded(L"Beta"));
}

// The trace switch beside this test program for the life of the object.
class TraceSwitch {
public:
    // CREATE_NEW fails when the file already exists, so m_made is true only for a file created
    // here, and the destructor deletes no other.
    TraceSwitch() : m_path(shelltest::ProgramFolder() + L"debug") {
        HANDLE file = ::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        m_made = file != INVALID_HANDLE_VALUE;
        if (m_made) ::CloseHandle(file);
    }
    ~TraceSwitch() {
        if (m_made) ::DeleteFileW(m_path.c_str());
    }
    bool Made() const { return m_made; }

private:
    std::wstring m_path;
    bool m_made = false;
};

// The trace lines of this process, each cut to its module id and verdict.
Calls TraceVerdicts(shelltest::DebugOutputListener& listener) {
    Calls verdicts;
    for (const std::string& line : listener.LinesOf(::GetCurrentProcessId())) {
        if (line.compare(0, 5, "Cost ") != 0) continue;
        size_t brace = line.find('{');
        // Joins the 8 hex digits after the brace to everything from the last space on, line end
        // included: an id starting with 5E570041 and a closing verdict Fail give "5E570041
        // Fail\n". A line without a brace is kept whole.
        verdicts.push_back(brace == std::string::npos ? line : line.substr(brace + 1, 8) + line.substr(line.rfind(' ')));
    }
    return verdicts;
}

TEST_F(StrelFramework, InitialisationGoesOnAfterAPositiveResultAndStopsAtAFailure) {
    shelltest::DebugOutputListener listener;
    ASSERT_TRUE(listener.Ready());
    TraceSwitch trace;
    ASSERT_TRUE(trace.Made());
    TraceVerdicts(listener);
    // Module ids: Alpha's modules 5E570041, Beta's 5E570042, the libraries 000000A1 and 000000B2, Main 000000C3.
    struct Case {
        const char* module;
        HRESULT result;
        // What Init returns. S_FALSE is a success code, so the start goes on and Init reports
        // S_OK, although the trace writes Fail for that module; a negative result stops the start
        // and comes back unchanged.
        HRESULT expected;
        // Loading is finished before the first start, so a stop at Alpha.m1 leaves two calls here
        // though all six modules are registered.
        Calls inits;
        Calls traced;
    } cases[] = {
        {"Alpha.m1",
         S_FALSE,
         S_OK,
         {"init Alpha.m0", "init Alpha.m1", "init Alpha.factory", "init Beta.m0", "init Beta.factory", "init Main"},
         {"5E570041 Sucess\n", "5E570041 Fail\n", "000000A1 Sucess\n", "5E570042 Sucess\n", "000000B2 Sucess\n",
          "000000C3 Sucess\n"}},
        {"Alpha.m1", E_FAIL, E_FAIL, {"init Alpha.m0", "init Alpha.m1"}, {"5E570041 Sucess\n", "5E570041 Fail\n"}},
        {"Main",
         E_POINTER,
         E_POINTER,
         {"init Alpha.m0", "init Alpha.m1", "init Alpha.factory", "init Beta.m0", "init Beta.factory", "init Main"},
         {"5E570041 Sucess\n", "5E570041 Sucess\n", "000000A1 Sucess\n", "5E570042 Sucess\n", "000000B2 Sucess\n",
          "000000C3 Fail\n"}},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        g_initResults = {{c.module, c.result}};
        {
            TestApplication app;
            EXPECT_EQ(app.Init(), c.expected);
            EXPECT_EQ(Take(), c.inits);
            Calls traced = TraceVerdicts(listener);
            // The listener hands back the lines of earlier cases too, so the first seen entries
            // are skipped: 0, then 6, then 6 + 2 = 8. The min keeps the start iterator in range if
            // fewer lines come back.
            EXPECT_EQ(Calls(traced.begin() + std::min(seen, traced.size()), traced.end()), c.traced);
            seen = traced.size();
            app.Uninit();
            // Every registered module is uninitialised and released, started or not.
            EXPECT_EQ(Take().size(), 6u);
        }
        Calls released = Take();
        // Six module releases and two library unloads.
        EXPECT_EQ(released.size(), 8u);
        EXPECT_FALSE(IsLoaded(L"Alpha"));
    }
}

TEST_F(StrelFramework, ABrokenLibraryEndsLoadingAndIsNotKeptLoaded) {
    for (const wchar_t* broken : {L"Missing", L"Named", L"NullFactory"}) {
        SCOPED_TRACE(shelltest::Narrow(broken));
        {
            TestApplication app;
            app.second = broken;
            EXPECT_EQ(app.Init(), E_FAIL);
            // Nothing was initialised, the broken library is already gone, and the
            // Alpha modules already registered stay for the exit.
            Calls expected;
            // Missing never gets loaded; the other two load and are turned down afterwards, so
            // only they log an unload.
            if (wcscmp(broken, L"Missing") != 0) expected.push_back("unload " + shelltest::Narrow(broken));
            EXPECT_EQ(Take(), expected);
            EXPECT_FALSE(IsLoaded(broken));
            app.Uninit();
            // Alpha's modules are stopped although none was started: Uninit goes by registration.
            EXPECT_EQ(Take(), (Calls{"uninit Alpha.factory", "uninit Alpha.m1", "uninit Alpha.m0"}));
        }
        EXPECT_EQ(Take(), (Calls{"release Alpha.m0", "release Alpha.m1", "release Alpha.factory", "unload Alpha"}));
    }
    CStrelSoftBus* bus = new CStrelSoftBus;
    EXPECT_FALSE(LoadModuleLibrary(nullptr, kAlphaId, Library(L"Alpha").c_str()));
    EXPECT_FALSE(LoadModuleLibrary(bus, kAlphaId, nullptr));
    EXPECT_TRUE(bus->Entries().empty());
    bus->Release();
}

TEST_F(StrelFramework, ALibraryWithoutModulesRegistersOnlyItsFactory) {
    struct Case {
        const wchar_t* library;
        int count;  // what GetModuleIds reports; -1 fails
    } cases[] = {{L"Alpha", 0}, {L"Alpha", -1}, {L"NoEnum", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(shelltest::Narrow(c.library));
        g_moduleCounts = {{shelltest::Narrow(c.library), c.count}};
        CStrelSoftBus* bus = new CStrelSoftBus;
        // Loading succeeds in all three cases with the factory as the only entry, so a count of 0
        // or a failing GetModuleIds is no error to the loader.
        EXPECT_TRUE(LoadModuleLibrary(bus, kAlphaId, Library(c.library).c_str()));
        ASSERT_EQ(bus->Entries().size(), 1u);
        IStrelAppModule* found = nullptr;
        EXPECT_EQ(bus->QueryModule(kAlphaId, &found), S_OK);
        EXPECT_EQ(found, bus->Entries()[0].module);
        EXPECT_NE(bus->Entries()[0].library, nullptr);
        // Releasing the bus also releases the factory and unloads the library; Take then drops
        // those calls, so the next round starts with an empty log.
        bus->Release();
        Take();
        EXPECT_FALSE(IsLoaded(c.library));
    }
}

TEST_F(StrelFramework, BusRegistrationAndLookup) {
    CStrelSoftBus* bus = new CStrelSoftBus;
    auto* first = new ProgramModule;
    auto* second = new ProgramModule;
    EXPECT_EQ(bus->RegisterModule(kMainId, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(bus->RegisterModule(kMainId, first, nullptr), S_OK);
    // A second module under the same id is accepted, and QueryModule goes on returning the first.
    EXPECT_EQ(bus->RegisterModule(kMainId, second, nullptr), S_OK);
    EXPECT_EQ(first->GetBus(), bus);
    EXPECT_TRUE(strel::SameGuid(second->GetId(), kMainId));

    IStrelAppModule* found = nullptr;
    EXPECT_EQ(bus->QueryModule(kMainId, &found), S_OK);
    EXPECT_EQ(found, first);
    EXPECT_EQ(bus->QueryModule(kMainId, nullptr), E_INVALIDARG);
    EXPECT_EQ(bus->QueryModule(kAlphaId, &found), E_NOINTERFACE);
    EXPECT_EQ(bus->QueryInterface(strel::IID_IStrelSoftBus, reinterpret_cast<void**>(&found)), E_NOTIMPL);
    EXPECT_EQ(bus->AddRef(), 1u);

    void* service = nullptr;
    EXPECT_EQ(QueryModuleInterface(nullptr, kMainId, strel::IID_ICommandExecutive, &service), E_POINTER);
    EXPECT_EQ(QueryModuleInterface(bus, kAlphaId, strel::IID_ICommandExecutive, &service), E_NOINTERFACE);
    EXPECT_EQ(QueryModuleInterface(bus, kMainId, strel::IID_ICommandExecutive, &service), E_NOINTERFACE);
    EXPECT_EQ(first->AddRef(), 0u);
    // A single Release lets both modules go despite the AddRef calls above: AddRef keeps nothing
    // alive, and the bus owns what was registered with it.
    bus->Release();
    EXPECT_EQ(Take(), (Calls{"release Main", "release Main"}));
}

}  // namespace

#include "framework/AppModuleUICtrl.h"

namespace {

// A view whose name query can be made to fail through nameResult. DestroyView only counts and
// deletes nothing, so a test can keep the object on the stack.
class RecordingView : public IStrelAppModuleView {
public:
    HRESULT nameResult = S_OK;
    int destroyed = 0;
    LRESULT STREL_CALL OnViewNotify(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    HRESULT STREL_CALL UpdateView(IStrelAppModuleView*, LPCWSTR) override { return S_OK; }
    HWND STREL_CALL GetHwnd() override { return nullptr; }
    HRESULT STREL_CALL GetName(LPWSTR buffer, int length) override {
        // The name is written even when nameResult is a failure, so a caller has to go by the
        // result and not by the buffer.
        if (length > 0) wcsncpy(buffer, L"ResultsList", length - 1);
        return nameResult;
    }
    HRESULT STREL_CALL DestroyView() override {
        ++destroyed;
        return S_OK;
    }
};

// DestroyControl, AttachView and DetachView are not overridden, so the test reaches the defaults
// of CAppModuleUICtrlBaseT. QueryInterface and Release go to the module base.
class ViewOwner : public CStrelAppModuleBase, public CAppModuleUICtrlBaseT<ViewOwner> {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override { return CStrelAppModuleBase::QueryInterface(iid, out); }
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return CStrelAppModuleBase::Release(); }
    HRESULT STREL_CALL CreateControl(LPCWSTR, HWND, const RECT*, LPCWSTR, IStrelAppModuleView** out) override {
        return S_OK;
    }
};

TEST(StrelFrameworkViews, DefaultViewOwnerDestroysOnlyViewsThatGiveTheirName) {
    ViewOwner* owner = new ViewOwner;
    RecordingView view;
    EXPECT_EQ(owner->DestroyControl(nullptr), E_POINTER);
    // DestroyControl asks for the name first; a failure there is returned as it is and DestroyView
    // is not called.
    view.nameResult = E_FAIL;
    EXPECT_EQ(owner->DestroyControl(&view), E_FAIL);
    EXPECT_EQ(view.destroyed, 0);
    view.nameResult = S_OK;
    EXPECT_EQ(owner->DestroyControl(&view), S_OK);
    EXPECT_EQ(view.destroyed, 1);
    EXPECT_EQ(owner->AttachView(&view), E_NOTIMPL);
    EXPECT_EQ(owner->DetachView(&view), E_NOTIMPL);
    owner->Release();
}

}  // namespace
