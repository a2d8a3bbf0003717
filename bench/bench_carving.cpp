// Signature carving of a 1 GiB image (seeded random data and zeros, with the
// sample pictures of the carving corpus on sector boundaries) with every raw
// type enabled, side by side in one run with PhotoRec (Debian's testdisk
// package, batch mode) on the same image: time, files found, files byte-exact.
// Goals: at least PhotoRec's byte-exact count on the picture types, and at
// least three times its speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FileNode.h"
#include "IRecover.h"
#include "TestSupport.h"

namespace {

const uint64_t kImageBytes = 1024ull * 1024 * 1024;
const std::string kImage = "/tmp/varnis_bench_carving.img";

struct Sample {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct Corpus {
    std::vector<Sample> samples;
    std::map<uint64_t, size_t> placed;  // byte offset -> sample
};

std::string SamplesFolder() { return std::string(VARNIS_FIXTURES) + "/../../tests/samples/carving/"; }

Corpus& TheCorpus() {
    static Corpus corpus;
    if (!corpus.samples.empty()) return corpus;
    std::ifstream manifest(SamplesFolder() + "manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        Sample s;
        s.name = line.substr(0, line.find('\t'));
        s.bytes = testsupport::ReadWholeFile(SamplesFolder() + s.name);
        if (!s.bytes.empty()) corpus.samples.push_back(s);
    }
    if (corpus.samples.empty()) return corpus;

    // Filler runs of seeded xorshift noise or zeros; a filler sector never starts
    // like a file, so every file found in it is a false hit.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    FILE* f = std::fopen(kImage.c_str(), "wb");
    if (!f) return corpus;
    std::vector<uint8_t> run;
    uint64_t written = 0;
    size_t k = 0;
    while (written < kImageBytes) {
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
        if (at + sample.bytes.size() + 512 > kImageBytes) {
            run.resize(kImageBytes - written);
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

void BM_CarvingEngine(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    if (corpus.placed.empty()) {
        state.SkipWithError("no samples");
        return;
    }
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    RawTypeSettings settings = EveryType();
    FileSystemTypeSet types;
    uint64_t found = 0, exact = 0;
    double seconds = 0;
    for (auto _ : state) {
        CRecoverScanResult* result = nullptr;
        auto begin = std::chrono::steady_clock::now();
        engine->AdvanceScanDevice(&kImage, &result, ScanModeSignatures, &types, &settings, nullptr, nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        found = exact = 0;
        for (FileNode* root : result ? result->roots : std::vector<FileNode*>())
            for (FileNode* folder = root->firstChild; folder; folder = folder->nextSibling)
                for (FileNode* file = folder->firstChild; file; file = file->nextSibling) {
                    ++found;
                    if (file->size > 64 * 1024 * 1024) continue;
                    std::vector<uint8_t> bytes((file->size + 511) / 512 * 512);
                    engine->ReadFileData(file, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
                    bytes.resize(file->size);
                    exact += MatchesSample(corpus, file->dataOffset, bytes);
                }
        if (result) result->Release();
    }
    engine->Release();
    state.counters["placed"] = static_cast<double>(corpus.placed.size());
    state.counters["found"] = static_cast<double>(found);
    state.counters["byte_exact"] = static_cast<double>(exact);
    state.counters["seconds"] = seconds;
}

void BM_CarvingPhotoRec(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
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
        std::string command = "cd " + scratch.string() + " && photorec /log /d out /cmd " + kImage +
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

BENCHMARK(BM_CarvingEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CarvingPhotoRec)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(kImage.c_str());
    return 0;
}
