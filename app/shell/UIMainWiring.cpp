// How the pages meet once the main window exists: the skin has then made every
// page it names, in whatever order, so each page can be handed the engine, the
// module's records and the other pages it works with. One function per page;
// each does nothing when the skin made no such page. Pages made later by other
// dialogs' skins (the results browser's lists) are wired where they are made.
//
// A page reaches the module through its executor (FindOwner() in the page: the
// command items and the bus; the scan and loading pages hand their result to
// the IScanResultOwner behind it), the engine through SetEngine (given by the
// creation table), the settings and language services through
// m_settings / m_language (given by the creation table), the main window through
// CUIMain::MainDialog(), and another page through CUIMain::ViewAs<Class>(id).
// Pages are shown with CUIMain::SwitchToPage.

#include "UIMain.h"

#include "sources/CreateImagePage.h"
#include "sources/DrivePage.h"
#include "jobs/LoadingPage.h"
#include "jobs/ScaningPage.h"
#include "results/ResultsDlg.h"

namespace {

// The page's `IsBusy() const` (non-zero while its job runs) for the busy guards.
template <class Page>
void ProbeBusy(CUIMain& main, CUIMain::ViewId id) {
    main.SetBusyProbe(id, [](IStrelAppModuleView* view) {
        Page* page = dynamic_cast<Page*>(view);
        return page && page->IsBusy() != 0;
    });
}

// The drive page has the engine from its row; the main window's volume notices
// go to it (it enumerates the disks again and adds the one holding the letter).
void WireDrivePage(CUIMain& main) {
    if (!main.ViewAs<CDrivePage>(CUIMain::DriveDialog)) return;
    main.MainDialog().SetVolumeNoticeSink([&main](wchar_t letter) {
        if (CDrivePage* page = main.ViewAs<CDrivePage>(CUIMain::DriveDialog)) page->OnVolumeNotice(letter);
    });
}

// The image page copies what the drive page has selected; its copy blocks
// closing and the mode buttons while it runs.
void WireCreateImagePage(CUIMain& main) {
    CCreateImagePage* image = main.ViewAs<CCreateImagePage>(CUIMain::CreateImageDialog);
    if (!image) return;
    if (CDrivePage* drive = main.ViewAs<CDrivePage>(CUIMain::DriveDialog)) image->SetDrivePage(drive);
    ProbeBusy<CCreateImagePage>(main, CUIMain::CreateImageDialog);
}

// The scan page's scan blocks closing, the mode buttons and the settings while it runs.
void WireScanPage(CUIMain& main) {
    if (main.ViewAs<CScaningPage>(CUIMain::ScaningDialog)) ProbeBusy<CScaningPage>(main, CUIMain::ScaningDialog);
}

// The loading page's load blocks closing, the mode buttons and the settings while it runs.
void WireLoadingPage(CUIMain& main) {
    if (main.ViewAs<CLoadingPage>(CUIMain::LoadingDialog)) ProbeBusy<CLoadingPage>(main, CUIMain::LoadingDialog);
}

// The results browser: the file-type page.
void WireResultsBrowser(CUIMain& main) {
    if (CResultsDlg* browser = main.ResultsDlg()) browser->SetFileTypePage(main.FileTypePage());
}

}  // namespace

void CUIMain::WirePages() {
    WireDrivePage(*this);
    WireCreateImagePage(*this);
    WireScanPage(*this);
    WireLoadingPage(*this);
    WireResultsBrowser(*this);
}
