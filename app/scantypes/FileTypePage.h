#pragma once
// The wizard page on which the user chooses the file types a scan looks for: the
// file-type tree (classes of extensions) or, for a raw recovery scan, the raw-type
// list; types are checked one by one or all at once, found by typing, and added
// to or removed from the tree. The choices live in the file-type settings files.

#include <map>
#include <string>
#include <vector>

#include "framework/StrelInterfaces.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "model/FileTypeSetting.h"

class CAddTypesDialog;
namespace controls {
class CSkinTreeListCtrlGroup;
}

class CFileTypePage
    : public nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>,
      public IStrelEventSink,
      public nsSkin::CInternalCmdT<CFileTypePage> {
public:
    using Base = nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>;
    static const UINT kTemplateId = 129;
    // "BtnScanAll" states.
    enum { kChecked = 5, kUnchecked = 4 };

    // Made on the dialog frame of `dialogTemplate` (a child frame of the page's own when null).
    explicit CFileTypePage(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CFileTypePage() override;

    static const nsSkin::CommandTableEntry<CFileTypePage> CommandTable[];
    static const size_t CommandTableSize;

    // Raw mode shows the raw-type list (1) instead of the file-type tree (0).
    void SetRawMode(int raw);
    int RawMode() const { return m_rawMode; }
    // With "BtnScanAll" checked: nothing appended, 5 (every type is scanned for).
    // Otherwise the Type of every checked item row of the shown list, in row order,
    // and the shown list's row count.
    int GetCheckedTypes(std::vector<std::wstring>* types);
    // Every Type of the first file-type class of that name (letter case aside), chosen or not.
    void GetClassTypes(const std::wstring& className, std::vector<std::wstring>* types);
    // Every Type of the tree in row order, then those of the raw list not already there.
    void GetAllTypes(std::vector<std::wstring>* types);
    // Type -> image number of every item of the file-type classes.
    void GetTypeImageMap(std::map<std::wstring, int>* images);

    // Runs on every change of "EditSearchType" and on Enter in it.
    void Search(const std::wstring& text);

    // Handlers of the page's own rows.
    void OnScanAll(const std::wstring& name);
    void OnAddFileType(const std::wstring& name);
    void OnRemoveFileType(const std::wstring& name);

    // IStrelEventSink: the events of both lists.
    HRESULT STREL_CALL OnEvent(StrelEvent event) override;

    int ExecuteCommand(const std::wstring& name) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnEditChanged(const std::wstring& name, const std::wstring& text) override;
    void ApplyLayout(const std::wstring& section) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    controls::CSkinTreeListCtrlGroup* FileTypeTree() const { return m_tree; }
    controls::CSkinTreeListCtrlGroup* RawTypeList() const { return m_rawList; }
    CAddTypesDialog* AddDialog() const { return m_addDialog; }
    const std::vector<FileTypeClass*>& FileTypeClasses() const { return m_classes; }
    const std::vector<FileTypeClass*>& RawClasses() const { return m_rawClasses; }
    const std::wstring& SearchText() const { return m_searchText; }

private:
    controls::CSkinTreeListCtrlGroup* ActiveList() const { return m_rawMode ? m_rawList : m_tree; }
    void FillList(controls::CSkinTreeListCtrlGroup* list, const std::vector<FileTypeClass*>& classes);
    void RefillList(controls::CSkinTreeListCtrlGroup* list, const std::vector<FileTypeClass*>& classes);
    void SaveChecks(controls::CSkinTreeListCtrlGroup* list);
    bool SaveClasses(CFileTypeSetting::Family family);
    void UpdateScanButtons();
    void UpdateScanAll();
    void SetScanAllState(int state);
    void UpdateAddButton();
    void UpdateRemoveButton();
    void ApplyMode();
    void SetupList(controls::CSkinTreeListCtrlGroup* list);
    void FreeAll();

    controls::CSkinTreeListCtrlGroup* m_tree = nullptr;
    controls::CSkinTreeListCtrlGroup* m_rawList = nullptr;
    CAddTypesDialog* m_addDialog = nullptr;
    std::vector<FileTypeClass*> m_classes;
    std::vector<FileTypeClass*> m_rawClasses;
    // A family whose user file failed to load is never written: saving the empty
    // list would replace the user's file for good.
    bool m_classesLoaded = false;
    bool m_rawClassesLoaded = false;
    int m_rawMode = 0;
    std::wstring m_searchText;
    bool m_searchEnterDown = false;
    bool m_filling = false;
};
