// The swirling portrait and the title cards as they run in the built show,
// through the log of each frame's tick and parameters, checked against the
// parts' rules (offsets, zoom path, sprite window, fades, the
// wipes' steps and the rise), and the hand-over of the zero work frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "program/memory_map.h"
#include "parts/run_sequence.h"
#include "parts/swirl_portrait.h"
#include "show/frame_store.h"
#include "show/overlay_sprite.h"
#include "video/frame_combiners.h"
#include "pc/vga.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

using test_support::RecordedEvent;
using test_support::RecordedFrame;
using test_support::RecordedShow;
using test_support::RecordedStep;

constexpr int SWIRL_STEP = 5;
constexpr int TITLE_STEP = 6;

// wave_table by its recipe.
int wave(int i) { return int(std::floor(128.0 + 127.0 * std::sin(2 * M_PI * (i & 255) / 256.0) + 0.5)); }

// What the hooks saw of the machine while the show ran.
struct Seen {
    long work_nonzero_outside_strip = -1;  // at the title cards' first frame
    bool strip_out_black = false;          // the screen at the strip's last wipe-out pass
    bool picture_shown = false;            // the screen at the picture's last wipe-in pass
    int swirl_mix_checked = 0;             // swirl frames whose screen was recomputed
    long swirl_mix_wrong = 0;              // their pixels that differ from the mix
    long swirl_lit = 0;                    // their pixels that are not colour 0
    long swirl_rings_wrong = 0;            // work-frame bytes that differ from the rings redrawn
    int swirl_sprite_frames_checked = 0;
    long swirl_zoom_wrong = 0;             // zoom-frame bytes that differ from the stretched window
    int swirl_zoom_frames_checked = 0;
    int strip_placed_checks = 0;           // full-strip passes that showed the strip exactly at its row
    int strip_rows_checked = 0;            // wipe passes whose bands were checked on the screen
    long band_mismatches = 0;              // pixels black where no band is, or lit inside one
};
Seen g_seen;

const bool frame_checks_added = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t index) {
            pc::Machine& m = demo.m;
            // Mode 13h (chain-4): screen byte q is plane q mod 4 at offset q with its low bits clear.
            const pc::Vga& vga = m.vga();
            auto screen = [&vga](uint32_t q) { return vga.plane_byte(int(q & 3), uint16_t(q & ~3u)); };
            if (f.step == SWIRL_STEP && (index % 50 == 7 || (f["sprite"] && index % 5 == 0))) {
                // The frame on the screen is the mix of the two layers as they
                // stand after it: table[second[q + O2 - 2] << 8 | work[q + O1 - 2]].
                const auto work = m.buffer(WORK_BUFFER_2);
                const auto second = f["zoom_w"] >= 0 ? m.buffer(WORK_BUFFER_4) : work;
                const auto table = m.ram(demo.driver.xms.linear_base + XMS_MIX_TABLE, 65536);
                long wrong = 0;
                for (uint32_t q = 0; q < 64000; ++q) {
                    const uint8_t l = work[uint16_t(q + uint32_t(f["o1"]) - 2)];
                    const uint8_t h = second[uint16_t(q + uint32_t(f["o2"]) - 2)];
                    wrong += screen(q) != table[size_t(h) << 8 | l];
                }
                g_seen.swirl_mix_wrong += wrong;
                // The work frame is the rings as the ring rule draws them
                // at this frame's phases (ring i at 93 - i + index), then
                // the sprite where its window is open.
                const auto points = m.buffer(WORK_BUFFER_0);
                const auto colours = m.buffer(WORK_BUFFER_1);
                std::vector<uint8_t> rings(65536, 0);
                uint32_t first = 0;
                for (int i = 0; i < RING_COUNT; ++i) {
                    const uint32_t n = RING_COUNTS[i];
                    const uint32_t v = (n * uint32_t(wave(int(93 - i + index)))) >> 8;
                    for (uint32_t k = 0; k < n; ++k) {
                        const uint32_t at = 2 * (first + k), from = 2 * (first + (k + v) % n);
                        rings[size_t(points[at] | points[at + 1] << 8)] = colours[from];
                    }
                    first += n;
                }
                if (f["sprite"]) {
                    const OverlaySprite& sp = demo.sprite;
                    const auto slot = m.ram(demo.driver.xms.linear_base + XMS_SPRITE, sp.sprite_width * sp.sprite_height);
                    for (uint32_t y = 0; y < sp.sprite_height; ++y)
                        for (uint32_t x = 0; x < sp.sprite_width; ++x)
                            if (const uint8_t c = slot[y * sp.sprite_width + x])
                                rings[(200 - sp.sprite_height + y) * 320 + 320 - sp.sprite_width + x] = c;
                    ++g_seen.swirl_sprite_frames_checked;
                }
                if (index > 0)
                    for (uint32_t q = 0; q < 65536; ++q) g_seen.swirl_rings_wrong += work[q] != rings[q];
                // The zoom frame is the centred (320 - w) x (200 - h) window of
                // the work frame as it stood before the sprite, stretched.
                if (f["zoom_w"] >= 0 && !f["sprite"]) {
                    pc::Machine scratch(test_support::quiet_machine());
                    const uint32_t a = pc::Machine::paragraph_linear(WORK_BUFFER_0);
                    const uint32_t b = pc::Machine::paragraph_linear(WORK_BUFFER_1);
                    std::copy(work.begin(), work.end(), scratch.buffer(WORK_BUFFER_0).begin());
                    scale_blit_centred(scratch, a, b, uint16_t(320 - f["zoom_w"]), uint16_t(200 - f["zoom_h"]));
                    const auto want = scratch.buffer(WORK_BUFFER_1);
                    const auto zoom = m.buffer(WORK_BUFFER_4);
                    for (uint32_t q = 0; q < 64000; ++q) g_seen.swirl_zoom_wrong += zoom[q] != want[q];
                    ++g_seen.swirl_zoom_frames_checked;
                }
                ++g_seen.swirl_mix_checked;
                for (uint32_t q = 0; q < 64000; ++q) g_seen.swirl_lit += screen(q) != 0;
            }
            if (f.step != TITLE_STEP) return;
            if (index == 0) {
                // Only the strip's rows 70..163 have been written since the swirl returned.
                const auto work = m.buffer(WORK_BUFFER_2);
                long stray = 0;
                for (uint32_t i = 0; i < 65536; ++i)
                    if ((i < 320 * 70 || i >= 320 * 164) && work[i] != 0) ++stray;
                g_seen.work_nonzero_outside_strip = stray;
            }
            // With no band left (the strip's last wipe-in pass) and at the
            // end of the rise, the screen is the strip at its row on black.
            const int strip_row = f["phase"] == 0 && f["t"] > 50 ? 70 : f["phase"] == 1 && f["t"] == 188 ? 54 : -1;
            if (strip_row >= 0) {
                const auto strip = m.buffer(WORK_BUFFER_0);
                bool exact = true;
                for (uint32_t q = 0; q < 64000 && exact; ++q) {
                    const int y = int(q / 320);
                    const bool in_strip = y >= strip_row && y < strip_row + 94;
                    exact = screen(q) == (in_strip ? strip[q - 320u * uint32_t(strip_row)] : 0);
                }
                g_seen.strip_placed_checks += exact;
            }
            // The bands of a wipe pass on a strip row without black pixels
            // of its own (strip row 36: the band's bright middle): in
            // stripe k, clamp(32 + 2k - s, 0, 32) pixels against its right
            // edge while the strip comes in, clamp(s - 2k, 0, 32) from its
            // left edge while it goes.
            if (f["phase"] == 0 || f["phase"] == 2) {
                const int row = f["phase"] == 0 ? 70 + 36 : 54 + 36;
                const int s = f["step"];
                for (int x = 0; x < 320; ++x) {
                    const int k = x / 32, in_stripe = x % 32;
                    const bool band = f["phase"] == 0 ? in_stripe >= 32 - std::clamp(32 + 2 * k - s, 0, 32)
                                                      : in_stripe < std::clamp(s - 2 * k, 0, 32);
                    g_seen.band_mismatches += band != (screen(uint32_t(320 * row + x)) == 0);
                }
                ++g_seen.strip_rows_checked;
            }
            if (f["phase"] == 2 && f["t"] > 50)
            {
                bool black = true;
                for (uint32_t q = 0; q < 64000 && black; ++q) black = screen(q) == 0;
                g_seen.strip_out_black = black;
            }
            if (f["phase"] == 3 && f["t"] > 50) {
                const auto picture = m.buffer(WORK_BUFFER_1);
                bool same = true;
                for (uint32_t q = 0; q < 64000 && same; ++q) same = screen(q) == picture[q];
                g_seen.picture_shown = same;
            }
});

const RecordedShow& show() { return test_support::shared_show(int(run_sequence().size())); }

const RecordedStep& step(int n) {
    const RecordedStep* s = show().step(n);
    if (!s) throw std::runtime_error("step " + std::to_string(n) + " did not run");
    return *s;
}

// The part's tables, built here afresh from their recipes.
int wobble(int a) { return (wave(a) >> 4) + ((wave(a + 64) >> 4) - 10) * 320; }
std::pair<int, int> zoom_path(int j) {
    if (j < 200) return {13, 6};
    if (j < 712) return {wave(j - 200 + 211), wave(2 * (j - 200) + 176) >> 1};
    if (j < 1224) return {wave(2 * (j - 712) + 212), wave(5 * (j - 712) + 179) >> 1};
    if (j < 1545) return {wave(5 * (j - 1224) + 215), wave(2 * (j - 1224) + 176) >> 1};
    return {wave(2 * (j - 1545) + 25), wave(7 * (j - 1545) + 55) >> 1};
}

std::vector<int32_t> event_values(const RecordedStep& s, std::string_view key, std::size_t before_frame) {
    std::vector<int32_t> v;
    for (const RecordedEvent& e : s.events)
        if (e.key == key && e.next_frame == before_frame) v.push_back(e.value);
    return v;
}

TEST(SwirlRun, ThePictureFadesInToTheFullPaletteHoldsAndFadesOutToBlack) {
    const RecordedStep& s = step(SWIRL_STEP);
    const std::vector<int32_t> loads = event_values(s, "picture_palette", 0);
    ASSERT_GT(loads.size(), 100u);
    // Fade in: t = 2T rising until the first pass above T = 128.
    std::size_t k = 0;
    while (k + 1 < loads.size() && loads[k + 1] >= loads[k]) ++k;
    EXPECT_EQ(loads.front(), 0);
    EXPECT_GT(loads[k], 256);
    ASSERT_GT(k, 0u);
    EXPECT_LE(loads[k - 1], 256);
    for (std::size_t i = 0; i <= k; ++i) EXPECT_EQ(loads[i] % 2, 0);
    // Fade out: (292 - T) * 4 down to the pass after T = 290, all black.
    const std::vector<int32_t> out(loads.begin() + std::ptrdiff_t(k) + 1, loads.end());
    ASSERT_GT(out.size(), 30u);
    EXPECT_EQ(out.front(), (292 - 229) * 4);
    EXPECT_LE(out.back(), 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i] % 4, 0);
        if (i > 0) {
            EXPECT_LE(out[i], out[i - 1]);
        }
    }
    ASSERT_EQ(s.holds.size(), 1u);
}

TEST(SwirlRun, EveryFrameFollowsTheOffsetZoomAndSpriteRulesOfItsTick) {
    const RecordedStep& s = step(SWIRL_STEP);
    ASSERT_GT(s.frames.size(), 1000u);
    EXPECT_LE(s.frames.front()["t"], 1);
    int32_t previous_o2 = 962;
    int sprite_frames = 0, zoom_frames = 0, wobble_frames = 0, both_frames = 0;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const RecordedFrame& f = s.frames[i];
        const int32_t t = f["t"];
        SCOPED_TRACE("frame " + std::to_string(i) + ", t = " + std::to_string(t));
        if (i > 0) {
            ASSERT_GE(t, s.frames[i - 1]["t"]);
        }
        int32_t o2 = t <= 224 ? 962 : t <= 735 ? wobble(t) : t == 736 ? previous_o2 : 962;
        int32_t o1 = t >= 476 && t <= 736 ? 962 - wobble(t) : 962;
        EXPECT_EQ(f["o2"], o2);
        EXPECT_EQ(f["o1"], o1);
        EXPECT_EQ(f["orest"], 962);
        previous_o2 = f["o2"];
        wobble_frames += t > 224 && t < 476;
        both_frames += t >= 476 && t <= 736;
        if (t > 849) {
            const auto [w, h] = zoom_path(t - 650);
            EXPECT_EQ(f["zoom_w"], w);
            EXPECT_EQ(f["zoom_h"], h);
            ++zoom_frames;
        } else {
            EXPECT_EQ(f["zoom_w"], -1);
            EXPECT_EQ(f["zoom_h"], -1);
        }
        EXPECT_EQ(f["sprite"], t >= 1024 && t <= 1074 ? 1 : 0);
        sprite_frames += f["sprite"];
        // Every ring's phase advances once a drawn frame: ring 0 from 93.
        EXPECT_EQ(f["phase0"], int32_t((93 + i) % 256));
        if (i + 1 < s.frames.size()) {
            EXPECT_LE(t, 1550);
        }
    }
    EXPECT_GT(s.frames.back()["t"], 1550);
    EXPECT_GT(wobble_frames, 100);
    EXPECT_GT(both_frames, 100);
    EXPECT_GT(zoom_frames, 500);
    EXPECT_GT(sprite_frames, 20);
}

TEST(SwirlRun, TheScreenIsTheMixOfBothLayersThroughTheMixTable) {
    show();
    EXPECT_GT(g_seen.swirl_mix_checked, 20);
    EXPECT_EQ(g_seen.swirl_mix_wrong, 0);
    EXPECT_EQ(g_seen.swirl_rings_wrong, 0);
    EXPECT_EQ(g_seen.swirl_zoom_wrong, 0);
    EXPECT_GT(g_seen.swirl_sprite_frames_checked, 3);
    EXPECT_GT(g_seen.swirl_zoom_frames_checked, 10);
    // The rings fill most of the disc of radius 93.5 (27,465 pixels) with the portrait.
    EXPECT_GT(g_seen.swirl_lit, 20'000L * g_seen.swirl_mix_checked);
}

TEST(SwirlRun, FadesInOverTheFirst64TicksAndOutFrom1429) {
    const RecordedStep& s = step(SWIRL_STEP);
    int fade_ins = 0, fade_outs = 0;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const int32_t t = s.frames[i]["t"];
        const auto in = event_values(s, "fade_in", i), out = event_values(s, "fade_out", i);
        if (t <= 64) {
            ASSERT_EQ(in.size(), 1u) << t;
            EXPECT_EQ(in[0], 4 * t);
            ++fade_ins;
        } else {
            EXPECT_TRUE(in.empty()) << t;
        }
        if (t >= 1429) {
            ASSERT_EQ(out.size(), 1u) << t;
            EXPECT_EQ(out[0], (t - 1429) * 2);
            ++fade_outs;
        } else {
            EXPECT_TRUE(out.empty()) << t;
        }
    }
    EXPECT_GT(fade_ins, 30);
    EXPECT_GT(fade_outs, 60);
}

TEST(TitleCardsRun, TheSwirlLeavesTheWorkFrameZeroForTheStrip) {
    show();
    EXPECT_EQ(g_seen.work_nonzero_outside_strip, 0);
}

// The frames of one phase of the title cards, in order.
std::vector<const RecordedFrame*> phase(int p) {
    std::vector<const RecordedFrame*> f;
    for (const RecordedFrame& r : step(TITLE_STEP).frames)
        if (r["phase"] == p) f.push_back(&r);
    return f;
}

TEST(TitleCardsRun, EachWipeEndsWithItsFirstPassAbove50AndStepsByTheTick) {
    const RecordedStep& s = step(TITLE_STEP);
    int last_phase = -1;
    for (const RecordedFrame& f : s.frames) {
        ASSERT_GE(f["phase"], last_phase) << "the phases run in order";
        last_phase = f["phase"];
    }
    EXPECT_EQ(last_phase, 3);
    for (int p : {0, 2, 3}) {
        const auto frames = phase(p);
        SCOPED_TRACE("phase " + std::to_string(p));
        ASSERT_GT(frames.size(), 20u);
        EXPECT_LE(frames.front()->values.at("t"), 1);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int32_t t = (*frames[i])["t"];
            EXPECT_EQ((*frames[i])["step"], t % 256);
            if (i + 1 < frames.size()) {
                EXPECT_LE(t, 50);
            }
        }
        EXPECT_GT((*frames.back())["t"], 50);
        EXPECT_LE((*frames.back())["t"], 52);  // the first pass above 50, not a later one
    }
    EXPECT_GT(g_seen.strip_rows_checked, 40);
    EXPECT_EQ(g_seen.strip_placed_checks, 2);
    EXPECT_EQ(g_seen.band_mismatches, 0);
    EXPECT_TRUE(g_seen.strip_out_black);
    EXPECT_TRUE(g_seen.picture_shown);
}

TEST(TitleCardsRun, TheStripRisesARowEvery4TicksAndTheLoopEndsAtBlend256) {
    const auto frames = phase(1);
    ASSERT_GT(frames.size(), 64u);
    EXPECT_GE((*frames.front())["t"], 124);
    EXPECT_LE((*frames.front())["t"], 125);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const RecordedFrame& f = *frames[i];
        const int32_t t = f["t"];
        EXPECT_EQ(f["row"], 70 - ((t - 124) >> 2)) << t;
        EXPECT_EQ(f["blend"], (t - 124) * 4) << t;
        if (i + 1 < frames.size()) {
            EXPECT_LT(t, 188);
        }
    }
    EXPECT_EQ((*frames.back())["t"], 188);
    EXPECT_EQ((*frames.back())["blend"], 256);
    EXPECT_EQ((*frames.back())["row"], 54);
    // The blend steps through every multiple of 4 on the way.
    for (int32_t b = 0; b <= 256; b += 4)
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [b](const RecordedFrame* f) { return (*f)["blend"] == b; }))
            << b;
}

TEST(TitleCardsRun, ThePictureFadesToBlackEndingAtExactly256) {
    const RecordedStep& s = step(TITLE_STEP);
    std::vector<int32_t> fades;
    for (const RecordedEvent& e : s.events)
        if (e.key == "fade") fades.push_back(e.value);
    ASSERT_GT(fades.size(), 64u);
    EXPECT_LE(fades.front(), 4);
    EXPECT_EQ(fades.back(), 256);
    for (std::size_t i = 0; i < fades.size(); ++i) {
        EXPECT_EQ(fades[i] % 4, 0);
        if (i + 1 < fades.size()) {
            EXPECT_LT(fades[i], 256);
        }
    }
    // Three holds: before the rise, before the wipe-out, the picture's.
    EXPECT_EQ(s.holds.size(), 3u);
}

}  // namespace
}  // namespace sg
