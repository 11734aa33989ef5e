// Plays one module offline through the player and the GF1 card stand-in on a
// machine of its own, as the show would play it alone: the module in the
// module area, code 20h, music_start, and the card's output collected from
// the start of the timer on. No wall clock: the machine runs as fast as the
// host allows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sg::tools {

struct RenderOptions {
    // Seconds of music to render; 0 plays the song once round its order list
    // (until its position first moves back other than by a pattern loop,
    // and through the last row read before that).
    double seconds = 0;
    // The most a song that never comes round is played for.
    double limit_seconds = 600;
};

// Where the frames go as the card makes them, in order, when they are not
// kept: `frame_count` interleaved left, right pairs at `rate_hz`.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void take(const int16_t* frames, std::size_t frame_count, uint32_t rate_hz) = 0;
};

struct RenderedAudio {
    uint32_t rate_hz = 0;
    std::vector<int16_t> frames;  // interleaved left, right; empty when a sink took them
    uint64_t frame_count = 0;     // frames made, kept or given to the sink
    uint32_t ticks = 0;           // player ticks played
    bool came_round = false;      // the song reached its end within the limit
    double seconds() const { return rate_hz ? double(frame_count) / rate_hz : 0.0; }
};

// With a sink the frames are handed over as they come and none is kept, so
// that a song of any length takes no more memory than its card.
RenderedAudio render_module(std::span<const uint8_t> module, const RenderOptions& options = {},
                            FrameSink* sink = nullptr);

}  // namespace sg::tools
