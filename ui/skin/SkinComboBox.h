#pragma once
// The skin library's combo box: a bitmap button that shows the selected text and
// opens its own popup list. An editable one carries an edit over its face: typing
// offers the matching items in an autocomplete popup, Enter adds the text, and its
// items are a history kept in "config\HistroyRecord.bin" under the program folder.
// CSkinComboBox is the combo box of a dialog's list and reports to its dialog.

#include <memory>
#include <string>
#include <vector>

#include "skin/SkinButton.h"
#include "wnd/GdiObject.h"

namespace nsSkin {

const UINT WM_COMBO_SELECT = 0x83E9;  // wParam index, -1 or -10; lParam value
const UINT WM_COMBO_COMMIT = 2024;    // Enter in the edit: wParam key, lParam key data
const UINT WM_COMBO_TEXT = 2025;      // wParam index (0 from the edit), lParam text

struct ComboColors {
    COLORREF text = 0xD3D892, background = 0x85582A, selectedText = 0xFFFFFF, selectedBackground = 0x492600,
             frame = 0xCDD0A5;
};

class CSkinListPopup;

class CSearchEdit : public wnd::CWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CSkinListPopup* m_popup = nullptr;  // not owned
};

// The popup list of a combo box, for a drop-down or for autocomplete. It deletes
// itself when its window is destroyed, and then tells its owner what was picked.
class CSkinListPopup : public wnd::CWnd {
public:
    // A popup under `owner`, shown unless `show` is false (then Present shows it).
    static CSkinListPopup* Open(const std::vector<std::wstring>& strings, HWND owner, bool autocomplete,
                                const ComboColors& colors, BOOL layered, bool show = true);
    void Present();
    // The one open autocomplete popup of the process, if any.
    static CSkinListPopup*& AutocompleteSlot();
    // Closes without telling the owner anything.
    void DestroySilently();

    virtual void OnClick(POINT screen);
    virtual void DrawPopupItem(HDC dc, int index, const RECT& rect);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    int HotIndex() const { return m_hot; }
    int ItemHeight() const;
    HWND Owner() const { return m_owner; }
    bool Closed() const { return m_closed; }

private:
    CSkinListPopup() = default;
    void Choose(int index);
    void ScrollTo(int position);
    void Paint(HDC dc);

    std::vector<std::wstring> m_strings;
    HWND m_owner = nullptr;
    int m_hot = -1;
    int m_report = -1;
    int m_value = 0;
    int m_scroll = 0;
    bool m_autocomplete = false;
    bool m_closed = false;
    bool m_silent = false;
    ComboColors m_colors;
    wnd::CBrush m_brush;
};

class CBitmapComboBox : public CBitmapBtn {
public:
    CBitmapComboBox();
    ~CBitmapComboBox() override;

    // Style bit 0x10 makes an editable combo box.
    BOOL Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id = 0);
    int AddString(const std::wstring& text);
    int GetCurSel() const { return m_selection; }
    std::wstring GetItemText(int index) const;
    int SetCurSel(int index);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<std::wstring>& Items() const { return m_items; }
    virtual HRESULT SelectItem(int index, int value);
    virtual void ShowDropDown();
    void SetColors(COLORREF buttonText, COLORREF text, COLORREF background, COLORREF selectedText,
                   COLORREF selectedBackground, COLORREF frame);
    const ComboColors& Colors() const { return m_colors; }
    void SetLayered(BOOL layered) { m_layered = layered; }
    void MoveEdit(int left, int top, int right, int bottom);
    void SetEditFont(HFONT font);
    CSearchEdit* Edit() const { return m_edit.get(); }

    void LoadHistory();
    void SaveHistory();
    const std::wstring& HistoryPath() const { return m_historyPath; }
    // The folder whose "config\HistroyRecord.bin" boxes made from now on keep their
    // history in; empty (the default) is the program's folder.
    static void SetHistoryFolder(const std::wstring& folder);

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<std::wstring> m_matches;
    BOOL m_autocompleteOpen = FALSE;

protected:
    void OnEditCommand(WORD code);
    void OnCommit();
    void OnAutocompleteTimer();
    void CloseAutocomplete();
    int FindExact(const std::wstring& text) const;
    void ShowSelectionText();

    std::unique_ptr<CSearchEdit> m_edit;
    std::vector<std::wstring> m_items;
    int m_selection = -1;
    ComboColors m_colors;
    BOOL m_layered = FALSE;
    std::wstring m_historyPath;
    std::wstring m_lastTyped, m_storedTyped;
    bool m_settingText = false;
};

class CSkinComboBox : public CBitmapComboBox {
public:
    HRESULT SelectItem(int index, int value) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace nsSkin
