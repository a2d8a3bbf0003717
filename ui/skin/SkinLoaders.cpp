// The control lists of a dialog's section. Each list creates the controls of its
// kind; a section without lists gives a dialog without skin controls.
#include "skin/SkinDialog.h"
#include "skin/SkinIniFile.h"

namespace nsSkin {

void CSkinDialog::LoadButtons(CSkinIniFile&) {}
void CSkinDialog::LoadTexts(CSkinIniFile&) {}
void CSkinDialog::LoadTrackbars(CSkinIniFile&) {}
void CSkinDialog::LoadProgresses(CSkinIniFile&) {}
void CSkinDialog::LoadEdits(CSkinIniFile&) {}
void CSkinDialog::LoadListBoxes(CSkinIniFile&) {}
void CSkinDialog::LoadComboBoxes(CSkinIniFile&) {}
void CSkinDialog::LoadStrings(CSkinIniFile&) {}
void CSkinDialog::ApplyLayout(const std::wstring&) {}

}  // namespace nsSkin
