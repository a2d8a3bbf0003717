#include "../filesystems/FileSystems.h"

DeepParseFileSystem* NewRawDeepScan(const RawTypeSettings*, Partition*, const char*, IRecoverSink*) { return nullptr; }
