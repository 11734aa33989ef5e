// The reflecting object and the picture interlude as they run in the built
// show: each frame's logged tick and positions against the parts' rules,
// the fades' factors, the second song's move and upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "program/memory_map.h"
#include "music/module.h"
#include "parts/picture_interlude.h"
#include "parts/reflection.h"
#include "pc/gf1.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "support/quiet_machine.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

using test_support::RecordedEvent;
using test_support::RecordedFrame;
using test_support::RecordedShow;
using test_support::RecordedStep;

constexpr int REFLECTION_STEP = 7;
constexpr int INTERLUDE_STEP = 8;

// What the hooks saw of the machine during the interlude.
struct Seen {
    std::vector<uint8_t> staged;          // the staging area at the stops: the decoded second song
    uint16_t position_at_stop = 0;
    bool player_stopped = false;          // no timer hook after the three stops
    long moved_mismatches = -1;           // module-area bytes unlike the staged song after the move
    int last_instrument_length = 0;
    long card_mismatches = -1;            // the last instrument's bytes in the card's DRAM
    uint8_t volume_after_start = 255;
    std::array<uint8_t, 768> dac_after_fade_in{};
    bool fade_in_seen = false;
};
Seen g_seen;

const RecordedShow& show() {
    static const RecordedShow recorded = [] {
        test_support::ShowRecorderHooks hooks;
        hooks.on_event = [](const Demo& demo, const RecordedEvent& e) {
            if (e.step != INTERLUDE_STEP) return;
            pc::Machine& m = demo.m;
            const uint32_t module_area = pc::Machine::paragraph_linear(MODULE_AREA_PARAGRAPH);
            const uint32_t staging = pc::Machine::paragraph_linear(STAGING_AREA_PARAGRAPH);
            if (e.key == "fade_in") {
                for (int i = 0; i < 256; ++i)
                    for (int c = 0; c < 3; ++c) g_seen.dac_after_fade_in[size_t(3 * i + c)] = m.vga().dac(i)[size_t(c)];
                g_seen.fade_in_seen = true;
            } else if (e.key == "stop") {
                const auto bytes = m.ram(staging, SECOND_SONG_BYTES);
                g_seen.staged.assign(bytes.begin(), bytes.end());
                g_seen.position_at_stop = song_position(demo.music);
            } else if (e.key == "moved") {
                const auto bytes = m.ram(module_area, SECOND_SONG_BYTES);
                g_seen.moved_mismatches = 0;
                for (uint32_t i = 0; i < SECOND_SONG_BYTES; ++i)
                    g_seen.moved_mismatches += bytes[i] != g_seen.staged[i];
            } else if (e.key == "started") {
                g_seen.volume_after_start = demo.music.master_volume;
                const ModuleImage module = ModuleImage::in_memory(m, MODULE_AREA_SEGMENT);
                int last = 0;
                for (int n = 1; n <= INSTRUMENT_COUNT; ++n)
                    if (module.instrument(n).length() != 0) last = n;
                const InstrumentRecord r = module.instrument(last);
                g_seen.last_instrument_length = r.length();
                g_seen.card_mismatches = 0;
                const uint32_t first = SECOND_SONG_BYTES - r.length();
                for (uint32_t i = 0; i < r.length(); ++i)
                    g_seen.card_mismatches += m.gf1()->dram_byte(r.sample_start + i) != g_seen.staged[first + i];
            }
        };
        // With the card, so that the second song's samples have somewhere to go.
        pc::MachineSettings with_card = test_support::quiet_machine();
        with_card.gus_present = true;
        return test_support::record_show(INTERLUDE_STEP, with_card, {}, hooks);
    }();
    return recorded;
}

const RecordedStep& step(int n) {
    const RecordedShow& s = show();
    for (const RecordedStep& st : s.steps)
        if (st.step == n) return st;
    ADD_FAILURE() << "no step " << n;
    static const RecordedStep none;
    return none;
}

std::vector<int32_t> distinct_in_order(const RecordedStep& s, std::string_view key) {
    std::vector<int32_t> out;
    for (const RecordedEvent& e : s.events)
        if (e.key == key && (out.empty() || out.back() != e.value)) out.push_back(e.value);
    return out;
}

// The positions, written out again from their rules.
int expected_m_y(int t) { return t < 180 ? -128 : t <= 636 ? t - 280 : 400; }
int expected_s_y_first(int t) { return t <= 180 ? 280 - t : t <= 636 ? 100 : 100 - (t - 636); }

TEST(ReflectionRun, PositionsAtTheBreakpointTicks) {
    const struct {
        uint32_t t;
        int m_y, s_y;
    } cases[] = {{0, -128, 280}, {179, -128, 101}, {180, -100, 100}, {400, 120, 100},
                 {636, 356, 100}, {637, 400, 99},  {751, 400, -15}};
    for (const auto& c : cases) {
        EXPECT_EQ(mirrored_centre_y(c.t), c.m_y) << c.t;
        EXPECT_EQ(shiny_centre_y_first_scene(c.t), c.s_y) << c.t;
    }
    const struct {
        uint32_t t;
        uint16_t first, rows;
    } mixes[] = {{0, 0, 200}, {199, 0, 200}, {200, 20, 160}, {635, 20, 160}, {636, 0, 200}, {751, 0, 200}};
    for (const auto& c : mixes) {
        EXPECT_EQ(reflection_mix_rows(c.t).first, c.first) << c.t;
        EXPECT_EQ(reflection_mix_rows(c.t).rows, c.rows) << c.t;
    }
    // Second scene: down and growing until 868, held, sinking from 1050.
    int16_t y = 0, scale = SHINY_START_SCALE;
    const struct {
        uint32_t t;
        int y, scale;
    } second[] = {{752, -16, 210}, {800, 32, 258}, {868, 100, 326}, {900, 100, 326},
                  {1049, 100, 326}, {1050, 100, 326}, {1100, 200, 326}, {1154, 308, 326}};
    for (const auto& c : second) {
        shiny_pose_second_scene(c.t, y, scale);
        EXPECT_EQ(y, c.y) << c.t;
        EXPECT_EQ(scale, c.scale) << c.t;
    }
}

TEST(ReflectionRun, EveryFrameFollowsTheRulesOfItsTick) {
    const RecordedStep& s = step(REFLECTION_STEP);
    ASSERT_GT(s.frames.size(), 500u);
    int32_t last_t = -1, last_scene = 1;
    int scene1 = 0, scene2 = 0, sprite = 0, wipes = 0, band_mixes = 0;
    int held_y = 0, held_scale = SHINY_START_SCALE;
    for (const RecordedFrame& f : s.frames) {
        const int t = f["t"];
        SCOPED_TRACE(testing::Message() << "t = " << t);
        ASSERT_GE(t, last_t);
        ASSERT_GE(f["scene"], last_scene);
        last_t = t;
        last_scene = f["scene"];
        if (f["scene"] == 1) {
            ++scene1;
            ASSERT_LT(t, 752);
            EXPECT_GE(f["s"], t);
            EXPECT_EQ(f["m_y"], expected_m_y(t));
            EXPECT_EQ(f["s_y"], expected_s_y_first(t));
            EXPECT_EQ(f["s_scale"], 210);
            const bool band = t >= 200 && t < 636;
            band_mixes += band;
            EXPECT_EQ(f["mix_first"], band ? 20 : 0);
            EXPECT_EQ(f["mix_rows"], band ? 160 : 200);
            EXPECT_EQ(f["sprite"], 0);
            EXPECT_EQ(f["wipe"], -1);
        } else {
            ++scene2;
            ASSERT_EQ(f["scene"], 2);
            ASSERT_GE(t, 752);
            ASSERT_LT(t, 1155);
            if (t <= 868) {
                held_y = t - 768;
                held_scale = t - 752 + 210;
            }
            if (t >= 1050) held_y = 100 + 2 * (t - 1050);
            EXPECT_EQ(f["s_y"], held_y);
            EXPECT_EQ(f["s_scale"], held_scale);
            EXPECT_EQ(f["mix_rows"], 200);
            const bool in_window = t >= 900 && t <= 950;
            sprite += in_window;
            EXPECT_EQ(f["sprite"], in_window);
            wipes += t >= 1115;
            EXPECT_EQ(f["wipe"], t >= 1115 ? t - 1115 : -1);
        }
    }
    EXPECT_GT(scene1, 200);
    EXPECT_GT(scene2, 100);
    EXPECT_GT(band_mixes, 0);
    EXPECT_GT(sprite, 0);
    EXPECT_GT(wipes, 0);
    EXPECT_GE(s.frames.back()["t"], 1140);  // the last frame comes near the end
}

TEST(ReflectionRun, FadesInOverTheFirst32TicksByEight) {
    const RecordedStep& s = step(REFLECTION_STEP);
    std::vector<int32_t> expected;
    for (int t = 0; t <= 32; ++t) expected.push_back(8 * t);
    EXPECT_EQ(distinct_in_order(s, "palette"), expected);
    EXPECT_TRUE(s.cue_waits.empty());  // the part does not wait on the song
}

TEST(InterludeRun, FadesInByFourUpTo260AndOutByFourTo252) {
    const RecordedStep& s = step(INTERLUDE_STEP);
    std::vector<int32_t> in, out;
    for (int t = 0; t <= 65; ++t) in.push_back(4 * t);
    for (int t = 0; t <= 63; ++t) out.push_back(4 * t);
    EXPECT_EQ(distinct_in_order(s, "fade_in"), in);
    EXPECT_EQ(distinct_in_order(s, "fade_out"), out);
    // Factor 260 gives the interlude palette itself; after the fade-out the
    // DAC is black.
    ASSERT_TRUE(g_seen.fade_in_seen);
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(g_seen.dac_after_fade_in[i], INTERLUDE_PALETTE[i]) << i;
    // The events in the run's order: the fade-in, the cue, the song stopped,
    // moved and started, the fade-out.
    std::vector<std::string> order;
    for (const RecordedEvent& e : s.events)
        if (order.empty() || order.back() != e.key) order.push_back(e.key);
    EXPECT_EQ(order, (std::vector<std::string>{"fade_in", "cue", "stop", "moved", "started", "fade_out"}));
}

TEST(InterludeRun, APassAt64OrMoreLoadsNothing) {
    EXPECT_EQ(interlude_fade_out_factor(62), 248);
    EXPECT_EQ(interlude_fade_out_factor(63), 252);
    EXPECT_EQ(interlude_fade_out_factor(64), -1);
    EXPECT_EQ(interlude_fade_out_factor(70), -1);
    EXPECT_EQ(interlude_fade_in_factor(65), 260);
}

TEST(InterludeRun, WaitsForTheLastOrderThenMovesAndUploadsTheSecondSong) {
    const RecordedStep& s = step(INTERLUDE_STEP);
    ASSERT_EQ(s.cue_waits.size(), 1u);
    EXPECT_EQ(s.cue_waits[0].first, INTERLUDE_SONG_END_CUE);
    EXPECT_EQ(g_seen.position_at_stop >> 8, 0x14);
    ASSERT_EQ(g_seen.staged.size(), SECOND_SONG_BYTES);
    EXPECT_EQ(g_seen.moved_mismatches, 0);
    EXPECT_EQ(g_seen.last_instrument_length, 6'450);
    EXPECT_EQ(g_seen.card_mismatches, 0);
    EXPECT_EQ(g_seen.volume_after_start, 0);
    for (const RecordedEvent& e : s.events)
        if (e.key == "moved") {
            EXPECT_EQ(e.value, int32_t(SECOND_SONG_MOVE_DWORDS * 4));
        }
}

TEST(ReflectionOverlay, TheFrameIsSqueezedToThreeRowsOfFourAndZeroIsSkipped) {
    pc::Machine m(test_support::quiet_machine());
    const uint32_t frame = pc::Machine::paragraph_linear(WORK_BUFFER_4);
    const uint32_t picture = pc::Machine::paragraph_linear(WORK_BUFFER_3);
    auto f = m.ram(frame, 65536);
    auto p = m.ram(picture, 64000);
    // Row r of the frame: colour (r mod 250) + 1 at even columns, 0 at odd.
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t x = 0; x < 256; ++x) f[r * 256 + x] = x % 2 ? 0 : uint8_t(r % 250 + 1);
    std::fill(p.begin(), p.end(), uint8_t(0xFE));
    lay_squeezed_frame(m, frame, picture);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) {
            const uint8_t got = p[y * 320 + x];
            const bool inside = y < 192 && x >= 32 && x < 288;
            if (!inside || (x - 32) % 2) {
                ASSERT_EQ(got, 0xFE) << x << "," << y;
            } else {
                const uint32_t src_row = 4 * (y / 3) + y % 3;
                ASSERT_EQ(got, uint8_t(src_row % 250 + 1)) << x << "," << y;
            }
        }
}

}  // namespace
}  // namespace sg
