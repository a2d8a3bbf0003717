// Until the main user-interface module exists: a module that ends the message
// loop as soon as start-up is done, so the program starts and ends cleanly.
#include "ProductApp.h"

namespace {

class CUIMainPlaceholder : public CStrelAppModuleBase {
public:
    HRESULT STREL_CALL Initialize() override {
        ::PostQuitMessage(0);
        return S_OK;
    }
};

}  // namespace

IStrelAppModule* CreateUIMainModule() { return new (std::nothrow) CUIMainPlaceholder; }
