// The player's fixed tables and the note frequency table's recipe.
#include <gtest/gtest.h>

#include <cmath>

#include "music/tables.h"

namespace sg {
namespace {

TEST(NoteFreqTable, EntriesOneSemitoneApartUntilTheProductWraps) {
    NoteFreqTable t{};
    uint32_t numerator = 0;
    build_note_freq_table(t, numerator);
    const std::pair<int, uint32_t> expected[] = {
        {0, 0}, {1, 3127}, {13, 6255}, {25, 12'510}, {37, 25'020}, {49, 50'040},
        {61, 100'081}, {77, 252'188}, {78, 5040},
    };
    for (auto [note, value] : expected) EXPECT_EQ(t[note], value) << "note " << note;
    EXPECT_EQ(numerator, 5'353'424u);
    EXPECT_EQ(numerator / 1712, t[1]);
}

TEST(PeriodTable, KeepsItsIrregularEntries) {
    EXPECT_EQ(PERIOD_TABLE[0], 0);
    EXPECT_EQ(PERIOD_TABLE[1], 1712);
    EXPECT_EQ(PERIOD_TABLE[10], 1010);
    EXPECT_EQ(PERIOD_TABLE[25], 428);
    EXPECT_EQ(PERIOD_TABLE[85], 13);
    EXPECT_EQ(PERIOD_TABLE[86], 13);
    EXPECT_EQ(PERIOD_TABLE[88], 11);
    // Each octave halves the period, to within the table's rounding.
    for (int n = 13; n <= 72; ++n) EXPECT_NEAR(PERIOD_TABLE[n] * 2, PERIOD_TABLE[n - 12], 10) << n;
}

TEST(Waveforms, SineRampAndSquare) {
    for (int i = 0; i < WAVE_STEPS; ++i)
        EXPECT_EQ(WAVE_SINE[i], int(std::lround(8 * std::sin(2 * M_PI * i / 64)))) << i;
    const int8_t ramp_start[] = {0, 0, 1, 1, 1, 1, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(WAVE_RAMP[i], ramp_start[i]);
    EXPECT_EQ(WAVE_RAMP[29], 7);
    EXPECT_EQ(WAVE_RAMP[30], -8);
    EXPECT_EQ(WAVE_RAMP[61], -1);
    EXPECT_EQ(WAVE_RAMP[62], 0);
    EXPECT_EQ(WAVE_RAMP[63], 0);
    EXPECT_EQ(WAVE_SQUARE[31], 8);
    EXPECT_EQ(WAVE_SQUARE[32], -8);
    EXPECT_EQ(waveform_from_selector(0x4), Waveform::sine);
    EXPECT_EQ(waveform_from_selector(1), Waveform::ramp);
    EXPECT_EQ(waveform_from_selector(2), Waveform::square);
    EXPECT_EQ(waveform_from_selector(3), Waveform::square);
}

TEST(VolumeTable, OctavePerDoublingFromIndex32) {
    const VolumeTable v = make_volume_table();
    EXPECT_EQ(v[0], 0x0A00);
    EXPECT_EQ(v[254], 0xF700);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(v[i] & 0xFF, 0) << i;
    for (int i = 1; i < 256; ++i) EXPECT_GE(v[i], v[i - 1]) << i;
    for (int i = 32; i < 128; ++i) EXPECT_NEAR(v[2 * i] - v[i], 0x1000, 0x100) << i;
}

}  // namespace
}  // namespace sg
