/*
 * Keeps a list of modules, fills it from libraries and drives the modules' lifetime.
 * CStrelApplication owns the bus, and the bus owns the modules and library handles registered with
 * it. Init loads the modules and then initialises them in registration order, while Uninit goes
 * through them in reverse. Destroying the application releases modules and libraries but does not
 * uninitialise them, so Uninit has to be called first.
 */
#include "framework/StrelSoftBus.h"

#include <string>

#include "framework/DebugTrace.h"

// ---- CStrelAppModuleBase

HRESULT STREL_CALL CStrelAppModuleBase::QueryInterface(REFGUID, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STREL_CALL CStrelAppModuleBase::Release() {
    // There is no reference count: one Release destroys the module, so whoever hands it to the bus
    // must not release it as well.
    delete this;
    return 0;
}

HRESULT STREL_CALL CStrelAppModuleBase::SetBus(IStrelSoftBus* bus) {
    m_bus = bus;
    return S_OK;
}

HRESULT STREL_CALL CStrelAppModuleBase::SetId(REFGUID moduleId) {
    m_id = moduleId;
    return S_OK;
}

// ---- CStrelSoftBus

ULONG STREL_CALL CStrelSoftBus::Release() {
    for (Entry& entry : m_entries) {
        // A module's Release runs code that lies in its library, so the library may be unloaded
        // only after it.
        if (entry.module) entry.module->Release();
        entry.module = nullptr;
        if (entry.library) ::FreeLibrary(entry.library);
        entry.library = nullptr;
        entry.id = GUID{};
    }
    m_entries.clear();
    delete this;
    return 0;
}

HRESULT STREL_CALL CStrelSoftBus::InitModules() {
    for (const Entry& entry : m_entries) {
        if (!entry.module) continue;
        DWORD start = ::GetTickCount();
        std::wstring idText = GuidToRegistryText(entry.id);
        HRESULT result = entry.module->Initialize();
        DWORD cost = ::GetTickCount() - start;
        DebugTrace(L"Cost %d Init Module %s %s", static_cast<int>(cost), idText.c_str(),
                   result == S_OK ? L"Sucess" : L"Fail");
        // The first failing module ends the loop: those before it stay initialised and those after
        // it are not started.
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT STREL_CALL CStrelSoftBus::UninitModules() {
    // With three entries i takes the values 2, 1 and 0; testing before the decrement keeps the
    // unsigned index from being used after it wraps.
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].module) m_entries[i].module->Uninitialize();
    return S_OK;
}

// Ownership of the module and the library handle passes to the bus only on success; after a
// failure the caller still has to free both.
HRESULT STREL_CALL CStrelSoftBus::RegisterModule(REFGUID moduleId, IStrelAppModule* module, HMODULE library) {
    if (!module) return E_POINTER;
    HRESULT result = module->SetBus(this);
    if (FAILED(result)) return result;
    result = module->SetId(moduleId);
    if (FAILED(result)) return result;
    m_entries.push_back(Entry{moduleId, module, library});
    return S_OK;
}

HRESULT STREL_CALL CStrelSoftBus::QueryModule(REFGUID moduleId, IStrelAppModule** out) {
    if (!out) return E_INVALIDARG;
    for (const Entry& entry : m_entries) {
        // The first match wins if an id was registered twice. The pointer is lent without a new
        // reference and dies with the bus.
        if (strel::SameGuid(entry.id, moduleId)) {
            *out = entry.module;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

// ---- CStrelApplication

CStrelApplication::CStrelApplication() : m_bus(new CStrelSoftBus) {}

CStrelApplication::~CStrelApplication() {
    if (m_bus) m_bus->Release();
    m_bus = nullptr;
}

HRESULT CStrelApplication::Init() {
    if (!LoadModules(m_bus)) return E_FAIL;
    return m_bus ? m_bus->InitModules() : E_UNEXPECTED;
}

HRESULT CStrelApplication::Uninit() {
    if (!m_bus) return E_UNEXPECTED;
    return m_bus->UninitModules();
}

HRESULT CStrelApplication::QueryModule(REFGUID moduleId, IStrelAppModule** out) {
    if (!m_bus) return E_POINTER;
    return m_bus->QueryModule(moduleId, out);
}

// ---- module libraries

bool LoadModuleLibrary(IStrelSoftBus* bus, REFGUID libraryId, LPCWSTR libraryPath) {
    if (!bus || !libraryPath) return false;
    HMODULE library = ::LoadLibraryW(libraryPath);
    if (!library) return false;
    // The factory is found by its export ordinal, 1, not by a name.
    auto factory = reinterpret_cast<ModuleFactoryProc>(
        reinterpret_cast<void*>(::GetProcAddress(library, MAKEINTRESOURCEA(1))));
    IStrelAppModule* own = factory ? factory() : nullptr;
    if (!own) {
        ::FreeLibrary(library);
        return false;
    }

    bool result = true;
    bool registeredAny = false;
    void* offered = nullptr;
    if (SUCCEEDED(own->QueryInterface(strel::IID_IModuleEnumerator, &offered)) && offered) {
        auto* enumerator = static_cast<IModuleEnumerator*>(offered);
        GUID ids[IModuleEnumerator::kMaxModules] = {};
        // Goes in as the capacity of ids and comes back as the number filled in; the clamp below
        // keeps the loop inside the array.
        int count = IModuleEnumerator::kMaxModules;
        if (SUCCEEDED(enumerator->GetModuleIds(ids, &count)) && count >= 1) {
            if (count > IModuleEnumerator::kMaxModules) count = IModuleEnumerator::kMaxModules;
            for (int i = 0; i < count; ++i) {
                IStrelAppModule* module = nullptr;
                if (FAILED(enumerator->CreateModule(ids[i], &module))) break;
                // No library handle is passed for these modules; only the library's own entry
                // carries it, so it is freed once.
                result = SUCCEEDED(bus->RegisterModule(ids[i], module, nullptr));
                if (result)
                    registeredAny = true;
                else if (module)
                    module->Release();
            }
        }
    }

    // Registered last, so the bus releases the library's modules before it
    // unloads the library with this entry.
    if (FAILED(bus->RegisterModule(libraryId, own, library))) {
        // The bus refused this module, so it is still owned here, and it must go before its
        // library can be unloaded.
        own->Release();
        // Modules of the library already on the bus keep it loaded to the end.
        if (!registeredAny) ::FreeLibrary(library);
    }
    return result;
}

// The bus finds the module and the module answers for the interface; the early returns leave *out
// as it was.
HRESULT QueryModuleInterface(IStrelSoftBus* bus, REFGUID moduleId, REFGUID iid, void** out) {
    if (!bus) return E_POINTER;
    IStrelAppModule* module = nullptr;
    HRESULT result = bus->QueryModule(moduleId, &module);
    if (FAILED(result)) return result;
    if (!module) return E_POINTER;
    return module->QueryInterface(iid, out);
}
