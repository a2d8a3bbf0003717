#include "../FileSystems.h"

DeepParseFileSystem* NewFatDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
