#pragma once
// The skinned dialog: the base of every window of the program. Its look and its
// controls come from its section of the skin description; it draws its own frame
// (window type 0) or takes the shape of a mask image (window type 1), can be
// dragged by its background, and hands control events to derived classes by
// control name.

#include <memory>
#include <string>
#include <vector>

#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinEdit.h"
#include "skin/SkinFrame.h"
#include "skin/SkinLabel.h"
#include "skin/SkinListBox.h"
#include "skin/SkinProgress.h"
#include "skin/SkinSlider.h"
#include "wnd/Dialog.h"
#include "wnd/GdiObject.h"
#include "wnd/ToolTip.h"

namespace nsSkin {

class CSkinIniFile;

// One background text of a dialog.
struct _STRING_INFO {
    std::wstring text;
    wnd::CFont font;
    COLORREF color = 0;
    RECT rect = {};
    UINT format = 0;
    wnd::CBitmap background;  // the part of the main image under the text (framed dialogs)
    std::wstring untranslated;
};

class CSkinDialog : public wnd::CDialog {
public:
    CSkinDialog(UINT templateId, wnd::CWnd* parent) : wnd::CDialog(templateId, parent) {}
    CSkinDialog(const DLGTEMPLATE* dialogTemplate, wnd::CWnd* parent) : wnd::CDialog(dialogTemplate, parent) {}
    ~CSkinDialog() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    // Control events, each from the control's position in the list of its kind.
    virtual void OnProgressClicked(const std::wstring& name, int value) {}
    virtual void OnButtonClicked(const std::wstring& name) {}
    virtual void NotifyButtonClicked(int position);
    virtual void OnSliderChanged(const std::wstring& name, int code, int position) {}
    virtual void NotifySliderChanged(int position, int code, int sliderPosition);
    virtual void OnLabelClicked(const std::wstring& name) {}
    virtual void NotifyLabelClicked(int position);
    virtual void OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) {}
    virtual void NotifyComboSelChanged(int position);
    virtual void OnControlMouseMove(const std::wstring& name, int x, int y) {}
    virtual void OnEditChanged(const std::wstring& name, const std::wstring& text) {}
    virtual void OnEditSetFocus() {}
    virtual void OnEditKillFocus() {}
    virtual std::wstring GetToolTipSuffix(const std::wstring& name) { return L""; }
    virtual void ApplyLayout(const std::wstring& section);
    virtual void ApplyWindowRgn(HBITMAP mask, POINT offset);
    virtual void LoadSkin();
    virtual void TranslateCaption(std::wstring& text, const wchar_t* section) {}
    void NotifyProgressClicked(int position, int value);

    // Makes `path` the current skin file (reloading the managers when it changed) and
    // `name` the dialog's section.
    static void SetSkin(CSkinDialog& dialog, const std::wstring& path, const std::wstring& name);
    static const std::wstring& CurrentSkinFile();
    static HCURSOR SkinCursor();

    BOOL ApplyMask(const std::wstring& key);
    void DestroyControls();
    void GetSkinClientRect(RECT& rect) const;
    void GetEnumText(std::wstring& text, const std::wstring& table, int value) const;
    void SetButtonEnabled(const std::wstring& name, BOOL enable);
    void SetSliderEnabled(const std::wstring& name, BOOL enable);
    void SetButtonImages(const std::wstring& name, const std::wstring& normal, const std::wstring& disabled,
                         const std::wstring& hover, const std::wstring& down);

    // The frame (window type 0).
    void PaintFrame(HDC dc);
    RECT MapFrameRect(const RECT& skinRect) const;
    void LayoutControls();
    int HitTestBorder(POINT screenPoint) const { return m_frame.HitTestBorder(GetWindowRect(), screenPoint); }
    BOOL StretchWindowRgn(HRGN region, int width, int height);

    const std::wstring& SkinName() const { return m_skinName; }
    int WindowType() const { return m_windowType; }
    COLORREF OtherColor() const { return m_otherColor; }
    // The skin's "BKColor" for the window, or `fallback` when the skin gave none.
    COLORREF SkinBackground(COLORREF fallback) const { return m_hasBkColor ? m_bkColor : fallback; }
    const CSkinFrame& Frame() const { return m_frame; }
    const std::vector<std::unique_ptr<CSkinButton>>& Buttons() const { return m_buttons; }
    const std::vector<std::unique_ptr<CSkinSlider>>& Sliders() const { return m_sliders; }
    const std::vector<std::unique_ptr<CSkinSlider>>& UnlistedSliders() const { return m_unlistedSliders; }
    const std::vector<std::unique_ptr<CSkinLabel>>& Labels() const { return m_labels; }
    const std::vector<std::unique_ptr<CSkinProgress>>& Progresses() const { return m_progresses; }
    const std::vector<std::unique_ptr<CSkinEdit>>& Edits() const { return m_edits; }
    const std::vector<std::unique_ptr<CSkinListBox>>& ListBoxes() const { return m_listBoxes; }
    const std::vector<std::unique_ptr<CSkinComboBox>>& ComboBoxes() const { return m_comboBoxes; }
    const std::vector<std::unique_ptr<_STRING_INFO>>& Strings() const { return m_strings; }
    wnd::CToolTipCtrl& ToolTip() { return m_toolTip; }
    // The window's main skin image; null when the skin gave none.
    HBITMAP MainImage() const { return m_mainImage.Get(); }

protected:
    // The dialog takes a control into the list of its kind; it reports by that position.
    CSkinButton* AddButton(std::unique_ptr<CSkinButton> control) { return Adopt(m_buttons, std::move(control)); }
    CSkinSlider* AddSlider(std::unique_ptr<CSkinSlider> control) { return Adopt(m_sliders, std::move(control)); }
    CSkinLabel* AddLabel(std::unique_ptr<CSkinLabel> control) { return Adopt(m_labels, std::move(control)); }
    CSkinProgress* AddProgress(std::unique_ptr<CSkinProgress> control) { return Adopt(m_progresses, std::move(control)); }
    CSkinEdit* AddEdit(std::unique_ptr<CSkinEdit> control) { return Adopt(m_edits, std::move(control)); }
    CSkinListBox* AddListBox(std::unique_ptr<CSkinListBox> control) { return Adopt(m_listBoxes, std::move(control)); }
    CSkinComboBox* AddComboBox(std::unique_ptr<CSkinComboBox> control) { return Adopt(m_comboBoxes, std::move(control)); }

    // The control lists of the dialog's section, in the order LoadSkin reads them.
    void LoadButtons(CSkinIniFile& ini);
    void LoadTexts(CSkinIniFile& ini);
    void LoadTrackbars(CSkinIniFile& ini);
    void LoadProgresses(CSkinIniFile& ini);
    void LoadEdits(CSkinIniFile& ini);
    void LoadListBoxes(CSkinIniFile& ini);
    void LoadComboBoxes(CSkinIniFile& ini);
    void LoadStrings(CSkinIniFile& ini);
    // A state image of the dialog (0 normal, 1 hover, 2 down, 3 disabled), the main one when it has none.
    HBITMAP StateImage(int state) const;
    void RegisterToolTip(const wnd::CWnd& control, const std::wstring& text);
    void ReplaceToolTip(const wnd::CWnd& control, const std::wstring& text);
    void SetLabelBackground(CSkinLabel& label, const std::wstring& backgroundList, const RECT& rect);

    CSkinFrame m_frame;
    COLORREF m_otherColor = 0xFFFFFFFF;
    COLORREF m_bkColor = 0;
    bool m_hasBkColor = false;  // the skin gave "BKColor" (0 is black, not "none")
    int m_moveType = 0;
    wnd::CToolTipCtrl m_toolTip;
    std::vector<std::unique_ptr<CSkinButton>> m_buttons;
    std::vector<std::unique_ptr<CSkinSlider>> m_sliders;
    // Sliders whose thumb images did not all load: in no list, but owned.
    std::vector<std::unique_ptr<CSkinSlider>> m_unlistedSliders;
    std::vector<std::unique_ptr<CSkinLabel>> m_labels;
    std::vector<std::unique_ptr<CSkinProgress>> m_progresses;
    std::vector<std::unique_ptr<CSkinEdit>> m_edits;
    std::vector<std::unique_ptr<CSkinListBox>> m_listBoxes;
    std::vector<std::unique_ptr<CSkinComboBox>> m_comboBoxes;
    std::vector<std::unique_ptr<_STRING_INFO>> m_strings;
    std::wstring m_skinName;
    int m_windowType = 0;
    wnd::CBitmap m_mainImage, m_overImage, m_downImage, m_disabledImage, m_normalBackImage;
    BOOL m_resizingMask = FALSE;
    int m_borderCode = 0;
    POINT m_lastCursor = {0xFFFFFF, 0xFFFFFF};

private:
    template <class T>
    T* Adopt(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> control) {
        control->m_dialog = this;
        control->m_position = static_cast<int>(list.size());
        list.push_back(std::move(control));
        return list.back().get();
    }
    void PaintBackground(HDC dc);
    void DrawBackgroundTexts(HDC dc, bool throughBackground);
    void StartCaptionDrag(LPARAM point);
    bool TrackBorderResize();
    void EndBorderResize();
    bool SetBorderCursor(int hitCode);
    void FollowSize(WPARAM sizeType);
    MINMAXINFO AskMinMaxInfo();
};

}  // namespace nsSkin
