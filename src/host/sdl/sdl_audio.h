// The sound device of a real-time run (SDL2 audio): a stereo 16-bit stream
// fed by an AudioPlayback, with buffers long enough to outlast a busy
// machine's scheduling.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/pacing/audio_playback.h"

namespace sg::host {

// The names of the sound devices SDL can play on (SDL's audio must be
// started), for --list-audio-devices.
std::vector<std::string> audio_device_names();

class SdlAudio {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the device of that name (the default one without) and starts
    // it. Returns an empty string on success, else the reason.
    std::string open(const std::optional<std::string>& device_name = std::nullopt);
    AudioPlayback* playback() { return playback_.get(); }
    // AudioPlayback::restart with the device's callback held off; nothing
    // without a device. Any thread but the device's.
    void restart();
    // Fades the sound out and waits until the device has played the fade
    // (closing does this first). Any thread but the device's.
    void fade_out();

private:
    static void callback(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    std::unique_ptr<AudioPlayback> playback_;
};

}  // namespace sg::host
