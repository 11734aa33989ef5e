// The sound device of a real-time run (SDL2 audio): a stereo 16-bit stream
// fed by an AudioPlayback, with buffers long enough to outlast a busy
// machine's scheduling.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "host/pacing/audio_playback.h"

namespace sg::host {

class SdlAudio {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default device and starts it. Returns an empty string on
    // success, else the reason.
    std::string open();
    AudioPlayback* playback() { return playback_.get(); }

private:
    static void callback(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    std::unique_ptr<AudioPlayback> playback_;
};

}  // namespace sg::host
