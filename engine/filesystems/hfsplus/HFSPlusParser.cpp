// The HFS+ tree reader and deep scan are not here yet: the volume class serves
// loaded scan files and dynamic volumes meanwhile.
#include "../FileSystems.h"

void RunHFSPlusParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}

DeepParseFileSystem* NewHFSPlusDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
