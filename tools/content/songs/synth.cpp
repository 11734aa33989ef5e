/*
 * Builds instrument samples from arithmetic: oscillators and noise fill a Buffer of doubles,
 * filters shape it in place, to_pcm8 scales it to signed bytes, and looped_sample or
 * one_shot_sample wraps the bytes as a Sample. Pitch is matched to what the player will really
 * produce through playback_hz. Looped tones are built from partials with whole numbers of cycles
 * per loop, so that they join without a step.
 */
#include "content/songs/synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sg::content::songs {

// Repeats the player's integer arithmetic, truncation included, so the result is the real rate and
// not the ideal one. For note 1 at c2_rate 8363 the table entry is 3127 and control is 3127 >> 6 =
// 48. Note 0 gives 0 Hz.
double playback_hz(int note, uint16_t c2_rate) {
    // The player's note table: B starts at 738 * 65536 and grows by
    // 879C7C97h / 2^31 (a semitone) per note; entry k is B >> 14.
    uint64_t b = 738ull * 65536ull;
    uint32_t freq = 0;
    for (int k = 1; k <= note; ++k) {
        b = ((b * 0x879C7C97ull) >> 31) & 0xFFFFFFFFull;
        freq = static_cast<uint32_t>(b >> 14);
    }
    uint64_t control = (static_cast<uint64_t>(c2_rate) * freq / 8363) >> 6;
    return static_cast<double>(control) * GF1_OUTPUT_HZ / 1024.0;
}

// Equal temperament with key 69 at 440 Hz; 12 keys more double it, so key 81 is 880 Hz.
double key_hz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

namespace {

struct BiquadCoefficients {
    double b0, b1, b2, a1, a2;
};

BiquadCoefficients design(FilterKind kind, double cutoff_hz, double q, double rate_hz) {
    // Keeps the cutoff below half the sample rate, so a sweep that runs too high still gives a
    // usable filter. q must not be 0, as alpha divides by it.
    double fc = std::clamp(cutoff_hz, 10.0, rate_hz * 0.49);
    double w = 2.0 * PI * fc / rate_hz;
    double alpha = std::sin(w) / (2.0 * q);
    double c = std::cos(w);
    double a0 = 1.0 + alpha;
    BiquadCoefficients k{};
    switch (kind) {
    case FilterKind::LowPass:
        k = {(1 - c) / 2, 1 - c, (1 - c) / 2, -2 * c, 1 - alpha};
        break;
    case FilterKind::HighPass:
        k = {(1 + c) / 2, -(1 + c), (1 + c) / 2, -2 * c, 1 - alpha};
        break;
    case FilterKind::BandPass:
        k = {alpha, 0, -alpha, -2 * c, 1 - alpha};
        break;
    }
    // Dividing by a0 here lets the filter loop use the output without a further scale.
    return {k.b0 / a0, k.b1 / a0, k.b2 / a0, k.a1 / a0, k.a2 / a0};
}

}  // namespace

void biquad(Buffer& x, FilterKind kind, double cutoff_hz, double q, double rate_hz) {
    biquad_swept(x, kind, [cutoff_hz](size_t) { return cutoff_hz; }, q, rate_hz);
}

// Filters in place from silent history, asking cutoff_hz for each sample index and designing the
// coefficients anew. The filter's memory carries on through these changes.
void biquad_swept(Buffer& x, FilterKind kind, const std::function<double(size_t)>& cutoff_hz, double q,
                  double rate_hz) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        BiquadCoefficients k = design(kind, cutoff_hz(i), q, rate_hz);
        double in = x[i];
        double out = k.b0 * in + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        x[i] = out;
    }
}

void one_pole_lowpass(Buffer& x, double cutoff_hz, double rate_hz) {
    // a is the share of the old output that is kept. The input gets 1 - a, so a constant signal
    // passes at its full level.
    double a = std::exp(-2.0 * PI * cutoff_hz / rate_hz);
    double y = 0;
    for (double& v : x) v = y = (1 - a) * v + a * y;
}

Buffer white_noise(size_t n, uint64_t seed) {
    Pcg32 rng(seed, 0x6e6f697365ull);
    Buffer x(n);
    for (double& v : x) v = 2.0 * rng.unit() - 1.0;
    return x;
}

// Adds the partials to what x already holds, from sample `from` on. Each phase is an integer
// modulo loop, so samples i and i + loop have exactly the same phase and no rounding builds up.
void add_periodic(Buffer& x, size_t from, int64_t loop, const std::vector<Partial>& partials,
                  const std::function<double(size_t)>& gain) {
    std::vector<double> g(x.size(), 0.0);
    // The gain is worked out once per sample and shared by all partials.
    for (size_t i = from; i < x.size(); ++i) g[i] = gain(i);
    for (const Partial& p : partials) {
        int64_t step = p.cycles % loop;
        // The phase counts from sample 0, not from `from`: with loop 100, 3 cycles and from 34 it
        // starts at 102 % 100 = 2.
        int64_t idx = (step * static_cast<int64_t>(from)) % loop;
        for (size_t i = from; i < x.size(); ++i) {
            if (g[i] != 0.0)
                x[i] += g[i] * p.amplitude * std::sin(2.0 * PI * static_cast<double>(idx) / static_cast<double>(loop) + p.phase);
            // Must advance on silent samples too, or the phase would slip. Both terms are below
            // loop, so one subtraction is enough.
            idx += step;
            if (idx >= loop) idx -= loop;
        }
    }
}

namespace {

// Lists harmonics with amplitude 1/h times the tone curve: all of them make a saw, the odd ones a
// square. The fundamental must be above 0, since the loop ends only when a harmonic passes a
// limit.
std::vector<Partial> harmonic_partials(int64_t fundamental_cycles, int64_t loop, double rate_hz, double max_hz,
                                       const std::function<double(double)>& tone, double phase_seed, bool odd_only) {
    std::vector<Partial> out;
    double f0 = static_cast<double>(fundamental_cycles) * rate_hz / static_cast<double>(loop);
    uint32_t h_seed = static_cast<uint32_t>(phase_seed * 1000.0);
    for (int64_t h = 1;; h += odd_only ? 2 : 1) {
        double f = f0 * static_cast<double>(h);
        // Stopping short of half the sample rate keeps harmonics from folding back as false
        // pitches.
        if (f > max_hz || f > rate_hz * 0.47) break;
        double amp = tone(f) / static_cast<double>(h);
        // Scattered starting phases keep detuned voices from adding up to a
        // spike when they line up.
        double phase = 2.0 * PI * hash_unit(hash_u32(h_seed * 977u + static_cast<uint32_t>(h)));
        // A whole multiple of the fundamental's cycles, so each harmonic also closes on the loop.
        out.push_back({fundamental_cycles * h, amp, phase});
    }
    return out;
}

}  // namespace

std::vector<Partial> saw_partials(int64_t fundamental_cycles, int64_t loop, double rate_hz, double max_hz,
                                  const std::function<double(double)>& tone, double phase_seed) {
    return harmonic_partials(fundamental_cycles, loop, rate_hz, max_hz, tone, phase_seed, false);
}

std::vector<Partial> square_partials(int64_t fundamental_cycles, int64_t loop, double rate_hz, double max_hz,
                                     const std::function<double(double)>& tone, double phase_seed) {
    return harmonic_partials(fundamental_cycles, loop, rate_hz, max_hz, tone, phase_seed, true);
}

// Gain of a two-pole low-pass at f, for use as a tone curve: near 1 far below fc and exactly q at
// fc.
double lowpass_response(double f, double fc, double q) {
    double r = f / fc;
    return 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
}

std::vector<int8_t> to_pcm8(const Buffer& x, double peak, uint64_t seed, bool fade_tail) {
    double m = 0;
    for (double v : x) m = std::max(m, std::fabs(v));
    // A silent buffer has no peak to scale by, so its scale is 0.
    double scale = m > 0 ? peak / m : 0;
    Pcg32 rng(seed, 0x646974686572ull);
    std::vector<int8_t> out(x.size());
    // The fade covers a sixteenth of the sample, at most 400 values: 3200 samples fade over the
    // last 200.
    size_t fade = fade_tail ? std::min<size_t>(x.size() / 16, 400) : 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double v = x[i] * scale;
        // Reaches exactly 0 on the last sample. Dither is left out in this stretch, so the end
        // stays at 0.
        if (fade && i >= x.size() - fade) v *= static_cast<double>(x.size() - 1 - i) / static_cast<double>(fade);
        // The difference of two random draws gives triangular dither, which spreads the rounding
        // error as noise.
        double d = (rng.unit() - rng.unit());
        double q = std::round(v + (fade_tail && i >= x.size() - fade ? 0.0 : d));
        // Dither can push a value past a peak near 127, so it is clamped before the cast.
        out[i] = static_cast<int8_t>(std::clamp(q, -127.0, 127.0));
    }
    return out;
}

Sample looped_sample(std::string name, const std::vector<int8_t>& pcm, uint32_t loop_start, uint32_t loop,
                     uint8_t volume, uint16_t c2_rate) {
    if (pcm.size() != static_cast<size_t>(loop_start) + loop) throw std::logic_error(name + ": loop size");
    Sample s;
    s.name = std::move(name);
    s.data = pcm;
    // One extra byte repeats the loop's first sample at loop_end. With start 100 and loop 50, pcm
    // has 150 values and data[150] equals pcm[100], so reading one past the loop finds the right
    // neighbour.
    s.data.push_back(pcm[loop_start]);
    s.loop_start = loop_start;
    s.loop_end = loop_start + loop;
    s.default_volume = volume;
    s.voice_mode = VOICE_MODE_LOOP;
    s.c2_rate = c2_rate;
    return s;
}

// Takes the bytes by value and moves them in; the loop fields keep their defaults.
Sample one_shot_sample(std::string name, std::vector<int8_t> pcm, uint8_t volume, uint16_t c2_rate) {
    Sample s;
    s.name = std::move(name);
    s.data = std::move(pcm);
    s.default_volume = volume;
    s.voice_mode = VOICE_MODE_ONCE;
    s.c2_rate = c2_rate;
    return s;
}

}  // namespace sg::content::songs
