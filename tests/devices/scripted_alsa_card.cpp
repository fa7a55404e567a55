// A sound card that the test plays by hand, as an ALSA PCM plugin (an ioplug module loaded
// through the ALSA configuration the test writes): its position moves only when the test says
// so, and the test can make its next position report an xrun, its next transfer or its
// prepares fail with an error of its choice. ALSA's file plugin cannot do this: over its null
// slave the card takes every frame at once and never runs dry.
//
// The test loads the same module (dlopen of the same path gives the same copy) and drives it
// through the C functions at the end, which work on the card of a direction whatever PCM is
// open on it.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// What the test sets and reads of one direction's card; guarded by `lock`.
struct Card {
    std::uint64_t handed = 0;    // frames the program wrote (playback) or read (capture)
    std::uint64_t position = 0;  // frames the card played or captured, since its prepare
    std::uint64_t transfers = 0; // frames moved since the card was cleared, over prepares
    std::uint64_t prepares = 0;  // prepares that succeeded since the card was cleared
    bool pointerXrun = false;    // the next position reports an xrun
    int transferError = 0;       // the next transfer fails with this (negative) error
    int prepareError = 0;        // every prepare fails with this (negative) error
    int eventFd = -1;            // capture: readable once frames are there
};

std::mutex lock;
Card cards[2]; // capture, playback

Card& CardOf(snd_pcm_stream_t stream) {
    return cards[stream == SND_PCM_STREAM_CAPTURE ? 0 : 1];
}

struct ScriptedPcm {
    snd_pcm_ioplug_t io{};
    int fd = -1;
};

Card& CardOf(snd_pcm_ioplug_t* io) {
    return CardOf(io->stream);
}

int Start(snd_pcm_ioplug_t*) {
    return 0;
}

int Stop(snd_pcm_ioplug_t*) {
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    std::lock_guard guard(lock);
    Card& card = CardOf(io);
    if (card.pointerXrun) {
        card.pointerXrun = false;
        return -EPIPE;
    }
    return static_cast<snd_pcm_sframes_t>(card.position % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    std::lock_guard guard(lock);
    Card& card = CardOf(io);
    if (card.transferError != 0) {
        const int error = card.transferError;
        card.transferError = 0;
        return error;
    }
    if (io->stream == SND_PCM_STREAM_CAPTURE) {
        // Silence: the tests of this card look at what finishes, not at the samples.
        const std::size_t frameBytes = static_cast<std::size_t>(areas[0].step / 8);
        auto* at =
            static_cast<std::uint8_t*>(areas[0].addr) + areas[0].first / 8 + offset * frameBytes;
        std::memset(at, 0, size * frameBytes);
    }
    card.handed += size;
    card.transfers += size;
    if (io->stream == SND_PCM_STREAM_CAPTURE && card.handed >= card.position) {
        std::uint64_t count = 0;
        (void)!read(card.eventFd, &count, sizeof count); // read up: not ready until more come
    }
    return static_cast<snd_pcm_sframes_t>(size);
}

int Prepare(snd_pcm_ioplug_t* io) {
    std::lock_guard guard(lock);
    Card& card = CardOf(io);
    if (card.prepareError != 0) {
        return card.prepareError;
    }
    card.handed = 0;
    card.position = 0;
    ++card.prepares;
    return 0;
}

int Delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delay) {
    // From the card's own counts, so that asking the delay never moves its position.
    std::lock_guard guard(lock);
    const Card& card = CardOf(io);
    *delay = io->stream == SND_PCM_STREAM_PLAYBACK
                 ? static_cast<snd_pcm_sframes_t>(card.handed - card.position)
                 : static_cast<snd_pcm_sframes_t>(card.position - card.handed);
    return 0;
}

int Close(snd_pcm_ioplug_t* io) {
    auto* pcm = static_cast<ScriptedPcm*>(io->private_data);
    {
        std::lock_guard guard(lock);
        Card& card = CardOf(io);
        if (card.eventFd == pcm->fd) {
            card.eventFd = -1;
        }
    }
    close(pcm->fd);
    delete pcm;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = Start;
    callbacks.stop = Stop;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.close = Close;
    callbacks.prepare = Prepare;
    callbacks.delay = Delay;
    return callbacks;
}();

int Constrain(snd_pcm_ioplug_t* io) {
    static const unsigned int accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_U8};
    int result = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses);
    if (result >= 0) {
        result = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats);
    }
    if (result >= 0) {
        result = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    }
    if (result >= 0) {
        result = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000);
    }
    if (result >= 0) {
        result = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    }
    if (result >= 0) {
        result = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    }
    return result;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(quorvix_scripted) {
    (void)root;
    (void)conf;
    auto* pcm = new ScriptedPcm;
    // Playback is always ready to take frames (the card's position limits it); capture is
    // ready once the test has given the card frames.
    pcm->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (pcm->fd < 0) {
        delete pcm;
        return -errno;
    }
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "quorvix scripted card";
    pcm->io.callback = &kCallbacks;
    pcm->io.private_data = pcm;
    pcm->io.poll_fd = pcm->fd;
    pcm->io.poll_events = stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    int result = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (result < 0) {
        close(pcm->fd);
        delete pcm;
        return result;
    }
    result = Constrain(&pcm->io);
    if (result < 0) {
        snd_pcm_ioplug_delete(&pcm->io); // closes through Close
        return result;
    }
    {
        std::lock_guard guard(lock);
        CardOf(stream).eventFd = pcm->fd;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}
SND_PCM_PLUGIN_SYMBOL(quorvix_scripted);

// ---- what the test calls; `capture` picks the direction's card ----------------------------

// Forgets everything set: a test's first call.
void quorvix_card_clear() {
    std::lock_guard guard(lock);
    for (Card& card : cards) {
        const int fd = card.eventFd;
        card = Card{};
        card.eventFd = fd;
    }
}

// Frames moved through the card (written to it, or read from it) since it was cleared.
std::uint64_t quorvix_card_transfers(int capture) {
    std::lock_guard guard(lock);
    return cards[capture ? 0 : 1].transfers;
}

// Prepares that succeeded since the card was cleared (an open prepares too).
std::uint64_t quorvix_card_prepares(int capture) {
    std::lock_guard guard(lock);
    return cards[capture ? 0 : 1].prepares;
}

// Moves the card's position on by `frames`: played (up to what it holds) or captured.
void quorvix_card_advance(int capture, std::uint64_t frames) {
    std::lock_guard guard(lock);
    Card& card = cards[capture ? 0 : 1];
    if (capture) {
        card.position += frames;
        if (card.eventFd >= 0) {
            const std::uint64_t one = 1;
            (void)!write(card.eventFd, &one, sizeof one);
        }
    } else {
        card.position = std::min(card.handed, card.position + frames);
    }
}

// The next position the card reports is an xrun.
void quorvix_card_xrun(int capture) {
    std::lock_guard guard(lock);
    cards[capture ? 0 : 1].pointerXrun = true;
}

// The next transfer fails with `error` (negative, as ALSA returns it).
void quorvix_card_fail_transfer(int capture, int error) {
    std::lock_guard guard(lock);
    cards[capture ? 0 : 1].transferError = error;
}

// Every prepare from now on fails with `error` (negative).
void quorvix_card_fail_prepare(int capture, int error) {
    std::lock_guard guard(lock);
    cards[capture ? 0 : 1].prepareError = error;
}

} // extern "C"
