#pragma once
// The main program's module application: Tessaly.dll, Tarrowin.dll, then CUIMain.

#include "framework/StrelSoftBus.h"

// Creates the main user-interface module; null when it cannot be made.
IStrelAppModule* CreateUIMainModule();

class CProductApp : public CStrelApplication {
public:
    bool LoadModules(IStrelSoftBus* bus) override;
};
