// The audio paths' speed: a block through the AudioRing (ringWrite, then ringRead) against
// three rings a user would pick (bench/peer_rings.h) and two memcpys of the same 8,820 bytes (in
// and out) through storage of the ring's size, and through a small buffer; WriteWaveFile of the
// five-second "wavrec.wav" (882,046 bytes) against one POSIX write of the same bytes into a file
// opened with the platform's flags, and against libsndfile writing the same samples; ReadWaveFile
// of that file against libsndfile reading it. Each case reports its own best time ("best_ns"), its
// reference's measured in the same run ("*_ns") and the ratio ("x_*"). Nothing is traced or
// logged, as in a run without --trace.
//
// The files go to a fresh folder inside QUORVIX_BENCH_DIR (default /tmp): a tmpfs and a disk
// filesystem differ, ext4's truncation of the file before each rewrite costing milliseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_ring.h"
#include "audio/wave_file.h"
#include "bench/peer_rings.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kBlock = 8820;     // 50 ms of 44,100 Hz stereo 16-bit
constexpr DWORD kSamples = 882000; // five seconds
constexpr std::size_t kFileBytes = 46 + kSamples;
constexpr int kFrames = kSamples / 4;
const WaveFormat kFormat = {WAVE_FORMAT_TAG_PCM, 2, 44100, 176400, 4, 16, 0};

// A platform thread in real time, in a directory of its own that is the phone's root folder.
class AudioBench {
public:
    static AudioBench& Instance() {
        static AudioBench bench;
        return bench;
    }
    std::string Path(const char* name) const { return directory_ + "/" + name; }
    // What every call writes to the trace and the log: dropped, so that neither grows with the
    // iterations.
    static void Forget() {
        host::Trace::Instance().Clear();
        host::DebugLog::Instance().Clear();
    }
    const std::string& Directory() const { return directory_; }

    std::vector<char> samples = std::vector<char>(kSamples);
    std::vector<char> file = std::vector<char>(kFileBytes); // what WriteWaveFile writes

private:
    AudioBench() {
        host::ResetPlatform(host::ClockMode::Real, host::IdlePolicy::ReturnToController);
        host::Scheduler::Instance().AdoptCurrentThread("bench");
        host::Trace::Instance().SetKeep(false);
        host::DebugLog::Instance().SetKeep(false);
        const char* base = std::getenv("QUORVIX_BENCH_DIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvix-audio-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("quorvix_audio_bench: QUORVIX_BENCH_DIR");
            std::abort();
        }
        directory_ = pattern;
        std::filesystem::current_path(directory_);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<char>(i * 7);
        }
        WriteWaveFile(L"wavrec.wav", &kFormat, kSamples, samples.data());
        const int descriptor = open(Path("wavrec.wav").c_str(), O_RDONLY);
        if (descriptor < 0 ||
            read(descriptor, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
            std::abort();
        }
        close(descriptor);
        Forget();
    }
    ~AudioBench() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    std::string directory_;
};

// Nanoseconds of one `work`, the best of `rounds` rounds of `repeats` calls.
template <class Work>
double BestNanoseconds(int repeats, Work&& work, int rounds = 10) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i) {
            work();
            benchmark::ClobberMemory();
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / repeats);
    }
    return best;
}

// Runs `work` per iteration, then reports the best of its rounds ("best_ns") against the
// reference's best, `referenceNs`: both measured alike, so that a loaded machine's stray slow
// runs do not bend the ratio.
template <class Work>
void Against(benchmark::State& state, std::size_t bytes, int repeats, const char* reference,
             double referenceNs, Work&& work) {
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    const double bestNs = BestNanoseconds(repeats, work);
    state.counters["best_ns"] = bestNs;
    state.counters[std::string(reference) + "_ns"] = referenceNs;
    state.counters[std::string("x_") + reference] = bestNs / referenceNs;
}

// ---- the ring ---------------------------------------------------------------------------------

// The ring against the rings a user would pick (bench/peer_rings.h: a std::mutex ring, a
// lock-free ring of two atomics, boost::lockfree::spsc_queue), each over the same 882,000 bytes
// in the same loop: one block written, then read back. Two more references show what the copies
// alone cost. Two memcpys of the block through a small middle buffer run from the first-level
// cache, where a ring cannot: its storage is walked a block further on each time, so every copy
// reaches the second-level cache. The same two copies through storage of the ring's size at the
// same moving offsets ("ring_sized_memcpy") are what every ring here must at least do; the small
// buffer's ("two_memcpy") show what the storage's size alone costs. All of them take turns, a
// round each, and each keeps its best round, so that a loaded machine bends them alike.
template <class Ring>
auto PeerTurn(Ring& ring, const std::vector<char>& in, std::vector<char>& out) {
    return [&ring, &in, &out] {
        ring.Write(in.data(), kBlock);
        ring.Read(out.data(), kBlock);
    };
}

void RingWriteReadBlock(benchmark::State& state) {
    AudioBench::Instance();
    std::vector<char> in(kBlock, 0x5A);
    std::vector<char> out(kBlock);
    std::vector<char> middle(kBlock);
    auto twoMemcpys = [&] {
        std::memcpy(middle.data(), in.data(), kBlock);
        benchmark::ClobberMemory();
        std::memcpy(out.data(), middle.data(), kBlock);
    };
    // The ring wraps at a block boundary for these sizes, as this position does.
    std::vector<char> storage(AUDIO_RING_SIZE);
    std::size_t position = 0;
    auto ringSizedMemcpys = [&] {
        std::memcpy(storage.data() + position, in.data(), kBlock);
        benchmark::ClobberMemory();
        std::memcpy(out.data(), storage.data() + position, kBlock);
        position = (position + kBlock) % AUDIO_RING_SIZE;
    };
    if (!ringInit()) {
        state.SkipWithError("ringInit failed");
        return;
    }
    auto ring = [&] {
        ringWrite(in.data(), kBlock);
        ringRead(out.data(), kBlock);
    };
    peer::MutexRing mutexRing(AUDIO_RING_SIZE);
    peer::TwoAtomicRing twoAtomicRing(AUDIO_RING_SIZE);
    peer::BoostRing boostRing(AUDIO_RING_SIZE);
    auto mutexPeer = PeerTurn(mutexRing, in, out);
    auto twoAtomicPeer = PeerTurn(twoAtomicRing, in, out);
    auto boostPeer = PeerTurn(boostRing, in, out);
    for (auto _ : state) {
        ring();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
    double bestNs = 1e30;
    double twoMemcpyNs = 1e30;
    double ringSizedNs = 1e30;
    double mutexNs = 1e30;
    double twoAtomicNs = 1e30;
    double boostNs = 1e30;
    for (int round = 0; round < 30; ++round) {
        twoMemcpyNs = std::min(twoMemcpyNs, BestNanoseconds(200, twoMemcpys, 1));
        ringSizedNs = std::min(ringSizedNs, BestNanoseconds(200, ringSizedMemcpys, 1));
        mutexNs = std::min(mutexNs, BestNanoseconds(200, mutexPeer, 1));
        twoAtomicNs = std::min(twoAtomicNs, BestNanoseconds(200, twoAtomicPeer, 1));
        boostNs = std::min(boostNs, BestNanoseconds(200, boostPeer, 1));
        bestNs = std::min(bestNs, BestNanoseconds(200, ring, 1));
    }
    if (ringUsed() != 0 || out[0] != 0x5A || out[kBlock - 1] != 0x5A) {
        state.SkipWithError("the ring lost the block");
    }
    if (mutexRing.Used() != 0 || twoAtomicRing.Used() != 0 || boostRing.Used() != 0) {
        state.SkipWithError("a peer ring lost the block");
    }
    ringDeinit();
    const double fastestPeerNs = std::min({mutexNs, twoAtomicNs, boostNs});
    state.counters["best_ns"] = bestNs;
    state.counters["mutex_ring_ns"] = mutexNs;
    state.counters["two_atomic_ring_ns"] = twoAtomicNs;
    state.counters["boost_spsc_ns"] = boostNs;
    state.counters["fastest_peer_ns"] = fastestPeerNs;
    state.counters["x_fastest_peer"] = bestNs / fastestPeerNs;
    state.counters["ring_sized_memcpy_ns"] = ringSizedNs;
    state.counters["x_ring_sized_memcpy"] = bestNs / ringSizedNs;
    state.counters["two_memcpy_ns"] = twoMemcpyNs;
    state.counters["x_two_memcpy"] = bestNs / twoMemcpyNs;
}
BENCHMARK(RingWriteReadBlock);

// The cheapest lock a ring could take instead: an atomic exchange to enter, a store to leave.
// Out of line, as the platform's calls are to the program.
[[gnu::noinline]] void ExchangeLockEnter(std::atomic<int>& taken) {
    if (taken.exchange(1, std::memory_order_acquire) != 0) {
        std::abort(); // never contended here
    }
}
[[gnu::noinline]] void ExchangeLockLeave(std::atomic<int>& taken) {
    taken.store(0, std::memory_order_release);
}

// What the ring's lock costs: the two enter and leave pairs of one write and read, uncontended,
// against two pairs of the exchange lock above and against the same two memcpys. The section and
// the exchange lock take turns, a round each.
void RingLockPairs(benchmark::State& state) {
    AudioBench::Instance();
    std::vector<char> in(kBlock, 0x5A);
    std::vector<char> middle(kBlock);
    std::vector<char> out(kBlock);
    const double twoMemcpyNs = BestNanoseconds(200, [&] {
        std::memcpy(middle.data(), in.data(), kBlock);
        benchmark::ClobberMemory();
        std::memcpy(out.data(), middle.data(), kBlock);
    });
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    auto sectionPairs = [&] {
        EnterCriticalSection(&section);
        LeaveCriticalSection(&section);
        EnterCriticalSection(&section);
        LeaveCriticalSection(&section);
    };
    std::atomic<int> taken{0};
    auto exchangePairs = [&] {
        ExchangeLockEnter(taken);
        ExchangeLockLeave(taken);
        ExchangeLockEnter(taken);
        ExchangeLockLeave(taken);
    };
    Against(state, 0, 1000, "two_memcpy", twoMemcpyNs, sectionPairs);
    double sectionNs = 1e30;
    double exchangeNs = 1e30;
    for (int round = 0; round < 30; ++round) {
        sectionNs = std::min(sectionNs, BestNanoseconds(1000, sectionPairs, 1));
        exchangeNs = std::min(exchangeNs, BestNanoseconds(1000, exchangePairs, 1));
    }
    state.counters["best_ns"] = sectionNs;
    state.counters["exchange_lock_ns"] = exchangeNs;
    state.counters["x_exchange_lock"] = sectionNs / exchangeNs;
    state.counters["x_two_memcpy"] = sectionNs / twoMemcpyNs;
    DeleteCriticalSection(&section);
}
BENCHMARK(RingLockPairs);

// ---- the writer -------------------------------------------------------------------------------

// One POSIX write of the whole file's bytes, into a file opened as the platform opens it for
// CREATE_ALWAYS (written to, created or emptied, closed on exec).
void PosixWriteOnce(const std::string& path, const std::vector<char>& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0 ||
        write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    close(descriptor);
}

// The system calls the writer makes, made directly: the safe open of a name in the working
// folder (a look at it, an open that follows no link, two looks at what was opened, then the
// emptying), a write for each of the four header pieces and the samples, and the close. What
// WriteWaveFile costs beyond these is the platform's own.
void PosixWriterCalls(const std::string& path, const std::vector<char>& bytes) {
    struct stat info = {};
    ::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    const int descriptor = open(
        path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || ::fstat(descriptor, &info) != 0 ||
        ::ftruncate(descriptor, 0) != 0) {
        std::abort();
    }
    const std::size_t pieces[] = {12, 8, 18, 8, kSamples};
    std::size_t at = 0;
    for (std::size_t length : pieces) {
        if (write(descriptor, bytes.data() + at, length) != static_cast<ssize_t>(length)) {
            std::abort();
        }
        at += length;
    }
    close(descriptor);
}

// The header and the samples gathered into one writev, into a file opened as PosixWriteOnce
// opens it: what writing the file in one call would cost.
void PosixWritev(const std::string& path, const std::vector<char>& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    iovec pieces[] = {{const_cast<char*>(bytes.data()), 46},
                      {const_cast<char*>(bytes.data()) + 46, kSamples}};
    if (descriptor < 0 || writev(descriptor, pieces, 2) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    close(descriptor);
}

void LibsndfileWrite(const std::string& path, const std::vector<char>& samples) {
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr ||
        sf_writef_short(file, reinterpret_cast<const short*>(samples.data()), kFrames) != kFrames) {
        std::abort();
    }
    sf_close(file);
}

// The writers take turns, one file each per round, and each keeps its best round: a loaded
// machine or the filesystem's own moods then bend them alike. Besides one POSIX write and
// libsndfile, two more show where the time goes: the writer's own system calls made directly,
// and the whole file in one writev.
void WriteWaveFileFiveSeconds(benchmark::State& state) {
    AudioBench& bench = AudioBench::Instance();
    const std::string posixPath = bench.Path("posix.wav");
    const std::string sndfilePath = bench.Path("sndfile.wav");
    auto writer = [&] {
        WriteWaveFile(L"wavrec.wav", &kFormat, kSamples, bench.samples.data());
        AudioBench::Forget();
    };
    for (auto _ : state) {
        writer();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    auto once = [](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    const std::string callsPath = bench.Path("calls.wav");
    const std::string writevPath = bench.Path("writev.wav");
    double bestNs = 1e30;
    double posixNs = 1e30;
    double sndfileNs = 1e30;
    double callsNs = 1e30;
    double writevNs = 1e30;
    for (int round = 0; round < 40; ++round) {
        bestNs = std::min(bestNs, once(writer));
        posixNs = std::min(posixNs, once([&] { PosixWriteOnce(posixPath, bench.file); }));
        sndfileNs = std::min(sndfileNs, once([&] { LibsndfileWrite(sndfilePath, bench.samples); }));
        callsNs = std::min(callsNs, once([&] { PosixWriterCalls(callsPath, bench.file); }));
        writevNs = std::min(writevNs, once([&] { PosixWritev(writevPath, bench.file); }));
    }
    state.counters["writer_calls_ns"] = callsNs;
    state.counters["x_writer_calls"] = bestNs / callsNs;
    state.counters["writev_ns"] = writevNs;
    state.counters["writev_x_posix_write"] = writevNs / posixNs;
    state.counters["best_ns"] = bestNs;
    state.counters["posix_write_ns"] = posixNs;
    state.counters["x_posix_write"] = bestNs / posixNs;
    state.counters["libsndfile_ns"] = sndfileNs;
    state.counters["x_libsndfile"] = bestNs / sndfileNs;
    state.SetLabel(bench.Directory());
}
BENCHMARK(WriteWaveFileFiveSeconds)->Unit(benchmark::kMicrosecond);

// ---- the reader -------------------------------------------------------------------------------

// The samples into a block of their own, as ReadWaveFile hands them out.
void LibsndfileRead(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::abort();
    }
    auto* samples =
        static_cast<short*>(std::malloc(static_cast<std::size_t>(info.frames) *
                                        static_cast<std::size_t>(info.channels) * sizeof(short)));
    if (samples == nullptr || sf_readf_short(file, samples, info.frames) != info.frames) {
        std::abort();
    }
    benchmark::DoNotOptimize(samples);
    std::free(samples);
    sf_close(file);
}

void ReadWaveFileFiveSeconds(benchmark::State& state) {
    AudioBench& bench = AudioBench::Instance();
    WriteWaveFile(L"wavrec.wav", &kFormat, kSamples, bench.samples.data());
    const double sndfileNs = BestNanoseconds(5, [&] { LibsndfileRead(bench.Path("wavrec.wav")); });
    Against(state, kFileBytes, 5, "libsndfile", sndfileNs, [&] {
        WaveFormat* format = nullptr;
        DWORD dataLength = 0;
        LPVOID data = nullptr;
        if (ReadWaveFile(L"wavrec.wav", &format, &dataLength, &data) != 0) {
            std::abort();
        }
        benchmark::DoNotOptimize(data);
        HeapFree(GetProcessHeap(), 0, data);
        HeapFree(GetProcessHeap(), 0, format);
        AudioBench::Forget();
    });
}
BENCHMARK(ReadWaveFileFiveSeconds)->Unit(benchmark::kMicrosecond);

} // namespace
