/*
 * Loads two shared image lists at start-up: the shell's small-icon list, borrowed through a file
 * query, and the drive pictures, read from a bitmap file.
 */
#include "shell/UIImageLists.h"

#include <shellapi.h>

HIMAGELIST SystemIconList = nullptr;
wnd::CImageList DriveIconList;

void FillUIImageLists(const std::wstring& programFolder) {
    wchar_t systemFolder[MAX_PATH] = {};
    ::GetSystemDirectoryW(systemFolder, MAX_PATH);
    SHFILEINFOW info = {};
    SystemIconList = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoW(systemFolder, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON));
    // SHGFI_ICON also returns an icon the caller owns; the list itself stays the system's.
    if (info.hIcon) ::DestroyIcon(info.hIcon);

    DriveIconList.Create(20, 20, ILC_COLOR24 | ILC_MASK, 1, 1);
    HBITMAP images = static_cast<HBITMAP>(::LoadImageW(nullptr,
                                                       (programFolder + L"Skins\\Default\\DriveImageList.bmp").c_str(),
                                                       IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (images) {
        // Pure green pixels become transparent; a missing bitmap leaves the list empty.
        DriveIconList.Add(images, RGB(0, 255, 0));
        ::DeleteObject(images);
    }
}
