// The GF1's voice rendering: each voice steps through 8-bit signed samples in
// the card's DRAM with linear interpolation, at a 12-bit logarithmic volume
// that a ramp may move, panned in 16 steps, and the voices summed into
// interleaved stereo int16. The card (gf1.h) owns the registers and decides
// when and how many frames are mixed; this unit only renders them.
//
// Choices where the documents of the card allow more than one reading:
// - End of sample: moving up, the test is position >= end, so a loop plays
//   the addresses [start, end) and its period is exactly end - start; moving
//   down the test is position <= start. A one-shot voice stops with its
//   position at the boundary and its stopped bit set; a stopped voice is
//   silent.
// - Volume: the hardware's piecewise law, gain = (1 + M/256) x 2^(E - 16)
//   for the 12-bit volume EEEE MMMMMMMM (0.998 at FFFh, one octave per 100h);
//   volume 0 is silent.
// - Ramps: the rate byte RRMMMMMM steps the volume by M every 8^R frames,
//   after the frame's output; a ramp stops at its bound or loops (forward or
//   back and forth) between its bounds as the volume control bits say.
// - Pan: equal power, theta = (n + 1) x pi/4 with n = (p - 7)/7 below 7 and
//   (p - 7)/8 from 7; left = cos theta, right = sin theta (0.707 each at 7).
// - Mix gain: one voice at gain 1 with a full-scale sample, panned hard to one
//   side, gives 1/4 of full scale on that side; the sum passes a soft knee
//   above 3/4 of full scale that approaches full scale without wrapping, so
//   14 voices at full volume in phase saturate smoothly instead of clipping.
// - The 16-bit data bit (voice control bit 2) is kept but every voice plays
//   8-bit data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/gf1_registers.h"

namespace sg::pc {

// Gain of a 12-bit volume, 2^24 = 1.0 (exact: (256 + M) << E for v > 0).
uint32_t gf1_volume_gain_q24(uint16_t volume12);
// Equal-power pan gain of one side for pan 0..15, 2^15 = 1.0.
uint32_t gf1_pan_gain_q15(uint8_t pan, bool right);

class Gf1Mixer {
public:
    // The final shift: at 11 one full-scale voice at gain 1 gives a quarter
    // of int16 full scale.
    static constexpr int OUTPUT_SHIFT = 11;
    // The most frames one mix call renders.
    static constexpr uint32_t CHUNK_FRAMES = 256;
    static constexpr int FRACTION_BITS = 9;
    static constexpr int32_t POSITION_MASK = (1 << 29) - 1;  // 20 address bits, 9 fraction bits

    // One voice's registers. Addresses are address x 512 + 9-bit fraction
    // (29 bits), the form the high/low register pair holds: high bits 12..0
    // are address bits 19..7, low bits 15..9 address bits 6..0, low bits 8..0
    // the fraction.
    struct Voice {
        uint8_t control = 0x03;         // 00h
        uint16_t frequency = 0;         // 01h: FC / 1024 samples per frame
        int32_t start = 0;              // 02h/03h
        int32_t end = 0;                // 04h/05h
        uint8_t ramp_rate = 0;          // 06h: RRMMMMMM
        uint8_t ramp_start = 0;         // 07h: lower bound, EEEEMMMM
        uint8_t ramp_end = 0;           // 08h: upper bound, EEEEMMMM
        uint16_t volume = 0;            // 09h bits 15..4, 12 bits
        int32_t position = 0;           // 0Ah/0Bh
        uint8_t pan = 7;                // 0Ch
        uint8_t volume_control = 0x03;  // 0Dh
        uint16_t ramp_clock = 0;        // frames since the last ramp step
    };

    // The loops that add a voice's frames between two changes (a fixed gain
    // or a ramp's), which give the same output: plain C++, SSE2 (four frames
    // at a time, where the build targets it) or AVX2 (eight, where the
    // processor has it); `best` takes the widest there is.
    enum class Loop : uint8_t { best, plain, sse2, avx2 };
    static bool loop_available(Loop loop);

    explicit Gf1Mixer(Loop loop = Loop::best);

    // Renders `frames` (at most CHUNK_FRAMES) frames of `voices` into `out`
    // (interleaved left/right) and moves the voices on by as many frames;
    // with no `out` the voices only move on (positions, loops, ramps and
    // stopped bits exactly as when rendering). `dram` holds the card's DRAM
    // and one byte more that mirrors its first byte (for the interpolation
    // past the top).
    void mix(std::span<Voice> voices, const uint8_t* dram, uint32_t frames, int16_t* out);

private:
    // Adds the voice into `acc` (2 x frames sums), or only moves it on when
    // `acc` is null.
    void mix_voice(Voice& v, const uint8_t* dram, int32_t* acc, uint32_t frames) const;
    // Adds `n` frames of the voice at its volume and pan, the first at
    // `position`, each next `delta` further on, inside its boundary.
    void add_at_fixed_gain(const Voice& v, const uint8_t* dram, int32_t position, int32_t delta, int32_t* o,
                           uint32_t n) const;

    Loop loop_ = Loop::plain;  // for voices at a fixed gain
    std::vector<int32_t> accumulator_;  // one chunk of stereo sums, 2^11 = one output step
    std::array<uint32_t, 4096> volume_gain_q24_{};
    std::array<uint32_t, 16> pan_left_q15_{};
    std::array<uint32_t, 16> pan_right_q15_{};
};

}  // namespace sg::pc
