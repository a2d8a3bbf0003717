/*
 * Turns the percentage of one scan stage into that of the whole scan. Boundaries become stages
 * with a start and a share, and the plain callback gets back to its reporter, which knows the
 * current stage, through the user pointer.
 */
#include "Progress.h"

#include <cstdarg>

#include "DeepParseFileSystem.h"
#include "IRecover.h"

namespace {

void AppendStages(ProgressStages* s, int first, va_list args) {
    std::vector<int> bounds;
    // Boundaries 20, 60, 0 give (0, 0.2), (20, 0.4) and (60, 0.4), so 50 percent of stage 1 maps
    // to 0.4 * 50 + 20 = 40. Without the closing 0, va_arg would read past the arguments.
    for (int b = first & 0xFF; b != 0; b = va_arg(args, int) & 0xFF) bounds.push_back(b);
    if (bounds.empty()) return;
    int previous = 0;
    for (int b : bounds) {
        s->stages.push_back(ProgressStage{previous, (b - previous) / 100.0});
        previous = b;
    }
    s->stages.push_back(ProgressStage{previous, (100 - previous) / 100.0});
}

}  // namespace

void BuildProgressStages(ProgressStages* stages, int b1, ...) {
    if (!stages) return;
    va_list args;
    va_start(args, b1);
    AppendStages(stages, b1, args);
    va_end(args);
}

void ProgressStages::Rebuild(int b1, ...) {
    stages.clear();
    va_list args;
    va_start(args, b1);
    AppendStages(this, b1, args);
    va_end(args);
}

double ProgressStages::MapPercent(int32_t stage, double p) const {
    if (stage < 0 || static_cast<size_t>(stage) >= stages.size()) return p;
    return stages[stage].fraction * p + stages[stage].start;
}

ProgressReporter::ProgressReporter(ProgressStages* stages, IRecoverSink* sink, const char* cancel)
    : stages(stages), sink(sink), current(0), cancel(cancel) {}

void ProgressReporter::Report(double p) {
    if (!sink) return;
    sink->OnProgress(stages ? stages->MapPercent(current, p) : p);
}

void ReportProgress(double p, void* user) {
    if (user) static_cast<ProgressReporter*>(user)->Report(p);
}

bool ProgressCancelled(ProgressCallback progress, void* user) {
    // The callback's address is the only sign that user points to a ProgressReporter, so it is
    // compared before the cast.
    if (progress != ReportProgress || !user) return false;
    return CancelRequested(static_cast<ProgressReporter*>(user)->cancel);
}
