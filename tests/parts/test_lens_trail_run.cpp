// The trail-and-lens part as it runs in the show, through the log of what
// each frame was drawn with, checked against the part's rules: the
// trail's pose, pacing, buffer roles and fade-in; the lens scene's frame
// numbers, crossing object, sprite window and fade-out. Hooks look at the
// machine at chosen frames: the screen must be the mix the frame's log names,
// the picture frame must hold the sprite exactly in its window.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine3d/params.h"
#include "program/memory_map.h"
#include "parts/lens_trail.h"
#include "parts/run_sequence.h"
#include "show/frame_store.h"
#include "support/show_recorder.h"
#include "video/video_services.h"

namespace sg {
namespace {

using test_support::RecordedFrame;
using test_support::RecordedShow;
using test_support::RecordedStep;

constexpr int LENS_STEP = 4;

struct Checks {
    // Trail frames whose screen band was compared with table[M, N], and the
    // pixels that differed; frames whose M was all colour 0.
    int trail_frames_checked = 0;
    long trail_band_mismatches = 0;
    std::vector<std::pair<std::size_t, bool>> m_all_black;  // (frame index, all black)
    long first_frame_object_pixels = 0;
    long first_frame_half_brightness_mismatches = 0;
    // Lens frames: picture frame holds every sprite pixel; screen = table[picture, lens].
    std::vector<std::pair<int32_t, bool>> sprite_whole;  // (t, all sprite pixels in the picture frame)
    long lens_screen_mismatches = 0;
    long lens_frame_copy_mismatches = 0;
    int lens_frames_checked = 0;
    std::vector<std::pair<std::size_t, bool>> p1_clear;  // (frame index, P1 all zero after the frame)
    // The last trail drawing, and the first lens frame's picture against it.
    std::vector<uint8_t> last_trail_drawing;
    bool frozen_checked = false;
    long frozen_object_pixels = 0, frozen_mismatches = 0;
    // Frames whose parameter block differed from the scene's values.
    std::vector<std::string> block_faults;
};
Checks g;

uint8_t screen_byte(const pc::Vga& vga, uint32_t offset) {
    // Chain-4: CPU byte A is plane A & 3 at planar offset A & ~3.
    return vga.plane_byte(int(offset & 3), uint16_t(offset & ~3u));
}

// The block values of each scene, as the frame was drawn (after the frame,
// the RenderParams hold the last object drawn: object 2 in the lens scene).
void check_block(pc::Machine& m, const RecordedFrame& f, std::size_t index) {
    const engine3d::TransformParams tp(m, pc::Machine::paragraph_linear(LENS_PARAMS_PARAGRAPH));
    const engine3d::RenderParams rp(m, tp.render_params_linear());
    const bool trail = f["scene"] == 1;
    const struct {
        const char* field;
        int32_t got, want;
    } fields[] = {
        {"flags", tp.flags(), 0xFE},
        {"offset", tp.offset_x() | tp.offset_y() | tp.offset_z(), 0},
        {"light", tp.light_x() | tp.light_y() | tp.light_z(), 0},
        {"view_distance", tp.view_distance(), 500},
        {"source", tp.source(), trail ? 0x76BF : 0x7EBF},
        {"dest", tp.dest(), trail ? 0x78B9 : 0x813F},
        {"centre_x", tp.centre_x(), f["centre_x"]},
        {"centre_y", tp.centre_y(), trail ? 80 : 65},
        {"scale", tp.scale(), trail ? f["scale"] : 800},
        {"rot_x", tp.rot_x() >> 8, trail ? f["rot_x"] : f["rot"]},
        {"rot_y", tp.rot_y() >> 8, trail ? 0x82 : f["rot"]},
        {"rot_z", tp.rot_z() >> 8, trail ? f["rot_z"] : f["rot"]},
        {"render flags", rp.flags(), 0x02},
        {"texture", rp.texture(), 0x86BF},
        {"frame", rp.frame(), trail ? f["n"] : 0x46BF},
        {"map_object", rp.map_object(), trail ? 0x76BF : 0x7EBF},
        {"object", rp.object(), trail ? 0x78B9 : 0x813F},
        {"map_mul", rp.map_mul(), 100},
        {"map_div", rp.map_div(), trail ? 100 : 70},
        {"frame_width", rp.frame_width(), 20},
        {"frame_height", rp.frame_height(), trail ? 149 : 199},
    };
    for (const auto& c : fields)
        if (c.got != c.want)
            g.block_faults.push_back("frame " + std::to_string(index) + ": " + c.field + " " + std::to_string(c.got) +
                                     ", want " + std::to_string(c.want));
}

void check_frame(const Demo& demo, const RecordedFrame& f, std::size_t index) {
    if (f.step != LENS_STEP) return;
    pc::Machine& m = demo.m;
    check_block(m, f, index);
    const uint32_t table_linear = demo.driver.xms.linear_base + XMS_MIX_TABLE;
    const auto table = m.ram(table_linear, 65'536);
    const pc::Vga& vga = m.vga();
    if (f["scene"] == 1) {
        const auto n = m.buffer(uint16_t(f["n"]));
        const auto mix = m.buffer(uint16_t(f["m"]));
        const bool black = std::all_of(mix.begin(), mix.begin() + TRAIL_FRAME_BYTES, [](uint8_t c) { return c == 0; });
        g.m_all_black.emplace_back(index, black);
        const auto p1 = m.buffer(uint16_t(f["p1"]));
        g.p1_clear.emplace_back(index, std::all_of(p1.begin(), p1.begin() + TRAIL_FRAME_BYTES, [](uint8_t c) { return c == 0; }));
        g.last_trail_drawing.assign(n.begin(), n.begin() + TRAIL_FRAME_BYTES);
        if (index % 7 != 0 && index > 2) return;
        ++g.trail_frames_checked;
        for (uint32_t i = 0; i < TRAIL_FRAME_BYTES; ++i) {
            const uint8_t want = table[size_t(mix[i]) * 256 + n[i]];
            g.trail_band_mismatches += screen_byte(vga, 320 * TRAIL_SCREEN_ROW + i) != want;
        }
        if (index == 0)
            for (uint32_t i = 0; i < TRAIL_FRAME_BYTES; ++i) {
                if (n[i] == 0) continue;
                ++g.first_frame_object_pixels;
                // M is black: the drawing shows mixed half and half with colour 0.
                g.first_frame_half_brightness_mismatches += screen_byte(vga, 320 * TRAIL_SCREEN_ROW + i) != table[n[i]];
            }
        return;
    }
    const int32_t t = f["t"];
    const auto picture = m.buffer(WORK_BUFFER_0);
    const auto lens = m.buffer(WORK_BUFFER_1);
    if (!g.frozen_checked) {
        // The first lens frame, the crossing object still off the left edge:
        // the first object is exactly the last trail drawing, from row 22,
        // over the lens frame.
        g.frozen_checked = true;
        for (uint32_t i = 0; i < 64'000; ++i) {
            const uint32_t row = i / 320;
            uint8_t want = lens[i];
            if (row >= TRAIL_SCREEN_ROW && row < TRAIL_SCREEN_ROW + TRAIL_ROWS) {
                const uint8_t drawn = g.last_trail_drawing[i - 320 * TRAIL_SCREEN_ROW];
                if (drawn) {
                    want = drawn;
                    ++g.frozen_object_pixels;
                }
            }
            g.frozen_mismatches += picture[i] != want;
        }
    }
    const uint32_t w = demo.sprite.sprite_width, h = demo.sprite.sprite_height;
    const auto slot = m.ram(demo.sprite.linear_base + XMS_SPRITE, SPRITE_SLOT_BYTES);
    bool whole = true;
    for (uint32_t y = 0; y < h && whole; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = slot[y * w + x];
            if (v && picture[(200 - h + y) * 320 + (320 - w + x)] != v) {
                whole = false;
                break;
            }
        }
    g.sprite_whole.emplace_back(t, whole);
    if (index % 25 != 0) return;
    ++g.lens_frames_checked;
    const auto stored = m.ram(demo.driver.xms.linear_base + lens_frame_offset(f["lens_frame"]), LENS_FRAME_BYTES);
    for (uint32_t i = 0; i < 64'000; ++i) {
        g.lens_frame_copy_mismatches += lens[i] != stored[i];
        g.lens_screen_mismatches += screen_byte(vga, i) != table[size_t(picture[i]) * 256 + lens[i]];
    }
}

const bool frame_check_added = test_support::add_frame_hook(check_frame);

const RecordedShow& show() { return test_support::shared_show(int(run_sequence().size())); }

const RecordedStep& lens_step() {
    const RecordedStep* s = show().step(LENS_STEP);
    if (!s) throw std::runtime_error("the trail and lens step did not run");
    return *s;
}

struct Scenes {
    std::vector<const RecordedFrame*> trail, lens;
    std::vector<std::size_t> trail_index, lens_index;  // indices in the step's frames
};
Scenes scenes() {
    Scenes s;
    const auto& frames = lens_step().frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i]["scene"] == 1) {
            s.trail.push_back(&frames[i]);
            s.trail_index.push_back(i);
        } else {
            s.lens.push_back(&frames[i]);
            s.lens_index.push_back(i);
        }
    }
    return s;
}

std::vector<int32_t> palette_loads_before(const RecordedStep& s, std::size_t frame) {
    std::vector<int32_t> v;
    for (const auto& e : s.events)
        if (e.next_frame == frame && e.key == "palette") v.push_back(e.value);
    return v;
}

TEST(LensTrailRun, StartsAtOrder3Row53WithTheTrailAndThenTheLens) {
    const RecordedStep& s = lens_step();
    EXPECT_EQ(s.name, "textured trail and lens");
    ASSERT_EQ(s.cue_waits.size(), 1u);
    EXPECT_EQ(s.cue_waits[0].first, LENS_START_CUE);
    EXPECT_LT(s.start_position, 0x0335);
    const Scenes sc = scenes();
    ASSERT_GT(sc.trail.size(), 80u);
    ASSERT_GT(sc.lens.size(), 100u);
    EXPECT_GE(sc.trail.front()->position, 0x0335);
    EXPECT_LE((*sc.trail.front())["t"], 1);
    EXPECT_LE((*sc.lens.front())["t"], 1);
    // The scenes come one after the other, never mixed.
    EXPECT_LT(sc.trail_index.back(), sc.lens_index.front());
}

TEST(LensTrailRun, TrailFollowsItsPoseTablePacedAtFiveTicks) {
    const Scenes sc = scenes();
    int32_t last_scale = 685, last_centre = -55;
    int32_t rest = 0;
    int exactly_five = 0;
    for (std::size_t j = 0; j < sc.trail.size(); ++j) {
        const RecordedFrame& f = *sc.trail[j];
        const int32_t t = f["t"];
        SCOPED_TRACE("trail frame " + std::to_string(j) + ", t = " + std::to_string(t));
        ASSERT_LT(t, 500);
        if (j > 0) {
            const int32_t gap = t - (*sc.trail[j - 1])["t"];
            EXPECT_GE(gap, 5);
            exactly_five += gap == 5;
        }
        if (t <= 450) {
            last_scale = 685 - t / 2;
            last_centre = -55 + t / 2;
            EXPECT_EQ(f["rot_x"], (0x62 + t) % 256);
            EXPECT_EQ(f["rot_z"], (0xB2 + t) % 256);
        } else {
            EXPECT_EQ(f["rot_x"], 0x24);
            EXPECT_EQ(f["rot_z"], 0x74);
        }
        EXPECT_EQ(f["scale"], last_scale);
        EXPECT_EQ(f["centre_x"], last_centre);
        EXPECT_EQ(f["rot_y"], 0x82);
        if (t >= 450) ++rest;
        EXPECT_EQ(f["rest_frames"], rest);
    }
    // The machine draws a trail frame in less than five ticks: the pacing is the limit.
    EXPECT_GT(exactly_five, int(sc.trail.size()) * 9 / 10);
    EXPECT_GE((*sc.trail.back())["t"], 490);
    EXPECT_GT(rest, 2);
}

TEST(LensTrailRun, TheFrameAtTick450MovesTheObjectAndStartsTheCounter) {
    const Scenes sc = scenes();
    const auto it = std::find_if(sc.trail.begin(), sc.trail.end(), [](const RecordedFrame* f) { return (*f)["t"] == 450; });
    ASSERT_NE(it, sc.trail.end()) << "no trail frame at tick 450";
    EXPECT_EQ((**it)["centre_x"], 170);
    EXPECT_EQ((**it)["scale"], 460);
    EXPECT_EQ((**it)["rest_frames"], 1);
    EXPECT_EQ((**(it - 1))["rest_frames"], 0);
}

TEST(LensTrailRun, EachFrameIsDrawnWithItsScenesBlockValues) {
    (void)lens_step();
    EXPECT_TRUE(g.block_faults.empty()) << g.block_faults.size() << " faults, the first: " << g.block_faults.front();
}

TEST(LensTrailRun, TrailFramesTradeRolesAndMKeepsItsBuffer) {
    const Scenes sc = scenes();
    ASSERT_FALSE(sc.trail.empty());
    const RecordedFrame& first = *sc.trail.front();
    EXPECT_EQ(first["n"], 0x46BF);
    EXPECT_EQ(first["p2"], 0x5277);
    EXPECT_EQ(first["p1"], 0x5E2F);
    EXPECT_EQ(first["m"], 0x69E7);
    for (std::size_t j = 1; j < sc.trail.size(); ++j) {
        const RecordedFrame& a = *sc.trail[j - 1];
        const RecordedFrame& b = *sc.trail[j];
        SCOPED_TRACE("trail frame " + std::to_string(j));
        EXPECT_EQ(b["p1"], a["n"]);
        EXPECT_EQ(b["p2"], a["p1"]);
        EXPECT_EQ(b["n"], a["p2"]);
        EXPECT_EQ(b["m"], 0x69E7);
    }
}

TEST(LensTrailRun, ScreenBandIsTheNewDrawingMixedWithTheTrail) {
    (void)lens_step();
    ASSERT_GT(g.trail_frames_checked, 10);
    EXPECT_EQ(g.trail_band_mismatches, 0);
    // The first frame: P1 and P2 are still zero, so M is black and the
    // object shows at half brightness.
    EXPECT_GT(g.first_frame_object_pixels, 1000);
    EXPECT_EQ(g.first_frame_half_brightness_mismatches, 0);
}

TEST(LensTrailRun, TrailIsDroppedFromTheSecondFrameAtRest) {
    // M mixes nothing but black exactly in the first frame (P1 and P2 still
    // clear) and from the second frame at rest (P1 and P2 cleared); in
    // between the trail is there.
    const RecordedStep& s = lens_step();
    ASSERT_FALSE(g.m_all_black.empty());
    for (const auto& [index, black] : g.m_all_black) {
        const int32_t rest = s.frames[index]["rest_frames"];
        const bool want = index == 0 || rest >= 2;
        EXPECT_EQ(black, want) << "frame " << index << ", t = " << s.frames[index]["t"];
    }
}

TEST(LensTrailRun, PreviousDrawingIsClearedFromTheFirstFrameAtRest) {
    // P1 holds the drawing one frame back, except in the first frame (the
    // start-up clear) and from the first frame at rest, which clears it.
    const RecordedStep& s = lens_step();
    ASSERT_FALSE(g.p1_clear.empty());
    for (const auto& [index, clear] : g.p1_clear) {
        const bool want = index == 0 || s.frames[index]["rest_frames"] >= 1;
        EXPECT_EQ(clear, want) << "frame " << index << ", t = " << s.frames[index]["t"];
    }
}

TEST(LensTrailRun, FirstObjectStaysFrozenWhereTheTrailLeftIt) {
    const Scenes sc = scenes();
    ASSERT_FALSE(sc.lens.empty());
    ASSERT_LT((*sc.lens.front())["t"], 40);  // the crossing object is still off screen
    ASSERT_TRUE(g.frozen_checked);
    EXPECT_GT(g.frozen_object_pixels, 3000);
    EXPECT_EQ(g.frozen_mismatches, 0);
}

TEST(LensTrailRun, PaletteFadesInOverTicks0To32AndOutFrom542) {
    const RecordedStep& s = lens_step();
    const Scenes sc = scenes();
    for (std::size_t j = 0; j < sc.trail.size(); ++j) {
        const int32_t t = (*sc.trail[j])["t"];
        const auto loads = palette_loads_before(s, sc.trail_index[j]);
        if (t <= 32) {
            ASSERT_EQ(loads.size(), 1u) << "t = " << t;
            EXPECT_EQ(loads[0], 8 * t) << "t = " << t;
        } else {
            EXPECT_TRUE(loads.empty()) << "t = " << t;
        }
    }
    int fade_frames = 0;
    for (std::size_t j = 0; j < sc.lens.size(); ++j) {
        const int32_t t = (*sc.lens[j])["t"];
        const auto loads = palette_loads_before(s, sc.lens_index[j]);
        if (t >= 542) {
            ASSERT_EQ(loads.size(), 1u) << "t = " << t;
            EXPECT_EQ(loads[0], 2 * (t - 542)) << "t = " << t;
            EXPECT_LE(loads[0], 174);
            ++fade_frames;
        } else {
            EXPECT_TRUE(loads.empty()) << "t = " << t;
        }
    }
    EXPECT_GT(fade_frames, 10);
    EXPECT_GE((*sc.trail.front())["t"], 0);
    EXPECT_EQ(palette_loads_before(s, sc.trail_index.front()).size(), 1u);
}

int expected_lens_frame(int32_t s) {
    if (s <= 115) return s / 4;
    if (s < 525) return 29;
    return std::max(0, 29 - (s - 510) / 4);
}

TEST(LensTrailRun, LensSceneFollowsItsTableUntilTick630) {
    const Scenes sc = scenes();
    for (std::size_t j = 0; j < sc.lens.size(); ++j) {
        const RecordedFrame& f = *sc.lens[j];
        const int32_t t = f["t"];
        SCOPED_TRACE("lens frame " + std::to_string(j) + ", t = " + std::to_string(t));
        ASSERT_LT(t, 630);
        EXPECT_GE(f["s"], t);
        EXPECT_EQ(f["lens_frame"], expected_lens_frame(f["s"]));
        EXPECT_EQ(f["centre_x"], t - 140);
        EXPECT_EQ(f["rot"], t % 256);
        if (j > 0) {
            EXPECT_GE(t, (*sc.lens[j - 1])["t"]);
        }
    }
    // Drawn as fast as the machine allows: several frames per lens frame.
    EXPECT_GT(sc.lens.size(), 300u);
    EXPECT_GE((*sc.lens.back())["t"], 620);
    // The animation reaches both ends.
    const auto has_frame = [&](int k) {
        return std::any_of(sc.lens.begin(), sc.lens.end(), [k](const RecordedFrame* f) { return (*f)["lens_frame"] == k; });
    };
    EXPECT_TRUE(has_frame(29));
    EXPECT_TRUE(has_frame(26));
    EXPECT_GE(std::count_if(sc.lens.begin(), sc.lens.end(), [](const RecordedFrame* f) { return (*f)["lens_frame"] == 0; }),
              2);
}

TEST(LensTrailRun, ScreenIsThePictureFrameMixedWithTheLensFrameOfItsTick) {
    (void)lens_step();
    ASSERT_GT(g.lens_frames_checked, 10);
    EXPECT_EQ(g.lens_frame_copy_mismatches, 0);
    EXPECT_EQ(g.lens_screen_mismatches, 0);
}

TEST(LensTrailRun, SpriteIsDrawnOnlyFromTick250To300) {
    (void)lens_step();
    ASSERT_FALSE(g.sprite_whole.empty());
    int inside = 0;
    for (const auto& [t, whole] : g.sprite_whole) {
        const bool window = t >= 250 && t <= 300;
        EXPECT_EQ(whole, window) << "t = " << t;
        inside += window;
    }
    EXPECT_GT(inside, 10);
}

}  // namespace
}  // namespace sg
