// Measures the delays of the real-device paths on the real clock, as a tool (not a timed test):
//
// video: an FFmpeg graph whose pictures carry their frame number as sixteen black and white
//   blocks along the top; each picture's arrival (decoded, the newest of the source; it is
//   converted as the camera takes it) is stamped, the video loopback runs as the program runs it,
//   and the main overlay's front buffer is read back after every flip: the delay is from a number's
//   arrival to the first flip that shows it.
//
// audio: the audio loopback on ALSA PCMs that keep time (tools/device_latency.sh sets them up on
//   PulseAudio null sinks): a marker is played into the sink the program captures from, and
//   found in the monitor of the sink it plays to. The same marker sent straight to the second
//   sink, without the program, gives the measuring path's own delay, which is taken off.
//
// Prints the median and the worst of each.
//
//   quorvix_device_latency video [seconds]
//   quorvix_device_latency audio PROGRAM_PCM INJECT_PCM DIRECT_PCM LISTEN_PCM [seconds]
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_loopback.h"
#include "audio/audio_ring.h"
#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/devices/alsa_wave_backend.h"
#include "platform/host/devices/ffmpeg_frame_source.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/wave/wave_service.h"
#include "video/camera_connection.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSourceRate = 30;
// 160 x 120 pictures: sixteen blocks of 10 pixels in the top 8 rows, block k white when bit k of
// the frame number is set. Fitted into 720 x 480 they are 40 pixels wide from x = 40.
constexpr const char* kCountingGraph =
    "lavfi:color=c=black:size=160x120:rate=30,format=yuv420p,"
    "geq=lum='if(lt(Y,8),if(mod(floor(N/pow(2,floor(X/10))),2),235,16),16)':cb=128:cr=128";
constexpr int kBits = 16;
constexpr std::uint32_t kBlockLeft = 40;
constexpr std::uint32_t kBlockWidth = 40;
constexpr std::uint32_t kSampleRow = 16;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Report(const char* what, std::vector<double> delays) {
    if (delays.empty()) {
        std::printf("%s: nothing measured\n", what);
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("%s: %zu samples, median %.1f ms, worst %.1f ms (best %.1f ms)\n", what,
                delays.size(), delays[delays.size() / 2], delays.back(), delays.front());
}

// The main overlay's name and the frame number its front buffer shows, if one is shown.
struct Shown {
    std::string overlay;
    std::uint32_t number = 0;
};
std::optional<Shown> ShownNumber() {
    std::optional<Shown> shown;
    host::DirectDrawService::Instance().VisitShownOverlays(
        [&](std::span<const host::ShownOverlay> overlays) {
            for (const host::ShownOverlay& overlay : overlays) {
                if (overlay.width != 720 || overlay.height != 480 || overlay.locked) {
                    continue; // the PIP, or a frame being written
                }
                std::uint32_t value = 0;
                for (int bit = 0; bit < kBits; ++bit) {
                    const std::uint32_t x = kBlockLeft + bit * kBlockWidth + kBlockWidth / 2;
                    const std::uint8_t luma = overlay.front[kSampleRow * overlay.pitch + x * 2 + 1];
                    value |= (luma > 128 ? 1u : 0u) << bit;
                }
                shown = Shown{overlay.name, value};
            }
        });
    return shown;
}

// The times, on the platform's clock, of the successful flips of `overlay` that the trace
// recorded from byte `offset` on; `offset` moves past the whole lines read.
void ReadFlipTimes(const std::string& overlay, std::size_t& offset,
                   std::vector<std::uint64_t>& times) {
    const std::string text = host::Trace::Instance().TextFrom(offset);
    const std::string flip = " ddraw Flip " + overlay + " flags=0x0 -> 0";
    std::size_t at = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         at = end + 1, end = text.find('\n', at)) {
        const std::string line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space, std::string::npos, flip) == 0) {
            times.push_back(std::stoull(line));
        }
        offset += end + 1 - at;
    }
}

int MeasureVideo(int seconds) {
    host::ResetPlatform(host::ClockMode::Real, host::IdlePolicy::AdvanceClock);
    const auto platformZero =
        Clock::now() - std::chrono::milliseconds(host::Scheduler::Instance().Now());
    auto& scheduler = host::Scheduler::Instance();
    scheduler.AdoptCurrentThread("main");

    host::CameraSourceOption option;
    std::string error;
    host::ParseCameraSource(kCountingGraph, option, error);
    auto source = host::FfmpegFrameSource::Open(option, false, error);
    if (!source) {
        std::fprintf(stderr, "quorvix_device_latency: %s\n", error.c_str());
        return 1;
    }
    // Shared with the observer: the camera keeps the source, and its decoding thread calls the
    // observer, after this function has returned.
    struct Arrivals {
        std::mutex lock;
        std::map<std::uint32_t, Clock::time_point> times;
    };
    const auto arrivals = std::make_shared<Arrivals>();
    source->SetArrivalObserver([arrivals](std::uint64_t ms) {
        const auto number = static_cast<std::uint32_t>((ms * kSourceRate + 500) / 1000);
        std::lock_guard guard(arrivals->lock);
        arrivals->times.emplace(number & ((1u << kBits) - 1), Clock::now());
    });
    auto* camera =
        dynamic_cast<host::CameraDriver*>(host::DeviceRegistry::Instance().FindDevice("CAM1:"));
    camera->SetFrameSource(std::move(source));

    const std::uint64_t flipsBefore = host::DirectDrawService::Instance().Flips();
    if (StartVideoLoopback() != TRUE) {
        std::fprintf(stderr, "quorvix_device_latency: the video loopback did not start\n");
        return 1;
    }
    // The flip that shows a number is stamped twice: with the program's own time of it, which
    // the trace gives to the millisecond, and with the moment this tool's polling saw it, which
    // on a busy machine can be late by however long this thread waited for a processor.
    std::vector<double> delays;
    std::vector<double> watched;
    std::optional<std::uint32_t> last;
    std::uint64_t flips = flipsBefore;
    std::size_t traceOffset = 0;
    std::vector<std::uint64_t> flipTimes;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto forget = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::uint64_t now = host::DirectDrawService::Instance().Flips();
        if (now == flips) {
            continue;
        }
        const auto seen = Clock::now();
        const auto shown = ShownNumber();
        if (host::DirectDrawService::Instance().Flips() != now) {
            continue; // flipped again meanwhile: look at the newer one
        }
        flips = now;
        if (!shown || shown->number == last) {
            continue;
        }
        last = shown->number;
        // Only the main overlay flips here, so flip n since the start is its n-th record; the
        // record is written just after the flip counts.
        const std::size_t nth = now - flipsBefore;
        for (int tries = 0; flipTimes.size() < nth && tries < 100; ++tries) {
            ReadFlipTimes(shown->overlay, traceOffset, flipTimes);
            if (flipTimes.size() < nth) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        std::lock_guard guard(arrivals->lock);
        const auto arrived = arrivals->times.find(shown->number);
        if (arrived != arrivals->times.end()) {
            watched.push_back(Milliseconds(seen - arrived->second));
            if (flipTimes.size() >= nth) {
                delays.push_back(static_cast<double>(flipTimes[nth - 1]) -
                                 Milliseconds(arrived->second - platformZero));
            }
        }
        if (seen - forget > std::chrono::seconds(1)) {
            host::DebugLog::Instance().Clear(); // the log of a long run is of no interest here
            forget = seen;
        }
    }
    DeInit_Camera();
    scheduler.EndCurrentThread(0);
    Report("video, source picture to flip", delays);
    Report("video, source picture to this tool seeing the flip", watched);
    return 0;
}

// ---- audio ---------------------------------------------------------------------------------

constexpr unsigned kRate = 44100;
constexpr snd_pcm_uframes_t kPeriod = 441; // 10 ms
constexpr std::int16_t kMarkerLevel = 0x6000;
constexpr std::int16_t kHeardLevel = 0x3000;
constexpr unsigned kMarkerEveryPeriods = 100; // a marker a second
constexpr int kSettleMs = 3000;

snd_pcm_t* OpenToolPcm(const std::string& name, snd_pcm_stream_t stream) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), stream, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kRate, 1,
                           40000) < 0) {
        std::fprintf(stderr, "quorvix_device_latency: cannot open %s\n", name.c_str());
        std::exit(1);
    }
    return pcm;
}

Clock::duration Frames(snd_pcm_sframes_t frames) {
    return std::chrono::microseconds(frames * 1000000LL / kRate);
}

// Plays silence with a marker period every second; stamps when each marker reaches the sink.
class Injector {
public:
    explicit Injector(const std::string& pcm) : pcm_(OpenToolPcm(pcm, SND_PCM_STREAM_PLAYBACK)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Injector() {
        stop_ = true;
        thread_.join();
        snd_pcm_close(pcm_);
    }
    std::vector<Clock::time_point> Markers() {
        std::lock_guard guard(lock_);
        return markers_;
    }

private:
    void Run() {
        std::vector<std::int16_t> period(kPeriod * 2);
        for (unsigned n = 0; !stop_; ++n) {
            const bool marker = n % kMarkerEveryPeriods == kMarkerEveryPeriods / 2;
            std::fill(period.begin(), period.end(), marker ? kMarkerLevel : 0);
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm_, &delay) < 0) {
                delay = 0;
            }
            if (marker) {
                std::lock_guard guard(lock_);
                markers_.push_back(Clock::now() + Frames(delay));
            }
            if (snd_pcm_writei(pcm_, period.data(), kPeriod) < 0) {
                snd_pcm_prepare(pcm_);
            }
        }
    }
    snd_pcm_t* pcm_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Clock::time_point> markers_;
    std::thread thread_;
};

// Captures, and stamps when each marker's first sample was captured.
class Listener {
public:
    explicit Listener(const std::string& pcm) : pcm_(OpenToolPcm(pcm, SND_PCM_STREAM_CAPTURE)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Listener() {
        stop_ = true;
        thread_.join();
        snd_pcm_close(pcm_);
    }
    std::vector<Clock::time_point> Heard() {
        std::lock_guard guard(lock_);
        return heard_;
    }

private:
    void Run() {
        std::vector<std::int16_t> period(kPeriod * 2);
        snd_pcm_uframes_t quiet = 0;
        while (!stop_) {
            const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, period.data(), kPeriod);
            const auto now = Clock::now();
            if (got < 0) {
                snd_pcm_prepare(pcm_);
                continue;
            }
            snd_pcm_sframes_t waiting = snd_pcm_avail(pcm_);
            if (waiting < 0) {
                waiting = 0;
            }
            for (snd_pcm_sframes_t f = 0; f < got; ++f) {
                if (std::abs(period[f * 2]) < kHeardLevel) {
                    ++quiet;
                    continue;
                }
                if (quiet > kRate / 4) { // a marker after a quarter of a second of quiet
                    std::lock_guard guard(lock_);
                    heard_.push_back(now - Frames(waiting + got - f));
                }
                quiet = 0;
            }
        }
    }
    snd_pcm_t* pcm_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Clock::time_point> heard_;
    std::thread thread_;
};

// Each marker heard against the last one played before it; "before" with a little slack, since
// the two stamps come from different devices' delay reports and the measuring path alone can
// come out a few milliseconds below zero.
std::vector<double> Delays(const std::vector<Clock::time_point>& played,
                           const std::vector<Clock::time_point>& heard) {
    std::vector<double> delays;
    for (const auto when : heard) {
        const auto before =
            std::upper_bound(played.begin(), played.end(), when + std::chrono::milliseconds(100));
        if (before != played.begin()) {
            delays.push_back(Milliseconds(when - *(before - 1)));
        }
    }
    return delays;
}

// Follows the loopback on the platform's clock (the trace's): the ring's fill, the headers each
// device holds and what ALSA last said of its buffers, a line whenever one of them changes,
// sampled every half millisecond.
class Follower {
public:
    explicit Follower(const host::AlsaWaveBackend& backend) : backend_(backend) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Follower() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    void Run() {
        // The ring's lock is the platform's: taken from a platform thread.
        host::Scheduler::Instance().AdoptCurrentThread("follower");
        std::string last;
        auto& service = host::WaveService::Instance();
        while (!stop_) {
            const auto in = backend_.LastLevels(host::WaveDirection::In);
            const auto out = backend_.LastLevels(host::WaveDirection::Out);
            char text[200];
            std::snprintf(text, sizeof text,
                          "ring=%lu in.queued=%zu in.avail=%lld in.delay=%lld out.queued=%zu "
                          "out.avail=%lld out.delay=%lld",
                          static_cast<unsigned long>(ringUsed()),
                          service.QueuedBuffers(host::WaveDirection::In).size(),
                          static_cast<long long>(in.avail), static_cast<long long>(in.delay),
                          service.QueuedBuffers(host::WaveDirection::Out).size(),
                          static_cast<long long>(out.avail), static_cast<long long>(out.delay));
            if (last != text) {
                last = text;
                std::lock_guard guard(lock_);
                lines_.push_back(std::to_string(host::Scheduler::Instance().Now()) + " follow " +
                                 text);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        host::Scheduler::Instance().EndCurrentThread(0);
    }
    const host::AlsaWaveBackend& backend_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

// The platform's clock, in ms, at a time of the tool's clock.
std::uint64_t PlatformMs(Clock::time_point when, Clock::time_point platformZero) {
    return static_cast<std::uint64_t>(std::max(0.0, Milliseconds(when - platformZero)));
}

// Writes the timeline of a run: the trace's records (every wave call and header done, the
// program's debug lines), the follower's lines and the markers, merged in time order.
void WriteTimeline(const std::string& path, std::vector<std::string> lines,
                   const std::vector<Clock::time_point>& played,
                   const std::vector<Clock::time_point>& heard, Clock::time_point platformZero) {
    for (const auto when : played) {
        lines.push_back(std::to_string(PlatformMs(when, platformZero)) + " marker into capture");
    }
    for (const auto when : heard) {
        lines.push_back(std::to_string(PlatformMs(when, platformZero)) + " marker heard");
    }
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stoull(a) < std::stoull(b);
    });
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "quorvix_device_latency: cannot write %s\n", path.c_str());
        return;
    }
    for (const std::string& line : lines) {
        std::fprintf(file, "%s\n", line.c_str());
    }
    std::fclose(file);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int MeasureAudio(const std::string& programPcm, const std::string& injectPcm,
                 const std::string& directPcm, const std::string& listenPcm, int seconds,
                 const std::string& timeline) {
    // The measuring path alone: straight into the sink that is listened to.
    std::vector<double> direct;
    {
        Listener listener(listenPcm);
        Injector injector(directPcm);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        direct = Delays(injector.Markers(), listener.Heard());
    }
    Report("audio, the measuring path alone", direct);

    host::ResetPlatform(host::ClockMode::Real, host::IdlePolicy::AdvanceClock);
    const auto platformZero =
        Clock::now() - std::chrono::milliseconds(host::Scheduler::Instance().Now());
    auto& scheduler = host::Scheduler::Instance();
    scheduler.AdoptCurrentThread("main");
    std::string error;
    auto backend = host::AlsaWaveBackend::Create(programPcm, error);
    if (!backend) {
        std::fprintf(stderr, "quorvix_device_latency: %s\n", error.c_str());
        return 1;
    }
    host::WaveService::Instance().SetBackend(backend);
    std::vector<double> total;
    {
        Listener listener(listenPcm);
        Injector injector(injectPcm);
        // A PulseAudio null sink that has just been idle takes nothing more from a new stream
        // with a short buffer after its first buffer, for up to about a second; one that has
        // served such a client for a few seconds takes it at once. A desktop's card is running
        // long before the loopback starts; so are the sinks here.
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        std::optional<Follower> follower;
        if (!timeline.empty()) {
            follower.emplace(*backend);
        }
        StartAudioLoopback();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        StopAudioLoopback();
        total = Delays(injector.Markers(), listener.Heard());
        if (follower) {
            std::vector<std::string> lines = host::Trace::Instance().Lines();
            const std::vector<std::string> followed = follower->Lines();
            lines.insert(lines.end(), followed.begin(), followed.end());
            WriteTimeline(timeline, std::move(lines), injector.Markers(), listener.Heard(),
                          platformZero);
        }
    }
    std::printf("audio xruns: in %u, out %u\n",
                host::WaveService::Instance().Xruns(host::WaveDirection::In),
                host::WaveService::Instance().Xruns(host::WaveDirection::Out));
    scheduler.EndCurrentThread(0);
    Report("audio, marker in to marker out", total);
    const double path = Median(direct);
    for (double& delay : total) {
        delay -= path;
    }
    Report("audio loopback through ALSA (measuring path's median taken off)", total);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "video";
    if (what == "video") {
        return MeasureVideo(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    }
    if (what == "audio" && argc >= 6) {
        return MeasureAudio(argv[2], argv[3], argv[4], argv[5],
                            argc > 6 ? std::max(2, std::atoi(argv[6])) : 10,
                            argc > 7 ? argv[7] : "");
    }
    std::fprintf(stderr, "usage: quorvix_device_latency video [seconds]\n"
                         "       quorvix_device_latency audio PROGRAM_PCM INJECT_PCM DIRECT_PCM "
                         "LISTEN_PCM [seconds [TIMELINE]]\n");
    return 2;
}
