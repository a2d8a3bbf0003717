#include "DeepScanners.h"

#include <cstring>

#include "Progress.h"
#include "SectorReads.h"
#include "filesystems/FileSystems.h"

std::vector<DeepScannerKind> ChooseDeepScanners(int32_t mode, const FileSystemTypeSet& types,
                                                const RawTypeSettings& raw) {
    std::vector<DeepScannerKind> kinds;
    auto has = [&types](uint32_t code) { return types.count(code) != 0; };
    if (!types.empty() && (mode == ScanModeFileSystems || mode == ScanModeBoth)) {
        if (has(FsNtfs)) kinds.push_back(DeepScannerNtfs);
        if (has(FsFat32) || has(FsFat16) || has(FsFat12)) kinds.push_back(DeepScannerFat);
        if (has(FsExFat)) kinds.push_back(DeepScannerExFat);
        if (has(FsHfsPlus)) kinds.push_back(DeepScannerHfsPlus);
        if (has(FsExt)) kinds.push_back(DeepScannerExt);
        if (has(FsUfs1) || has(FsUfs2)) kinds.push_back(DeepScannerUfs);
    }
    if (!raw.empty() && (mode == ScanModeSignatures || mode == ScanModeBoth)) kinds.push_back(DeepScannerRaw);
    return kinds;
}

void CreateDeepScanners(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                        const FileSystemTypeSet& types, const RawTypeSettings& raw,
                        std::vector<DeepParseFileSystem*>* scanners) {
    for (DeepScannerKind kind : ChooseDeepScanners(mode, types, raw)) {
        DeepParseFileSystem* scanner = nullptr;
        switch (kind) {
            case DeepScannerNtfs: scanner = NewNTFSDeepScan(volume, cancel, sink); break;
            case DeepScannerFat: scanner = NewFatDeepScan(volume, cancel, sink); break;
            case DeepScannerExFat: scanner = NewExFatDeepScan(volume, cancel, sink); break;
            case DeepScannerHfsPlus: scanner = NewHFSPlusDeepScan(volume, cancel, sink); break;
            case DeepScannerExt: scanner = NewExtXDeepScan(volume, cancel, sink); break;
            case DeepScannerUfs: scanner = NewUFSDeepScan(volume, cancel, sink); break;
            case DeepScannerRaw: scanner = NewRawDeepScan(&raw, volume, cancel, sink); break;
        }
        if (scanner) scanners->push_back(scanner);
    }
}

void BuildScannerResult(DeepParseFileSystem* scanner, size_t index, size_t count, int base, int width,
                        CRecoverScanResult* result, IRecoverSink* sink) {
    double n = static_cast<double>(count);
    int from = static_cast<int>(base + width * static_cast<double>(index) / n);
    int to = static_cast<int>(base + width * static_cast<double>(index + 1) / n);
    ProgressStages stages;
    BuildProgressStages(&stages, from, to, 0);
    ProgressReporter reporter(&stages, sink);
    reporter.SetStage(1);
    scanner->BuildResult(result, ReportProgress, &reporter);
}

void ReadVolumeBytes(Partition* volume, uint64_t offset, uint64_t length, uint8_t* buffer, uint32_t wanted) {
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
