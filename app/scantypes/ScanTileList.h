#pragma once
// The picture tiles of the wizard's two start pages: a list lays out, draws and
// tracks its tiles and raises "StdScan" or "SimpleScan" with the clicked tile's
// kind at the main module. The pages build the tiles (ScanTypePages.h).

#include <windows.h>

#include <string>
#include <vector>

#include "skin/SkinDialogTemplates.h"
#include "scantypes/ScanTileLayout.h"

// One tile. In the page's items `name` and `tip` are language keys, in the list's
// drawn copies their translations.
struct ScanTypeItem {
    int kind = 0;
    std::wstring picturePath;  // full path under the program's "Skins\Default\"
    std::wstring name;
    std::wstring tip;
    int disabled = 0;
};

class CScanTileList : public nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx> {
public:
    using Base = nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>;
    static const UINT kTemplateId = 129;
    // Background strip cells.
    enum { kCellNormal = 0, kCellHot = 1, kCellPressed = 2, kCellDisabled = 3 };

    ~CScanTileList() override;

    BOOL OnInitDialog() override;
    // Translates the tiles again before the skin's layout, so a language change reaches them.
    void ApplyLayout(const std::wstring& section) override;
    // `parameter` is the layout text (ScanTileLayout.h).
    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Copies and translates the page's tiles; 1.
    virtual int SetItems(const std::vector<ScanTypeItem>& items);

    const ScanTileLayout& Layout() const { return m_layout; }
    const std::vector<ScanTypeItem>& SourceItems() const { return m_sourceItems; }
    const std::vector<ScanTypeItem>& DrawItems() const { return m_drawItems; }
    int Hover() const { return m_hover; }
    int Tracking() const { return m_tracking; }
    // The tile at a client point, or -1.
    int HitTest(POINT point) const;
    RECT ItemRect(int index) const { return TileRect(m_layout, index, static_cast<int>(m_drawItems.size())); }
    // The cell of the background strip tile `index` is drawn with now.
    int CellOf(int index) const;
    // The command a click raises: "StdScan" or "SimpleScan".
    const wchar_t* CommandName() const { return m_command; }
    // Paints and validations of the whole list so far (tests see a repaint happen).
    int Paints() const { return m_paints; }

    // The picture of a tile or strip file under the default skin folder.
    static std::wstring DefaultSkinPicture(const std::wstring& fileName);

protected:
    CScanTileList(const wchar_t* skinName, const wchar_t* command, const DLGTEMPLATE* dialogTemplate);

    // Whether tile `index` counts as hot without the mouse (the keyboard's tile).
    virtual bool MarkedHot(int index) const { return false; }
    // The format of the tile's title inside its rectangle.
    virtual UINT NameFormat() const = 0;
    // A tile was released under the mouse.
    virtual void OnTileClicked(int index) {}
    // Raises the list's command with tile `index`'s kind when the owner is known.
    void RaiseCommand(int index);
    void Translate();

private:
    void Paint(HDC target, bool probeCursor);
    void PaintTile(HDC dc, int index);
    void CopyParentBackground();
    void OnMouseMove(POINT point);
    void OnMouseLeave();

    const wchar_t* m_command;
    ScanTileLayout m_layout;
    HFONT m_nameFont = nullptr, m_tipFont = nullptr;  // in the skin's font cache
    std::vector<ScanTypeItem> m_sourceItems;
    std::vector<ScanTypeItem> m_drawItems;
    int m_hover = -1;
    bool m_pressed = false;
    int m_tracking = 1;
    HCURSOR m_hand = nullptr, m_arrow = nullptr;
    HBITMAP m_background = nullptr;  // the parent's picture under the list
    int m_paints = 0;
};

// The scan-type page's list: four tiles, the first marked for the keyboard from
// the start; Tab moves the mark, Enter raises the marked tile.
class CStdScanTypeList : public CScanTileList {
public:
    explicit CStdScanTypeList(const DLGTEMPLATE* dialogTemplate = nullptr);

    int SetItems(const std::vector<ScanTypeItem>& items) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The next tile gets the mark (the first when none has it); 1.
    virtual int FocusNextTile();
    // Raises "StdScan" with the marked tile's kind; 1.
    virtual int PressTile();

    int FocusIndex() const { return m_focusIndex; }

protected:
    bool MarkedHot(int index) const override { return index >= 0 && index == m_focusIndex; }
    UINT NameFormat() const override { return DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX; }
    void OnTileClicked(int index) override { m_focusIndex = index; }

private:
    int m_focusIndex = -1;
};

// The simple-scan page's list of six categories.
class CSimpleScanList : public CScanTileList {
public:
    explicit CSimpleScanList(const DLGTEMPLATE* dialogTemplate = nullptr);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    UINT NameFormat() const override { return DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX; }
};
