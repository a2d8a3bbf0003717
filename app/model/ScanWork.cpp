/*
 * Decides which found files a scan keeps, names each job for display, checks whether a source can
 * still be reached and turns a job into at most one engine scan. RunJob resolves the source to an
 * engine volume or a device path, then VolumeScan or DeviceScan passes on what the JobContext
 * holds. The JobCall that comes back says which call was made, not how the scan went. A ScanFilter
 * takes its types through SetTypes; before that, Accept tests files by size alone.
 */
#include "model/ScanWork.h"

#include <windows.h>

#include <cwctype>

#include "varnis/FileNode.h"
#include "model/UITextConstants.h"
#include "model/Utilities.h"
#include "model/RecoveryPaths.h"
#include "model/ScanSourceItem.h"

namespace scanwork {

// Converts one wchar_t at a time by the current C locale. Chosen types and file extensions must
// both pass through here, or they would not compare equal.
std::wstring LowerCase(const std::wstring& text) {
    std::wstring lower(text);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

void ScanFilter::SetTypes(const std::vector<std::wstring>& typeNames) {
    // Set by the list, not by what is stored from it: a list holding only empty names leaves
    // m_extensions empty, and Accept then refuses every file.
    m_anyType = !typeNames.empty();
    m_extensions.clear();
    for (const std::wstring& name : typeNames) {
        if (!name.empty()) m_extensions.insert(LowerCase(name));
    }
}

bool ScanFilter::Accept(const FileNode* node) const {
    if (!node) return false;
    if (node->directory) return true;
    if (node->size > kMaxFileSize) return false;
    if (!m_anyType) return true;
    const std::wstring name = GetNodeNameText(node);
    // The dot stays part of the extension, as in the stored types: "Photo.JPG" is looked up as
    // ".jpg" and "a.tar.gz" as ".gz". A name without a dot is refused once types are chosen.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    return m_extensions.count(LowerCase(name.substr(dot))) != 0;
}

namespace {

// The format with its one conversion %<letter> replaced by the value; false
// when the format holds another conversion, none, or more than one.
bool FillOne(const std::wstring& format, wchar_t letter, const std::wstring& value, std::wstring* out) {
    // Built apart from *out, which stays untouched on failure, so Fill can try a second format
    // with the same string.
    std::wstring text;
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            text += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            text += L'%';
            ++i;
            continue;
        }
        // The letter must follow the percent sign directly: with the letter d, "%d" is filled,
        // while "%5d", "%s" or a percent sign at the very end rejects the format. A doubled "%%"
        // was handled above and does not count as a conversion.
        if (i + 1 >= format.size() || format[i + 1] != letter) return false;
        ++conversions;
        // The value is not scanned again, so a percent sign in a path is kept as it is.
        text += value;
        ++i;
    }
    if (conversions != 1) return false;
    *out = text;
    return true;
}

std::wstring Fill(const Translator& translate, const wchar_t* key, wchar_t letter, const std::wstring& value) {
    std::wstring out;
    // The key is itself the untranslated format and serves when there is no translator or the
    // translation does not fit. If the key does not fit either, the text is empty.
    if (translate && FillOne(translate(key), letter, value, &out)) return out;
    FillOne(key, letter, value, &out);
    return out;
}

std::wstring Number(int32_t value) { return std::to_wstring(value); }

}  // namespace

std::wstring JobName(const ScanSourceItem& source, const Translator& translate) {
    switch (source.kind) {
    case SourceKindDisk:
        return Fill(translate, ui_text::kFormatScanDisk, L'd', Number(source.disk.diskNumber));
    case SourceKindVolume:
        switch (source.volume.volumeSource) {
        case VolumeSourceLetter:
            return Fill(translate, ui_text::kFormatScanDrive, L'c', std::wstring(1, source.volume.driveLetter));
        case VolumeSourceImage:
            return Fill(translate, ui_text::kFormatScanImage, L's', source.volume.imageFilePath);
        case VolumeSourceDisk:
            // The volume is named after its disk, so each volume with this source on disk 1 shows
            // the same text as disk 1 itself.
            return Fill(translate, ui_text::kFormatScanDisk, L'd', Number(source.volume.parentDiskNumber));
        case VolumeSourceDiskSet: {
            // Members are joined with nothing between them, disks before image files, so any
            // spacing has to come from the formats.
            std::wstring members;
            for (int32_t number : source.volume.setDiskNumbers)
                members += Fill(translate, ui_text::kFormatDisk, L'd', Number(number));
            for (const std::wstring& path : source.volume.setImagePaths)
                members += Fill(translate, ui_text::kFormatImageFile, L's', path);
            return Fill(translate, ui_text::kFormatScanRaid, L's', members);
        }
        default:
            return std::wstring();
        }
    case SourceKindImage:
        return Fill(translate, ui_text::kFormatScanImage, L's', source.image.imagePath);
    default:
        return std::wstring();
    }
}

namespace {

// A quick scan passes on neither the mode nor the file systems, raw settings and free-space flag;
// those matter only to the deep scan.
JobCall VolumeScan(Partition* volume, const ScanJob& job, const JobContext& c) {
    if (job.quick) {
        c.engine->Scan(volume, c.result, c.cancel, c.sink);
        return kQuickScan;
    }
    c.engine->AdvanceScan(volume, c.result, job.mode, c.fileSystems, c.rawSettings, c.freeSpaceOnly != 0, c.cancel,
                          c.sink);
    return kDeepScan;
}

// Does not look at job.quick: a disk or image job gets a device scan in job.mode either way. The
// free-space flag is not passed on here.
JobCall DeviceScan(const std::string& path, const ScanJob& job, const JobContext& c) {
    c.engine->AdvanceScanDevice(&path, c.result, job.mode, c.fileSystems, c.rawSettings, c.cancel, c.sink);
    return kDeviceScan;
}

}  // namespace

bool SourceGone(const ScanSourceItem& source) {
    switch (source.kind) {
    case SourceKindVolume:
        if (Partition* volume = source.volume.partition) {
            uint8_t sector[512];
            uint32_t got = 0;
            // A short read counts as gone too: the whole 512-byte sector must arrive.
            return !volume->ReadSectors(0, sector, sizeof sector, &got) || got != sizeof sector;
        }
        // A lettered volume without one is opened by its job, which tells.
        return false;
    case SourceKindDisk: {
        const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(source.disk.diskNumber);
        // Asking for no access rights tests only whether the device can be opened, without needing
        // the right to read it. Sharing both ways keeps the check from failing on handles others
        // hold for reading or writing.
        HANDLE disk = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        if (disk == INVALID_HANDLE_VALUE) return true;
        ::CloseHandle(disk);
        return false;
    }
    case SourceKindImage:
        // Also true when the attributes cannot be read for another reason, such as a denied path.
        return ::GetFileAttributesW(source.image.imagePath.c_str()) == INVALID_FILE_ATTRIBUTES;
    default:
        return false;
    }
}

JobCall RunJob(const ScanJob& job, const JobContext& context) {
    if (!context.engine || !job.source) return kSkipped;
    const ScanSourceItem& source = *job.source;
    switch (source.kind) {
    case SourceKindVolume: {
        Partition* volume = source.volume.partition;
        // Only a lettered volume can be opened at this point. One from an image, disk or set must
        // already carry its engine volume, or the job is skipped.
        if (!volume && source.volume.volumeSource == VolumeSourceLetter && source.volume.driveLetter) {
            // Each job opens its own; the engine keeps its volumes to the end.
            std::string path = "\\\\.\\";
            const wchar_t letter = source.volume.driveLetter;
            // The path is built from single-byte characters, so a letter beyond ASCII would turn
            // into a different one in the cast below.
            if (letter > 0x7F) return kSkipped;
            path += static_cast<char>(letter);
            path += ':';
            volume = context.engine->OpenPartition(&path);
        }
        if (!volume) return kSkipped;
        return VolumeScan(volume, job, context);
    }
    case SourceKindDisk:
        return DeviceScan("\\\\.\\PhysicalDrive" + std::to_string(source.disk.diskNumber), job, context);
    case SourceKindImage: {
        // A best-fit narrowing could name another file: such a path is not scanned.
        std::string narrow;
        if (!recovery::NarrowExactly(source.image.imagePath, CP_ACP, &narrow) || narrow.empty()) return kSkipped;
        return DeviceScan(narrow, job, context);
    }
    default:
        return kSkipped;
    }
}

}  // namespace scanwork
