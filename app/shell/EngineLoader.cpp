/*
 * Loads the engine library from a given folder and makes engine objects through its one export
 * until the library is freed.
 */
#include "EngineLoader.h"

#include "model/Utilities.h"

EngineLoader::EngineLoader(const std::wstring& folder) : m_folder(ToAnsiString(folder)) {
    m_library = ::LoadLibraryW((folder + L"libvarnis.dll").c_str());
    if (m_library)
        m_create = reinterpret_cast<CreateObjectFunction>(
            reinterpret_cast<void*>(::GetProcAddress(m_library, "CreateObject")));
}

EngineLoader::~EngineLoader() { Unload(); }

IRecover* EngineLoader::CreateEngine() const {
    if (!m_create) return nullptr;
    // The engine hands its pointer back widened to 64 bits.
    return reinterpret_cast<IRecover*>(static_cast<uintptr_t>(m_create("")));
}

void EngineLoader::Unload() {
    // Cleared first, so CreateEngine returns null from here on; a second Unload finds both members
    // null.
    m_create = nullptr;
    if (m_library) ::FreeLibrary(m_library);
    m_library = nullptr;
}
