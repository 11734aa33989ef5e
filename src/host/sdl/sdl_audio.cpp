#include "host/sdl/sdl_audio.h"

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
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudio::open() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    subsystem_ = true;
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
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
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
