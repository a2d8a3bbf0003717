/*
 * Runs the jobs of a scan one after another on a worker thread and shows their progress in a child
 * page. StartScan copies the request, resets the state and starts the runner; Run then makes one
 * engine call per job, all sharing m_result. The engine's callbacks store their figures in atomics
 * and, apart from the unreadable-sector count, wait at the gate during a pause, while a timer on
 * the page turns the figures into texts. The worker reaches the controls only through posted
 * functions. OnScanEnd gives the result away and then executes "ScanEnd".
 */
#include "jobs/ScaningPage.h"

#include "varnis/FileNode.h"
#include "model/UITextConstants.h"
#include "wnd/DialogTemplate.h"
#include "model/DriveSources.h"
#include "model/ResultsTexts.h"

namespace {

const DLGTEMPLATE* ChildFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

const wchar_t* const kCancel = L"BtnScaningCancel";
const wchar_t* const kPause = L"BtnScaningPause";
const wchar_t* const kResume = L"BtnScaningStart";
const wchar_t* const kRemaining = L"TextScaningRemainTimeV";
const wchar_t* const kElapsed = L"TextScaningCostTimeV";
const wchar_t* const kPercent = L"TextScaningProgressV";
const wchar_t* const kName = L"TextScaningNameV";
const wchar_t* const kCount = L"TextFileCountV";
const wchar_t* const kBar = L"ScanProgress";
// A failing disk is still scanned to its end, with zeros where it could not be read.
const wchar_t* const kScanUnreadable =
    L"%s sectors could not be read; the scan read zeros in their place, so its result may be incomplete.";
const wchar_t* const kSourceGone = L"%s could not be read: the device or file may have been removed.";

}  // namespace

const nsSkin::CommandTableEntry<CScaningPage> CScaningPage::CommandTable[] = {
    {L"BtnScaningCancel", 0, &CScaningPage::OnBtnCancel, 0},
    {L"BtnScaningPause", 0, &CScaningPage::OnBtnPause, 0},
    {L"BtnScaningStart", 0, &CScaningPage::OnBtnStart, 0},
};
const size_t CScaningPage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CScaningPage::CScaningPage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ChildFrame(), nullptr, 0) {
    SetSkinName(L"ScaningDialog");
    FillRawTypeExtensions(&m_rawExtensions);
    FillRawTypeSettings(&m_rawSettings);
}

CScaningPage::~CScaningPage() {
    // The cancel must come before the join: a paused worker waits at the gate, and joining it
    // there would never return.
    m_gate.Cancel();
    m_runner.Join();
    // A result the main module never got (the page went mid-scan).
    if (m_result) {
        results::ClearNodeRecords(m_result);
        m_result->Release();
        m_result = nullptr;
    }
}

// A key without a translation is shown as it stands, which is why whole English sentences such as
// kSourceGone can serve as keys.
std::wstring CScaningPage::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    return text.empty() ? std::wstring(key) : text;
}

// Like the two setters below, works without an executor or a window: the value goes to the
// executor if there is one, and the repaint waits until a window exists.
void CScaningPage::SetText(const wchar_t* name, const std::wstring& text) {
    if (m_executor) m_executor->SetItemText(name, text.c_str(), 0);
    if (IsWindow()) UpdateItems(name);
}

void CScaningPage::SetEnabled(const wchar_t* name, bool enabled) {
    if (m_executor) m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

void CScaningPage::SetState(const wchar_t* name, int state) {
    if (m_executor) m_executor->SetItemState(name, state, 0);
    if (IsWindow()) UpdateItems(name);
}

BOOL CScaningPage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    // The frame's own size is only a start; the page takes the caller's rectangle.
    MoveWindow(rect, TRUE);
    return TRUE;
}

BOOL CScaningPage::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    m_tabOrder = {kCancel};
    ResetTabFocus();
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
    return TRUE;
}

int CScaningPage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CScaningPage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

BOOL CScaningPage::StartScan(IRecover* engine, const ScanRequest* request) {
    // Checked before anything is reset: a refused start keeps the running (or
    // not yet handed over) scan's fields and result.
    if (IsScanning() || !engine || !request || !IsWindow()) return FALSE;
    // Joined before the fields below are reset, so that no earlier worker can still be using them.
    m_runner.Join();

    // Translated once per scan and kept, so the refresh each second only appends figures to them.
    m_labelRemaining = Translate(ui_text::kLabelRemainingTime);
    m_labelCost = Translate(ui_text::kLabelCostTime);
    m_labelFound = Translate(ui_text::kLabelFileFound);
    SetEnabled(kCancel, true);
    SetEnabled(kPause, true);
    SetEnabled(kResume, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
    SetText(kCount, m_labelFound + L"0");
    SetText(kRemaining, m_labelRemaining + L"00:00:00");
    SetText(kElapsed, m_labelCost + L"00:00:00");
    SetText(kPercent, L"0");
    SetText(kName, L"");
    SetState(kBar, 0);

    m_gate.Reset();
    m_clock.Reset();
    m_progress.store(0);
    m_foundCount.store(0);
    m_unreadable.store(0);
    m_currentJob.store(-1);
    m_lastBar = 0;
    m_engine = engine;
    m_result = nullptr;
    m_jobs = request->jobs;
    m_fileSystems = request->fileSystems;
    m_freeSpaceOnly = request->freeSpaceOnly;
    m_typeNames = request->extensions;
    m_filter.SetTypes(m_typeNames);
    // The names are made here: translating needs the page's thread.
    const scanwork::Translator translate = [this](const wchar_t* key) { return Translate(key); };
    m_jobNames.clear();
    m_goneSources.clear();
    for (const ScanJob& job : m_jobs)
        m_jobNames.push_back(job.source ? scanwork::JobName(*job.source, translate) : std::wstring());

    m_runner.SetRefresh(kRefreshTimer, 1000, [this] { RefreshTexts(); });
    return m_runner.Start(m_hWnd, kEndTimer, [this] { Run(); }, [this] { OnScanEnd(); }) ? TRUE : FALSE;
}

void CScaningPage::Run() {
    m_runner.StartRefresh();
    SetRawTypes(m_typeNames, m_rawExtensions, &m_rawSettings);
    scanwork::JobContext context;
    context.engine = m_engine;
    // The address of the field is passed, so what one job leaves in m_result is what the next one
    // finds there.
    context.result = &m_result;
    context.cancel = m_gate.CancelByte();
    context.sink = this;
    context.fileSystems = &m_fileSystems;
    context.rawSettings = &m_rawSettings;
    context.freeSpaceOnly = m_freeSpaceOnly;
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        // Between two jobs is a safe point; after a cancel every remaining job
        // still makes its call, which returns at the engine's first poll.
        m_gate.Wait();
        // Skipped before m_currentJob changes, so CurrentJob() names only jobs that have a source.
        if (!m_jobs[i].source) continue;
        m_currentJob.store(static_cast<int>(i));
        m_progress.store(0);
        // The job's name is set on the page thread. No bar value equals -1, so the next refresh
        // sets the bar even if it stands at 0. The index is captured by value because the loop may
        // have moved on by then.
        m_runner.Post([this, i] {
            m_lastBar = -1;
            SetText(kName, m_jobNames[i]);
        });
        // Elapsed and remaining time count per job, in step with m_progress, which was just set
        // back to 0.
        m_clock.StartUnit(::GetTickCount());
        // After a cancel the remaining jobs only come back: nothing to tell of them.
        const bool gone = !*context.cancel && scanwork::SourceGone(*m_jobs[i].source);
        const scanwork::JobCall call = scanwork::RunJob(m_jobs[i], context);
        const bool unopened = call == scanwork::kSkipped && !*context.cancel &&
                              m_jobs[i].source->kind == SourceKindVolume &&
                              m_jobs[i].source->volume.volumeSource == VolumeSourceLetter;
        // Two signs of a lost source: SourceGone said so before the call, or a volume opened by
        // its letter was skipped without a cancel. Either way the name is listed once for the job.
        if (gone || unopened) m_goneSources.push_back(m_jobNames[i]);
    }
    // A scan whose calls came back while paused does not end behind the user's back.
    m_gate.Wait();
    // The engine leaves 1 in each node's depth field; the browser keeps its
    // records there, so the result arrives with every field cleared.
    results::ClearNodeRecords(m_result);
    // No job is left to pause or cancel, so both buttons go dead before the end is handled.
    m_runner.Post([this] {
        SetEnabled(kCancel, false);
        SetEnabled(kPause, false);
        if (m_unreadable.load()) SetText(kName, UnreadableText());
    });
}

// With 12 unreadable sectors the text begins "12 sectors could not be read".
std::wstring CScaningPage::UnreadableText() {
    return FillMarks(Translate(kScanUnreadable), {std::to_wstring(m_unreadable.load())});
}

void CScaningPage::OnScanEnd() {
    ++m_endsSeen;
    // Taken out of the field before the message box, whose own loop lets other messages in. The
    // destructor releases whatever m_result still holds, so the result must not stand in both
    // places.
    CRecoverScanResult* result = m_result;
    m_result = nullptr;
    if (m_unreadable.load()) ShowMessage(UnreadableText().c_str(), MB_OK | MB_ICONWARNING);
    // A cast from a null executor gives null too. An owner is also told of a scan without a
    // result, by a null pointer; with no owner the result is released here.
    IScanResultOwner* owner = dynamic_cast<IScanResultOwner*>(m_executor);
    if (owner)
        owner->SetScanResult(result);
    else if (result)
        result->Release();
    // The window is tested again because it may have gone during the earlier message or the
    // hand-over.
    if (!m_goneSources.empty() && IsWindow()) {
        // A source that went (a card taken out, an image moved away) is not
        // silently scanned as empty.
        std::wstring names;
        for (const std::wstring& name : m_goneSources) names += (names.empty() ? L"" : L", ") + name;
        ShowMessage(FillMarks(Translate(kSourceGone), {names}).c_str(), MB_OK | MB_ICONWARNING);
    }
    // Comes last, so the owner already holds the result when the command runs.
    if (m_executor) m_executor->Execute(L"ScanEnd", 0, nullptr);
}

void CScaningPage::RefreshTexts() {
    // Read once, so that the remaining time, the percentage and the bar agree even if the worker
    // stores a new value meanwhile.
    const double p = m_progress.load();
    const DWORD elapsed = m_clock.ElapsedMs(::GetTickCount());
    SetText(kRemaining, m_labelRemaining + jobpage::FormatClock(jobpage::RemainingMs(p, elapsed)));
    SetText(kElapsed, m_labelCost + jobpage::FormatClock(elapsed));
    SetText(kPercent, jobpage::FormatPercent(p));
    // Cut to a whole number from 0 to 100: 37.9 gives 37, 120 gives 100, and a negative value
    // gives 0. The bar is set only when this number changes.
    const int bar = p > 0 ? (p < 100 ? static_cast<int>(p) : 100) : 0;
    if (bar != m_lastBar) {
        m_lastBar = bar;
        SetState(kBar, bar);
    }
    SetText(kCount, m_labelFound + std::to_wstring(m_foundCount.load()));
}

LRESULT CScaningPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (m_runner.HandleMessage(message, wParam, lParam, &result)) return result;
    // The worker posts to this window, so it is ended here while the handle still exists, not only
    // in the destructor.
    if (message == WM_DESTROY) {
        m_gate.Cancel();
        m_runner.Join();
    }
    return Base::WindowProc(message, wParam, lParam);
}

void CScaningPage::OnBtnPause(const std::wstring&) {
    if (!m_runner.Busy() || m_gate.Cancelled() || m_gate.Paused()) return;
    // The clock, the timer and the buttons change only once the gate has taken the pause, so that
    // page and worker agree.
    if (!m_gate.Pause()) return;
    m_clock.Pause(::GetTickCount());
    m_runner.PauseRefresh();
    SetEnabled(kCancel, false);
    ShowControl(kPause, FALSE);
    ShowControl(kResume, TRUE);
}

// Does nothing unless the gate was paused; otherwise it undoes the steps of OnBtnPause.
void CScaningPage::OnBtnStart(const std::wstring&) {
    if (!m_gate.Resume()) return;
    m_clock.Resume(::GetTickCount());
    m_runner.ResumeRefresh();
    SetEnabled(kCancel, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
}

void CScaningPage::OnBtnCancel(const std::wstring&) {
    if (m_gate.Cancelled() || !m_runner.Busy()) return;
    // Read before the cancel, after which the gate may no longer tell that the clock and the timer
    // are standing still.
    const bool wasPaused = m_gate.Paused();
    // A paused worker (cancel reached by a command) goes on to its end.
    m_gate.Cancel();
    if (wasPaused) {
        m_clock.Resume(::GetTickCount());
        m_runner.ResumeRefresh();
        ShowControl(kPause, TRUE);
        ShowControl(kResume, FALSE);
    }
    // The worker may need a while to come back; until then no button has anything left to do.
    // StartScan enables them again.
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetEnabled(kResume, false);
}

// Stored before the wait, so the page can show the newest figure during a pause.
void CScaningPage::OnProgress(double percent) {
    m_progress.store(percent);
    m_gate.Wait();
}

void CScaningPage::OnFileAccepted() {
    ++m_foundCount;
    m_gate.Wait();
}

void CScaningPage::OnUnreadableSectors(uint32_t countLow, uint32_t countHigh, uint32_t, uint32_t) {
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // make 4294967301. Added, not stored, because each engine call reports its own count.
    m_unreadable += (static_cast<uint64_t>(countHigh) << 32) | countLow;
}

// The types are set in StartScan before the worker starts, so the filter does not change while
// nodes are tested.
bool CScaningPage::Filter(FileNode* node) {
    m_gate.Wait();
    return m_filter.Accept(node);
}
