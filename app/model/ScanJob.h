#pragma once
// The scan request the wizard hands to the scanning page: which sources are
// scanned in which order and how, which file types are kept, which file systems'
// deep scanners run and whether only free space is searched. The builders here
// need no window: the main module asks the pages for their choices and these
// turn them into jobs.

#include <cstdint>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "framework/OutsideServices.h"
#include "model/ScanSourceItem.h"

// One job of a scan request.
struct ScanJob {
    // The tree's item (borrowed; the drive page owns it).
    ScanSourceItem* source = nullptr;
    // Non-zero: the file-system scan of a volume; zero: a deep scan.
    int32_t quick = 0;
    // The deep scan's ScanMode (0 structures, 1 signatures, 2 both); not read for quick jobs.
    int32_t mode = ScanModeFileSystems;

    bool operator==(const ScanJob& other) const {
        return source == other.source && (quick != 0) == (other.quick != 0) && (quick || mode == other.mode);
    }
};

struct ScanRequest {
    // Run in this order.
    std::vector<ScanJob> jobs;
    // The file-type settings' Type values to keep; empty keeps every file.
    std::vector<std::wstring> extensions;
    // The file-system type codes whose deep scanners run.
    FileSystemTypeSet fileSystems;
    // The engine's free-space-only flag of a volume's deep scan: the settings'
    // "Deleted files only" scope.
    uint8_t freeSpaceOnly = 0;
};

namespace scanjob {

// The wizard's scan types.
enum ScanType { kUndelete = 0, kFormat = 1, kRaw = 2, kAll = 3 };
// The simple mode's categories.
enum Category { kPictures = 0, kMusic = 1, kVideo = 2, kEmail = 3, kDocuments = 4, kRemovable = 5 };

// A quick job, or a deep one in `mode`.
ScanJob Quick(ScanSourceItem* source);
ScanJob Deep(ScanSourceItem* source, int32_t mode);

// The job of the standard mode's scan type for one source: quick for undelete,
// else deep in structures (format), signatures (raw) or both (all).
ScanJob JobForScanType(ScanSourceItem* source, int scanType);

// "Next" on the drive page: one job per selected source, in order.
std::vector<ScanJob> JobsPerSource(const std::vector<ScanSourceItem*>& sources, int scanType);

// "Scan" on the drive page, from the first selected source and the volumes of
// the selected tree item (in tree order). A volume gets a quick and a deep job
// in both modes in the simple mode and with scan type "all", else the scan type's
// one job; a disk or image file gets its deep job (both modes in the simple mode,
// the scan type's job otherwise), then in the simple mode or with "all" a quick
// job per child volume. A null first source or a disk set gives no jobs.
std::vector<ScanJob> DriveScanJobs(ScanSourceItem* first, const std::vector<ScanSourceItem*>& children,
                                   bool simpleMode, int scanType);

// Every removable medium: a deep job in both modes per disk, then a quick job per volume.
std::vector<ScanJob> RemovableJobs(const std::vector<ScanSourceItem*>& disks,
                                   const std::vector<ScanSourceItem*>& volumes);

// The jobs without the quick jobs that a deep job of the same list already
// covers, so that no volume is listed twice: a quick job goes when a deep job
// that rebuilds file systems (mode 0 or 2) scans the same volume, or the disk or
// image file holding it, and the volume's file system is one of `fileSystems`
// with a deep scanner (FAT, exFAT, NTFS, HFS+, ext). A volume of another file
// system, or of one not known yet, keeps its quick job.
std::vector<ScanJob> WithoutCoveredQuickJobs(const std::vector<ScanJob>& jobs, const FileSystemTypeSet& fileSystems);

// The file-type classes whose extensions a simple category keeps, in order;
// none for another category.
std::vector<std::wstring> CategoryClasses(int category);

// The file systems the settings leave on (section "Dovrane": a key of 1 turns its
// codes off, anything else, a missing key too, keeps them). Null settings: none.
FileSystemTypeSet FileSystemsFromSettings(ISettingsService* settings);
// Every file system the deep scanners know: 0-4 and 6-10.
FileSystemTypeSet AllFileSystems();
// The scope "Deleted files only": "ScanAllFile" of section "Dovrane" is neither
// 0 nor 1 (the settings dialog stores 2 for it and 1 for "All files"; a missing
// key reads as 0, all files). Null settings: all files.
uint8_t FreeSpaceOnlyFromSettings(ISettingsService* settings);

// A job's text for logs and test failures: "volume quick", "disk deep 2" ...
std::wstring Describe(const ScanJob& job);

}  // namespace scanjob

// What the scanning page offers the wizard: it starts the request's jobs with
// the engine, keeping the request by address until the scan ends; 0 when
// started. The main module finds it on the view "ScaningDialog".
struct IScanJobStarter {
    virtual ~IScanJobStarter() = default;
    virtual int StartScanJobs(IRecover* engine, ScanRequest* request) = 0;
};

// What the loading page offers the wizard: it loads the scan file at `path`
// with the engine; 0 when started. Found on the view "LoadingDialog".
struct IScanFileLoadStarter {
    virtual ~IScanFileLoadStarter() = default;
    virtual int StartScanFileLoad(IRecover* engine, const std::wstring& path) = 0;
};

// Where the scanning and loading pages hand the result of their end (may be
// null): the main module behind the page's executor, which takes it over.
struct IScanResultOwner {
    virtual ~IScanResultOwner() = default;
    virtual void SetScanResult(CRecoverScanResult* result) = 0;
};
