/*
 * Registers the two libraries and then the main interface module on the bus, stopping at the first
 * failure; a main module that cannot be registered is released again.
 */
#include "ProductApp.h"

#include "framework/ModuleDir.h"

bool CProductApp::LoadModules(IStrelSoftBus* bus) {
    std::wstring folder = GetModuleDir(nullptr, true);
    if (!LoadModuleLibrary(bus, strel::MID_Tessaly, (folder + L"Tessaly.dll").c_str())) return false;
    if (!LoadModuleLibrary(bus, strel::MID_Tarrowin, (folder + L"Tarrowin.dll").c_str())) return false;
    IStrelAppModule* main = CreateUIMainModule();
    if (!main || !bus || FAILED(bus->RegisterModule(strel::MID_UIMain, main, nullptr))) {
        if (main) main->Release();
        return false;
    }
    return true;
}
