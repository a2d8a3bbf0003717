#pragma once
// The binding of the engine library: loaded at run time from the program's
// folder, reached only through its one export.

#include <windows.h>

#include <string>

#include "varnis/IRecover.h"

class EngineLoader {
public:
    // `folder` ends with a backslash; the library is loaded by its wide path, so
    // an install folder outside the ANSI code page works.
    explicit EngineLoader(const std::wstring& folder);
    ~EngineLoader();
    EngineLoader(const EngineLoader&) = delete;
    EngineLoader& operator=(const EngineLoader&) = delete;

    // A new engine object; null without the library, its export or the object.
    IRecover* CreateEngine() const;
    void Unload();

    const std::string& Folder() const { return m_folder; }
    HMODULE Library() const { return m_library; }
    bool HasExport() const { return m_create != nullptr; }

private:
    std::string m_folder;  // the folder in the ANSI code page, as engine paths cross
    HMODULE m_library = nullptr;
    CreateObjectFunction m_create = nullptr;
};
