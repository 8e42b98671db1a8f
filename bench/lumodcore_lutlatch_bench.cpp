// The time from a PUT of "/v2/pipelineStages" selecting an uploaded 65-point cube to the board's
// latch of the new 3D table, beside portad's upload time of the same file, in one run: portad
// and lumod (the LUT personality probe) as processes on the simulated board. Each iteration
// uploads the cube into one of two entries and selects it, so the 3D node changes every time.
#include "lumod_processes.h"

#include "kvx3sim/kvx3sim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace lumodbench;

namespace {

constexpr unsigned k3DUnit = 8;

Daemons& daemons()
{
    static bool keyed = [] {
        // A store of the benchmark's own, never the daemons' segment.
        const std::string key = "tn_dynlut_bench_" + std::to_string(getpid());
        setenv("LUMOD_DYNLUT_KEY", key.c_str(), 1);
        setenv("PORTAD_DYNLUT_KEY", key.c_str(), 1);
        return true;
    }();
    (void)keyed;
    // lumod's library root is the parent of portad's library folder.
    static Daemons d("lumod_lutdevice_probe", [](const fs::path& state) {
        return std::vector<std::string>{"-L", state.string()};
    });
    return d;
}

std::string cubeFile(const fs::path& folder)
{
    const fs::path path = folder / "grade65.cube";
    std::ofstream out(path);
    const int n = 65;
    out << "LUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                out << std::pow(r / 64.0, 0.8) << " " << g / 64.0 * (g / 64.0) << " "
                    << std::sqrt(b / 64.0) << "\n";
    return path.string();
}

// A multipart upload; true on status 200.
bool upload(int port, int entry, const std::string& file)
{
    CURL* curl = curl_easy_init();
    curl_mime* form = curl_mime_init(curl);
    auto field = [form](const char* name, const std::string& value) {
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, name);
        curl_mime_data(part, value.c_str(), CURL_ZERO_TERMINATED);
    };
    field("kind", "lut_3d");
    field("entry", std::to_string(entry));
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "file");
    curl_mime_filedata(part, file.c_str());
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, (std::string("X-API-KEY: ") + kKey).c_str());
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v2/upload";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_mime_free(form);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status == 200;
}

std::string stagesSelecting(int entry)
{
    return "{\"lut3d_1\": {\"enabled\": true, \"dynamic\": false, \"libraryEntry\": " +
           std::to_string(entry) + "}}";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_SelectCubeUntilLatchedBesideItsUpload(benchmark::State& state)
{
    Daemons& d = daemons();
    auto board = kvx3sim::Board::Open((d.state / "kvx3sim").string(), 0);
    if (!board) {
        state.SkipWithError("no simulated board");
        return;
    }
    const std::string file = cubeFile(d.state);
    std::vector<double> uploadMs, latchMs;
    int n = 0;
    for (auto _ : state) {
        const int entry = 1 + n++ % 2;
        auto start = Clock::now();
        if (!upload(d.restPort, entry, file)) {
            state.SkipWithError("upload refused");
            return;
        }
        uploadMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        const uint32_t before = board->LutLoads(k3DUnit);
        start = Clock::now();
        request(d.restPort, "PUT", "/v2/pipelineStages", stagesSelecting(entry));
        while (board->LutLoads(k3DUnit) == before && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (board->LutLoads(k3DUnit) == before) {
            state.SkipWithError("the 3D table was never latched");
            return;
        }
        latchMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_latch_ms"] = median(latchMs);
    state.counters["median_upload_ms"] = median(uploadMs);
    state.counters["latch_per_upload"] = median(latchMs) / median(uploadMs);
}
BENCHMARK(BM_SelectCubeUntilLatchedBesideItsUpload)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
