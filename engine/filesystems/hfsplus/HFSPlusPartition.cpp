#include "../FileSystems.h"

Partition* NewHFSPlusPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunHFSPlusParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewHFSPlusDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
