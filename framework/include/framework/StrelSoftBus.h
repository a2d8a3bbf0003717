#pragma once
// The module bus, the base of every module of this system, the application-side
// owner of the bus and the loading of module libraries.

#include <windows.h>

#include <vector>

#include "StrelInterfaces.h"

// The factory procedure a module library exports at ordinal 1 (without a name):
// it returns the library's own module object.
typedef IStrelAppModule*(STREL_CALL* ModuleFactoryProc)();

class CStrelAppModuleBase : public IStrelAppModule {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override;
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override;
    HRESULT STREL_CALL SetBus(IStrelSoftBus* bus) override;
    HRESULT STREL_CALL SetId(REFGUID moduleId) override;
    HRESULT STREL_CALL Initialize() override { return S_OK; }
    HRESULT STREL_CALL Uninitialize() override { return S_OK; }
    HRESULT STREL_CALL Reserved7() override { return 0; }
    virtual ~CStrelAppModuleBase() {}

    IStrelSoftBus* GetBus() const { return m_bus; }
    const GUID& GetId() const { return m_id; }

protected:
    IStrelSoftBus* m_bus = nullptr;
    GUID m_id = {};
};

class CStrelSoftBus : public IStrelSoftBus {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override { return E_NOTIMPL; }
    ULONG STREL_CALL AddRef() override { return 1; }
    // Releases every module in registration order, each followed by the unloading
    // of its entry's library, then deletes the bus.
    ULONG STREL_CALL Release() override;
    HRESULT STREL_CALL InitModules() override;
    HRESULT STREL_CALL UninitModules() override;
    HRESULT STREL_CALL RegisterModule(REFGUID moduleId, IStrelAppModule* module, HMODULE library) override;
    HRESULT STREL_CALL QueryModule(REFGUID moduleId, IStrelAppModule** out) override;
    virtual ~CStrelSoftBus() {}

    struct Entry {
        GUID id;
        IStrelAppModule* module;
        HMODULE library;  // unloaded after the module is released; null for most entries
    };
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// Owns the bus for the life of a program; each program supplies its module list.
class CStrelApplication {
public:
    CStrelApplication();
    virtual ~CStrelApplication();
    CStrelApplication(const CStrelApplication&) = delete;
    CStrelApplication& operator=(const CStrelApplication&) = delete;

    virtual HRESULT Init();
    virtual HRESULT Uninit();
    virtual bool LoadModules(IStrelSoftBus* bus) = 0;
    virtual HRESULT QueryModule(REFGUID moduleId, IStrelAppModule** out);

    IStrelSoftBus* GetBus() const { return m_bus; }

protected:
    CStrelSoftBus* m_bus;
};

// Loads one module library: its enumerated modules, then its own factory object
// under `libraryId` with the library handle. False when the library, its
// factory or the factory's object is missing (the library is then unloaded).
bool LoadModuleLibrary(IStrelSoftBus* bus, REFGUID libraryId, LPCWSTR libraryPath);

// The bus's module `moduleId`, asked for the interface `iid`.
HRESULT QueryModuleInterface(IStrelSoftBus* bus, REFGUID moduleId, REFGUID iid, void** out);
