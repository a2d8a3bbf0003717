#pragma once
// The base of every dialog and page of the main program: a skinned dialog tied to
// the module that creates it. The owner's executor takes its control events as
// named commands and holds the command items its controls follow; its UI control
// creates the views the skin embeds; the settings and language services choose
// the skin file and translate the texts.

#include <string>
#include <vector>

#include "framework/OutsideServices.h"
#include "framework/StrelInterfaces.h"
#include "skin/SkinDialog.h"
#include "skin/SkinText.h"

namespace nsSkin {

class CSkinIniFile;

// Private: UpdateItems asked from another thread, run on the window's own
// (lParam: the names, wParam unused).
const UINT WM_SKINUPDATEITEMS = 0x87D4;

// The extra looks of one existing button, an entry of the dialog's BUTTONSEX section.
struct ButtonExEntry {
    std::wstring button;
    std::wstring imagePath;  // under the default skin folder
    bool frameMode = false;
    int fontHeight = 0;      // pixels; 0 keeps the button's font
    bool hasFormat = false;
    UINT format = 0;
    bool hasMargins = false;
    RECT margins = {};
    bool hasColors = false;
    COLORREF colors[5] = {};  // normal, hover, down, disabled, shadow
};
// Reads one entry's value; `programFolder` ends with a backslash.
ButtonExEntry ParseButtonExEntry(std::wstring value, const std::wstring& programFolder);

// The image record a BUTTONSEX entry attaches to its button's window user data.
struct ButtonImageRecord {
    BYTE frameMode;
    std::wstring imagePath;
};
ButtonImageRecord* ButtonImageRecordOf(HWND button);

// The skin file of a dialog when no skin file is current: the skin folder from the
// settings (defaulted and written back when empty), then the language's own file
// from "LanguangeAssociatedFiles.ini" when it exists, else "skin.ini".
std::wstring ResolveSkinIniPath(ISettingsService* settings, ILanguageService* language,
                                const std::wstring& programFolder);

class CSkinDialogEx : public CSkinDialog, public IStrelAppModuleView {
public:
    CSkinDialogEx(UINT templateId, wnd::CWnd* parent);
    CSkinDialogEx(const DLGTEMPLATE* dialogTemplate, wnd::CWnd* parent);
    ~CSkinDialogEx() override;

    virtual BOOL CreateModeless(UINT templateId);
    virtual BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* ignored, UINT templateId);
    virtual void LoadSkinEx(const std::wstring& name);
    // 1 when the name was handled here: the generic "target.verb" window commands.
    virtual int ExecuteCommand(const std::wstring& name);
    virtual int HandleSliderChanged(const std::wstring& name, int code, int position) { return 0; }
    virtual std::wstring TranslateText(const std::wstring& key, const wchar_t* section);
    // `buffer` holds ILanguageService::kMaxText characters.
    virtual wchar_t* TranslateBuffer(wchar_t* buffer, const wchar_t* section);

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Enter and Escape never close a skinned dialog.
    void OnOK() override {}
    void OnCancel() override {}

    void OnProgressClicked(const std::wstring& name, int value) override;
    void OnButtonClicked(const std::wstring& name) override;
    void OnSliderChanged(const std::wstring& name, int code, int position) override;
    void OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) override;
    void OnEditChanged(const std::wstring& name, const std::wstring& text) override;
    void ApplyLayout(const std::wstring& section) override;
    void TranslateCaption(std::wstring& text, const wchar_t* section) override;

    // Brings the controls in line with the owner's command items: `names` is empty
    // (every control) or control names separated by commas. From another thread it
    // runs on the window's own, the caller waiting.
    HRESULT UpdateItems(LPCWSTR names);
    // The dialog as IUIOperation (its PreTranslateMessage would clash with the window's).
    IUIOperation* UIOperation() { return &m_uiOperation; }

    // IStrelAppModuleView
    LRESULT STREL_CALL OnViewNotify(HWND window, UINT codeOrMessage, WPARAM wParam, LPARAM lParam) override;
    HRESULT STREL_CALL UpdateView(IStrelAppModuleView* sender, LPCWSTR nameOrCode) override;
    HWND STREL_CALL GetHwnd() override { return m_hWnd; }
    HRESULT STREL_CALL GetName(LPWSTR buffer, int length) override;
    HRESULT STREL_CALL DestroyView() override;

    void SetCommandExecutive(ICommandExecutive* executor) { m_executor = executor; }
    void SetModuleUICtrl(IStrelAppModuleUICtrl* uiControl) { m_uiControl = uiControl; }
    void SetSettingsService(ISettingsService* settings) { m_settings = settings; }
    void SetLanguageService(ILanguageService* language) { m_language = language; }
    void SetSkinName(const wchar_t* name) {
        if (name) m_skinName = name;
    }
    void SetCaptionKey(const std::wstring& key) { m_captionKey = key; }
    void AttachView(IStrelAppModuleView* view);
    void DetachView(IStrelAppModuleView* view);

    CSkinControl* FindControl(const std::wstring& name) const;
    CSkinButton* FindSkinButton(const std::wstring& name) const { return FindIn(m_buttons, name); }
    CSkinLabel* FindSkinLabel(const std::wstring& name) const { return FindIn(m_labels, name); }
    CSkinEdit* FindSkinEdit(const std::wstring& name) const { return FindIn(m_edits, name); }
    CSkinProgress* FindSkinProgress(const std::wstring& name) const { return FindIn(m_progresses, name); }
    CSkinSlider* FindSkinSlider(const std::wstring& name) const { return FindIn(m_sliders, name); }
    CSkinComboBox* FindSkinComboBox(const std::wstring& name) const { return FindIn(m_comboBoxes, name); }
    void ShowControl(const std::wstring& name, BOOL show);
    int ShowMessage(const wchar_t* text, UINT type, const wchar_t* caption = nullptr, const wchar_t* section = nullptr);

    static RECT ResolveSkinRect(const RECT& rect, const RECT& frame);
    static COLORREF ParseHexColor(const wchar_t* text);

    ICommandExecutive* Executor() const { return m_executor; }
    const std::vector<IStrelAppModuleView*>& EmbeddedViews() const { return m_embeddedViews; }
    const std::vector<IStrelAppModuleView*>& AttachedViews() const { return m_attachedViews; }
    const RECT& InitialSize() const { return m_initialSize; }

protected:
    void LoadButtonsEx();
    void LoadProgressInfoEx();
    void LoadAppViews();
    void ReleaseEmbeddedViews();
    void FreeButtonRecords();
    void Execute(const std::wstring& name, int parameter, CommandArgs* args);
    void OnBackgroundClick();
    LRESULT OnSkinCommand(WPARAM event, LPARAM name);
    void UpdateOneItem(const std::wstring& name);
    void UpdateAllItems(LPCWSTR names);
    void UpdateNamedItems(LPCWSTR names);
    void EnableIfDifferent(wnd::CWnd& control, BOOL enable);
    void EnableEdit(CSkinEdit& edit, BOOL enable);
    // What the controls offer for the looks of the extra sections and of command
    // item states.
    void ApplyButtonExLooks(CSkinButton& button, const ButtonExEntry& entry);
    // `part` -1 cuts the four state bands, 0 to 3 shows that band in every state.
    void ApplyButtonStripImage(CSkinButton& button, const ButtonImageRecord& record, int part);
    void ApplyExtraImage(CSkinControl& control, const std::wstring& path);
    void ApplyButtonImages(CSkinButton& button, int state);
    // False when the state was the one last applied.
    bool ApplyButtonState(CSkinButton& button, int state);
    void ApplySliderState(CSkinSlider& slider, int state);
    void ApplyComboState(CSkinComboBox& combo, int state);
    void ApplyProgressState(CSkinProgress& progress, int state, int limit);
    std::wstring SkinFileForReading() const;

    ICommandExecutive* m_executor = nullptr;
    IStrelAppModuleUICtrl* m_uiControl = nullptr;
    ISettingsService* m_settings = nullptr;
    ILanguageService* m_language = nullptr;
    std::vector<IStrelAppModuleView*> m_embeddedViews;
    std::vector<IStrelAppModuleView*> m_attachedViews;
    int m_reanchor = 0;
    int m_anchorLeft = 0, m_anchorTop = 0, m_anchorRight = 0, m_anchorBottom = 0;
    std::wstring m_captionKey;
    RECT m_initialSize = {};
    // Where the program's own files are: the default skin folder and the marker file.
    std::wstring m_programFolder;

private:
    class CUIOperation : public IUIOperation {
    public:
        explicit CUIOperation(CSkinDialogEx& dialog) : m_dialog(dialog) {}
        HRESULT STREL_CALL UpdateItems(LPCWSTR names) override { return m_dialog.UpdateItems(names); }
        HRESULT STREL_CALL RefreshWindow() override { return S_OK; }
        BOOL STREL_CALL PreTranslateMessage(MSG*) override { return FALSE; }

    private:
        CSkinDialogEx& m_dialog;
    };
    CUIOperation m_uiOperation{*this};

    template <class T>
    static T* FindIn(const std::vector<std::unique_ptr<T>>& list, const std::wstring& name) {
        for (const auto& control : list)
            if (SameSkinName(control->m_name, name)) return control.get();
        return nullptr;
    }
};

}  // namespace nsSkin
