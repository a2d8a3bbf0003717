#pragma once
// The disk-set dialog, where the user assembles a disk set from disks and
// image files, and the disk list it picks the disks from. Both are modal
// skinned dialogs that live as embedded views of the window whose skin names
// them and make their windows anew each time they run.

#include <windows.h>

#include <string>
#include <vector>

#include "controls/SkinListCtrlEx.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "model/DiskEnumeration.h"
#include "model/DiskSetMembers.h"

class CDrivePage;
class CDiskListDlg;

class CAddRAIDDialog : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>,
                       public nsSkin::CInternalCmdT<CAddRAIDDialog> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;
    static const UINT kTemplateId = 102;

    explicit CAddRAIDDialog(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CAddRAIDDialog() override;

    static const nsSkin::CommandTableEntry<CAddRAIDDialog> CommandTable[];
    static const size_t CommandTableSize;

    // The drive page that takes the applied set; also the dialog's owner window.
    void SetOwnerPage(CDrivePage* page);
    CDrivePage* OwnerPage() const { return m_ownerPage; }
    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }

    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnBtnAddDisk(const std::wstring& name);
    void OnBtnRAIDAddMirror(const std::wstring& name);
    void OnBtnRAIDRemove(const std::wstring& name);
    void OnBtnRAIDApply(const std::wstring& name);
    void OnBtnRAIDCancel(const std::wstring& name);

    const DiskSetMembers& Members() const { return m_members; }
    controls::CSkinListCtrlEx* List() const { return m_list; }
    CDiskListDlg* DiskListDialog() const { return m_diskList; }

    // The user's choice of image files; tests answer it.
    virtual bool ChooseImageFiles(std::vector<std::wstring>* paths);

private:
    void FindViews();
    void RefillList();

    DiskSetMembers m_members;
    controls::CSkinListCtrlEx* m_list = nullptr;
    CDiskListDlg* m_diskList = nullptr;
    CDrivePage* m_ownerPage = nullptr;
};

class CDiskListDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>,
                     public nsSkin::CInternalCmdT<CDiskListDlg> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;
    static const UINT kTemplateId = 102;

    explicit CDiskListDlg(const DLGTEMPLATE* dialogTemplate = nullptr);

    static const nsSkin::CommandTableEntry<CDiskListDlg> CommandTable[];
    static const size_t CommandTableSize;

    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // Where the disks come from (the system's by default).
    void SetDiskSystem(DiskSystem* disks) { m_system = disks ? disks : &SystemDisks(); }

    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnBtnDiskListAddDisk(const std::wstring& name);
    void OnBtnDiskListCancel(const std::wstring& name);

    const std::vector<DiskInfo>& Disks() const { return m_disks; }
    // The disks checked when the dialog was left with the OK result.
    const std::vector<DiskInfo>& ChosenDisks() const { return m_chosen; }
    controls::CSkinListCtrlEx* List() const { return m_list; }

    virtual void Message(const std::wstring& text);

private:
    controls::CSkinListCtrlEx* m_list = nullptr;
    std::vector<DiskInfo> m_disks;
    std::vector<DiskInfo> m_chosen;
    DiskSystem* m_system;
};

// The row texts of a disk-set member or listed disk: the name and the size.
std::wstring MemberRowName(const ScanSourceItem& member);
std::wstring MemberRowSize(const ScanSourceItem& member);

// The open-file dialog for disk-image files (several at once), owned by `owner`;
// false when cancelled or nothing was chosen.
bool ChooseImageFileNames(HWND owner, std::vector<std::wstring>* paths);
