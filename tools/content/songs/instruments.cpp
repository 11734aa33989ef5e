/*
 * Renders drums, noises, plucked and struck tones, pads and basses from formulas into
 * floating-point buffers, then turns them into 8-bit samples. A maker takes its rate from the
 * voicing, shapes oscillators and filtered noise sample by sample, and passes a one-shot to the
 * shared finishing step. The pad and the bass instead plan an attack and a loop first, and build
 * their partials from whole cycles per loop so that the loop's end meets its start. The code keeps
 * no state of its own between calls: noise and partial phases come from seeds. Filters work in
 * place, so the order of filtering, copying and mixing shapes the sound.
 */
#include "content/songs/instruments.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace sg::content::songs {

namespace {

// Falls to about 0.37 after tau seconds. A negative t gives more than 1, so a delayed envelope
// must be held back until its start time.
double expdecay(double t, double tau) { return std::exp(-t / tau); }

// Attack ramp of a few milliseconds, so a one-shot starts without a click
// from a non-zero first sample.
double attack(double t, double a_s) { return t >= a_s ? 1.0 : std::sin(0.5 * PI * t / a_s); }

// The last argument of to_pcm8 is true for one-shots; the looped makers call it themselves with
// false.
Sample finish_one_shot(const std::string& name, const Buffer& x, const Voicing& v) {
    return one_shot_sample(name, to_pcm8(x, v.peak, v.seed, true), v.volume, v.c2_rate);
}

// Metallic tone: six detuned square waves at inharmonic ratios.
Buffer metal(size_t n, double rate, double scale) {
    static constexpr double FREQS[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Buffer x(n, 0.0);
    for (double f : FREQS) {
        // The phase is counted in cycles and wrapped into 0..1, so the first half of each cycle is
        // +1 and the second half -1.
        double step = f * scale / rate, ph = 0;
        for (size_t i = 0; i < n; ++i) {
            x[i] += ph < 0.5 ? 1.0 : -1.0;
            ph += step;
            ph -= std::floor(ph);
        }
    }
    return x;
}

// The raw stuff of hats and cymbals: the metallic tone and the voicing's white
// noise, mixed at the given gains.
Buffer metal_and_noise(size_t n, const Voicing& v, double scale, double metal_gain, double noise_gain) {
    // The six squares are summed without scaling, so the metal swings up to 6 either way; that is
    // why its gains are small. The hat's 0.12 brings it to at most 0.72.
    Buffer m = metal(n, v.rate(), scale);
    Buffer x = white_noise(n, v.seed);
    for (size_t i = 0; i < n; ++i) x[i] = m[i] * metal_gain + x[i] * noise_gain;
    return x;
}

// A sawtooth with PolyBLEP corrections (band-limited at its edges).
double poly_blep(double t, double dt) {
    // t is the phase in 0..1 and dt the phase step per sample. The correction is non-zero only
    // within one step of the wrap, running from 0 up to 1 before it and from -1 back to 0 after
    // it. Subtracted from the sawtooth 2t - 1, it makes the jump pass through the middle: at t = 0
    // the result is -1 - (-1) = 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

// A sine body that drops in pitch, plus a short low-passed noise click, both pushed through tanh,
// which rounds the peaks and keeps the sum within -1..1.
Sample make_kick(const std::string& name, uint32_t length, const Voicing& v, double start_hz, double end_hz,
                 double drop_s, double decay_s) {
    const double rate = v.rate();
    Buffer x(length);
    Buffer click = white_noise(length, v.seed);
    biquad(click, FilterKind::LowPass, 2500, 0.7, rate);
    double ph = 0;
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        double f = end_hz + (start_hz - end_hz) * expdecay(t, drop_s);
        // The phase is accumulated because the frequency changes with each sample; sin(2 * PI * f
        // * t) with a falling f would give a different pitch. From 200 to 50 Hz, f is about 105 Hz
        // at t = drop_s.
        ph += f / rate;
        // Only the body gets the attack ramp. The click keeps its full level from the first
        // sample, so the hit stays sharp.
        double body = std::sin(2 * PI * ph) * expdecay(t, decay_s) * attack(t, 0.0015);
        double c = click[i] * expdecay(t, 0.004) * 0.5;
        x[i] = std::tanh(1.6 * (body + c));
    }
    return finish_one_shot(name, x, v);
}

// Two sine partials and filtered noise. decay_s and snappy act on the noise alone; the tone has
// its own fixed 55 ms decay.
Sample make_snare(const std::string& name, uint32_t length, const Voicing& v, double tone_hz, double decay_s,
                  double snappy) {
    const double rate = v.rate();
    Buffer noise = white_noise(length, v.seed);
    biquad(noise, FilterKind::HighPass, 1400, 0.7, rate);
    // The cap keeps the corner below half the rate for low-pitched renderings: at 16000 Hz it is
    // 7200, not 9000.
    biquad(noise, FilterKind::LowPass, std::min(9000.0, rate * 0.45), 0.7, rate);
    Buffer x(length);
    double ph = 0, ph2 = 0;
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        // The pitch starts 35% high and settles within a few times 12 ms. Both partials follow it,
        // so their ratio stays 1.47.
        double f = tone_hz * (1.0 + 0.35 * expdecay(t, 0.012));
        ph += f / rate;
        ph2 += 1.47 * f / rate;
        double tone = (std::sin(2 * PI * ph) + 0.4 * std::sin(2 * PI * ph2)) * expdecay(t, 0.055);
        double sn = noise[i] * expdecay(t, decay_s) * snappy * 2.2;
        x[i] = std::tanh(1.3 * (tone + sn)) * attack(t, 0.001);
    }
    return finish_one_shot(name, x, v);
}

Sample make_hat(const std::string& name, uint32_t length, const Voicing& v, double decay_s) {
    const double rate = v.rate();
    Buffer x = metal_and_noise(length, v, 1.0, 0.12, 0.5);
    // Both corners shrink with the rate, and the band-pass centre stays above the high-pass
    // corner: at 10000 Hz they are 4000 and 3000.
    biquad(x, FilterKind::BandPass, std::min(8000.0, rate * 0.4), 0.9, rate);
    biquad(x, FilterKind::HighPass, std::min(6000.0, rate * 0.3), 0.7, rate);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        x[i] *= expdecay(t, decay_s) * attack(t, 0.0008);
    }
    return finish_one_shot(name, x, v);
}

Sample make_cymbal(const std::string& name, uint32_t length, const Voicing& v, double decay_s) {
    const double rate = v.rate();
    Buffer x = metal_and_noise(length, v, 1.7, 0.1, 0.6);
    biquad(x, FilterKind::HighPass, 3500, 0.6, rate);
    // The copy is taken before the band-pass because the loop below mixes the wide and the
    // narrowed version.
    Buffer body = x;
    biquad(body, FilterKind::BandPass, std::min(9500.0, rate * 0.42), 0.6, rate);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        // The splash of the hit fades first, the wash rings on.
        double env = 0.55 * expdecay(t, 0.07) + 0.45 * expdecay(t, decay_s);
        // Stays at 1 for the first three quarters, then falls in a straight line: at 7/8 of the
        // length it is 4 * 0.125 = 0.5. This brings a wash that is still ringing close to zero at
        // the last sample.
        double fade_out = std::min(1.0, 4.0 * (1.0 - static_cast<double>(i) / static_cast<double>(length)));
        x[i] = (0.6 * x[i] + 0.8 * body[i]) * env * fade_out * attack(t, 0.001);
    }
    return finish_one_shot(name, x, v);
}

// Band-limited noise under an envelope of three quick bursts at 0, 11 and 22 ms, with a longer
// tail starting alongside the last. There is no attack ramp; the first burst starts at 0.8.
Sample make_clap(const std::string& name, uint32_t length, const Voicing& v) {
    const double rate = v.rate();
    Buffer n = white_noise(length, v.seed);
    biquad(n, FilterKind::BandPass, 1200, 1.1, rate);
    biquad(n, FilterKind::HighPass, 600, 0.7, rate);
    Buffer x(length);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        double env = 0;
        for (int b = 0; b < 3; ++b) {
            double tb = t - 0.011 * b;
            // A burst must not count before its own start, where the decay would exceed 1: at t =
            // 0 the third would add exp(22 / 3.5), over 500. By the time the next burst starts,
            // the one before has fallen to about 4%.
            if (tb >= 0) env += expdecay(tb, 0.0035) * (b == 2 ? 1.0 : 0.8);
        }
        if (t > 0.022) env += 0.7 * expdecay(t - 0.022, 0.11);
        x[i] = n[i] * env;
    }
    return finish_one_shot(name, x, v);
}

// A falling sine with its octave, plus a noise burst of about 30 ms whose level is set by skin.
Sample make_tom(const std::string& name, uint32_t length, const Voicing& v, double start_hz, double end_hz,
                double decay_s, double skin) {
    const double rate = v.rate();
    Buffer n = white_noise(length, v.seed);
    biquad(n, FilterKind::BandPass, start_hz * 4, 1.5, rate);
    Buffer x(length);
    double ph = 0;
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        double f = end_hz + (start_hz - end_hz) * expdecay(t, 0.05);
        ph += f / rate;
        // The octave starts 0.5 radians in, so the body is not zero at t = 0. The attack is
        // therefore applied outside the tanh, to the whole mix.
        double body = (std::sin(2 * PI * ph) + 0.25 * std::sin(4 * PI * ph + 0.5)) * expdecay(t, decay_s);
        x[i] = std::tanh(1.2 * body + skin * n[i] * expdecay(t, 0.03)) * attack(t, 0.001);
    }
    return finish_one_shot(name, x, v);
}

Sample make_shaker(const std::string& name, uint32_t length, const Voicing& v) {
    const double rate = v.rate();
    Buffer x = white_noise(length, v.seed);
    biquad(x, FilterKind::HighPass, std::min(5500.0, rate * 0.3), 0.8, rate);
    biquad(x, FilterKind::BandPass, std::min(9000.0, rate * 0.42), 0.8, rate);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        // A straight rise over 18 ms, then a decay from the same level. It starts from zero, so no
        // separate attack ramp is needed.
        double env = t < 0.018 ? t / 0.018 : expdecay(t - 0.018, 0.035);
        x[i] *= env;
    }
    return finish_one_shot(name, x, v);
}

Sample make_rim(const std::string& name, uint32_t length, const Voicing& v, double tone_hz) {
    const double rate = v.rate();
    Buffer n = white_noise(length, v.seed);
    biquad(n, FilterKind::BandPass, tone_hz * 1.8, 2.0, rate);
    Buffer x(length);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        // The pitches are constant here, so the phase can come straight from t without an
        // accumulator.
        double tone = std::sin(2 * PI * tone_hz * t) * expdecay(t, 0.018) +
                      0.6 * std::sin(2 * PI * tone_hz * 0.31 * t) * expdecay(t, 0.03);
        x[i] = (tone + 1.5 * n[i] * expdecay(t, 0.006)) * attack(t, 0.0005);
    }
    return finish_one_shot(name, x, v);
}

// Swept band-pass noise with a sine gliding an octave below the filter's centre. from_hz must not
// be zero and both frequencies need the same sign, since their ratio is divided and raised to a
// power.
Sample make_riser(const std::string& name, uint32_t length, const Voicing& v, double from_hz, double to_hz) {
    const double rate = v.rate();
    const double total = static_cast<double>(length) / rate;
    Buffer n = white_noise(length, v.seed);
    biquad_swept(n, FilterKind::BandPass,
                 [&](size_t i) { return from_hz * std::pow(to_hz / from_hz, static_cast<double>(i) / static_cast<double>(length)); },
                 2.5, rate);
    Buffer x(length);
    double ph = 0;
    for (size_t i = 0; i < length; ++i) {
        double u = static_cast<double>(i) / static_cast<double>(length);
        // The glide is even in pitch, not in Hz: going from 200 to 3200, the filter is at 800
        // halfway and the tone at 400.
        double f = from_hz * 0.5 * std::pow(to_hz / from_hz, u);
        ph += f / rate;
        double tone = std::sin(2 * PI * ph) * 0.35;
        // The square makes the swell; the 40th power leaves it almost alone until the end and then
        // closes it. At u = 0.9 the result is about 0.80, at 0.98 about 0.53, and at 1 it would be
        // 0.
        double env = u * u * (1.0 - std::pow(u, 40.0));
        x[i] = (n[i] * 2.5 + tone) * env;
    }
    (void)total;
    return finish_one_shot(name, x, v);
}

// A low sine falling from 88 towards 38 Hz under noise whose low-pass corner closes from 3200
// towards 200 Hz, so the hit darkens as it fades.
Sample make_impact(const std::string& name, uint32_t length, const Voicing& v) {
    const double rate = v.rate();
    Buffer n = white_noise(length, v.seed);
    biquad_swept(n, FilterKind::LowPass,
                 [&](size_t i) { return 200.0 + 3000.0 * expdecay(static_cast<double>(i) / rate, 0.25); }, 0.8, rate);
    Buffer x(length);
    double ph = 0;
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        double f = 38 + 50 * expdecay(t, 0.12);
        ph += f / rate;
        x[i] = std::tanh(1.5 * std::sin(2 * PI * ph) * expdecay(t, 0.7) + 0.6 * n[i] * expdecay(t, 0.5)) *
               attack(t, 0.002);
    }
    return finish_one_shot(name, x, v);
}

Sample make_pluck(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double brightness,
                  double decay_s) {
    const double rate = v.rate();
    // Karplus-Strong: a noise burst circulating in a delay of one period,
    // averaged each pass. The two-point average delays by half a sample.
    const double delay = rate / pitch_hz - 0.5;
    // The ring is longer than the delay, so both slots read for interpolation still hold old
    // values when the newest is written. At 8000 Hz and a pitch of 200 the delay is 39.5 and the
    // size 43; with write at 0 the read position is 3.5, halfway between the values written 40 and
    // 39 samples ago.
    const size_t size = static_cast<size_t>(delay) + 4;
    Buffer line(size, 0.0);
    Buffer burst = white_noise(size, v.seed);
    one_pole_lowpass(burst, 800 + 6000 * brightness, rate);
    // The burst's mean is removed because the averaging does not damp a constant offset; only the
    // small loss per pass would wear it down.
    double mean = 0;
    for (double b : burst) mean += b;
    mean /= static_cast<double>(size);
    // The loss is applied once per period, so it is spread over decay_s * pitch_hz passes: 1 s at
    // 200 Hz gives about 0.966 each. High partials die sooner because the averaging damps them as
    // well.
    const double loss = std::pow(0.001, 1.0 / (decay_s * pitch_hz));  // -60 dB after decay_s
    Buffer x(length);
    size_t write = 0;
    double prev = 0;
    for (size_t i = 0; i < length; ++i) {
        double read_pos = static_cast<double>(write) - delay;
        while (read_pos < 0) read_pos += static_cast<double>(size);
        size_t i0 = static_cast<size_t>(read_pos);
        double fr = read_pos - static_cast<double>(i0);
        double delayed = line[i0 % size] * (1 - fr) + line[(i0 + 1) % size] * fr;
        // The burst feeds the ring for one delay's length only, which also keeps i inside the
        // burst; after that the string rings on its own feedback.
        double excite = static_cast<double>(i) < delay ? burst[i] - mean : 0.0;
        // prev is the delayed value of the sample before, which gives the two-point average. The
        // read above must come before the write below.
        double y = excite + loss * (0.5 * delayed + 0.5 * prev);
        prev = delayed;
        line[write] = y;
        write = (write + 1) % size;
        x[i] = y;
    }
    biquad(x, FilterKind::HighPass, pitch_hz * 0.5, 0.7, rate);
    for (size_t i = 0; i < length; ++i) x[i] *= attack(static_cast<double>(i) / rate, 0.0015);
    return finish_one_shot(name, x, v);
}

Sample make_mallet(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double decay_s) {
    const double rate = v.rate();
    // The partials, their levels and their relative decay times share one index. The higher
    // inharmonic ones fade soonest, leaving mostly the fundamental.
    static constexpr double RATIO[4] = {1.0, 3.93, 9.87, 2.0};
    static constexpr double AMP[4] = {1.0, 0.35, 0.12, 0.15};
    static constexpr double DECAY[4] = {1.0, 0.35, 0.12, 0.5};
    Buffer x(length, 0.0);
    for (int p = 0; p < 4; ++p) {
        double f = pitch_hz * RATIO[p];
        // A sine above half the rate would fold back to a wrong pitch, so partials near it are
        // dropped. At 16000 Hz the limit is 7200: for a pitch of 1000 the partial at 9870 goes and
        // the one at 3930 stays.
        if (f > rate * 0.45) continue;
        for (size_t i = 0; i < length; ++i) {
            double t = static_cast<double>(i) / rate;
            x[i] += AMP[p] * std::sin(2 * PI * f * t) * expdecay(t, decay_s * DECAY[p]);
        }
    }
    for (size_t i = 0; i < length; ++i) x[i] *= attack(static_cast<double>(i) / rate, 0.001);
    return finish_one_shot(name, x, v);
}

// One sine modulates the phase of another; ratio sets where the side tones fall and index how
// strong they are.
Sample make_bell(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double ratio,
                 double index, double decay_s) {
    const double rate = v.rate();
    Buffer x(length);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        // The modulation fades faster than the loudness, so the strike is rich in partials and the
        // tail nears a plain sine.
        double idx = index * expdecay(t, decay_s * 0.35);
        double mod = std::sin(2 * PI * pitch_hz * ratio * t);
        double y = std::sin(2 * PI * pitch_hz * t + idx * mod);
        // A quieter partial a twelfth up gives the strike its shimmer.
        y += 0.25 * std::sin(2 * PI * pitch_hz * 3.0 * t) * expdecay(t, decay_s * 0.2);
        x[i] = y * expdecay(t, decay_s) * attack(t, 0.001);
    }
    return finish_one_shot(name, x, v);
}

Sample make_stab(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double decay_s) {
    const double rate = v.rate();
    Buffer x(length);
    // The second sawtooth starts 0.37 of a cycle in, so the two edges do not coincide at the
    // start. Its 0.6% detuning, about 10 cents, makes the pair beat slowly.
    double ph1 = 0, ph2 = 0.37;
    const double dt1 = pitch_hz / rate, dt2 = pitch_hz * 1.006 / rate;
    for (size_t i = 0; i < length; ++i) {
        double s1 = 2 * ph1 - 1 - poly_blep(ph1, dt1);
        double s2 = 2 * ph2 - 1 - poly_blep(ph2, dt2);
        x[i] = 0.5 * (s1 + s2);
        ph1 += dt1;
        ph1 -= std::floor(ph1);
        ph2 += dt2;
        ph2 -= std::floor(ph2);
    }
    // The corner follows the note, closing from 15.5 times the pitch towards 1.5 times, so stabs
    // at different pitches keep a similar colour.
    biquad_swept(x, FilterKind::LowPass,
                 [&](size_t i) { return pitch_hz * (1.5 + 14.0 * expdecay(static_cast<double>(i) / rate, decay_s * 0.3)); },
                 1.6, rate);
    for (size_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / rate;
        x[i] *= expdecay(t, decay_s) * attack(t, 0.001);
    }
    return finish_one_shot(name, x, v);
}

namespace {

// Loop layout for a sustained sound: m whole cycles of the fundamental in a
// loop of L samples (L chosen so the pitch is right), the attack before it.
struct LoopPlan {
    int64_t cycles;
    int64_t loop;
    // Samples before the loop; as an index, also the loop's first sample.
    int64_t attack;
};

LoopPlan plan_loop(uint32_t length, double rate, double pitch_hz, double loop_s, int64_t multiple) {
    int64_t m = std::max<int64_t>(multiple, static_cast<int64_t>(std::llround(pitch_hz * loop_s / static_cast<double>(multiple))) * multiple);
    for (; m >= multiple; m -= multiple) {
        // The loop is rounded to whole samples, so the true pitch is cycles * rate / loop, which
        // the makers recompute as f0. More cycles make the rounding error smaller.
        int64_t loop = std::llround(static_cast<double>(m) * rate / pitch_hz);
        // One sample of the length is held back: attack plus loop come to length - 1, and that is
        // what the makers render.
        int64_t att = static_cast<int64_t>(length) - 1 - loop;
        if (att >= 64) return {m, loop, att};
    }
    throw std::logic_error("sample too short for its loop");
}

// One cycle of a band-limited wave, 4096 points, read with interpolation.
struct WaveTable {
    std::vector<double> v;
    double at(double phase) const {
        // Wraps phases of either sign, so vibrato may push one below zero: -0.25 reads at 0.75.
        double p = phase - std::floor(phase);
        double pos = p * static_cast<double>(v.size());
        size_t i = static_cast<size_t>(pos);
        double fr = pos - static_cast<double>(i);
        // The modulo joins the last point to the first, and also covers a tiny negative phase that
        // rounds up to exactly 1.
        return v[i % v.size()] * (1 - fr) + v[(i + 1) % v.size()] * fr;
    }
};

// Sums harmonics of f0 below max_hz, at most 399 of them, with levels from amp(h, frequency).
// Stopping at max_hz is what keeps the table from aliasing when it is read at f0.
WaveTable make_table(double f0, double max_hz, const std::function<double(int, double)>& amp, uint32_t seed) {
    WaveTable t;
    t.v.assign(4096, 0.0);
    for (int h = 1; f0 * h < max_hz && h < 400; ++h) {
        double a = amp(h, f0 * h);
        if (a == 0) continue;
        // Scattered phases keep the harmonics from peaking together. They depend on the seed and
        // h, so skipping a silent harmonic does not change the others.
        double phase = 2 * PI * hash_unit(hash_u32(seed * 131u + static_cast<uint32_t>(h)));
        for (size_t i = 0; i < t.v.size(); ++i)
            t.v[i] += a * std::sin(2 * PI * static_cast<double>(h) * static_cast<double>(i) / 4096.0 + phase);
    }
    return t;
}

double formant_weight(double f) {
    // An open "ah": formants near 730, 1090 and 2440 Hz (sample-rate terms at
    // the voicing's note, so they move with the played pitch).
    auto bump = [](double x, double c, double w) { return std::exp(-0.5 * ((x - c) / w) * ((x - c) / w)); };
    // The constant 0.15 keeps partials between and beyond the formants from vanishing.
    return 0.15 + bump(f, 730, 120) + 0.6 * bump(f, 1090, 140) + 0.35 * bump(f, 2440, 220);
}

}  // namespace

// Adds up `voices` detuned wavetable voices for each chord tone, then the sub and the breath, and
// shapes only the attack. Everything before the envelope repeats exactly every plan.loop samples,
// which makes the loop seamless; any new layer must do the same.
Sample make_pad(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, const PadShape& s) {
    const double rate = v.rate();
    std::vector<std::pair<int, int>> chord = s.chord.empty() ? std::vector<std::pair<int, int>>{{1, 1}} : s.chord;
    // Starts at 2 so that the sub's half cycle count is whole, then takes in each denominator so
    // that the chord tones are too. For 1/1, 5/4 and 3/2 the multiple is 4, and 48 root cycles
    // give 48, 60 and 72.
    int64_t multiple = 2;
    for (auto [num, den] : chord) multiple = std::lcm(multiple, static_cast<int64_t>(den));
    const LoopPlan plan = plan_loop(length, rate, pitch_hz, s.loop_s, multiple);
    const double f0 = static_cast<double>(plan.cycles) * rate / static_cast<double>(plan.loop);
    const double max_hz = std::min(rate * 0.45, 19000.0);
    const size_t n = static_cast<size_t>(plan.attack + plan.loop);
    Buffer x(n, 0.0);
    const double loop = static_cast<double>(plan.loop);
    // Vibrato: a whole number of cycles per loop, as phase modulation.
    const int64_t vib_cycles = s.vibrato_hz > 0 ? std::max<int64_t>(1, std::llround(s.vibrato_hz * loop / rate)) : 0;
    int voice_number = 0;
    for (size_t tone = 0; tone < chord.size(); ++tone) {
        const int64_t tone_cycles = plan.cycles * chord[tone].first / chord[tone].second;
        for (int voice = 0; voice < s.voices; ++voice, ++voice_number) {
            // Detuning is counted in whole cycles per loop, so a detuned voice still closes at the
            // loop's end.
            int64_t offset = (2 * voice - (s.voices - 1)) * s.detune_steps;
            if (s.voices % 2 == 0) offset /= 2;
            int64_t cycles = tone_cycles + offset;
            double fv = static_cast<double>(cycles) * rate / loop;
            // The first voices of each tone become the square ones: a mix of 0.4 with 5 voices
            // makes voices 0 and 1 square.
            bool square = static_cast<double>(voice) < s.square_mix * s.voices;
            WaveTable table = make_table(fv, max_hz,
                                         [&](int h, double f) {
                                             // A square wave is the sawtooth's 1/h series without
                                             // its even harmonics.
                                             if (square && h % 2 == 0) return 0.0;
                                             double a = lowpass_response(f, s.bright_hz, 0.8) / h;
                                             if (s.formant > 0) a *= (1 - s.formant) + s.formant * formant_weight(f);
                                             return a;
                                         },
                                         static_cast<uint32_t>(v.seed) * 17u + static_cast<uint32_t>(voice_number));
            // The phase swing in radians is the pitch deviation in Hz divided by the vibrato rate:
            // 10 cents at 200 Hz is about 1.16 Hz, which at 5 Hz gives 0.23. Without vibrato there
            // is no rate to divide by, hence the test.
            double beta = vib_cycles ? fv * (std::pow(2.0, s.vibrato_cents / 1200.0) - 1.0) /
                                            (static_cast<double>(vib_cycles) * rate / loop)
                                      : 0.0;
            double vib_phase = 2 * PI * hash_unit(hash_u32(static_cast<uint32_t>(voice_number) + 99u));
            for (size_t i = 0; i < n; ++i) {
                // The phase is worked out in integers from the position within the loop, so
                // samples one loop apart get the same value and no rounding builds up.
                int64_t k = static_cast<int64_t>(i) % plan.loop;
                double ph = static_cast<double>((cycles * k) % plan.loop) / loop;
                if (vib_cycles)
                    ph += beta / (2 * PI) *
                          std::sin(2 * PI * static_cast<double>((vib_cycles * k) % plan.loop) / loop + vib_phase);
                x[i] += table.at(ph);
            }
        }
    }
    if (s.sub > 0) {
        for (size_t i = 0; i < n; ++i) {
            int64_t k = static_cast<int64_t>(i) % plan.loop;
            // Scaled by the number of voices so the sub keeps pace with their sum.
            x[i] += s.sub * s.voices * 0.5 *
                    std::sin(2 * PI * static_cast<double>(((plan.cycles / 2) * k) % plan.loop) / loop);
        }
    }
    if (s.breath > 0) {
        // Periodic noise: filtered around the loop twice so the filter's
        // state wraps, then taken from the second pass.
        Buffer noise = white_noise(static_cast<size_t>(plan.loop) * 2, v.seed + 5);
        for (size_t i = 0; i < static_cast<size_t>(plan.loop); ++i) noise[i + static_cast<size_t>(plan.loop)] = noise[i];
        biquad(noise, FilterKind::BandPass, std::min(f0 * 3.0, rate * 0.4), 0.9, rate);
        // The level is measured before the attack envelope is applied, so the breath is set
        // against the sustained sound; the envelope then fades in both together.
        double rms = 0;
        for (double& q : x) rms += q * q;
        rms = std::sqrt(rms / static_cast<double>(n));
        for (size_t i = 0; i < n; ++i)
            x[i] += s.breath * rms * 6.0 * noise[static_cast<size_t>(plan.loop) + static_cast<size_t>(static_cast<int64_t>(i) % plan.loop)];
    }
    // Attack: the envelope reaches 1 before the loop begins and stays there.
    const double att_s = std::min(s.attack_s, static_cast<double>(plan.attack) / rate);
    for (size_t i = 0; i < static_cast<size_t>(plan.attack); ++i) {
        double t = static_cast<double>(i) / rate;
        // Squared below, this gives a smooth rise that is at 0.5 halfway. An attack time of zero
        // takes the first branch and never divides.
        double e = t >= att_s ? 1.0 : std::sin(0.5 * PI * t / att_s);
        x[i] *= e * e;
    }
    return looped_sample(name, to_pcm8(x, v.peak, v.seed, false), static_cast<uint32_t>(plan.attack),
                         static_cast<uint32_t>(plan.loop), v.volume, v.c2_rate);
}

// Sums harmonics whose levels follow a low-pass corner sweeping down during the attack, instead of
// filtering a finished wave. With no filter state to carry over, the loop holds a steady, exactly
// repeating tone.
Sample make_bass(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, const BassShape& s) {
    const double rate = v.rate();
    const LoopPlan plan = plan_loop(length, rate, pitch_hz, s.loop_s, 1);
    const double loop = static_cast<double>(plan.loop);
    const double f0 = static_cast<double>(plan.cycles) * rate / loop;
    const size_t n = static_cast<size_t>(plan.attack + plan.loop);
    const double attack_end = static_cast<double>(plan.attack) / rate;
    Buffer x(n, 0.0);
    for (int h = 1; f0 * h < rate * 0.45; ++h) {
        const double f = f0 * h;
        const bool odd = h % 2 == 1;
        // Odd harmonics keep 1/h whatever the mix, while even ones shrink to (1 - square_mix) / h:
        // at 0.5 the second is 0.25 and the third still 1/3.
        double base = (1 - s.square_mix) / h + (odd ? s.square_mix / h : 0.0);
        double phase = 2 * PI * hash_unit(hash_u32(static_cast<uint32_t>(h) * 7u + static_cast<uint32_t>(v.seed)));
        // The fundamental starts at phase 0 like the sub added below, so the two reinforce each
        // other.
        if (h == 1) phase = 0;
        // The phase step in units of 1/loop cycle. It is already below plan.loop, so one
        // subtraction is enough to wrap idx, and after plan.loop samples idx is back at the same
        // value.
        const int64_t step = (plan.cycles * h) % plan.loop;
        int64_t idx = 0;
        const double sustain = lowpass_response(f, s.cutoff_hz, s.q);
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / rate;
            double amp = sustain;
            if (t < attack_end) {
                // The corner sweeps down to the sustain value, arriving there
                // (smoothly) by the loop start.
                double u = t / attack_end;
                // The cubic factor reaches zero at the loop start whatever sweep_s is, so even a
                // slow sweep joins the sustained level without a step.
                double w = expdecay(t, s.sweep_s) * (1 - u * u * u);
                amp = lowpass_response(f, s.cutoff_hz + (s.peak_hz - s.cutoff_hz) * w, s.q);
            }
            x[i] += base * amp * std::sin(2 * PI * static_cast<double>(idx) / loop + phase);
            idx += step;
            if (idx >= plan.loop) idx -= plan.loop;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        int64_t k = static_cast<int64_t>(i) % plan.loop;
        x[i] += s.sub * std::sin(2 * PI * static_cast<double>((plan.cycles * k) % plan.loop) / loop);
        // This ramp has to end before the loop starts. The 64-sample minimum from plan_loop covers
        // its 2 ms at rates up to 32000 Hz.
        x[i] *= attack(static_cast<double>(i) / rate, 0.002);
    }
    return looped_sample(name, to_pcm8(x, v.peak, v.seed, false), static_cast<uint32_t>(plan.attack),
                         static_cast<uint32_t>(plan.loop), v.volume, v.c2_rate);
}

}  // namespace sg::content::songs
