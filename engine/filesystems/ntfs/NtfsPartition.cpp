#include "../FileSystems.h"

Partition* NewNtfsPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunNtfsParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewNTFSDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
