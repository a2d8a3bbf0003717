#pragma once
// The engine library loaded as the main program loads it.
#include <windows.h>

#include <cstdint>

#include "varnis/IRecover.h"

inline IRecover* LoadEngineLibrary() {
    HMODULE lib = LoadLibraryA("libvarnis.dll");
    if (!lib) return nullptr;
    void* entry = reinterpret_cast<void*>(GetProcAddress(lib, "CreateObject"));
    CreateObjectFunction create = reinterpret_cast<CreateObjectFunction>(entry);
    return create ? reinterpret_cast<IRecover*>(static_cast<intptr_t>(create(""))) : nullptr;
}
