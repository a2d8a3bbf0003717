#pragma once
// The image lists the pages share.

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "wnd/ImageList.h"

// The system's small icons (attached: the system owns the list) and the drive
// images (20 by 20: 0 volume, 1 disk set, 2 disk, 3 image file).
extern HIMAGELIST SystemIconList;
extern wnd::CImageList DriveIconList;
// Fills both lists; the drive images come from "Skins\Default\DriveImageList.bmp"
// under `programFolder` (ending with a backslash), whatever the current skin.
void FillUIImageLists(const std::wstring& programFolder);
