#include "../FileSystems.h"

Partition* NewExtXPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunExtXParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewExtXDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
