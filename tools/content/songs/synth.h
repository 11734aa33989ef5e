// Instrument synthesis for the songs: 8-bit signed samples made from
// oscillators, shaped noise and filters. Sustained sounds are built additively
// from partials that each run a whole number of cycles in the loop, so a loop
// is seamless by construction; one-shot sounds decay to silence.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "content/rng.h"
#include "content/songs/module_writer.h"

namespace sg::content::songs {

constexpr double PI = 3.14159265358979323846;
constexpr double GF1_OUTPUT_HZ = 44100.0;  // the card's mixing rate with 14 voices

// The card's playback rate of a sample at `note` for a record's c2_rate: the
// player's note frequency value scaled by c2_rate / 8363, shifted right by 6,
// is the position step in 1/1024 sample per output sample.
double playback_hz(int note, uint16_t c2_rate);

// Concert pitch of a MIDI-style key number (69 = A 440 Hz).
double key_hz(double key);

using Buffer = std::vector<double>;

// Biquad filters (RBJ cookbook forms), run in place.
enum class FilterKind { LowPass, HighPass, BandPass };
void biquad(Buffer& x, FilterKind kind, double cutoff_hz, double q, double rate_hz);
// A biquad whose cutoff follows cutoff(i) sample by sample.
void biquad_swept(Buffer& x, FilterKind kind, const std::function<double(size_t)>& cutoff_hz, double q,
                  double rate_hz);
void one_pole_lowpass(Buffer& x, double cutoff_hz, double rate_hz);

// Deterministic white noise in [-1, 1).
Buffer white_noise(size_t n, uint64_t seed);

// A periodic partial set: partial j runs cycles[j] whole cycles in `loop`
// samples and is phase-exact there, so sample i and i + loop are equal.
struct Partial {
    int64_t cycles;      // per loop
    double amplitude;
    double phase = 0.0;  // radians
};
// Adds the partials from sample `from` up to n, scaled by gain(i).
void add_periodic(Buffer& x, size_t from, int64_t loop, const std::vector<Partial>& partials,
                  const std::function<double(size_t)>& gain);

// Band-limited sawtooth partials of a voice with `fundamental_cycles` per loop,
// up to `max_hz`, weighted by tone(harmonic_hz) (a filter response).
std::vector<Partial> saw_partials(int64_t fundamental_cycles, int64_t loop, double rate_hz, double max_hz,
                                  const std::function<double(double)>& tone, double phase_seed);
// Odd harmonics only: a band-limited square.
std::vector<Partial> square_partials(int64_t fundamental_cycles, int64_t loop, double rate_hz, double max_hz,
                                     const std::function<double(double)>& tone, double phase_seed);

// Magnitude of a resonant two-pole low-pass at f for cutoff fc and quality q.
double lowpass_response(double f, double fc, double q);

// Converts to 8-bit signed: scaled so the peak is `peak` (at most 127),
// rounded with a small triangular dither from `seed`. Where `fade_tail` is
// set the last samples are faded so a one-shot ends on silence.
std::vector<int8_t> to_pcm8(const Buffer& x, double peak, uint64_t seed, bool fade_tail);

// A looped sample: the attack [0, loop_start) then one period of `loop`
// samples and the period's first sample again at loop_end = length - 1.
Sample looped_sample(std::string name, const std::vector<int8_t>& pcm, uint32_t loop_start, uint32_t loop,
                     uint8_t volume, uint16_t c2_rate);
Sample one_shot_sample(std::string name, std::vector<int8_t> pcm, uint8_t volume, uint16_t c2_rate);

}  // namespace sg::content::songs
