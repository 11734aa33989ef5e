// The player's fixed tables: periods per note, the GF1 volume curve and the
// three modulation waveforms, plus the recipe of the note frequency table,
// which the player builds at every start.
#pragma once

#include <array>
#include <cstdint>

namespace sg {

// Amiga-style periods of notes 1..88 (index 0 = 0). The values are exactly
// those the player has always used, irregularities included: note 10 is 1010
// (not 1018), and notes 85 and 86 are both 13.
constexpr std::array<uint16_t, 89> PERIOD_TABLE = {
    0,
    1712, 1616, 1525, 1440, 1359, 1283, 1211, 1143, 1078, 1010, 961, 907,
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
    107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 57,
    53, 50, 48, 45, 42, 40, 38, 36, 34, 32, 30, 28,
    27, 25, 24, 22, 21, 20, 19, 18, 17, 16, 15, 14,
    13, 13, 12, 11,
};
constexpr int HIGHEST_NOTE = 88;  // the last note with a period

constexpr int NOTE_FREQ_ENTRIES = 91;
using NoteFreqTable = std::array<uint32_t, NOTE_FREQ_ENTRIES>;

// Builds the frequency values of notes 0..90, one semitone apart: the start
// value 738 x 65,536 is multiplied by 879C7C97h / 2^31 (2^(1/12) to ten
// digits) per note in 32 bits, and each entry keeps the product >> 14. The
// 32-bit product wraps after note 77, so notes above 77 give small values.
// Also yields the numerator that turns a period into a frequency value
// (entry 1 x period 1712).
void build_note_freq_table(NoteFreqTable& table, uint32_t& period_numerator);

// High bytes of the 256 GF1 volume words (the low bytes are 0), indexed by
// (master volume x channel volume) >> 8. From index 32 every doubling adds
// 10h, one octave of the card's logarithmic scale, so the amplitude follows
// the index linearly; below 32 the curve falls faster towards 0A00h, the
// quietest level the ramps use.
constexpr std::array<uint8_t, 256> VOLUME_TABLE_HIGH = {
    0x0A, 0x1E, 0x77, 0x87, 0x90, 0x97, 0x9C, 0xA0, 0xA4, 0xA7, 0xAA, 0xAC, 0xAE, 0xB0, 0xB2, 0xB4,
    0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6,
    0xC7, 0xC7, 0xC8, 0xC9, 0xC9, 0xCA, 0xCA, 0xCB, 0xCB, 0xCC, 0xCC, 0xCD, 0xCD, 0xCE, 0xCE, 0xCF,
    0xCF, 0xD0, 0xD0, 0xD1, 0xD1, 0xD2, 0xD2, 0xD3, 0xD3, 0xD4, 0xD4, 0xD5, 0xD5, 0xD6, 0xD6, 0xD7,
    0xD7, 0xD7, 0xD8, 0xD8, 0xD8, 0xD9, 0xD9, 0xD9, 0xD9, 0xDA, 0xDA, 0xDA, 0xDA, 0xDB, 0xDB, 0xDB,
    0xDB, 0xDC, 0xDC, 0xDC, 0xDC, 0xDD, 0xDD, 0xDD, 0xDD, 0xDE, 0xDE, 0xDE, 0xDE, 0xDF, 0xDF, 0xDF,
    0xDF, 0xE0, 0xE0, 0xE0, 0xE0, 0xE1, 0xE1, 0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xE2, 0xE3, 0xE3, 0xE3,
    0xE3, 0xE4, 0xE4, 0xE4, 0xE4, 0xE5, 0xE5, 0xE5, 0xE5, 0xE6, 0xE6, 0xE6, 0xE6, 0xE7, 0xE7, 0xE7,
    0xE7, 0xE7, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9,
    0xE9, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEB, 0xEB, 0xEB, 0xEB, 0xEB, 0xEB, 0xEB,
    0xEB, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xED, 0xED, 0xED, 0xED, 0xED, 0xED, 0xED,
    0xED, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF,
    0xEF, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1,
    0xF1, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3,
    0xF3, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5,
    0xF5, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7,
};

using VolumeTable = std::array<uint16_t, 256>;
constexpr VolumeTable make_volume_table() {
    VolumeTable t{};
    for (int i = 0; i < 256; ++i) t[i] = uint16_t(VOLUME_TABLE_HIGH[i] << 8);
    return t;
}

// The modulation waveforms of vibrato and tremolo, 64 signed steps a cycle.
enum class Waveform : uint8_t { sine, ramp, square };
constexpr int WAVE_STEPS = 64;
using WaveTable = std::array<int8_t, WAVE_STEPS>;

// 8 sin(2 pi i / 64), rounded to the nearest integer.
constexpr WaveTable WAVE_SINE = {
    0,  1,  2,  2,  3,  4,  4,  5,  6,  6,  7,  7,  7,  8,  8,  8,
    8,  8,  8,  8,  7,  7,  7,  6,  6,  5,  4,  4,  3,  2,  2,  1,
    0,  -1, -2, -2, -3, -4, -4, -5, -6, -6, -7, -7, -7, -8, -8, -8,
    -8, -8, -8, -8, -7, -7, -7, -6, -6, -5, -4, -4, -3, -2, -2, -1,
};

constexpr WaveTable make_wave_ramp() {
    WaveTable t{};
    for (int i = 0; i < WAVE_STEPS; ++i) t[i] = int8_t(i < 30 ? (i + 2) >> 2 : ((i + 2) >> 2) - 16);
    return t;
}
constexpr WaveTable WAVE_RAMP = make_wave_ramp();

constexpr WaveTable make_wave_square() {
    WaveTable t{};
    for (int i = 0; i < WAVE_STEPS; ++i) t[i] = int8_t(i < 32 ? 8 : -8);
    return t;
}
constexpr WaveTable WAVE_SQUARE = make_wave_square();

constexpr const WaveTable& wave_table(Waveform w) {
    return w == Waveform::sine ? WAVE_SINE : w == Waveform::ramp ? WAVE_RAMP : WAVE_SQUARE;
}

// The E4y / E7y selector: y & 3 gives sine, ramp, square, square.
constexpr Waveform waveform_from_selector(uint8_t y) {
    switch (y & 3) {
    case 0: return Waveform::sine;
    case 1: return Waveform::ramp;
    default: return Waveform::square;
    }
}

}  // namespace sg
