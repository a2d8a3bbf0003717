#include "Recovery.h"

void RecoverFoundFile(IRecover*, FileNode*, const std::string*, const char*, IRecoverSink*) {}

bool ReadFoundFileData(FileNode*, uint64_t, void*, uint32_t) { return false; }
