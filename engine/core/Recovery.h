#pragma once

#include <cstdint>
#include <string>

class FileNode;
class IRecover;
class IRecoverSink;

// Copies a found file into an output file; reads go through engine->ReadFileData.
void RecoverFoundFile(IRecover* engine, FileNode* node, const std::string* outputPath, const char* cancel,
                      IRecoverSink* sink);
// Reads length bytes of a found file from a sector-aligned offset.
bool ReadFoundFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length);
