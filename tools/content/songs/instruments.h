// The instrument makers shared by both songs. Each returns a sample of exactly
// `length` bytes, rendered for the playback rate `rate_hz` (the card's rate at
// the note the instrument is tuned for), so that note plays the pitch asked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "content/songs/synth.h"

namespace sg::content::songs {

// Where and how loud an instrument sits: the note it is rendered for, its
// record's c2_rate and default volume, the 8-bit peak and a noise seed.
struct Voicing {
    int note = 25;
    uint16_t c2_rate = NEUTRAL_C2_RATE;
    uint8_t volume = 255;
    double peak = 120.0;
    uint64_t seed = 1;
    double rate() const { return playback_hz(note, c2_rate); }
};

// ---- drums and noises (one-shot) ----
Sample make_kick(const std::string& name, uint32_t length, const Voicing& v, double start_hz, double end_hz,
                 double drop_s, double decay_s);
Sample make_snare(const std::string& name, uint32_t length, const Voicing& v, double tone_hz, double decay_s,
                  double snappy);
Sample make_hat(const std::string& name, uint32_t length, const Voicing& v, double decay_s);
Sample make_cymbal(const std::string& name, uint32_t length, const Voicing& v, double decay_s);
Sample make_clap(const std::string& name, uint32_t length, const Voicing& v);
Sample make_tom(const std::string& name, uint32_t length, const Voicing& v, double start_hz, double end_hz,
                double decay_s, double skin);
Sample make_shaker(const std::string& name, uint32_t length, const Voicing& v);
Sample make_rim(const std::string& name, uint32_t length, const Voicing& v, double tone_hz);
Sample make_riser(const std::string& name, uint32_t length, const Voicing& v, double from_hz, double to_hz);
Sample make_impact(const std::string& name, uint32_t length, const Voicing& v);

// Equal-tempered C pitches in Hz, the pitches the songs tune their tonal
// instruments to at the reference note c3.
constexpr double C2_HZ = 65.40639;
constexpr double C3_HZ = 130.81278;
constexpr double C4_HZ = 261.62557;
constexpr double C5_HZ = 523.25113;

// ---- pitched one-shots; pitch_hz is the pitch at the voicing's note ----
Sample make_pluck(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double brightness,
                  double decay_s);
Sample make_mallet(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double decay_s);
Sample make_bell(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double ratio,
                 double index, double decay_s);
Sample make_stab(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, double decay_s);

// ---- sustained, looped; the loop holds whole cycles of every partial ----
struct PadShape {
    int voices = 5;               // detuned sawtooth voices
    int detune_steps = 1;         // cycles per loop between neighbouring voices
    double loop_s = 1.5;          // about this long at the voicing's note
    double bright_hz = 2500;      // low-pass corner of the partials
    double attack_s = 0.25;
    double square_mix = 0.0;      // share of odd-harmonic voices
    double vibrato_hz = 0.0;      // a whole number of cycles per loop
    double vibrato_cents = 0.0;
    double formant = 0.0;         // vowel formants mixed in (0..1)
    double sub = 0.0;             // a sine an octave below
    double breath = 0.0;          // looped noise (flute)
    // Chord tones as just ratios to the root (numerator, denominator); one
    // tone 1/1 when empty. Each tone gets `voices` detuned voices.
    std::vector<std::pair<int, int>> chord;
};
Sample make_pad(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, const PadShape& shape);

struct BassShape {
    double loop_s = 0.12;
    double cutoff_hz = 500;       // sustained low-pass corner
    double peak_hz = 2400;        // corner at the attack
    double sweep_s = 0.08;        // time constant of the sweep
    double q = 2.0;
    double sub = 0.6;             // sine at the fundamental
    double square_mix = 0.0;
};
Sample make_bass(const std::string& name, uint32_t length, const Voicing& v, double pitch_hz, const BassShape& shape);

}  // namespace sg::content::songs
