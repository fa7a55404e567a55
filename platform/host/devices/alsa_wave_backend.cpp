#include "platform/host/devices/alsa_wave_backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

namespace {

// Ten-millisecond periods, so that a header finishes soon after its last byte: headers finish by
// the card's position, not by what was handed over. Ten of them to the buffer, so that a stream
// thread kept off the processor for a while on a loaded desktop does not let the card run dry;
// the loopback's delay is set by its own queue of headers, not by this buffer.
constexpr unsigned kPeriodMicroseconds = 10000;
constexpr unsigned kBufferMicroseconds = 100000;
// The longest a stream's thread waits in ALSA or for the program before it looks again.
constexpr int kPollMilliseconds = 20;
// How long playback waits for the card to play out what it was given.
constexpr int kPlayOutMilliseconds = 2;

// ALSA's own messages on standard error would repeat, in its words, what the caller reports.
void QuietAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

std::string AlsaError(int code) {
    return snd_strerror(code);
}

snd_pcm_format_t SampleFormat(const WAVEFORMATEX& format) {
    switch (format.wBitsPerSample) {
    case 8:
        return SND_PCM_FORMAT_U8; // wave audio's 8-bit samples are unsigned
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

struct PcmSetup {
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
};

// Opens `name` for `stream` in `format`; 0 or an ALSA error with `why` set.
int OpenPcm(const std::string& name, snd_pcm_stream_t stream, const WAVEFORMATEX& format,
            snd_pcm_t** pcm, PcmSetup& setup, std::string& why) {
    int result = snd_pcm_open(pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    if (result < 0) {
        why = "cannot open " + name + ": " + AlsaError(result);
        return result;
    }
    snd_pcm_hw_params_t* hardware = nullptr;
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_hw_params_alloca(&hardware);
    snd_pcm_sw_params_alloca(&software);
    unsigned rate = format.nSamplesPerSec;
    unsigned periodTime = kPeriodMicroseconds;
    unsigned bufferTime = kBufferMicroseconds;
    const auto step = [&](int code, const char* what) {
        if (result >= 0 && code < 0) {
            result = code;
            why = std::string(what) + " on " + name + ": " + AlsaError(code);
        }
    };
    step(snd_pcm_hw_params_any(*pcm, hardware), "no hardware parameters");
    step(snd_pcm_hw_params_set_access(*pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED),
         "no interleaved access");
    step(snd_pcm_hw_params_set_format(*pcm, hardware, SampleFormat(format)),
         "the sample format is not supported");
    step(snd_pcm_hw_params_set_channels(*pcm, hardware, format.nChannels),
         "the channel count is not supported");
    step(snd_pcm_hw_params_set_rate_resample(*pcm, hardware, 1), "no resampling");
    step(snd_pcm_hw_params_set_rate(*pcm, hardware, rate, 0), "the rate is not supported");
    step(snd_pcm_hw_params_set_buffer_time_near(*pcm, hardware, &bufferTime, nullptr),
         "no buffer of 100 ms");
    step(snd_pcm_hw_params_set_period_time_near(*pcm, hardware, &periodTime, nullptr),
         "no period of 10 ms");
    step(snd_pcm_hw_params(*pcm, hardware), "cannot set the hardware parameters");
    if (result >= 0) {
        snd_pcm_hw_params_get_period_size(hardware, &setup.period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hardware, &setup.buffer);
        // Playback starts with its first period, capture at once: no waiting for a full buffer.
        step(snd_pcm_sw_params_current(*pcm, software), "no software parameters");
        step(snd_pcm_sw_params_set_start_threshold(
                 *pcm, software, stream == SND_PCM_STREAM_PLAYBACK ? setup.period : 1),
             "no start threshold");
        step(snd_pcm_sw_params_set_avail_min(*pcm, software, setup.period), "no minimum");
        step(snd_pcm_sw_params(*pcm, software), "cannot set the software parameters");
    }
    if (result < 0) {
        snd_pcm_close(*pcm);
        *pcm = nullptr;
        return result;
    }
    if (setup.period == 0) {
        setup.period = 1;
    }
    return 0;
}

class AlsaStream final : public WaveStream {
public:
    AlsaStream(WaveDirection direction, snd_pcm_t* pcm, const WAVEFORMATEX& format,
               const PcmSetup& setup, std::shared_ptr<WavePort> port,
               std::shared_ptr<AlsaWaveBackend::LevelBoard> levels)
        : direction_(direction), pcm_(pcm), frameBytes_(format.nBlockAlign), setup_(setup),
          port_(std::move(port)), levels_(std::move(levels)),
          staging_(setup.period * format.nBlockAlign) {
        thread_ = std::thread([this] {
            if (direction_ == WaveDirection::In) {
                CaptureLoop();
            } else {
                PlaybackLoop();
            }
        });
    }

    ~AlsaStream() override {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
        snd_pcm_close(pcm_);
    }

    void SetRunning(bool running) override {
        {
            std::lock_guard guard(lock_);
            running_ = running;
            woken_ = true;
        }
        changed_.notify_all();
    }

    void Wake() override {
        {
            std::lock_guard guard(lock_);
            woken_ = true;
        }
        changed_.notify_all();
    }

private:
    // Waits until woken, stopped or `ms` have passed; false when stopping.
    bool Pause(int ms) {
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return stopping_ || woken_; });
        woken_ = false;
        return !stopping_;
    }

    bool Stopping() {
        std::lock_guard guard(lock_);
        return stopping_;
    }

    bool Running() {
        std::lock_guard guard(lock_);
        return running_;
    }

    void NoteLevels(std::int64_t avail, std::int64_t delay) {
        const std::size_t side = direction_ == WaveDirection::In ? 0 : 1;
        levels_->avail[side].store(avail, std::memory_order_relaxed);
        levels_->delay[side].store(delay, std::memory_order_relaxed);
    }

    // After `code` from an ALSA call: an overrun or underrun (`xrun`) recovered and counted,
    // or an interrupted call (true); else the device is lost. Its reason is ALSA's own error,
    // after what failed: the call (`failed`, "cannot read") with the code it returned, or the
    // xrun with the code its recovery returned.
    bool Recover(int code, const char* failed, const char* xrun) {
        const bool isXrun = code == -EPIPE || code == -ESTRPIPE;
        const int result = snd_pcm_recover(pcm_, code, 1);
        if (result < 0) {
            port_->Lost((isXrun ? std::string(xrun) + " not recovered" : std::string(failed)) +
                        ": " + AlsaError(result));
            return false;
        }
        if (isXrun) {
            port_->Xrun(xrun);
        }
        return true;
    }

    void CaptureLoop() {
        bool capturing = false;
        while (!Stopping()) {
            if (!Running()) {
                if (capturing) {
                    snd_pcm_drop(pcm_);
                    capturing = false;
                }
                Pause(kPollMilliseconds);
                continue;
            }
            if (!capturing) {
                int result = snd_pcm_prepare(pcm_);
                if (result >= 0) {
                    result = snd_pcm_start(pcm_);
                }
                if (result < 0) {
                    port_->Lost("cannot start capturing: " + AlsaError(result));
                    return;
                }
                capturing = true;
            }
            const std::size_t room = port_->CaptureRoom() / frameBytes_;
            if (room == 0) {
                // Nothing queued: the card goes on capturing into its buffer meanwhile.
                Pause(kPlayOutMilliseconds);
                continue;
            }
            const int ready = snd_pcm_wait(pcm_, kPollMilliseconds);
            if (ready < 0) {
                if (!Recover(ready, "cannot wait for the card", "overrun")) {
                    return;
                }
                snd_pcm_start(pcm_);
                continue;
            }
            if (ready == 0) {
                continue;
            }
            const snd_pcm_sframes_t frames = snd_pcm_readi(
                pcm_, staging_.data(), std::min<snd_pcm_uframes_t>(room, setup_.period));
            if (frames == -EAGAIN) {
                continue;
            }
            if (frames < 0) {
                if (!Recover(static_cast<int>(frames), "cannot read", "overrun")) {
                    return;
                }
                snd_pcm_start(pcm_);
                continue;
            }
            snd_pcm_sframes_t left = 0;
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_avail_delay(pcm_, &left, &delay) == 0) {
                NoteLevels(left, delay);
            }
            port_->Captured(std::span<const std::uint8_t>(
                staging_.data(), static_cast<std::size_t>(frames) * frameBytes_));
        }
    }

    void PlaybackLoop() {
        std::uint64_t flushes = 0;
        std::uint64_t written = 0;  // frames given to the card since it was prepared
        std::uint64_t reported = 0; // of them, told to the service as played
        bool prepared = false;
        const auto forget = [&] {
            snd_pcm_drop(pcm_);
            prepared = false;
            written = reported = 0;
        };
        // After an underrun, recovered: the card ran dry, so everything it was given went out,
        // played but not yet told. Its headers finish now; the prepared card counts afresh.
        const auto ranDry = [&] {
            if (written > reported) {
                port_->Played((written - reported) * frameBytes_, flushes);
            }
            written = reported = 0;
        };
        while (!Stopping()) {
            // How far the card has played.
            if (written > reported) {
                std::uint64_t played = reported;
                const snd_pcm_state_t state = snd_pcm_state(pcm_);
                if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_DRAINING) {
                    snd_pcm_sframes_t delay = 0;
                    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) {
                        delay = 0;
                    }
                    played = written - std::min<std::uint64_t>(written, delay);
                    NoteLevels(snd_pcm_avail_update(pcm_), delay);
                } else if (state == SND_PCM_STATE_XRUN) {
                    played = written; // it ran dry: everything went out
                }
                if (played > reported) {
                    port_->Played((played - reported) * frameBytes_, flushes);
                    reported = played;
                }
            }
            // What more it can take.
            snd_pcm_uframes_t room = setup_.period;
            if (prepared) {
                const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
                if (avail < 0) {
                    // Ran dry with the program still playing: an underrun.
                    if (!Recover(static_cast<int>(avail), "cannot ask the card for room",
                                 "underrun")) {
                        return;
                    }
                    ranDry();
                    continue;
                }
                room = std::min<snd_pcm_uframes_t>(room, static_cast<snd_pcm_uframes_t>(avail));
            }
            std::uint64_t now = flushes;
            const std::size_t bytes =
                room == 0 ? 0
                          : port_->NextToPlay(std::span(staging_.data(), room * frameBytes_), now);
            if (now != flushes) {
                forget(); // a reset: what the card holds is no longer the program's
                flushes = now;
            }
            if (bytes == 0) {
                if (written > reported) {
                    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) {
                        snd_pcm_start(pcm_); // less than a period left: play it anyway
                    }
                    if (room == 0) {
                        snd_pcm_wait(pcm_, kPollMilliseconds);
                    } else {
                        Pause(kPlayOutMilliseconds);
                    }
                } else {
                    if (prepared) {
                        forget(); // played out: quiet until the next header
                    }
                    Pause(kPollMilliseconds);
                }
                continue;
            }
            if (!prepared) {
                // A PCM the open left prepared is used as it is: preparing it again would make
                // some plugins (PulseAudio's) build their stream anew at the first header, and
                // the loopback's whole delay would grow by that wait.
                const int result =
                    snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED ? 0 : snd_pcm_prepare(pcm_);
                if (result < 0) {
                    port_->Lost("cannot start playing: " + AlsaError(result));
                    return;
                }
                prepared = true;
            }
            const std::uint8_t* at = staging_.data();
            snd_pcm_uframes_t left = bytes / frameBytes_;
            while (left > 0 && !Stopping()) {
                const snd_pcm_sframes_t put = snd_pcm_writei(pcm_, at, left);
                if (put == -EAGAIN) {
                    snd_pcm_wait(pcm_, kPollMilliseconds);
                    continue;
                }
                if (put < 0) {
                    if (!Recover(static_cast<int>(put), "cannot write", "underrun")) {
                        return;
                    }
                    ranDry();
                    continue;
                }
                at += static_cast<std::size_t>(put) * frameBytes_;
                left -= static_cast<snd_pcm_uframes_t>(put);
                written += static_cast<std::uint64_t>(put);
            }
        }
    }

    const WaveDirection direction_;
    snd_pcm_t* const pcm_;
    const std::size_t frameBytes_;
    const PcmSetup setup_;
    const std::shared_ptr<WavePort> port_;
    const std::shared_ptr<AlsaWaveBackend::LevelBoard> levels_;
    std::vector<std::uint8_t> staging_;

    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool running_ = false;
    bool woken_ = false;
    std::thread thread_;
};

} // namespace

std::string AlsaWaveBackend::PluggedName(const std::string& pcm) {
    // "default" has its plug layer already; a name of one's own gets one.
    if (pcm == "default" || pcm.starts_with("plug")) {
        return pcm;
    }
    return "plug:'" + pcm + "'";
}

std::shared_ptr<AlsaWaveBackend> AlsaWaveBackend::Create(const std::string& pcm,
                                                         std::string& error) {
    // The program's format; a device that cannot take it cannot serve the program at all.
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    snd_lib_error_set_handler(&QuietAlsaMessages);
    const std::string name = PluggedName(pcm);
    for (const snd_pcm_stream_t stream : {SND_PCM_STREAM_CAPTURE, SND_PCM_STREAM_PLAYBACK}) {
        snd_pcm_t* handle = nullptr;
        PcmSetup setup;
        std::string why;
        if (OpenPcm(name, stream, format, &handle, setup, why) < 0) {
            error =
                std::string(stream == SND_PCM_STREAM_CAPTURE ? "capture: " : "playback: ") + why;
            return nullptr;
        }
        snd_pcm_close(handle);
    }
    return std::shared_ptr<AlsaWaveBackend>(new AlsaWaveBackend(pcm));
}

std::unique_ptr<WaveStream> AlsaWaveBackend::Open(WaveDirection direction,
                                                  const WAVEFORMATEX& format,
                                                  std::shared_ptr<WavePort> port,
                                                  std::string& why) {
    if (SampleFormat(format) == SND_PCM_FORMAT_UNKNOWN) {
        why = "no ALSA sample format for " + std::to_string(format.wBitsPerSample) + " bits";
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    PcmSetup setup;
    if (OpenPcm(PluggedName(pcm_),
                direction == WaveDirection::In ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                format, &pcm, setup, why) < 0) {
        return nullptr;
    }
    return std::make_unique<AlsaStream>(direction, pcm, format, setup, std::move(port), levels_);
}

AlsaWaveBackend::Levels AlsaWaveBackend::LastLevels(WaveDirection direction) const {
    const std::size_t side = direction == WaveDirection::In ? 0 : 1;
    return {levels_->avail[side].load(std::memory_order_relaxed),
            levels_->delay[side].load(std::memory_order_relaxed)};
}

} // namespace host
