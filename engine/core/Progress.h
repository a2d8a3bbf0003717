#pragma once

#include <cstdint>
#include <vector>

#include "Partition.h"

class IRecoverSink;

struct ProgressStage {
    int32_t start;
    double fraction;
};

class ProgressStages {
public:
    // Empties the list, then appends the stages for the boundaries (a list ended by 0).
    void Rebuild(int b1, ...);
    double MapPercent(int32_t stage, double p) const;

    std::vector<ProgressStage> stages;
};

// Appends the stages [0, b1), [b1, b2), ..., [bk, 100) for boundaries ended by 0.
void BuildProgressStages(ProgressStages* stages, int b1, ...);

class ProgressReporter {
public:
    ProgressReporter(ProgressStages* stages, IRecoverSink* sink, const char* cancel = nullptr);
    void SetStage(int32_t index) { current = index; }
    void Report(double p);

    ProgressStages* stages;
    IRecoverSink* sink;
    int32_t current;
    const char* cancel;  // the scan's cancel byte, for walks that report through this reporter
};

// The progress callback that scanners and free-space listings receive; user is a ProgressReporter.
void ReportProgress(double p, void* user);

// Whether the scan behind a progress callback and its user pointer was cancelled: a long
// walk that reports through ReportProgress stops at it (other callbacks never cancel).
bool ProgressCancelled(ProgressCallback progress, void* user);
