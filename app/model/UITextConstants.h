/*
 * Declares the wide strings that are defined in one source file, so a text exists once and has the
 * same address in each unit that includes this header. Code takes a string by its name, or goes
 * through the whole set with kAll and kAllCount, which have to be used together. Only built-in
 * types appear, so no other header is needed first.
 */
#pragma once
// The texts every unit of the user interface spells alike: messages, labels and
// menu texts (the English text is also the language service's key), formats,
// settings sections and keys, and file names. Shown texts are translated first.

namespace ui_text {

// The extern is required: a const object at namespace scope is otherwise private to its unit, and
// without an initializer the line would not compile.
extern const wchar_t* const kSectionDovrane;
extern const wchar_t* const kFileTypeUserFile;
extern const wchar_t* const kFileTypeDefaultFile;
extern const wchar_t* const kRawTypeUserFile;
extern const wchar_t* const kRawTypeDefaultFile;
extern const wchar_t* const kKeyStartMode;
extern const wchar_t* const kSectionFileType;
extern const wchar_t* const kKeyCheckAll;
extern const wchar_t* const kNoCheckedItem;
extern const wchar_t* const kMenuSelectAll;
extern const wchar_t* const kMenuUnselectAll;
extern const wchar_t* const kMenuSelectInvert;
extern const wchar_t* const kMenuRecoverHighlighted;
extern const wchar_t* const kMenuRecoverChecked;
extern const wchar_t* const kSaveTip;
extern const wchar_t* const kRefreshingResultsTip;
extern const wchar_t* const kLabelFileTypes;
extern const wchar_t* const kLabelDeleteFile;
extern const wchar_t* const kMenuHelp;
extern const wchar_t* const kMenuCheckForUpdates;
extern const wchar_t* const kMenuAbout;
extern const wchar_t* const kMenuFeedback;
extern const wchar_t* const kInvalidFileSize;
// For the printf-style strings the declaration hides the placeholders. The types and order of the
// arguments show only in the definition, so look there before formatting one.
extern const wchar_t* const kFormatDisk;
extern const wchar_t* const kFormatPartition;
extern const wchar_t* const kFsUnknown;
extern const wchar_t* const kFsFat12;
extern const wchar_t* const kFsFat16;
extern const wchar_t* const kFsFat32;
extern const wchar_t* const kFsExFat;
extern const wchar_t* const kFsNtfs;
extern const wchar_t* const kFsHfsPlus;
extern const wchar_t* const kFsExtX;
extern const wchar_t* const kFsIso9660;
extern const wchar_t* const kUnknownRaid;
extern const wchar_t* const kErrorMirror;
extern const wchar_t* const kSelectMirrorSource;
extern const wchar_t* const kFormatOpenDriveError;
extern const wchar_t* const kFormatOpenError;
extern const wchar_t* const kFormatCreateError;
extern const wchar_t* const kNoEnoughSize;
extern const wchar_t* const kLabelPartition;
extern const wchar_t* const kFormatLoadingFile;
extern const wchar_t* const kFormatSavingFile;
extern const wchar_t* const kFormatScanDrive;
extern const wchar_t* const kFormatScanDisk;
extern const wchar_t* const kFormatScanImage;
extern const wchar_t* const kFormatScanRaid;
extern const wchar_t* const kFormatImageFile;
extern const wchar_t* const kBusyScanning;
extern const wchar_t* const kInsertRemovable;
extern const wchar_t* const kLabelLoading;
extern const wchar_t* const kPreviewSelectItem;
extern const wchar_t* const kPreviewNotAvailable;
extern const wchar_t* const kLabelRemainingTime;
extern const wchar_t* const kLabelCostTime;
extern const wchar_t* const kLabelFileFound;
extern const wchar_t* const kNoResults;
extern const wchar_t* const kBusyLoading;
extern const wchar_t* const kMustAddDisk;
extern const wchar_t* const kFormatPhysicalDrive;
extern const wchar_t* const kFormatCloneDrive;
extern const wchar_t* const kFormatClone;
extern const wchar_t* const kFormatCloneImage;
extern const wchar_t* const kBusyCreatingImage;
extern const wchar_t* const kCloneFinish;

// Every constant above, in the order of this header.
extern const wchar_t* const* const kAll;
// Valid indexes into kAll run from 0 to kAllCount - 1; no null entry marks the end. Including
// units see no value here, so it cannot serve as an array bound.
extern const unsigned kAllCount;

}  // namespace ui_text
