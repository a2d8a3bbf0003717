#pragma once
// The results browser's report list: one row per found file of the shown page,
// made directly on the browser's window, sorted by the value of the Size column,
// its header check box checking or unchecking the browser's page.

#include "controls/SkinListCtrlEx.h"

class CResultsDlg;

class CResultsListCtrl : public controls::CSkinListCtrlEx {
public:
    static const int kColumnCount = 6;
    static const controls::ListColumn kColumns[kColumnCount];

    void SetOwner(CResultsDlg* owner) { m_owner = owner; }
    CResultsDlg* Owner() const { return m_owner; }

    // No container: the report list is a child of `parent` itself (id 4105).
    BOOL CreateList(wnd::CWnd* parent, const RECT& rect, LPCWSTR layout, const controls::ListColumn* columns,
                    int count) override;
    int CompareItems(const SortRecord& first, const SortRecord& second) override;
    void CheckAll(BOOL check) override;
    // The header's box is ticked only over rows that are all checked, as "BtnCheckState".
    void UpdateHeaderCheck() override;
    HRESULT STREL_CALL DestroyView() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CResultsDlg* m_owner = nullptr;
};
