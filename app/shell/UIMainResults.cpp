// The main module's side of the results browser: running it over the current
// result and handing it the dialogs it leads to.
#include "UIMain.h"

CResultsDlg* CUIMain::ResultsDlg() const { return nullptr; }

INT_PTR CUIMain::RunResultsBrowser(int) { return -1; }
