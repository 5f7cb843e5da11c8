// SPDX-License-Identifier: MIT
// The page table's costs: a lookup that hits and one that misses, with the heap allocations
// they make, and a whole decompression through PageTable::get next to a bare one-shot Brotli
// decode of the same stream.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "host/page_table.h"

namespace {

std::atomic<std::size_t> allocations{0};

void* counted_allocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

constexpr const char* jquery_key = "/src/js/jquery-2.0.0.min.js";

const casement::PageTable& table() {
    static const auto instance = inkveil::create_page_table();
    return *instance;
}

// Runs `lookup` of `key` and reports the allocations it made per iteration.
void lookup(benchmark::State& state, const std::string& key, bool expect_hit) {
    const auto& pages = table();
    if ((pages.entry(key) != nullptr) != expect_hit) {
        state.SkipWithError("the key does not give the expected result");
        return;
    }
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        std::string_view text = key;
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(pages.entry(text));
    }
    state.counters["allocs_per_iter"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_LookupHit(benchmark::State& state) {
    lookup(state, jquery_key, true);
}
BENCHMARK(BM_LookupHit);

void BM_LookupMiss(benchmark::State& state) {
    lookup(state, "/src/js/jquery-2.0.0.min.JS", false);
}
BENCHMARK(BM_LookupMiss);

void BM_LookupMissOtherLength(benchmark::State& state) {
    lookup(state, "/favicon.ico", false);
}
BENCHMARK(BM_LookupMissOtherLength);

void BM_GetJquery(benchmark::State& state) {
    const auto& pages = table();
    std::size_t plain = 0;
    for (auto _ : state) {
        auto bytes = pages.get(jquery_key);
        plain = bytes ? bytes->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
}
BENCHMARK(BM_GetJquery);

// The floor for BM_GetJquery: one call into the decoder with an output buffer of exactly the
// plain size, left uninitialised.
void BM_BareBrotliDecodeJquery(benchmark::State& state) {
    const casement::CompressedEntry* entry = table().entry(jquery_key);
    const std::size_t plain = table().get(jquery_key)->size();
    for (auto _ : state) {
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(plain);
        std::size_t size = plain;
        const auto result =
            BrotliDecoderDecompress(entry->brotli.size(), entry->brotli.data(), &size, out.get());
        if (result != BROTLI_DECODER_RESULT_SUCCESS || size != plain) {
            state.SkipWithError("the stream does not decode");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
}
BENCHMARK(BM_BareBrotliDecodeJquery);

}  // namespace

int main(int argc, char** argv) {
    // Each pass of a decoding loop frees all it allocated, which leaves this process's heap
    // empty; glibc would then give the top of the heap back to the system and fault it in
    // again on the next pass, and that, not the decoder, would dominate the figures. A
    // program that has been running for a while keeps its heap, so this keeps it too.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
