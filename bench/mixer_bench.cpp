// Mixer cost per audio buffer (1024 frames, 23.2 ms of sound) with 1, 8 and
// 32 playing sounds, and the time to decode a 10 s stereo effect, which the
// GUI thread spends when a sound is first played.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "sound/audio_flags.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "sound/ogg_decoder.h"
#include "sound/pcm_source.h"

namespace {

const double buffer_budget_ms = 1024 * 1000.0 / 44100.0;

// Adds count sources that all read the same sample array, so the array must outlive them. The
// length passed is the sample count times two, the array's size in bytes: 882 000 samples give 1
// 764 000.
void start_sources(int count, const std::vector<int16_t> &samples) {
    for (int i = 0; i < count; i++)
        mixer_add_source(std::make_unique<pcm_stereo_source>(
            samples.data(), static_cast<int32_t>(samples.size() * 2), nullptr));
}

void mixer_buffer(benchmark::State &state) {
    const int sounds = static_cast<int>(state.range(0));
    std::vector<int16_t> samples(44100 * 2 * 10); // 10 s stereo
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    // 441 000 frames / 1024 is 430 whole buffers; one fewer, 429, refills the sources before the
    // shortest of them can run out, so every timed buffer mixes the full count of sounds.
    const int buffers_per_playout = 44100 * 10 / 1024 - 1;

    audio_enabled = 1;
    start_sources(sounds, samples);
    std::vector<int16_t> out(1024 * 2);
    int played = 0;
    double mixing_seconds = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        audio_output_callback(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
        mixing_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The refill (purge and new sources) runs with timing paused and with audio_enabled
        // cleared around the purge, so only audio_output_callback calls are counted.
        if (++played == buffers_per_playout) {
            state.PauseTiming();
            audio_enabled = 0;
            mixer_purge();
            audio_enabled = 1;
            start_sources(sounds, samples);
            played = 0;
            state.ResumeTiming();
        }
    }
    audio_enabled = 0;
    mixer_purge();
    // Time per buffer as a percentage of the buffer's own play time.
    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * mixing_seconds * 1000.0 /
                                           static_cast<double>(state.iterations()) /
                                           buffer_budget_ms;
}
BENCHMARK(mixer_buffer)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void decode_10s_stereo(benchmark::State &state) {
    char pattern[] = "/tmp/qm_mixer_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = pattern;
    const std::string path = dir + "/effect.ogg";
    // The effect is made with sox at run time; without sox the benchmark is skipped.
    const std::string command =
        "sox -q -n -r 44100 -c 2 '" + path + "' synth 10 pinknoise gain -6 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("sox could not make the test file");
        std::filesystem::remove_all(dir);
        return;
    }
    for (auto _ : state) {
        vond_ogg_pcm pcm;
        // 1 764 000 is 44 100 frames × 10 s × 2 channels × 2 bytes, the decoded size the check
        // requires.
        int result = vond_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &pcm);
        if (result != vond_ogg_ok || pcm.size != 1764000) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(pcm.data.get());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(decode_10s_stereo)->Unit(benchmark::kMillisecond);

} // namespace
