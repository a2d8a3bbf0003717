#pragma once
// The wizard page on which the user picks what to scan or copy: a tree of the
// machine's disks with their volumes, volumes on no listed disk, image files the
// user added with their partitions, and disk sets with their volumes. Every row
// carries the ScanSourceItem behind it; the page owns the root items and
// releases every engine volume they hold when its window goes.

#include <windows.h>

#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "controls/ColumnTreeCtrl.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "model/DiskEnumeration.h"
#include "model/DriveSources.h"
#include "model/ScanSourceItem.h"

class CAddRAIDDialog;
class CCreateImagePage;

class CDrivePage : public nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>,
                   public nsSkin::CInternalCmdT<CDrivePage> {
public:
    using Base = nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>;
    static const UINT kTemplateId = 129;
    static const UINT kTreeId = 4096;

    // Made on the dialog frame of `dialogTemplate` (a child frame of the page's own when null).
    explicit CDrivePage(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CDrivePage() override;

    static const nsSkin::CommandTableEntry<CDrivePage> CommandTable[];
    static const size_t CommandTableSize;

    // The engine the page reads through, given once the page is made.
    void SetEngine(IRecover* engine) { m_engine = engine; }
    IRecover* Engine() const { return m_engine; }

    // ---- what the wizard and the main window call

    // Fills the tree once, on first use; later calls change nothing.
    void EnsureEnumerated();
    // "BtnDriveScan" and "BtnDriveNext" for the selected row.
    void UpdateScanButtons();
    // "BtnCreateImage" for the selected row.
    void UpdateCreateImageButton();
    // In the standard mode's undelete scan only volumes can be chosen.
    void SetVolumesOnly(bool volumesOnly) { m_volumesOnly = volumesOnly ? 1 : 0; }
    bool VolumesOnly() const { return m_volumesOnly != 0; }

    // Appends the selected row's item; 0 (nothing appended) for no selection, a
    // row without an item or a disk set.
    int GetSelectedSource(std::vector<ScanSourceItem*>* sources);
    // Appends the items of the selected row's children in row order; 0 when
    // nothing is selected or the row has no children.
    int GetSelectedChildren(std::vector<ScanSourceItem*>* sources);
    // After enumerating: the disks that report removable media, and their volumes.
    int GetRemovableDisks(std::vector<ScanSourceItem*>* sources);
    int GetRemovableVolumes(std::vector<ScanSourceItem*>* sources);

    // A disk that arrived (the record of the disk holding the new letter, or an
    // empty record): added before the first disk with its volumes opened, or in
    // the place of its own row when the disk is listed already; a root row of a
    // letter that now lies on it goes. 0 when the record has no lettered volumes
    // (nothing changes). Before the page was first filled the disk is left to
    // that filling.
    int AddDisk(const DiskInfo& disk);
    // A volume notice of the main window: enumerates the disks again and adds
    // the one holding the letter; when no disk holds it and the letter is gone
    // from the machine (a removal), the rows of that letter go: a listed disk
    // that held it is listed again as it now is, or goes when it is gone or has
    // no lettered volume left. 0 when nothing changed.
    int OnVolumeNotice(wchar_t letter);
    // The disk-set dialog's members, assembled through the engine under a "Raid"
    // row; "Unknown Raid" when the engine assembles nothing.
    void AddDynamicDiskSets(const std::vector<ScanSourceItem*>& members);

    // Adds image files with their partitions, in order; stops at the first file
    // in which the engine finds nothing ("Error Mirror!"). The number added.
    int AddImageFiles(const std::vector<std::wstring>& paths);
    // Starts the copy of the selected row into a new image file at `target` on
    // the create-image page, or says why not; the copier's start code, -1 when
    // nothing was tried.
    int CopySelectionTo(const std::wstring& target);

    // Where the disks and drive letters come from (the system's by default).
    void SetSystems(DiskSystem* disks, DriveLetterSystem* letters);
    DiskSystem& Disks() const { return *m_disks; }

    // ---- the page

    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    BOOL OnInitDialog() override;
    void ApplyLayout(const std::wstring& section) override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnBtnAddMirror(const std::wstring& name);
    void OnBtnAddRaid(const std::wstring& name);
    void OnBtnAddFolder(const std::wstring& name) {}
    void OnBtnCreateImage(const std::wstring& name);

    const std::vector<ScanSourceItem*>& RootItems() const { return m_roots; }
    controls::CColumnTreeCtrl& Tree() { return m_tree; }
    // The item of a row; null for none.
    ScanSourceItem* ItemOf(HTREEITEM row) const;
    ScanSourceItem* SelectedItem() const;
    CAddRAIDDialog* DiskSetDialog() const { return m_diskSetDialog; }
    CCreateImagePage* CreateImagePage() const { return m_createImagePage; }
    // The page the create-image page hands back to; tests and the main module
    // may set it when the views are made elsewhere.
    void SetCreateImagePage(CCreateImagePage* page) { m_createImagePage = page; }
    void SetDiskSetDialog(CAddRAIDDialog* dialog) { m_diskSetDialog = dialog; }

    // The user's choices and the page's messages; tests answer them.
    virtual bool ChooseImageFiles(std::vector<std::wstring>* paths);
    virtual bool ChooseImageTarget(std::wstring* path);
    virtual void Message(const std::wstring& text);
    // The translation of a key, the key itself when there is none.
    std::wstring Translate(const wchar_t* key);

private:
    IRecover* m_engine = nullptr;

    void CreateTree();
    void FindViews();
    void ApplySkinColours();
    void RefillTree();
    void AddDiskRow(ScanSourceItem* disk);
    HTREEITEM InsertRow(const ScanSourceItem* item, HTREEITEM parent, int position);
    void AddVolumeRow(ScanSourceItem* item, HTREEITEM parent, int position);
    void FormatPartitionRow(ScanSourceItem* item, HTREEITEM parent, int position);
    void AddImageRows(ScanSourceItem* image);
    void AddDiskSetRows(ScanSourceItem* set);
    void SetButtonEnabled(const wchar_t* name, bool enabled);
    void InsertColumns();
    void DestroyItems();
    // Takes a root item out of the tree's list. A scan request or a result may
    // still point to it or to its engine volumes: it is kept, unlisted, until
    // the page goes.
    void Retire(ScanSourceItem* item);
    int RemoveLetter(wchar_t letter, const std::vector<DiskInfo>& disks);
    void AfterRootsChanged();

    std::vector<ScanSourceItem*> m_roots;
    std::vector<ScanSourceItem*> m_retired;
    controls::CColumnTreeCtrl m_tree;
    CAddRAIDDialog* m_diskSetDialog = nullptr;
    CCreateImagePage* m_createImagePage = nullptr;
    int m_volumesOnly = 0;
    int m_enumerated = 0;
    DiskSystem* m_disks;
    DriveLetterSystem* m_letters;
};
