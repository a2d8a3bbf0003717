#pragma once
// The results browser's filter dialog: a part of the name, a size limit and a date
// range on one of the three file times, read from and (through the main module's
// "BtnFilterApply") written to the results filter.

#include <windows.h>

#include <cstdint>
#include <string>

#include "skin/SkinDialogTemplates.h"
#include "model/ResultFilter.h"

// A platform control painted in given colours: it draws itself into a bitmap of
// ours, where its system colours (and the blends of them its text is smoothed
// with) become the palette's, also in its border.
class CRecolouredWnd : public wnd::CWnd {
public:
    struct Palette {
        COLORREF back, text, face, frame, selectedBack, selectedText;
    };
    void SetPalette(const Palette& palette);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC target);
    void PaintFrame();
    Palette m_palette = {};
    bool m_recoloured = false;
};

class CFilterDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;
    enum { kFromPickerId = 4098, kToPickerId = 4099 };
    // Check-button states.
    enum { kChecked = 5, kUnchecked = 4 };

    // Made on the dialog frame of `dialogTemplate` (a popup frame of its own when null).
    explicit CFilterDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CFilterDlg() override;

    // The record the dialog starts from (borrowed; may be null).
    void SetFilter(ResultFilter* filter) { m_filter = filter; }
    ResultFilter* Filter() const { return m_filter; }
    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // Two rectangles of four skin tokens each (x, y, w, h): where the pickers go.
    void SetLayoutParam(const std::wstring& text);

    // What the user chose; neutral values (0, empty) when a control is missing.
    std::wstring GetFileName() const { return m_fileName; }
    int IsSizeChecked() const { return ButtonChecked(L"BtnCheckSize"); }
    int IsDateChecked() const { return ButtonChecked(L"BtnCheckTime"); }
    int IsCaseSensitive() const { return ButtonChecked(L"BtnCaseSensitive"); }
    int64_t GetSizeLimit() const;
    // 1 when smaller files are hidden (the size mode for ResultFilter::SetSizeLimit).
    int IsSizeLess() const;
    int GetDateKind() const;
    // The pickers' days: from the first second of the first day to the last second
    // of the second, in seconds since 1970 (local time converted).
    int64_t GetDateFrom() const;
    int64_t GetDateTo() const;
    const std::wstring& SizeText() const { return m_sizeText; }

    // A limit shown as the dialog shows it: "EditFileSize" and "CBSizeU".
    void SetSizeLimitText(int64_t limit);

    BOOL OnInitDialog() override;
    void OnEditChanged(const std::wstring& name, const std::wstring& text) override;
    void OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) override;

    HWND FromPicker() const { return m_fromPicker; }
    HWND ToPicker() const { return m_toPicker; }

private:
    int ButtonChecked(const wchar_t* name) const;
    int ComboSelection(const wchar_t* name) const;
    void SetItem(const wchar_t* name, int state);
    void SetText(const wchar_t* name, const std::wstring& text);
    void CreatePickers();
    // The pickers in the skin's colours: over what the skin paints under them, their
    // texts as the skin's edits', their buttons and calendars as the date box's list.
    void ApplyPickerColours();

    HWND m_fromPicker = nullptr;
    HWND m_toPicker = nullptr;
    CRecolouredWnd m_pickerLooks[4];  // each picker and its up-down buttons
    RECT m_fromRect = {0, 0, 100, 24};  // dialog client coordinates
    RECT m_toRect = {0, 30, 100, 54};
    std::wstring m_fileName;
    std::wstring m_sizeText;
    ResultFilter* m_filter = nullptr;
    HICON m_icon = nullptr;
    bool m_restoringSize = false;
};
