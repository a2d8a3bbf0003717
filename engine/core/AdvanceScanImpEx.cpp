#include "AdvanceScanImpEx.h"

AdvanceScanImpEx::AdvanceScanImpEx(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                                   const FileSystemTypeSet& types, const RawTypeSettings& raw, bool freeSpaceOnly)
    : volume(volume), cancel(cancel), sink(sink), mode(mode), types(types), raw(raw), freeSpaceOnly(freeSpaceOnly) {}

AdvanceScanImpEx::~AdvanceScanImpEx() {}

bool AdvanceScanImpEx::Run(CRecoverScanResult*) { return false; }
