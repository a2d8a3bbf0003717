/*
 * Defines the shared interface strings as constant pointers to wide literals and gathers them in
 * one table, so code can use a string by name or walk the whole set. The header comes first
 * because its extern declarations give these const objects external linkage; without them each
 * would be private to this file. Nothing here allocates or needs a call before use. A new string
 * takes three edits, a declaration, a definition and a table entry, all kept in the same order.
 */
#include "model/UITextConstants.h"

namespace ui_text {

// Pointer and characters are both const, so no user can redirect a name or edit its text at run
// time.
const wchar_t* const kSectionDovrane = L"Dovrane";
const wchar_t* const kFileTypeUserFile = L"Setting.xml";
const wchar_t* const kFileTypeDefaultFile = L"DefaultSetting.xml";
const wchar_t* const kRawTypeUserFile = L"RawSetting.xml";
const wchar_t* const kRawTypeDefaultFile = L"RawDefaultSetting.xml";
const wchar_t* const kKeyStartMode = L"StartMode";
const wchar_t* const kSectionFileType = L"FileType";
const wchar_t* const kKeyCheckAll = L"CheckAll";
const wchar_t* const kNoCheckedItem = L"No check, please check recovery item!";
const wchar_t* const kMenuSelectAll = L"Select All";
const wchar_t* const kMenuUnselectAll = L"UnSelect All";
const wchar_t* const kMenuSelectInvert = L"Select Invert";
const wchar_t* const kMenuRecoverHighlighted = L"Recover Highlighted";
const wchar_t* const kMenuRecoverChecked = L"Recover Checked";
const wchar_t* const kSaveTip = L"SaveTip";
const wchar_t* const kRefreshingResultsTip = L"kstrRefreshingResultsTip";
const wchar_t* const kLabelFileTypes = L"FileTypes";
const wchar_t* const kLabelDeleteFile = L"DeleteFile";
const wchar_t* const kMenuHelp = L"Help";
const wchar_t* const kMenuCheckForUpdates = L"Check for updates";
const wchar_t* const kMenuAbout = L"About";
const wchar_t* const kMenuFeedback = L"Feed back";
const wchar_t* const kInvalidFileSize = L"Invalident Input File Size";
// Prints the int as given, so an index of 0 reads "Disk 0"; a caller that wants to count from one
// has to add it.
const wchar_t* const kFormatDisk = L"Disk %d";
const wchar_t* const kFormatPartition = L"Partition %d";
const wchar_t* const kFsUnknown = L"Unknown";
const wchar_t* const kFsFat12 = L"FAT12";
const wchar_t* const kFsFat16 = L"FAT16";
const wchar_t* const kFsFat32 = L"FAT32";
const wchar_t* const kFsExFat = L"exFAT";
const wchar_t* const kFsNtfs = L"NTFS";
const wchar_t* const kFsHfsPlus = L"HFSPLUS";
const wchar_t* const kFsExtX = L"EXTX";
const wchar_t* const kFsIso9660 = L"ISO9660";
const wchar_t* const kUnknownRaid = L"Unknown Raid";
const wchar_t* const kErrorMirror = L"Error Mirror!";
const wchar_t* const kSelectMirrorSource = L"Please select the need to create a mirrored disk or partition";
// %c takes one character, while kFormatOpenError takes a string for %s. Passing one where the
// other is expected is undefined behaviour.
const wchar_t* const kFormatOpenDriveError = L"Open Drive %c Error";
const wchar_t* const kFormatOpenError = L"Open %s Error";
const wchar_t* const kFormatCreateError = L"Create %s Error";
const wchar_t* const kNoEnoughSize = L"No Enough Size";
const wchar_t* const kLabelPartition = L"Partition";
const wchar_t* const kFormatLoadingFile = L"Loading %s, please wait.";
const wchar_t* const kFormatSavingFile = L"Saveing %s, please wait.";
const wchar_t* const kFormatScanDrive = L"Scan: %c";
const wchar_t* const kFormatScanDisk = L"Scan Disk %d";
const wchar_t* const kFormatScanImage = L"Scan Image File %s";
const wchar_t* const kFormatScanRaid = L"Scan Rain %s";
const wchar_t* const kFormatImageFile = L"Image File %s";
const wchar_t* const kBusyScanning = L"Scaning, please wait!";
const wchar_t* const kInsertRemovable = L"Please insert the removable storage devices.";
const wchar_t* const kLabelLoading = L"Loading";
const wchar_t* const kPreviewSelectItem = L"Select a item from the list below to preview.";
const wchar_t* const kPreviewNotAvailable = L"No preview available.";
const wchar_t* const kLabelRemainingTime = L"Remaining time:";
const wchar_t* const kLabelCostTime = L"Cost time:";
const wchar_t* const kLabelFileFound = L"File found:";
const wchar_t* const kNoResults = L"No Results";
const wchar_t* const kBusyLoading = L"Loading, please wait!";
const wchar_t* const kMustAddDisk = L"please check must add disk";
// Each backslash is doubled for the compiler: formatted with 0, the text is \\.\PhysicalDrive0,
// the Windows device path of that drive.
const wchar_t* const kFormatPhysicalDrive = L"\\\\.\\PhysicalDrive%d";
// The drive letter comes first as one character, then the target as a string. A translation has to
// keep this order, because the arguments are read by position.
const wchar_t* const kFormatCloneDrive = L"Clone Drive %c to %s";
const wchar_t* const kFormatClone = L"Clone %s to %s";
const wchar_t* const kFormatCloneImage = L"Clone Image File %s to %s";
const wchar_t* const kBusyCreatingImage = L"Creating image file, please wait ...";
const wchar_t* const kCloneFinish = L"Clone Finish!";

namespace {

// The table copies pointer values, so it stays below the definitions: initialization within one
// source file runs from top to bottom. A constant left out still works by name but is missing from
// a walk over kAll.
const wchar_t* const kTable[] = {
    kSectionDovrane,
    kFileTypeUserFile,
    kFileTypeDefaultFile,
    kRawTypeUserFile,
    kRawTypeDefaultFile,
    kKeyStartMode,
    kSectionFileType,
    kKeyCheckAll,
    kNoCheckedItem,
    kMenuSelectAll,
    kMenuUnselectAll,
    kMenuSelectInvert,
    kMenuRecoverHighlighted,
    kMenuRecoverChecked,
    kSaveTip,
    kRefreshingResultsTip,
    kLabelFileTypes,
    kLabelDeleteFile,
    kMenuHelp,
    kMenuCheckForUpdates,
    kMenuAbout,
    kMenuFeedback,
    kInvalidFileSize,
    kFormatDisk,
    kFormatPartition,
    kFsUnknown,
    kFsFat12,
    kFsFat16,
    kFsFat32,
    kFsExFat,
    kFsNtfs,
    kFsHfsPlus,
    kFsExtX,
    kFsIso9660,
    kUnknownRaid,
    kErrorMirror,
    kSelectMirrorSource,
    kFormatOpenDriveError,
    kFormatOpenError,
    kFormatCreateError,
    kNoEnoughSize,
    kLabelPartition,
    kFormatLoadingFile,
    kFormatSavingFile,
    kFormatScanDrive,
    kFormatScanDisk,
    kFormatScanImage,
    kFormatScanRaid,
    kFormatImageFile,
    kBusyScanning,
    kInsertRemovable,
    kLabelLoading,
    kPreviewSelectItem,
    kPreviewNotAvailable,
    kLabelRemainingTime,
    kLabelCostTime,
    kLabelFileFound,
    kNoResults,
    kBusyLoading,
    kMustAddDisk,
    kFormatPhysicalDrive,
    kFormatCloneDrive,
    kFormatClone,
    kFormatCloneImage,
    kBusyCreatingImage,
    kCloneFinish,
};

}  // namespace

// kTable is local to this file, so other units reach it through this pointer, which carries no
// length of its own.
const wchar_t* const* const kAll = kTable;
// Follows the table as entries are added; the 66 pointers listed now give 66. The division needs
// the array itself, since sizeof kAll is the size of one pointer.
const unsigned kAllCount = sizeof kTable / sizeof kTable[0];

}  // namespace ui_text
