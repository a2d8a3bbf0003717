#pragma once
// The wizard's two start pages: the scan-type page of the standard mode (four
// scan types) and the simple-scan page (six kinds of files). Each builds its
// tiles and hands them to its tile list; the main module takes the clicks.

#include <string>
#include <vector>

#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "scantypes/ScanTileList.h"

// The base of the wizard's pages with a tab order (the main module resets their
// tab focus when it shows them).
using WizardPageBase = nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>;
using ScanStartPageBase = WizardPageBase;

class CScanTypePage : public ScanStartPageBase, public nsSkin::CInternalCmdT<CScanTypePage> {
public:
    using Base = ScanStartPageBase;
    static const UINT kTemplateId = 129;

    explicit CScanTypePage(const DLGTEMPLATE* dialogTemplate = nullptr);

    static const nsSkin::CommandTableEntry<CScanTypePage> CommandTable[];
    static const size_t CommandTableSize;
    // The four tiles: undelete, format recovery, raw recovery, continue a saved scan.
    static std::vector<ScanTypeItem> BuildTiles();

    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    // Tab and Enter reach the tiles wherever the focus is on the page.
    int FocusNextTab() override;
    int PressTab() override;

    const std::vector<ScanTypeItem>& Tiles() const { return m_tiles; }
    CStdScanTypeList* List() const { return m_list; }

private:
    std::vector<ScanTypeItem> m_tiles;
    CStdScanTypeList* m_list = nullptr;
};

class CSimpleScanPage : public ScanStartPageBase, public nsSkin::CInternalCmdT<CSimpleScanPage> {
public:
    using Base = ScanStartPageBase;
    static const UINT kTemplateId = 129;

    explicit CSimpleScanPage(const DLGTEMPLATE* dialogTemplate = nullptr);

    static const nsSkin::CommandTableEntry<CSimpleScanPage> CommandTable[];
    static const size_t CommandTableSize;
    // The six tiles: photos, music, video, e-mail, documents, a removable disk.
    static std::vector<ScanTypeItem> BuildTiles();

    BOOL OnInitDialog() override;
    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    int ExecuteCommand(const std::wstring& name) override;

    const std::vector<ScanTypeItem>& Tiles() const { return m_tiles; }
    CSimpleScanList* List() const { return m_list; }

private:
    std::vector<ScanTypeItem> m_tiles;
    CSimpleScanList* m_list = nullptr;
};
