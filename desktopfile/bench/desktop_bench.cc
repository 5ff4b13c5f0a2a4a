// How long the desktop file's reader and writer take on a large desktop:
// 10,000 windows (1,000 frames, each with a menu bar of a sub-menu and eight
// children), the size at which the window table of the program overflows ten times.
#include <benchmark/benchmark.h>

#include <string>

#include "desktop_load.h"
#include "desktop_save.h"

namespace {

// A desktop of frames * 10 windows, as JSON text.
std::string GeneratedDesktop(int frames) {
  std::string json = "{\"windows\": [";
  for (int f = 0; f < frames; ++f) {
    if (f) json += ",";
    json += "{\"text\": \"Frame " + std::to_string(f) + "\", \"pid\": " + std::to_string(2 + f % 50) +
            ", \"x\": 10, \"y\": 20, \"cx\": 300, \"cy\": 200, \"state\": [\"minimized\"], \"children\": [";
    json += "{\"id\": \"0x8005\", \"items\": [{\"id\": \"0x64\", \"text\": \"~File\", \"submenu\": {\"items\": ["
            "{\"id\": \"0xC8\", \"text\": \"~Open...\\tCtrl+O\"}, {\"id\": \"0xC9\", \"kind\": \"separator\"}]}}]}";
    for (int c = 0; c < 8; ++c) json += ",{\"text\": \"Child " + std::to_string(c) + "\", \"id\": " + std::to_string(c + 1) + "}";
    json += "]}";
  }
  return json + "]}";
}

void BM_LoadDesktop(benchmark::State& state) {
  std::string text = GeneratedDesktop(1000);
  for (auto _ : state) {
    SimDesktop desk;
    std::string error;
    bool ok = ParseDesktop(text.data(), text.size(), "bench", &desk, &error);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadDesktop)->Unit(benchmark::kMillisecond);

void BM_SaveDesktop(benchmark::State& state) {
  std::string text = GeneratedDesktop(1000), error;
  SimDesktop desk;
  ParseDesktop(text.data(), text.size(), "bench", &desk, &error);
  for (auto _ : state) {
    std::string out;
    bool ok = RenderDesktop(desk, &out, &error);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_SaveDesktop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
