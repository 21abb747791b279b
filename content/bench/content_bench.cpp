// Asset lookup against std::unordered_map over the same keys, and serving the
// largest asset against bare brotli decoding of the same bytes.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "halvora/content/serve.hpp"

using namespace halvora::content;

namespace {

// Copies the paths into strings of their own, so a lookup compares its key with table bytes at
// another address.
std::vector<std::string> requestKeys() {
  std::vector<std::string> keys;
  const auto& table = embeddedAssets();
  for (std::size_t i = 0; i < table.size(); ++i) keys.emplace_back(table.entries[i].path);
  return keys;
}

void BM_PerfectHashLookup(benchmark::State& state) {
  const auto keys = requestKeys();
  const auto& table = embeddedAssets();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string_view key = keys[i];
    benchmark::DoNotOptimize(table.find(key));
    // Wraps by comparison, which spares the timed loop a division. The key list must hold at least
    // one path.
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_PerfectHashLookup);

void BM_UnorderedMapLookup(benchmark::State& state) {
  const auto keys = requestKeys();
  // The map's keys are views into the table's own paths, so filling it copies no text. That
  // happens before the timed loop and stays out of the measurement.
  std::unordered_map<std::string_view, const AssetEntry*> map;
  const auto& table = embeddedAssets();
  for (std::size_t k = 0; k < table.size(); ++k)
    map.emplace(table.entries[k].path, &table.entries[k]);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string_view key = keys[i];
    benchmark::DoNotOptimize(map.find(key));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapLookup);

// Scans by decompressed size. A later asset has to be strictly larger to win, so the first of
// several equal ones is taken.
const AssetEntry& largest() {
  const auto& table = embeddedAssets();
  const AssetEntry* best = &table.entries[0];
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (table.entries[k].size > best->size) best = &table.entries[k];
  }
  return *best;
}

void BM_ServeLargestAsset(benchmark::State& state) {
  const AssetEntry& entry = largest();
  const std::string path(entry.path);
  const PolicySettings settings;
  for (auto _ : state) {
    auto response = serve(path, settings);
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetLabel(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * entry.size);
}
BENCHMARK(BM_ServeLargestAsset);

void BM_BareBrotliDecodeLargestAsset(benchmark::State& state) {
  const AssetEntry& entry = largest();
  // Allocated once ahead of the loop, so this benchmark times decoding without the new body that
  // serve returns per call.
  std::vector<uint8_t> out(entry.size);
  for (auto _ : state) {
    // The decoder reads the buffer's capacity from size and overwrites it with the decoded length,
    // so it is set again each round.
    size_t size = out.size();
    BrotliDecoderDecompress(entry.compressedSize, entry.compressed, &size, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * entry.size);
}
BENCHMARK(BM_BareBrotliDecodeLargestAsset);

}  // namespace

int main(int argc, char** argv) {
  // As the serving programs do (see keepServingBuffers); run with
  // --fresh-pages to see the cost without it.
  bool fresh = false;
  for (int i = 1; i < argc; ++i) fresh |= std::string_view(argv[i]) == "--fresh-pages";
  if (!fresh) keepServingBuffers();
  // Drops the program's own flag before the library parses the rest: bench --fresh-pages
  // --benchmark_filter=Serve leaves two arguments. The loop starts at 0 to keep the program name,
  // which Initialize expects first.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--fresh-pages") args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
