#pragma once
// The small modal window the results browser shows while it rebuilds its trees
// under a new filter: an animated picture, the rebuild on a worker thread, and
// the window closing itself when the worker is done.

#include <windows.h>

#include <string>

#include "controls/PictureEx.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"

class CResultsDlg;

class CSearchWaitingDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>,
                          public nsSkin::CInternalCmdT<CSearchWaitingDlg> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;
    enum { kEndTimer = 1 };
    static const UINT WM_WORKERDONE = WM_APP + 0x263;

    explicit CSearchWaitingDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CSearchWaitingDlg() override;

    static const nsSkin::CommandTableEntry<CSearchWaitingDlg> CommandTable[];
    static const size_t CommandTableSize;

    void SetTarget(CResultsDlg* target) { m_target = target; }
    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // One rectangle (four skin tokens): where the animation goes.
    void SetLayoutParam(const std::wstring& text);
    // True when the last run's worker did the rebuild.
    bool Ran() const { return m_ran; }
    const RECT& AnimationRect() const { return m_animationRect; }
    controls::CPictureEx& Animation() { return m_animation; }

    int ExecuteCommand(const std::wstring& name) override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void JoinWorker();

    CResultsDlg* m_target = nullptr;
    controls::CPictureEx m_animation;
    RECT m_animationRect = {};
    HANDLE m_worker = nullptr;
    bool m_ran = false;
};
