#include "../FileSystems.h"

Partition* NewUFSPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunUFSParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewUFSDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
