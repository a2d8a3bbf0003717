#include "AdvanceScanImp.h"

AdvanceScanImp::AdvanceScanImp(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                               const FileSystemTypeSet& types, const RawTypeSettings& raw)
    : volume(volume), cancel(cancel), sink(sink), mode(mode), types(types), raw(raw) {}

AdvanceScanImp::~AdvanceScanImp() {}

bool AdvanceScanImp::Run(CRecoverScanResult*) { return false; }
