#include "../FileSystems.h"

Partition* NewFatPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunFatParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewFatDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
