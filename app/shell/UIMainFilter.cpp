// The main module's rows of the results filter dialog and its pointers to the
// file-type page and the filter dialog.
#include "UIMain.h"
#include "scantypes/FileTypePage.h"
#include "results/FilterDlg.h"

CFileTypePage* CUIMain::FileTypePage() const { return dynamic_cast<CFileTypePage*>(View(FileTypeDialog)); }

CFilterDlg* CUIMain::FilterDlg() const { return dynamic_cast<CFilterDlg*>(View(FilterDialog)); }

int CUIMain::OnFilterCheckButton(LPCWSTR name, int, CommandArgs*) {
    CFilterDlg* dialog = FilterDlg();
    if (!dialog) return 1;
    int state = static_cast<int>(GetItemValue(name, 0)) == CFilterDlg::kChecked ? CFilterDlg::kUnchecked
                                                                                 : CFilterDlg::kChecked;
    SetItemState(name, state, 0);
    if (dialog->IsWindow()) dialog->UpdateItems(name);
    return 0;
}

int CUIMain::OnFilterClose(LPCWSTR, int, CommandArgs*) {
    CFilterDlg* dialog = FilterDlg();
    if (dialog && dialog->IsWindow()) dialog->EndDialog(IDCANCEL);
    return 0;
}

int CUIMain::OnFilterApply(LPCWSTR, int, CommandArgs*) {
    CFilterDlg* dialog = FilterDlg();
    if (!dialog) return 1;
    m_filter.SetNamePattern(dialog->GetFileName());
    // A box the user left unchecked turns its criterion off: an earlier limit
    // would otherwise go on hiding files. The limit's values stay for the next opening.
    if (dialog->IsSizeChecked())
        m_filter.SetSizeLimit(dialog->IsSizeLess(), dialog->GetSizeLimit());
    else
        m_filter.sizeOn = 0;
    if (dialog->IsDateChecked()) {
        int64_t from = dialog->GetDateFrom(), to = dialog->GetDateTo();
        switch (dialog->GetDateKind()) {
        case 1: m_filter.SetModifyDateRange(from, to); break;
        case 2: m_filter.SetVisitDateRange(from, to); break;
        default: m_filter.SetCreateDateRange(from, to); break;
        }
    } else {
        m_filter.dateOn = 0;
    }
    m_filter.caseSensitive = dialog->IsCaseSensitive();
    // The results browser applies the filter when the dialog ends with IDOK.
    if (dialog->IsWindow()) dialog->EndDialog(IDOK);
    return 0;
}
