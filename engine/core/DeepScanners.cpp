/*
 * Picks and creates the scanners for a deep scan, and holds the block read and the progress
 * mapping that go with them. Scanners follow the order of the file-system table, with the
 * signature scanner last. The scan mode and the chosen types or raw settings must both ask for a
 * scanner, so an empty selection creates none.
 */
#include "DeepScanners.h"

#include <cstring>

#include "FileSystemDescriptor.h"
#include "Progress.h"
#include "SectorReads.h"

std::vector<DeepScannerKind> ChooseDeepScanners(int32_t mode, const FileSystemTypeSet& types,
                                                const RawTypeSettings& raw) {
    std::vector<DeepScannerKind> kinds;
    if (!types.empty() && (mode == ScanModeFileSystems || mode == ScanModeBoth)) {
        for (size_t i = 0; i < FileSystemRowCount; ++i) {
            const FileSystemDescriptor* row = FileSystemRows[i];
            if (!row->newDeepScanner) continue;
            bool chosen = false;
            // A code marked as an alias does not select its row; one other code among the chosen
            // types is enough.
            for (size_t c = 0; c < row->codeCount; ++c)
                if (!row->codes[c].alias && types.count(row->codes[c].code)) chosen = true;
            if (chosen) kinds.push_back(row->deepScannerKind);
        }
    }
    if (!raw.empty() && (mode == ScanModeSignatures || mode == ScanModeBoth)) kinds.push_back(DeepScannerRaw);
    return kinds;
}

void CreateDeepScanners(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                        const FileSystemTypeSet& types, const RawTypeSettings& raw,
                        std::vector<DeepParseFileSystem*>* scanners) {
    for (DeepScannerKind kind : ChooseDeepScanners(mode, types, raw)) {
        DeepParseFileSystem* scanner = nullptr;
        if (kind == DeepScannerRaw) {
            scanner = NewRawDeepScan(&raw, volume, cancel, sink);
        } else {
            for (size_t i = 0; i < FileSystemRowCount && !scanner; ++i)
                if (FileSystemRows[i]->deepScannerKind == kind && FileSystemRows[i]->newDeepScanner)
                    scanner = FileSystemRows[i]->newDeepScanner(volume, cancel, sink);
        }
        if (scanner) scanners->push_back(scanner);
    }
}

void BuildScannerResult(DeepParseFileSystem* scanner, size_t index, size_t count, int base, int width,
                        CRecoverScanResult* result, IRecoverSink* sink) {
    double n = static_cast<double>(count);
    // Both bounds truncate the same way, so neighbouring shares meet. With base 95, width 5 and
    // three scanners they are 95 to 96, 96 to 98 and 98 to 100.
    int from = static_cast<int>(base + width * static_cast<double>(index) / n);
    int to = static_cast<int>(base + width * static_cast<double>(index + 1) / n);
    ProgressStages stages;
    BuildProgressStages(&stages, from, to, 0);
    ProgressReporter reporter(&stages, sink);
    reporter.SetStage(1);
    scanner->BuildResult(result, ReportProgress, &reporter);
}

void ReadVolumeBytes(Partition* volume, uint64_t offset, uint64_t length, uint8_t* buffer, uint32_t wanted) {
    // For offset 65536, length 66000 and wanted 512, 464 bytes are read and the last 48 zeroed. An
    // offset at or past the end gives only zeros.
    uint64_t left = offset < length ? length - offset : 0;
    uint32_t available = left < wanted ? static_cast<uint32_t>(left) : wanted;
    if (available < wanted) std::memset(buffer + available, 0, wanted - available);
    if (available == 0) return;
    ReadOrZeroFill(volume, offset / 512, buffer, available);
}

uint64_t VolumeLength(Partition* volume) {
    PartProperty* property = volume ? volume->GetProperty() : nullptr;
    return property ? property->length : 0;
}
