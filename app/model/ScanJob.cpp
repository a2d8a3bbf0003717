/*
 * Turns the user's choices into ordered lists of scan jobs, drops quick jobs that a deep job makes
 * redundant, and reads the scan settings. Quick and Deep make single jobs, JobForScanType chooses
 * between them, and the list builders combine the results. WithoutCoveredQuickJobs needs the
 * complete list, since it compares each quick job with all the others wherever they stand. Jobs
 * only borrow their source items, so those must outlive every list made here.
 */
#include "model/ScanJob.h"

#include "varnis/Partition.h"

namespace scanjob {

ScanJob Quick(ScanSourceItem* source) {
    ScanJob job;
    job.source = source;
    job.quick = 1;
    // Has no effect on a quick job: operator== ignores the mode when quick is set.
    job.mode = ScanModeFileSystems;
    return job;
}

ScanJob Deep(ScanSourceItem* source, int32_t mode) {
    ScanJob job;
    job.source = source;
    job.quick = 0;
    job.mode = mode;
    return job;
}

namespace {

// The deep mode of a scan type other than undelete.
int32_t DeepMode(int scanType) {
    switch (scanType) {
    case kFormat:
        return ScanModeFileSystems;
    case kRaw:
        return ScanModeSignatures;
    default:
        return ScanModeBoth;
    }
}

}  // namespace

ScanJob JobForScanType(ScanSourceItem* source, int scanType) {
    return scanType == kUndelete ? Quick(source) : Deep(source, DeepMode(scanType));
}

std::vector<ScanJob> JobsPerSource(const std::vector<ScanSourceItem*>& sources, int scanType) {
    std::vector<ScanJob> jobs;
    // Null sources are dropped, so the list can be shorter than sources and their indexes need not
    // match.
    for (ScanSourceItem* source : sources)
        if (source) jobs.push_back(JobForScanType(source, scanType));
    return jobs;
}

std::vector<ScanJob> DriveScanJobs(ScanSourceItem* first, const std::vector<ScanSourceItem*>& children,
                                   bool simpleMode, int scanType) {
    std::vector<ScanJob> jobs;
    if (!first) return jobs;
    // The simple mode overrides scanType, which is then not looked at in either branch below.
    const bool everything = simpleMode || scanType == kAll;
    switch (first->kind) {
    case SourceKindVolume:
        if (everything) {
            jobs.push_back(Quick(first));
            jobs.push_back(Deep(first, ScanModeBoth));
        } else {
            jobs.push_back(JobForScanType(first, scanType));
        }
        break;
    case SourceKindDisk:
    case SourceKindImage:
        // Example: a disk with two volumes and kAll gives one deep job in both modes, then two
        // quick jobs. With kRaw it gives a single signature job and the children are not used.
        jobs.push_back(simpleMode ? Deep(first, ScanModeBoth) : JobForScanType(first, scanType));
        if (everything)
            for (ScanSourceItem* child : children)
                if (child) jobs.push_back(Quick(child));
        break;
    default:
        // A disk set is scanned through its volumes only.
        break;
    }
    return jobs;
}

std::vector<ScanJob> RemovableJobs(const std::vector<ScanSourceItem*>& disks,
                                   const std::vector<ScanSourceItem*>& volumes) {
    // All deep jobs come before the first quick one. A volume that lies on one of the disks is
    // listed as well; WithoutCoveredQuickJobs can take such overlaps out.
    std::vector<ScanJob> jobs;
    for (ScanSourceItem* disk : disks)
        if (disk) jobs.push_back(Deep(disk, ScanModeBoth));
    for (ScanSourceItem* volume : volumes)
        if (volume) jobs.push_back(Quick(volume));
    return jobs;
}

namespace {

// The file systems whose deep scanner rebuilds a volume's tree.
bool RebuiltByDeepScan(uint32_t code) {
    switch (code) {
    case FsFat12:
    case FsFat16:
    case FsFat32:
    case FsExFat:
    case FsNtfs:
    case FsHfsPlus:
    case FsExt:
        return true;
    default:
        return false;
    }
}

// Items are compared by address, so the quick job must point to the very item that the disk or
// image lists as its child. A signature scan does not count, since it rebuilds no file system.
bool Covers(const ScanJob& deep, const ScanSourceItem* volume) {
    if (deep.quick || deep.mode == ScanModeSignatures || !deep.source) return false;
    if (deep.source == volume) return true;
    if (deep.source->kind != SourceKindDisk && deep.source->kind != SourceKindImage) return false;
    for (const ScanSourceItem* child : deep.source->Children())
        if (child == volume) return true;
    return false;
}

}  // namespace

std::vector<ScanJob> WithoutCoveredQuickJobs(const std::vector<ScanJob>& jobs, const FileSystemTypeSet& fileSystems) {
    std::vector<ScanJob> kept;
    for (const ScanJob& job : jobs) {
        const ScanSourceItem* source = job.source;
        bool covered = false;
        // Without an engine volume the file system is unknown, so the quick job stays.
        if (job.quick && source && source->kind == SourceKindVolume && source->volume.partition) {
            const uint32_t type = source->volume.partition->GetFileSystemType();
            // A file system that is switched off gets no deep scanner, so its quick job must stay.
            // Example: a disk has a deep job in both modes and quick jobs for an NTFS and a FAT32
            // volume; with NTFS switched off, only the FAT32 quick job is dropped.
            if (RebuiltByDeepScan(type) && fileSystems.count(type))
                for (const ScanJob& other : jobs) covered = covered || Covers(other, source);
        }
        if (!covered) kept.push_back(job);
    }
    return kept;
}

// kRemovable has no case here and gives an empty list, just as an unknown number does.
std::vector<std::wstring> CategoryClasses(int category) {
    switch (category) {
    case kPictures:
        return {L"Picture"};
    case kMusic:
        return {L"Music"};
    case kVideo:
        return {L"Video"};
    case kEmail:
        return {L"Email"};
    case kDocuments:
        return {L"Microsoft Office", L"Document"};
    default:
        return {};
    }
}

FileSystemTypeSet FileSystemsFromSettings(ISettingsService* settings) {
    struct KeyCodes {
        const wchar_t* key;
        uint32_t first, last;
    };
    // Each key controls an inclusive range of codes, so EXTX adds or withholds 7, 8 and 9
    // together. No key covers 5. With nothing switched off the set equals AllFileSystems(), so a
    // code added to one belongs in the other too.
    static const KeyCodes keys[] = {
        {L"FAT12", 0, 0}, {L"FAT16", 1, 1}, {L"FAT32", 2, 2},   {L"nexFAT", 3, 3},
        {L"NTFS", 4, 4},  {L"HFSPLUS", 6, 6}, {L"EXTX", 7, 9}, {L"ISO9660", 10, 10},
    };
    FileSystemTypeSet set;
    if (!settings) return set;
    for (const KeyCodes& entry : keys) {
        // Off is stored as 1; on as 2, and a missing key reads as on.
        if (settings->GetInt(L"Dovrane", entry.key, 0, 1, 0) == 1) continue;
        for (uint32_t code = entry.first; code <= entry.last; ++code) set.insert(code);
    }
    return set;
}

FileSystemTypeSet AllFileSystems() { return {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}; }

uint8_t FreeSpaceOnlyFromSettings(ISettingsService* settings) {
    if (!settings) return 0;
    const int value = settings->GetInt(L"Dovrane", L"ScanAllFile", 0, 1, 0);
    return value != 0 && value != 1 ? 1 : 0;
}

std::wstring Describe(const ScanJob& job) {
    // Indexed by the source's kind, so the order must follow ScanSourceKind. A value outside 0 to
    // 3 is printed as a number, such as "kind 7".
    static const wchar_t* const kinds[] = {L"disk", L"volume", L"image", L"set"};
    std::wstring text;
    if (!job.source)
        text = L"none";
    else if (job.source->kind >= 0 && job.source->kind <= 3)
        text = kinds[job.source->kind];
    else
        text = L"kind " + std::to_wstring(job.source->kind);
    if (job.quick) return text + L" quick";
    return text + L" deep " + std::to_wstring(job.mode);
}

}  // namespace scanjob
