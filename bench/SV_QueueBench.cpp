#include "Source/Engine/SV_Queue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

// Snapshots handed from one producer thread to one consumer thread through a snapshot queue of
// the default capacity; the consumer sleeps on the not-empty event as the worker threads do.
static void BM_SnapshotQueueProducerConsumer(benchmark::State &state)
{
    const int batch = int(state.range(0));
    for (auto _ : state) {
        TSV_SnapshotQueue queue(nullptr);
        std::thread producer([&] {
            for (int i = 0; i < batch; ++i) {
                while (queue.IsFull())
                    std::this_thread::yield();
                queue.SnapshotPush(std::make_unique<TSV_Snapshot>(1, 45000.0));
            }
        });
        int received = 0;
        while (received < batch) {
            queue.NotEmptyEvent().WaitFor(500);
            while (queue.Count() > 0) {
                benchmark::DoNotOptimize(queue.Pop());
                ++received;
            }
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SnapshotQueueProducerConsumer)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 640x480 snapshot pushed into an image queue (JPEG encoding on the pushing thread), then taken out.
static void BM_SnapshotImageQueueEncodeAndPush(benchmark::State &state)
{
    TBGRFrame frame;
    frame.SizeSet(640, 480);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width() * 3; ++x)
            frame.Row(y)[x] = std::uint8_t((x * 7 + y * 3) ^ (x / 24 * y / 16));
    TSV_SnapshotImageQueue queue(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        auto snapshot = std::make_unique<TSV_Snapshot>(1, 45000.0);
        snapshot->Bitmap().Assign(frame.View());
        state.ResumeTiming();
        queue.SnapshotPush(std::move(snapshot));
        benchmark::DoNotOptimize(queue.Pop());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotImageQueueEncodeAndPush)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
