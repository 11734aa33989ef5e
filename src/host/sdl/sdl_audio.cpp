#include "host/sdl/sdl_audio.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/sdl/quiet_stderr.h"

namespace sg::host {

namespace {

constexpr int WANTED_RATE_HZ = 48'000;
// 85 ms at 48 kHz. Through PulseAudio (or PipeWire's server for it) one SDL
// buffer is all the server holds of the stream, so neither SDL's thread that
// calls us nor the server's may ever be held up for longer than that: on a
// loaded machine without real-time scheduling (a VM, a remote desktop) they
// are, by tens of milliseconds. The latency costs nothing here, since the
// pictures follow the sound being heard.
constexpr Uint16 WANTED_BUFFER_FRAMES = 4096;
}  // namespace

SdlAudio::~SdlAudio() {
    if (device_) {
        fade_out();
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> audio_device_names() {
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    return names;
}

// Closing the device drops what it is playing wherever the waveform stands,
// which clicks; so the sound first fades as into a pause, and the device is
// closed once it has played the fade. A device that stops calling is waited
// for no longer than a few of its buffers.
void SdlAudio::fade_out() {
    if (!playback_ || !playback_->started()) return;
    playback_->set_paused(true);
    using Clock = std::chrono::steady_clock;
    const auto buffer = std::chrono::microseconds(int64_t(1'000'000) * int64_t(playback_->device_buffer_frames()) /
                                                  std::max<int64_t>(1, playback_->rate_hz()));
    const Clock::time_point give_up = Clock::now() + 4 * buffer + std::chrono::milliseconds(50);
    while (playback_->calls_since_pause_fade() < 2 && Clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void SdlAudio::restart() {
    if (!device_ || !playback_) return;
    SDL_LockAudioDevice(device_);
    playback_->restart();
    SDL_UnlockAudioDevice(device_);
}

std::string SdlAudio::open(const std::optional<std::string>& device_name) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    subsystem_ = true;
    if (device_name) {
        const std::vector<std::string> names = audio_device_names();
        if (std::find(names.begin(), names.end(), *device_name) == names.end()) {
            std::string known;
            for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
            return "no device is called '" + *device_name + "'; the devices are " +
                   (known.empty() ? std::string("none that SDL can name") : known);
        }
    }
    SDL_AudioSpec want{};
    want.freq = WANTED_RATE_HZ;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = WANTED_BUFFER_FRAMES;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device may choose its own rate and buffer; the sample format and
    // the channel count are converted by SDL when it differs.
    device_ = SDL_OpenAudioDevice(device_name ? device_name->c_str() : nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!device_) return SDL_GetError();
    playback_ = std::make_unique<AudioPlayback>(uint32_t(have.freq), size_t(have.samples));
    SDL_PauseAudioDevice(device_, 0);
    return {};
}

void SdlAudio::callback(void* self, Uint8* stream, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t frames = size_t(bytes) / (2 * sizeof(int16_t));
    if (audio->playback_) {
        audio->playback_->fill_device_buffer(out, frames);
    } else {
        SDL_memset(stream, 0, size_t(bytes));
    }
}

}  // namespace sg::host
