#pragma once
// The sources the drive page offers, built without a window: the items of the
// machine's disks and volumes, of image files and of arrived disks; the texts
// and images of their rows; the rules of the wizard and image buttons; and the
// narrowing of paths for the engine.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/DiskEnumeration.h"
#include "model/ScanSourceItem.h"

class IRecover;
class Partition;

// What the page asks of a lettered drive beyond the disk enumeration.
class DriveLetterSystem {
public:
    virtual ~DriveLetterSystem() {}
    // The shell's display name of "<letter>:\"; empty when it has none.
    virtual std::wstring DisplayName(wchar_t letter) = 0;
    // The file system Windows reports for "<letter>:\"; empty when unknown.
    virtual std::wstring FileSystemName(wchar_t letter) = 0;
    // The drive's total size in bytes; 0 when it cannot be asked.
    virtual uint64_t TotalBytes(wchar_t letter) = 0;
};
// The system's answers, asked with the critical-error boxes off, so an empty
// card reader does not raise the system's "no disk" box.
DriveLetterSystem& SystemDriveLetters();

// The label of an engine file-system code ("FAT12" ... "ISO9660", "Unknown"),
// untranslated; empty for the codes the page shows no label for.
const wchar_t* FileSystemLabel(uint32_t code);

// The wizard's scan buttons: enabled for a disk, volume or image; in
// volumes-only mode for a volume only; never for a disk set or no item.
bool ScanButtonsEnabled(const ScanSourceItem* item, bool volumesOnly);
// "BtnCreateImage": enabled for a disk or a volume.
bool CreateImageEnabled(const ScanSourceItem* item);
// The number of bytes an image copy of the item takes.
uint64_t ImageCopySourceSize(const ScanSourceItem& item);

// The texts of one row of the drive tree and its image (0 volume, 1 disk set,
// 2 disk, 3 image file). `position` is a lettered volume's 0-based place among
// its disk's volumes; `translate` gives the translation of a key (the key
// itself when there is none).
struct DriveRowTexts {
    int image = 0;
    std::wstring columns[3];
};
typedef std::function<std::wstring(const wchar_t* key)> TranslateKey;
DriveRowTexts RowTextsOf(const ScanSourceItem& item, int position, const TranslateKey& translate,
                         DriveLetterSystem& letters);

// Fills a translated format's %s, %c and %d marks, in order, with the given
// texts by hand ("%%" is a percent sign), so a translation cannot make the
// formatting read past its values.
std::wstring FillMarks(const std::wstring& format, const std::vector<std::wstring>& values);

// The paths of an open-file dialog's answer: one full path, or a folder and
// the names chosen in it, each ended by a zero, the list by a second zero.
std::vector<std::wstring> SplitOpenFileNames(const wchar_t* answer, size_t capacity);

// The path in the ANSI code page, exactly or not at all: a best-fit character
// would name another file.
bool ExactAnsiPath(const std::wstring& path, std::string* narrow);

// The root items of the machine: each disk with lettered volumes and its
// volumes, each disk without them whose partitions the engine finds, then each
// fixed or removable letter that lies on no listed disk.
std::vector<ScanSourceItem*> EnumerateDriveItems(IRecover* engine, DiskSystem& disks, DriveLetterSystem& letters);

// A disk item with one lettered volume child per record volume. With an engine
// (an arrived disk) each volume is opened at once.
ScanSourceItem* DiskItemOf(const DiskInfo& disk, IRecover* engine);

// An image file's item with the partitions the engine finds in it; null when
// the path cannot be given to the engine or the engine finds nothing.
ScanSourceItem* ImageItemOf(IRecover* engine, const std::wstring& path);

// The record of the disk that holds the letter; an empty record when none does.
DiskInfo DiskHoldingLetter(const std::vector<DiskInfo>& disks, wchar_t letter);

// Releases the engine volume of every volume item under the roots once,
// children before their parents, and forgets it.
void ReleaseEngineVolumes(const std::vector<ScanSourceItem*>& roots);
