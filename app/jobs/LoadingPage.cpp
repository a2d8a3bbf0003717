#include "jobs/LoadingPage.h"

#include "varnis/FileNode.h"
#include "model/UITextConstants.h"
#include "wnd/DialogTemplate.h"
#include "model/RecoveryPaths.h"

namespace {

const DLGTEMPLATE* ChildFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

const recovery::JobControlNames kNames = {
    L"BtnLoadingCancel",     L"BtnLoadingPause",      L"BtnLoadingStart", L"TextLoadingRemainTimeV",
    L"TextLoadingCostTimeV", L"TextLoadingProgressV", L"LoadingProgress", CLoadingPage::kEndTimer};
const wchar_t* const kDesc = L"LabLoadingDesc";
// The scans whose result the file holds could not read every sector.
const wchar_t* const kLoadedUnreadable =
    L"%s sectors could not be read when this result was scanned; the scan read zeros in their place, so the "
    L"result may be incomplete.";

CLoadingPage::ReportSink g_reportSink = nullptr;

}  // namespace

const nsSkin::CommandTableEntry<CLoadingPage> CLoadingPage::CommandTable[] = {
    {L"BtnLoadingCancel", 0, &CLoadingPage::OnBtnCancel, 0},
    {L"BtnLoadingPause", 0, &CLoadingPage::OnBtnPause, 0},
    {L"BtnLoadingStart", 0, &CLoadingPage::OnBtnStart, 0},
};
const size_t CLoadingPage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CLoadingPage::CLoadingPage(const DLGTEMPLATE* dialogTemplate)
    : Base(kNames, dialogTemplate ? dialogTemplate : ChildFrame(), nullptr, 0) {
    SetSkinName(L"LoadingDialog");
    // The engine loads on the worker: a pause holds it in its progress calls.
    m_waitInProgress = true;
}

void CLoadingPage::SetReportSink(ReportSink sink) { g_reportSink = sink; }

BOOL CLoadingPage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    MoveWindow(rect, TRUE);
    return TRUE;
}

BOOL CLoadingPage::OnInitDialog() {
    Base::OnInitDialog();
    ShowControl(kNames.pause, TRUE);
    ShowControl(kNames.resume, FALSE);
    return TRUE;
}

int CLoadingPage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CLoadingPage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

BOOL CLoadingPage::StartLoad(IRecover* engine, const std::wstring& path) {
    // A start while a load runs would take the running load's fields away.
    if (IsBusy()) return FALSE;
    ResetJobControls();
    m_engine = engine;
    m_scanFilePath = path;
    SetText(kDesc, recovery::FillFormat(Translate(ui_text::kFormatLoadingFile), recovery::FileNameOfPath(path)));
    m_notAnsi = 0;
    m_result = nullptr;
    ::InterlockedExchange(&m_busy, 1);
    if (!engine) {
        // Nothing can be loaded; the page still ends, as a load that found
        // nothing, so the user is not left on it.
        PostMessage(kEndedMessage);
        return FALSE;
    }
    return StartJob([this] { Run(); }) ? TRUE : FALSE;
}

void CLoadingPage::Run() {
    PostStarted();
    m_clock.StartUnit(::GetTickCount());
    std::string narrow;
    CRecoverScanResult* result = nullptr;
    // A best-fit narrowing could name another file: such a path is not loaded.
    if (!recovery::NarrowExactly(m_scanFilePath, CP_ACP, &narrow) || narrow.empty()) {
        m_notAnsi = 1;
    } else {
        m_engine->LoadScanResult(&narrow, &result, m_gate.CancelByte(), this);
        // A file that gave nothing to browse is no result.
        if (result && result->roots.empty()) {
            result->Release();
            result = nullptr;
        }
    }
    m_result = result;
}

void CLoadingPage::OnEndTimer() {
    ++m_endsSeen;
    if (m_notAnsi)
        Report(L"The scan file " + m_scanFilePath +
                   L" cannot be opened: its path holds characters that the system code page cannot express.",
               g_reportSink);
    CRecoverScanResult* result = m_result;
    m_result = nullptr;
    if (result && result->unreadableSectors) {
        const std::wstring text =
            recovery::FillFormat(Translate(kLoadedUnreadable), std::to_wstring(result->unreadableSectors));
        SetText(kDesc, text);
        Report(text, g_reportSink);
    }
    // Busy until the result is handed over: nothing else starts in between.
    ::InterlockedExchange(&m_busy, 0);
    IScanResultOwner* owner = dynamic_cast<IScanResultOwner*>(m_executor);
    if (owner) owner->SetScanResult(result);
    if (m_executor) m_executor->Execute(L"LoadEnd", 0, nullptr);
}

LRESULT CLoadingPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleJobMessage(message, wParam, &result)) return result;
    return Base::WindowProc(message, wParam, lParam);
}
