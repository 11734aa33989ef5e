// The two songs read back from the generated modules: every figure the
// player and the show rely on, the samples' loops and levels, the score
// text's expansion, and the arrangement's fit to the show's cue sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "support/quiet_machine.h"
#include "content/songs/song_text.h"
#include "content/songs/song_timing.h"
#include "content/songs/songs.h"
#include "music/module.h"
#include "music/module_builder.h"

namespace sg::content::songs {
namespace {

const std::vector<uint8_t>& song(int n) {
    static const std::vector<uint8_t> one = make_song1_module();
    static const std::vector<uint8_t> two = make_song2_module();
    return n == 1 ? one : two;
}

struct Figures {
    int song;
    size_t file_bytes;
    int channels;
    int patterns;
    int orders;
    std::vector<uint8_t> pans;
    int sampled_records;
    uint32_t header_bytes;
    uint32_t sample_bytes;
    uint32_t longest_sample;
    uint32_t highest_end;
    int lowest_note, highest_note;
    std::set<int> volumes;
    std::set<int> commands;
    std::set<int> extended;  // sub-commands of E
    std::optional<uint32_t> last_sample;
};

const Figures FIGURES[] = {
    {1, 312'557, 10, 19, 21, {5, 10, 10, 5, 5, 10, 5, 10, 5, 10}, 23, 77'325, 235'232, 25'016, 0x3970C, 16, 63,
     {56, 128, 192, 224, 255}, {0x1, 0x2, 0x3, 0x4, 0x6, 0x9, 0xA, 0xC, 0xD, 0xE, 0xF}, {0xA, 0xB, 0xC, 0xD},
     std::nullopt},
    {2, 318'205, 8, 35, 41, {5, 10, 10, 5, 5, 10, 5, 10}, 18, 111'883, 206'322, 38'068, 0x32614, 17, 66, {192, 255},
     {0x0, 0x3, 0x4, 0x6, 0x9, 0xA, 0xC, 0xD, 0xE, 0xF}, {0x6, 0xB, 0xD}, 6'450u},
};

class SongFigures : public ::testing::TestWithParam<Figures> {};

TEST_P(SongFigures, HeaderOrdersAndPans) {
    const Figures& f = GetParam();
    const ModuleImage m(song(f.song));
    EXPECT_EQ(m.bytes().size(), f.file_bytes);
    EXPECT_EQ(m.layout_bytes(), f.file_bytes);
    EXPECT_EQ(m.variant(), 4);
    EXPECT_EQ(m.channel_count(), f.channels);
    EXPECT_EQ(m.pattern_count(), f.patterns);
    EXPECT_EQ(m.order_count(), f.orders);
    for (int i = f.orders; i < ORDER_LIST_ENTRIES; ++i) EXPECT_EQ(m.order(uint32_t(i)), ORDER_END) << i;
    for (int i = 0; i < f.orders; ++i) EXPECT_LT(m.order(uint32_t(i)), f.patterns);
    if (f.song == 1) {
        EXPECT_EQ(m.order(uint32_t(f.orders - 1)), 0) << "the last entry plays pattern 0 again";
    }
    for (int ch = 0; ch < f.channels; ++ch) EXPECT_EQ(m.initial_pan(ch), f.pans[size_t(ch)]);
    EXPECT_EQ(m.sample_data_offset(), f.header_bytes);
    EXPECT_EQ(f.file_bytes - m.sample_data_offset(), f.sample_bytes);
    EXPECT_TRUE(module_limit_violations(m).empty());
}

TEST_P(SongFigures, RecordsAndDramLayout) {
    const Figures& f = GetParam();
    const ModuleImage m(song(f.song));
    uint32_t expected_start = 0, longest = 0, highest = 0;
    std::set<int> volumes, modes, rates;
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n) {
        const InstrumentRecord r = m.instrument(n);
        if (n <= f.sampled_records) {
            ASSERT_GT(r.sample_end, r.sample_start) << n;
            EXPECT_EQ(r.sample_start, expected_start) << "record order from 0, two past the previous end: " << n;
            expected_start = r.sample_end + 2;
            longest = std::max(longest, r.sample_end - r.sample_start);
            highest = std::max(highest, r.sample_end);
            volumes.insert(r.default_volume);
            modes.insert(r.voice_mode);
            rates.insert(r.c2_rate);
            if (r.voice_mode == VOICE_MODE_LOOP) {
                EXPECT_LT(r.loop_start, r.loop_end) << n;
                EXPECT_LE(r.loop_end, r.length() - 1u) << n;
            }
        } else {
            EXPECT_EQ(r.loop_start | r.loop_end | r.sample_start | r.sample_end, 0u) << n;
            EXPECT_EQ(r.default_volume | r.voice_mode, 0) << n;
            EXPECT_EQ(r.c2_rate, n <= 31 ? NEUTRAL_C2_RATE : 0) << n;
        }
    }
    EXPECT_EQ(longest, f.longest_sample);
    EXPECT_EQ(highest, f.highest_end);
    EXPECT_EQ(volumes, f.volumes);
    EXPECT_EQ(modes, (std::set<int>{VOICE_MODE_ONCE, VOICE_MODE_LOOP}));
    EXPECT_EQ(rates, (std::set<int>{8280, 8363, 8413}));
    if (f.last_sample) {
        const InstrumentRecord last = m.instrument(f.sampled_records);
        EXPECT_EQ(last.length(), *f.last_sample);
    }
}

TEST_P(SongFigures, NotesEffectsAndFirstRow) {
    const Figures& f = GetParam();
    const ModuleImage m(song(f.song));
    int low = 99, high = 0;
    std::set<int> commands, extended;
    for (int p = 0; p < f.patterns; ++p)
        for (int row = 0; row < int(PATTERN_ROWS); ++row)
            for (int ch = 0; ch < f.channels; ++ch) {
                const PatternCell c = m.cell(uint8_t(p), row, ch);
                EXPECT_EQ(c.command_a | c.parameter_a, 0) << "only column B is used";
                if (c.note) low = std::min<int>(low, c.note), high = std::max<int>(high, c.note);
                EXPECT_LE(c.instrument, f.sampled_records);
                if (c.command_b == 0 && c.parameter_b == 0) continue;
                commands.insert(c.command_b);
                if (c.command_b == 0xE) extended.insert(c.parameter_b >> 4);
                if (c.command_b == 0xD) {
                    EXPECT_EQ(c.parameter_b, 0) << "breaks go to row 0";
                }
                if (c.command_b == 0x0) {
                    EXPECT_EQ(c.parameter_b, 0x01) << "the only arpeggio is 01";
                }
            }
    EXPECT_EQ(low, f.lowest_note);
    EXPECT_EQ(high, f.highest_note);
    EXPECT_EQ(commands, f.commands);
    EXPECT_EQ(extended, f.extended);

    std::multiset<std::pair<int, int>> first;
    for (int ch = 0; ch < f.channels; ++ch) {
        const PatternCell c = m.cell(m.order(0), 0, ch);
        if (c.command_b || c.parameter_b) first.insert({c.command_b, c.parameter_b});
    }
    if (f.song == 1) {
        EXPECT_EQ(first, (std::multiset<std::pair<int, int>>{{0xF, 6}, {0xF, 134}}));
    } else {
        EXPECT_EQ(first, (std::multiset<std::pair<int, int>>{{0xE, 0x60}, {0xF, 3}, {0xF, 127}}));
    }
}

// Sustained samples wrap without a click: the byte at loop_end repeats the
// loop's first byte, and the step across the wrap is no larger than the
// steps inside the loop. No sample reaches the ends of the 8-bit range, and
// one-shots end on silence.
TEST_P(SongFigures, SamplesLoopCleanlyAndStayInRange) {
    const Figures& f = GetParam();
    const ModuleImage m(song(f.song));
    uint32_t at = m.sample_data_offset();
    for (int n = 1; n <= f.sampled_records; ++n) {
        const InstrumentRecord r = m.instrument(n);
        std::vector<int> s;
        for (uint32_t i = 0; i < r.length(); ++i) s.push_back(int8_t(m.byte(at + i)));
        at += r.length();
        for (int v : s) ASSERT_LE(std::abs(v), 126) << "record " << n << " clips";
        if (r.voice_mode == VOICE_MODE_LOOP) {
            EXPECT_EQ(s[r.loop_end], s[r.loop_start]) << n;
            int largest = 0;
            for (uint32_t i = r.loop_start + 1; i < r.loop_end; ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
            EXPECT_LE(std::abs(s[r.loop_start] - s[r.loop_end - 1]), largest) << n;
        } else {
            EXPECT_LE(std::abs(s.back()), 1) << n;
        }
        int peak = 0;
        for (int v : s) peak = std::max(peak, std::abs(v));
        EXPECT_GE(peak, 90) << "record " << n << " uses the 8-bit range";
    }
}

std::string song_name(const ::testing::TestParamInfo<Figures>& p) { return "Song" + std::to_string(p.param.song); }

INSTANTIATE_TEST_SUITE_P(BothSongs, SongFigures, ::testing::ValuesIn(FIGURES), song_name);

TEST(Songs, GenerationIsDeterministic) {
    EXPECT_EQ(make_song1_module(), song(1));
    EXPECT_EQ(make_song2_module(), song(2));
}

// ---- the cue sheet ----------------------------------------------------------

// One wait of the show for a song position: the ticks the show needs after
// the previous cue (its parts' own tick counts, with retraces converted at
// 59.94 Hz), an allowance for loading and drawing, and how long the wait
// may be beyond both. Waits should be heard and seen together: half a
// second to two seconds, save where the show holds a picture on screen.
struct Cue {
    uint16_t position;
    double show_ticks;
    double load_ticks;
    double min_wait_s, max_wait_s;
};

constexpr double SONG1_TICK_HZ = 1'193'182.0 / (18 * 1236);  // tempo 134: 53.63 Hz
constexpr double SONG2_TICK_HZ = 1'193'182.0 / (19 * 1236);  // tempo 127: 50.81 Hz
constexpr double RETRACE_HZ = 59.94;

double retrace_ticks(double retraces) { return retraces / RETRACE_HZ * SONG2_TICK_HZ; }

// Ticks from the song's start (song 1) or from its restart at entry 0
// (song 2) at which the player first reports each position.
std::vector<uint32_t> cue_ticks(int which, const std::vector<Cue>& cues, uint32_t first_row_tick) {
    const auto timeline = row_timeline(song(which), 0, first_row_tick, which == 1 ? 6 : 3, 20'000);
    std::vector<uint32_t> out;
    for (const Cue& c : cues) {
        auto t = tick_of_position(timeline, c.position);
        if (!t) throw std::runtime_error("position never reached");
        out.push_back(*t);
    }
    return out;
}

void check_cues(int which, const std::vector<Cue>& cues, uint32_t first_row_tick, double tick_hz) {
    const std::vector<uint32_t> ticks = cue_ticks(which, cues, first_row_tick);
    double previous = 0;
    for (size_t i = 0; i < cues.size(); ++i) {
        const double wait = double(ticks[i]) - previous - cues[i].show_ticks - cues[i].load_ticks;
        EXPECT_GE(wait / tick_hz, cues[i].min_wait_s) << std::hex << cues[i].position << " comes too early";
        EXPECT_LE(wait / tick_hz, cues[i].max_wait_s) << std::hex << cues[i].position << " keeps the show waiting";
        previous = double(ticks[i]);
    }
}

// Song 1, from music_start; its first row is read on the sixth tick.
const std::vector<Cue> SONG1_CUES = {
    {0x013A, 633, 3, 0.5, 2.0},              // the ripple's 633 ticks; the objects load
    {0x0335, 771, 6, 0.5, 2.0},              // the interlaced objects; the trail part loads
    {0x0719, 1130, 15, 0.5, 2.0},            // trail and lens; the portrait loads
    {0x0D00, 291 + 1551, 15, 0.5, 2.0},      // portrait and swirl
    {0x1400, 515 + 1155 + 65, 30, 0.5, 2.0}, // title cards, reflection, the interlude's fade and loads
};

// Song 2, restarted at entry 0; its first row comes within a row of the
// restart.
const std::vector<Cue> SONG2_CUES = {
    {0x0900, 1830, 5, 0.5, 2.0},            // the flight; the sliding picture loads
    {0x0D00, 64, 40, 0.5, 15.5},            // slide-in and 64 object frames; the picture is held
    {0x0F00, 65 + 128, 10, 0.5, 7.0},       // slide-out, loads, at least the zoom's fade-in alone
    {0x1100, 450, 0, 0.5, 2.0},             // the object slides in and the sprite passes
    {0x161E, 900, 0, 0.05, 60.0 / SONG2_TICK_HZ - 0.05},  // the twist: more than 900, fewer than 960
    {0x171A, 0, 15, 0.5, 2.0},              // the blended object loads
    {0x1B00, 516, 0, 0.5, 2.0},             // object phase and flash; the final picture is held
    {0x1E00, 31 + retrace_ticks(255), 15, 0.5, 2.0},  // fade to black, credits load and fade in
    {0x2800, retrace_ticks(2040), 0, 0.5, 2.0},       // the credits roll
};

TEST(SongCues, FirstSongFitsTheShow) { check_cues(1, SONG1_CUES, 6, SONG1_TICK_HZ); }

TEST(SongCues, SecondSongFitsTheShowWhereverItsFirstRowFalls) {
    for (uint32_t first_row : {1u, 3u, 6u}) {
        SCOPED_TRACE(first_row);
        check_cues(2, SONG2_CUES, first_row, SONG2_TICK_HZ);
    }
}

TEST(SongCues, SecondSongHoldsTheSlidingPictureFourEntries) {
    const std::vector<uint32_t> t = cue_ticks(2, SONG2_CUES, 3);
    EXPECT_EQ(t[1] - t[0], 768u);
}

// The row timing agrees with the player's own sequencer, stepped tick by
// tick from the song's start.
TEST(SongCues, RowTimingAgreesWithTheSequencer) {
    for (int which : {1, 2}) {
        const std::vector<uint8_t>& bytes = song(which);
        pc::Machine m{::sg::test_support::quiet_machine()};
        test::place_module(m, bytes);
        ModulePlayer p;
        const ModuleImage image = ModuleImage::in_memory(m, MODULE_AREA_SEGMENT);
        p.module_segment = MODULE_AREA_SEGMENT;
        p.channel_count = image.channel_count();
        p.pattern_count = image.pattern_count();
        build_note_freq_table(p.note_freq_table, p.period_numerator);
        next_order(m, p);
        const auto timeline = row_timeline(bytes, 0, 6, 6, 20'000);
        const std::vector<Cue>& cues = which == 1 ? SONG1_CUES : SONG2_CUES;
        size_t next = 0;
        for (uint32_t tick = 1; tick < 12'000 && next < cues.size(); ++tick) {
            sequencer_step(m, p);
            const uint32_t row = (p.row_offset / CELL_BYTES) / p.channel_count;
            const uint16_t position = uint16_t(((p.order_pos & 0xFF) << 8) | row);
            while (next < cues.size() && position >= cues[next].position) {
                EXPECT_EQ(tick_of_position(timeline, cues[next].position), tick)
                    << "song " << which << " cue " << std::hex << cues[next].position;
                ++next;
            }
        }
        EXPECT_EQ(next, cues.size());
    }
}

// ---- the score text ---------------------------------------------------------

const std::map<std::string, uint8_t> NAMES = {{"lead", 1}, {"kick", 2}};

Cell at(const SongText& t, int pattern, int row, int channel, int channels) {
    return t.patterns[size_t(pattern)].cells[size_t(row * channels + channel)];
}

TEST(SongText, NotesLengthsEffectsAndDrums) {
    const SongText t = parse_song_text(R"(
drums k=kick:c4 K=kick:c4!C40
motif up c3:2 e3!443*2
pattern a rows=8 speed=6
  0 @lead $up $up+12     # a motif and its octave
  1 /k.K. [ . ^ ]1 . .
end
order a a
)",
                                       NAMES, 2);
    ASSERT_EQ(t.patterns.size(), 1u);
    EXPECT_EQ(t.orders, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(at(t, 0, 0, 0, 2).note, 25);
    EXPECT_EQ(at(t, 0, 0, 0, 2).instrument, 1);
    EXPECT_EQ(at(t, 0, 1, 0, 2).note, 0);
    EXPECT_EQ(at(t, 0, 2, 0, 2).note, 29);
    EXPECT_EQ(at(t, 0, 3, 0, 2).command, 0x4);  // the effect repeats, the note does not
    EXPECT_EQ(at(t, 0, 3, 0, 2).note, 0);
    EXPECT_EQ(at(t, 0, 4, 0, 2).note, 37);
    EXPECT_EQ(at(t, 0, 0, 1, 2).instrument, 2);
    EXPECT_EQ(at(t, 0, 0, 1, 2).note, 37);
    EXPECT_EQ(at(t, 0, 2, 1, 2).command, 0xC);
    EXPECT_EQ(at(t, 0, 2, 1, 2).param, 0x40);
    EXPECT_EQ(at(t, 0, 5, 1, 2).command, 0xC);  // a cut
    EXPECT_EQ(at(t, 0, 5, 1, 2).param, 0);
    // The header's speed goes to the highest free channel of row 0 (channel
    // 1's effect column is free there), the break to the short pattern's
    // last row, and the rows after it stay empty.
    EXPECT_EQ(at(t, 0, 0, 1, 2).command, 0xF);
    EXPECT_EQ(at(t, 0, 0, 1, 2).param, 6);
    EXPECT_EQ(at(t, 0, 7, 1, 2).command, 0xD);
    EXPECT_EQ(at(t, 0, 8, 0, 2).note, 0);
}

TEST(SongText, TonePortamentoNotesKeepTheVoice) {
    const SongText t = parse_song_text("pattern a rows=3\n 0 @lead c3 e3!308 .\nend\norder a\n", NAMES, 1);
    EXPECT_EQ(at(t, 0, 1, 0, 1).note, 29);
    EXPECT_EQ(at(t, 0, 1, 0, 1).instrument, 0);
}

TEST(SongText, SharpsFlatsAndComments) {
    EXPECT_EQ(note_number("c3"), 25);
    EXPECT_EQ(note_number("c#3"), 26);
    EXPECT_EQ(note_number("db3"), 26);
    EXPECT_EQ(note_number("b2"), 24);
    EXPECT_EQ(note_number("e2"), 17);
    EXPECT_EQ(note_number("f6"), 66);
    EXPECT_EQ(note_number("h3"), 0);
    const SongText t = parse_song_text("pattern a rows=1\n 0 @lead g#3 # comment\nend\norder a\n", NAMES, 1);
    EXPECT_EQ(at(t, 0, 0, 0, 1).note, 33);
}

TEST(SongText, MistakesAreReportedWithTheirLine) {
    const char* bad[] = {
        "pattern a rows=4\n 0 @lead c3:3\nend\n",       // three rows in a four-row pattern
        "pattern a\n 0 @nobody c3:64\nend\n",             // unknown instrument
        "pattern a rows=1\n 0 c3\nend\n",                 // a note before any instrument
        "pattern a rows=1\n 0 @lead c3!4G1\nend\n",       // not an effect
        "pattern a rows=1\n 0 @lead c9\nend\n",           // above note 77
        "pattern a rows=1\n 0 @lead $nothing\nend\n",     // unknown motif
        "pattern a rows=1\n 0 @lead c3\n",                // no end
        "order nowhere\n",                               // unknown pattern
    };
    for (const char* source : bad) EXPECT_THROW(parse_song_text(source, NAMES, 1), std::invalid_argument) << source;
}

}  // namespace
}  // namespace sg::content::songs
