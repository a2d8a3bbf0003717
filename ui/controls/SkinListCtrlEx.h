#pragma once
// The program's report list: the skin library's list inside a container window,
// with check boxes drawn from the skin, a check box in the header, sorting by
// column click, translated column titles, skinned scroll bars, and its events
// passed to the page that owns it.

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "MessageWnd.h"
#include "SkinListLayout.h"
#include "framework/OutsideServices.h"
#include "framework/StrelInterfaces.h"
#include "skin/SkinListCtrl.h"
#include "wnd/ImageList.h"

namespace controls {

class CSkinListCtrlEx : public nsSkin::CSkinListCtrl, public IStrelAppModuleView {
public:
    enum { kContainerId = 4114, kListId = 4105, kTextLength = 260 };
    // One row of a sort: the row's own data value, put aside while the platform sorts.
    struct SortRecord {
        int item;
        LPARAM data;
        std::wstring text;  // what the row shows in the sort column
    };

    CSkinListCtrlEx() = default;
    ~CSkinListCtrlEx() override;

    void SetSettingsService(ISettingsService* settings) { m_settings = settings; }
    void SetLanguageService(ILanguageService* language) { m_language = language; }
    void SetEventSink(IStrelEventSink* sink) { m_sink = sink; }
    void SetName(LPCWSTR name) { if (name) m_name = name; }
    void SetTextSection(LPCWSTR section) { if (section) m_textSection = section; }
    const std::wstring& Name() const { return m_name; }

    virtual int CompareItems(const SortRecord& first, const SortRecord& second);
    virtual void UpdateHeaderCheck();
    virtual void SetCheck(int item, BOOL check, BOOL notify);
    virtual BOOL GetCheck(int item, BOOL strict);
    virtual void CheckAll(BOOL check);
    virtual BOOL CreateList(wnd::CWnd* parent, const RECT& rect, LPCWSTR layout, const ListColumn* columns, int count);
    virtual void ApplyAttributes(const std::vector<std::wstring>& attributes);

    BOOL CheckItem(int item, BOOL check) { SetCheck(item, check, TRUE); return TRUE; }
    BOOL IsItemChecked(int item) const;
    void ShowView(int command);
    HIMAGELIST SetImageList(HIMAGELIST list, int type);
    int InsertColumn(int column, LPCWSTR title, int format, int width, int subItem);

    bool HeaderCheckBoxOn() const { return m_headerCheckBox; }
    bool SortingOn() const { return m_sorting; }
    bool Ascending() const { return m_ascending; }
    int SortColumn() const { return m_sortColumn; }
    int HeaderCheckImage();
    wnd::CWnd& Container() { return m_container; }
    // The list's state image index of the item: 2 checked, 1 unchecked, 0 none.
    int StateImage(int item) const { return static_cast<int>(GetItemState(item, LVIS_STATEIMAGEMASK) >> 12); }

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // IStrelAppModuleView
    LRESULT STREL_CALL OnViewNotify(HWND window, UINT code, WPARAM wParam, LPARAM lParam) override { return 0; }
    HRESULT STREL_CALL UpdateView(IStrelAppModuleView* sender, LPCWSTR nameOrCode) override;
    HWND STREL_CALL GetHwnd() override { return m_hWnd; }
    HRESULT STREL_CALL GetName(LPWSTR buffer, int length) override;
    HRESULT STREL_CALL DestroyView() override;

protected:
    // Header, colours, columns and attributes from the layout text, over a list
    // window already made; `checkBoxes` gives rows check boxes whatever it says.
    void ApplyLayout(LPCWSTR layout, const ListColumn* columns, int count, bool checkBoxes);
    // Events go to the page with the list object as "the list".
    void Raise(LONG code, LONG_PTR a, LONG_PTR b, LONG_PTR c);
    LONG_PTR Self() { return reinterpret_cast<LONG_PTR>(this); }
    std::wstring SettingPath(LPCWSTR key);
    std::wstring Translated(const std::wstring& title);
    void SetHeaderCheckImage(int image);
    void SortBy(int column);
    void SetRedraw(BOOL on);
    POINT CursorInClient();
    virtual LRESULT OnColumnClick(NMLISTVIEW* notice);
    // Check-box click handling of NM_CLICK and NM_DBLCLK after the event `code`.
    LRESULT OnClickNotice(LONG code, NMITEMACTIVATE* notice);

    BOOL m_ascending = TRUE;
    int m_sortColumn = -1;
    bool m_sorting = false;
    ISettingsService* m_settings = nullptr;
    ILanguageService* m_language = nullptr;
    IStrelEventSink* m_sink = nullptr;
    RECT m_containerBorders = {};
    std::wstring m_name;
    std::wstring m_textSection;
    CMessageWnd m_container;
    std::vector<std::wstring> m_titles;
    bool m_headerCheckBox = false;
    wnd::CImageList m_checkImages;
    // The boxes as tall as the rows, each in the middle of its image: the list draws
    // a state image from the row's top.
    wnd::CImageList m_rowCheckImages;
    void FitCheckImagesToRows(int rowHeight);
};

}  // namespace controls
