#pragma once
// The scan page's work that needs no window: the filter the engine asks about
// every found file, the text naming each job, and each job's engine call.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "model/ScanJob.h"

namespace scanwork {

// Files larger than this never reach the result (exactly this size passes).
const uint64_t kMaxFileSize = 10ull * 1024 * 1024 * 1024;

// Which found files a scan keeps: directories always; files up to 10 GiB whose
// extension (from the name's last '.', compared in lower case) is one of the
// chosen types, or every such file when no type was chosen.
class ScanFilter {
public:
    // The chosen types with their leading dot, in any case; empty keeps all.
    void SetTypes(const std::vector<std::wstring>& typeNames);
    bool Accept(const FileNode* node) const;

private:
    bool m_anyType = false;
    std::set<std::wstring> m_extensions;
};

// The C run-time's lower case of the text.
std::wstring LowerCase(const std::wstring& text);

// Looks a format up in the page's language; returns the key when untranslated.
typedef std::function<std::wstring(const wchar_t* key)> Translator;

// The job's name shown while it runs ("Scan Disk 1", "Scan: E" ...); empty for
// a disk set. A translated format that does not hold exactly the one conversion
// its value needs is not used: the untranslated one is.
std::wstring JobName(const ScanSourceItem& source, const Translator& translate);

// What one job asked of the engine.
enum JobCall { kSkipped = 0, kQuickScan = 1, kDeepScan = 2, kDeviceScan = 3 };

// Everything a job hands the engine besides its source.
struct JobContext {
    IRecover* engine = nullptr;
    CRecoverScanResult** result = nullptr;
    const char* cancel = nullptr;
    IRecoverSink* sink = nullptr;
    const FileSystemTypeSet* fileSystems = nullptr;
    const RawTypeSettings* rawSettings = nullptr;
    uint8_t freeSpaceOnly = 0;
};

// Makes the job's engine call: a volume's quick or deep scan (a lettered
// volume without an engine volume is opened through "\\.\X:"), a disk's or
// image file's device scan. Skipped: no source, a disk set, a volume that
// cannot be opened, an image path the ANSI code page cannot hold exactly.
JobCall RunJob(const ScanJob& job, const JobContext& context);

// Whether the source can no longer be read: an engine volume whose first
// sector does not read, a disk that does not open, an image file that is not
// there (a lettered volume that cannot be opened is told by its job's kSkipped). Its scan finds nothing, and the user is told.
bool SourceGone(const ScanSourceItem& source);

}  // namespace scanwork
