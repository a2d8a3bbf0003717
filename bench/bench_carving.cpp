// Signature carving with every raw type enabled, side by side in one run with a
// plain read of the same image and with PhotoRec (Debian's testdisk package,
// batch mode): time, files found, sample starts carved byte-exact, and the peak
// memory of our scan. The images: the two corpus images of the carving tests
// (pictures; movies, archives and documents), made here when the test suite has
// not made them yet, and images of 1 GiB and 4 GiB of seeded random data and
// zeros with every sample of both corpora on sector boundaries. Our scan runs
// with one reader and with all readers (one per processor, at most 4).
// Goals: more byte-exact files than PhotoRec on the corpus, and a scan at 3 GB/s
// (0.35 s per GiB) from the page cache on a machine of 8 cores or more.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "TestSupport.h"
#include "AdvanceScanImp.h"

namespace {

const uint64_t GiB = 1024ull * 1024 * 1024;

std::string LargeImagePath(uint64_t bytes) {
    return "/tmp/varnis_bench_carving_" + std::to_string(bytes / GiB) + "g_" + std::to_string(getpid()) + ".img";
}
std::vector<std::string> madeImages;

struct Sample {
    std::string name;
    // What a carver must make of it: the whole sample, or the part up to its end
    // structure (a PDF through its last "%EOF", an XML document through its root's closing tag).
    std::vector<uint8_t> bytes;
};

// An image and the bytes expected at each sample start in it.
struct Corpus {
    std::string image;
    std::vector<Sample> samples;
    std::map<uint64_t, size_t> placed;  // byte offset -> sample
};

std::string SourceFolder() { return std::string(VARNIS_FIXTURES) + "/../../"; }
std::string SamplesFolder() { return SourceFolder() + "tests/samples/carving/"; }
std::string FixtureFolder(const std::string& name) { return std::string(VARNIS_FIXTURES) + "/" + name + "/"; }

// The corpus images come from the fixture scripts; from a fresh build they are made here.
void MakeCorpusImages() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    for (const char* name : {"carving", "carving-formats"}) {
        if (std::ifstream(FixtureFolder(name) + "layout.txt").good()) continue;
        std::string command = "bash '" + SourceFolder() + "tests/fixtures/make-" + name + ".sh' '" +
                              std::string(VARNIS_FIXTURES) + "' >/dev/null";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not make the %s images\n", name);
    }
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    std::string field;
    while (std::getline(row, field, '\t')) fields.push_back(field);
    return fields;
}

// The picture corpus: whole samples; the layout's rows that are carved whole.
void AddPictures(Corpus* corpus, bool placedAsInTheImage) {
    std::ifstream manifest(SamplesFolder() + "manifest.txt");
    std::string line;
    std::map<std::string, size_t> index;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        Sample s;
        s.name = line.substr(0, line.find('\t'));
        s.bytes = testsupport::ReadWholeFile(SamplesFolder() + s.name);
        if (s.bytes.empty()) continue;
        index[s.name] = corpus->samples.size();
        corpus->samples.push_back(s);
    }
    if (!placedAsInTheImage) return;
    std::ifstream layout(FixtureFolder("carving") + "layout.txt");
    while (std::getline(layout, line)) {
        std::vector<std::string> f = Fields(line);
        if (line[0] == '#' || f.size() < 7 || f[6] != "whole" || !index.count(f[0])) continue;
        corpus->placed[std::stoull(f[4])] = index[f[0]];
    }
}

// The movie, archive and document corpus: each sample's expected part from the
// layout's rows that begin at the sample's start.
void AddDocuments(Corpus* corpus, bool placedAsInTheImage) {
    std::ifstream layout(FixtureFolder("carving-formats") + "layout.txt");
    std::string line;
    std::map<std::string, size_t> index;
    while (std::getline(layout, line)) {
        std::vector<std::string> f = Fields(line);
        if (line[0] == '#' || f.size() < 5 || f[4] != "0") continue;
        if (!index.count(f[0])) {
            Sample s;
            s.name = f[0];
            s.bytes = testsupport::ReadWholeFile(FixtureFolder("carving-formats") + s.name);
            s.bytes.resize(std::min<size_t>(s.bytes.size(), std::stoull(f[3])));
            if (s.bytes.empty()) continue;
            index[f[0]] = corpus->samples.size();
            corpus->samples.push_back(s);
        }
        if (placedAsInTheImage) corpus->placed[std::stoull(f[2])] = index[f[0]];
    }
}

Corpus& PictureImage() {
    static Corpus corpus;
    MakeCorpusImages();
    if (corpus.image.empty()) {
        corpus.image = FixtureFolder("carving") + "disk.img";
        AddPictures(&corpus, true);
    }
    return corpus;
}

Corpus& DocumentImage() {
    static Corpus corpus;
    MakeCorpusImages();
    if (corpus.image.empty()) {
        corpus.image = FixtureFolder("carving-formats") + "disk.img";
        AddDocuments(&corpus, true);
    }
    return corpus;
}

void MakeLargeImage(Corpus* c, uint64_t imageBytes) {
    Corpus& corpus = *c;
    MakeCorpusImages();
    corpus.image = LargeImagePath(imageBytes);
    AddPictures(&corpus, false);
    AddDocuments(&corpus, false);
    if (corpus.samples.empty()) return;

    // Filler runs of seeded xorshift noise or zeros; a filler sector never starts
    // like a file, so every file found in it is a false hit.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    FILE* f = std::fopen(corpus.image.c_str(), "wb");
    if (!f) return;
    madeImages.push_back(corpus.image);
    std::vector<uint8_t> run;
    uint64_t written = 0;
    size_t k = 0;
    while (written < imageBytes) {
        uint64_t sectors = 64 + next() % 4032;
        bool zeros = next() % 3 == 0;
        run.assign(sectors * 512, 0);
        if (!zeros)
            for (size_t i = 0; i + 8 <= run.size(); i += 8) {
                uint64_t v = next();
                std::memcpy(&run[i], &v, 8);
            }
        for (size_t s = 0; s < run.size(); s += 512) run[s] = 0x00;
        const Sample& sample = corpus.samples[k++ % corpus.samples.size()];
        uint64_t at = written + run.size();
        if (at + sample.bytes.size() + 512 > imageBytes) {
            run.resize(imageBytes - written);
            std::fwrite(run.data(), 1, run.size(), f);
            written += run.size();
            break;
        }
        corpus.placed[at] = &sample - &corpus.samples[0];
        run.insert(run.end(), sample.bytes.begin(), sample.bytes.end());
        run.resize((run.size() + 511) / 512 * 512, 0);
        std::fwrite(run.data(), 1, run.size(), f);
        written += run.size();
    }
    std::fclose(f);
}

Corpus& LargeImage(uint64_t bytes) {
    static std::map<uint64_t, Corpus> images;
    Corpus& corpus = images[bytes];
    if (corpus.image.empty()) MakeLargeImage(&corpus, bytes);
    return corpus;
}

RawTypeSettings EveryType() {
    RawTypeSettings settings;
    for (int32_t id = 0; id < RawTypeCount; ++id) settings[id] = RawTypeSetting{true, 18446744071562067968ull};
    for (int32_t id = RawJpg; id <= RawPng; ++id) settings[id].maxSize = 20 * 1024 * 1024;
    return settings;
}

bool MatchesSample(const Corpus& corpus, uint64_t offset, const std::vector<uint8_t>& bytes) {
    auto it = corpus.placed.find(offset);
    return it != corpus.placed.end() && corpus.samples[it->second].bytes == bytes;
}

Corpus& CorpusOf(const benchmark::State& state) {
    switch (state.range(0)) {
        case 0: return PictureImage();
        case 1: return DocumentImage();
        case 2: return LargeImage(GiB);
        default: return LargeImage(4 * GiB);
    }
}

// A size the kernel gives for this process, in bytes: "VmRSS" the resident
// memory now, "VmHWM" the most it has held since the last reset.
uint64_t MemoryOf(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// From here on the peak counts from what the process holds now.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The image read once from start to end in 1 MiB reads, as a scan with nothing
// to recognise would; the first read of a run puts the image in the page cache.
void BM_PlainRead(benchmark::State& state) {
    Corpus& corpus = CorpusOf(state);
    int fd = open(corpus.image.c_str(), O_RDONLY);
    if (corpus.placed.empty() || fd < 0) {
        state.SkipWithError("no image");
        if (fd >= 0) close(fd);
        return;
    }
    std::vector<uint8_t> buffer(1 << 20);
    double seconds = 0;
    uint64_t total = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        total = 0;
        for (;;) {
            ssize_t n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(total));
            if (n <= 0) break;
            total += static_cast<uint64_t>(n);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
    }
    close(fd);
    state.counters["seconds"] = seconds;
    state.counters["GB_per_s"] = static_cast<double>(total) / seconds / 1e9;
}

void BM_CarvingEngine(benchmark::State& state) {
    Corpus& corpus = CorpusOf(state);
    if (corpus.placed.empty()) {
        state.SkipWithError("no samples");
        return;
    }
    SetDeviceScanReaders(static_cast<uint32_t>(state.range(1)));
    uint32_t readers = DeviceScanReaders();
    uint64_t imageBytes = 0;
    if (FILE* f = std::fopen(corpus.image.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        imageBytes = static_cast<uint64_t>(std::ftell(f));
        std::fclose(f);
    }
    uint64_t peak = 0;
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    RawTypeSettings settings = EveryType();
    FileSystemTypeSet types;
    uint64_t found = 0, exact = 0;
    double seconds = 0;
    for (auto _ : state) {
        CRecoverScanResult* result = nullptr;
        std::set<uint64_t> exactStarts;
        uint64_t before = MemoryOf("VmRSS");
        ResetPeakResident();
        auto begin = std::chrono::steady_clock::now();
        engine->AdvanceScanDevice(&corpus.image, &result, ScanModeSignatures, &types, &settings, nullptr, nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        uint64_t highest = MemoryOf("VmHWM");
        peak = highest > before ? highest - before : 0;
        found = exact = 0;
        for (FileNode* root : result ? result->roots : std::vector<FileNode*>())
            for (FileNode* folder = root->firstChild; folder; folder = folder->nextSibling)
                for (FileNode* file = folder->firstChild; file; file = file->nextSibling) {
                    ++found;
                    if (file->size > 64 * 1024 * 1024) continue;
                    std::vector<uint8_t> bytes((file->size + 511) / 512 * 512);
                    engine->ReadFileData(file, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
                    bytes.resize(file->size);
                    // A file offered in several folders (ASF) counts once.
                    if (MatchesSample(corpus, file->dataOffset, bytes)) exactStarts.insert(file->dataOffset);
                }
        exact = exactStarts.size();
        if (result) result->Release();
    }
    engine->Release();
    SetDeviceScanReaders(0);
    state.counters["readers"] = readers;
    state.counters["placed"] = static_cast<double>(corpus.placed.size());
    state.counters["found"] = static_cast<double>(found);
    state.counters["byte_exact"] = static_cast<double>(exact);
    state.counters["seconds"] = seconds;
    state.counters["GB_per_s"] = static_cast<double>(imageBytes) / seconds / 1e9;
    // What the scan held at most above what the process held before it (the
    // found-file tree included).
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024 * 1024);
}

void BM_CarvingPhotoRec(benchmark::State& state) {
    Corpus& corpus = CorpusOf(state);
    if (corpus.placed.empty() || std::system("command -v photorec >/dev/null 2>&1") != 0) {
        state.SkipWithError("photorec is not installed (Debian package testdisk)");
        return;
    }
    namespace fs = std::filesystem;
    fs::path scratch = "/tmp/varnis_bench_photorec";
    uint64_t found = 0, exact = 0;
    double seconds = 0;
    for (auto _ : state) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::string command = "cd " + scratch.string() + " && photorec /log /d out /cmd " + corpus.image +
                              " partition_none,fileopt,everything,enable,search >/dev/null 2>&1";
        auto begin = std::chrono::steady_clock::now();
        int rc = std::system(command.c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        if (rc != 0) state.SkipWithError("photorec failed");
        found = exact = 0;
        for (const fs::directory_entry& dir : fs::directory_iterator(scratch)) {
            if (!dir.is_directory()) continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
                std::string name = entry.path().filename().string();
                // Carved files are named f<first sector>.<ext>; t... are embedded thumbnails.
                if (name.size() < 2 || name[0] != 'f') continue;
                ++found;
                uint64_t sector = std::strtoull(name.c_str() + 1, nullptr, 10);
                exact += MatchesSample(corpus, sector * 512, testsupport::ReadWholeFile(entry.path().string()));
            }
        }
    }
    fs::remove_all(scratch);
    state.counters["placed"] = static_cast<double>(corpus.placed.size());
    state.counters["found"] = static_cast<double>(found);
    state.counters["byte_exact"] = static_cast<double>(exact);
    state.counters["seconds"] = seconds;
}

// First argument: 0 the picture corpus image, 1 the movie, archive and document
// corpus image, 2 the 1 GiB image, 3 the 4 GiB image. Second argument of our
// scan: its readers, 1 or 0 (one per processor). The plain read runs twice on
// each image: the second one reads from the page cache, as the scans do.
BENCHMARK(BM_PlainRead)->Arg(2)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CarvingEngine)->ArgsProduct({{0, 1, 2}, {1, 0}})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CarvingPhotoRec)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlainRead)->Arg(3)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CarvingEngine)->ArgsProduct({{3}, {1, 0}})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& image : madeImages) std::remove(image.c_str());
    return 0;
}
