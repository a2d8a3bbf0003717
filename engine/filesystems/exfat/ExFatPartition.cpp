#include "../FileSystems.h"

Partition* NewExFatPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunExFatParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewExFatDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
