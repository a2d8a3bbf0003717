#include "AdvanceScanImp.h"

#include <vector>

#include "DeepScanners.h"
#include "Progress.h"

namespace {

const uint32_t BlockSize = 65536;

}  // namespace

AdvanceScanImp::AdvanceScanImp(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                               const FileSystemTypeSet& types, const RawTypeSettings& raw)
    : volume(volume), cancel(cancel), sink(sink), mode(mode), types(types), raw(raw) {
    SelectScanners();
}

AdvanceScanImp::~AdvanceScanImp() {
    for (DeepParseFileSystem* scanner : scanners) delete scanner;
}

void AdvanceScanImp::SelectScanners() { CreateDeepScanners(volume, cancel, sink, mode, types, raw, &scanners); }

bool AdvanceScanImp::Run(CRecoverScanResult* result) {
    if (CancelRequested(cancel)) return false;
    if (volume && (mode == ScanModeFileSystems || mode == ScanModeSignatures || mode == ScanModeBoth)) {
        try {
            ReadDevice();
        } catch (...) {
            // A scanner that failed on a sector still builds from what it saw.
        }
        // Scanners build from what they saw, also after a cancel during reading.
        for (size_t k = 0; k < scanners.size(); ++k) {
            try {
                BuildScannerResult(scanners[k], k, scanners.size(), 70, 30, result, sink);
            } catch (...) {
            }
        }
    }
    if (sink) sink->OnProgress(100.0);
    return true;
}

void AdvanceScanImp::ReadDevice() {
    uint64_t length = VolumeLength(volume);
    ProgressStages stages;
    BuildProgressStages(&stages, 70, 0);
    ProgressReporter reporter(&stages, sink);
    reporter.SetStage(0);
    // The signature recognisers may look into the sector after a block's last one.
    const uint32_t behind = mode == ScanModeFileSystems ? 0 : 512;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(BlockSize + 512, 0);
    } catch (...) {
        return;
    }
    for (uint64_t offset = 0; offset < length; offset += BlockSize) {
        if (CancelRequested(cancel)) break;
        uint64_t left = length - offset;
        uint32_t bytes = left < BlockSize ? static_cast<uint32_t>(left) : BlockSize;
        uint32_t whole = (bytes + 511) & ~511u;
        reporter.Report(static_cast<double>(offset) * 100.0 / static_cast<double>(length));
        uint32_t wanted = left > BlockSize ? BlockSize + behind : whole;
        ReadVolumeBytes(volume, offset, length, buffer.data(), wanted);
        for (uint32_t f = 0; f < whole && !CancelRequested(cancel); f += 512)
            for (DeepParseFileSystem* scanner : scanners) scanner->ParseSector((offset + f) / 512, buffer.data() + f);
    }
}
