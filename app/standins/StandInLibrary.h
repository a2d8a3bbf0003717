#pragma once
// What both stand-in module libraries share: their own module handle and the
// factory's allocation, which must not throw into the loader.

#include <windows.h>

#include <new>

#include "framework/StrelSoftBus.h"

// The stand-in library's own module handle (its folder holds its files).
HMODULE StandInLibrary();

template <class Module>
IStrelAppModule* NewStandInModule() {
    try {
        return new Module;
    } catch (...) {
        return nullptr;
    }
}
