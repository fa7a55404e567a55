// The audio driver's requests. Each sends one bare little-endian value, as input for a set and
// as output for a get, with the other buffer null.
#include "audio/audio_control.h"

#include "audio/audio_requests.h"
#include "platform/file_io.h"

constexpr int AUDIO_REQUEST_OK = 0;
constexpr int AUDIO_REQUEST_FAILED = 1;

// No lock guards the handle, so opening and closing must not overlap a request on another thread.
HANDLE g_hAudioDriver = INVALID_HANDLE_VALUE;

namespace {

// Every set and get ends here. The call is synchronous, and the driver's nonzero success is turned
// into 0, its failure into 1.
int SendAudioRequest(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize) {
    if (g_hAudioDriver == INVALID_HANDLE_VALUE) {
        return AUDIO_REQUEST_FAILED;
    }
    return DeviceIoControl(g_hAudioDriver, code, in, inSize, out, outSize, nullptr, nullptr)
               ? AUDIO_REQUEST_OK
               : AUDIO_REQUEST_FAILED;
}

int SetAudioValue32(DWORD code, int value) {
    // The bits go out unchanged and without a range check: -1 is sent as 0xFFFFFFFF.
    DWORD bytes = static_cast<DWORD>(value);
    return SendAudioRequest(code, &bytes, sizeof bytes, nullptr, 0);
}

int SetAudioValue16(DWORD code, int value) {
    // The buffer is two bytes long, and higher bits are dropped without an error: 65,537 would be
    // sent as 1.
    WORD bytes = static_cast<WORD>(value);
    return SendAudioRequest(code, &bytes, sizeof bytes, nullptr, 0);
}

int GetAudioValue32(DWORD code, DWORD* value) {
    // Checked before the request, so the driver is not asked when there is nowhere to put the
    // answer.
    if (value == nullptr) {
        return AUDIO_REQUEST_FAILED;
    }
    // The answer lands in a local first, so a failed request leaves the caller's value untouched.
    DWORD bytes = 0;
    const int status = SendAudioRequest(code, nullptr, 0, &bytes, sizeof bytes);
    if (status == AUDIO_REQUEST_OK) {
        *value = bytes;
    }
    return status;
}

int GetAudioValue16(DWORD code, SHORT* value) {
    // Signed, so an answer of 0xFFFB reaches the caller as -5.
    SHORT bytes = 0;
    const int status = SendAudioRequest(code, nullptr, 0, &bytes, sizeof bytes);
    // Unlike the 32-bit get, a null pointer is noticed only after the request, and the status is
    // still the driver's.
    if (status == AUDIO_REQUEST_OK && value != nullptr) {
        *value = bytes;
    }
    return status;
}

} // namespace

int OpenAudioDriver() {
    // Opening again would lose the handle that is open.
    if (g_hAudioDriver != INVALID_HANDLE_VALUE) {
        return AUDIO_REQUEST_OK;
    }
    // A failed open stores INVALID_HANDLE_VALUE again, so requests keep reporting 1 and a later
    // call may retry.
    g_hAudioDriver = CreateFileW(L"WAV1:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    return g_hAudioDriver == INVALID_HANDLE_VALUE ? AUDIO_REQUEST_FAILED : AUDIO_REQUEST_OK;
}

int CloseAudioDriver() {
    if (g_hAudioDriver != INVALID_HANDLE_VALUE) {
        CloseHandle(g_hAudioDriver);
        // Resetting the handle makes a second close do nothing and lets OpenAudioDriver open the
        // driver anew.
        g_hAudioDriver = INVALID_HANDLE_VALUE;
    }
    return AUDIO_REQUEST_OK;
}

int SetWaveInRoute(int route) {
    return SetAudioValue32(AUDIO_SET_WAVEIN_ROUTE, route);
}

int SetWaveOutRoute(int route) {
    return SetAudioValue32(AUDIO_SET_WAVEOUT_ROUTE, route);
}

int SetAnalogLoopback(int on) {
    return SetAudioValue32(AUDIO_SET_ANALOG_LOOPBACK, on);
}

int SetAudioParam10(int value) {
    return SetAudioValue32(AUDIO_SET_PARAM_10, value);
}

int SetAudioParam17(int value) {
    return SetAudioValue32(AUDIO_SET_PARAM_17, value);
}

int GetAudioParam11(DWORD* value) {
    return GetAudioValue32(AUDIO_GET_PARAM_11, value);
}

int GetAudioParam18(DWORD* value) {
    return GetAudioValue32(AUDIO_GET_PARAM_18, value);
}

// The range is left to the caller. The volume dialog passes a thumb position on as it comes.
int SetWaveInVolume(int volume) {
    return SetAudioValue16(AUDIO_SET_WAVEIN_VOLUME, volume);
}

int GetWaveInVolume(SHORT* volume) {
    return GetAudioValue16(AUDIO_GET_WAVEIN_VOLUME, volume);
}

int SetWaveOutVolume(int volume) {
    return SetAudioValue16(AUDIO_SET_WAVEOUT_VOLUME, volume);
}

int GetWaveOutVolume(SHORT* volume) {
    return GetAudioValue16(AUDIO_GET_WAVEOUT_VOLUME, volume);
}
