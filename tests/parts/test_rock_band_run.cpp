// The flight along the rock band as it runs in the built show: each frame's
// logged tick and parameters against the part's rules, worked out
// here afresh; the parameter block the frame was drawn with; the screen as
// the frame buffer; the sky map's ground half; the sprite in its window; the
// palette fades; the restarted song; the end after the first frame at 1830.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/params.h"
#include "program/memory_map.h"
#include "parts/rock_band.h"
#include "parts/run_sequence.h"
#include "pc/vga.h"
#include "show/frame_store.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

using test_support::RecordedEvent;
using test_support::RecordedFrame;
using test_support::RecordedStep;

constexpr int ROCK_BAND_STEP = 9;

struct Seen {
    std::vector<std::string> block_faults;
    int screens_checked = 0;
    long screen_mismatches = 0;
    int sprite_frames_checked = 0;
    long sprite_mismatches = 0;
    long ground_not_48 = -1, sky_48 = -1, sky_stars = -1;
    uint8_t volume_at_first_frame = 0;
    uint16_t position_at_first_frame = 0xFFFF;
    std::vector<std::pair<int32_t, std::array<uint8_t, 768>>> dacs;  // (t, DAC) at chosen frames
};
Seen g;

uint8_t screen_byte(const pc::Vga& vga, uint32_t offset) {
    return vga.plane_byte(int(offset & 3), uint16_t(offset & ~3u));  // chain-4
}

void check_block(pc::Machine& m, const RecordedFrame& f) {
    const engine3d::TransformParams tp(m, pc::Machine::paragraph_linear(ROCK_BAND_PARAMS_PARAGRAPH));
    const engine3d::RenderParams rp(m, tp.render_params_linear());
    const struct {
        const char* what;
        int32_t got, want;
    } fields[] = {
        {"flags", tp.flags(), 0xFC},           {"rot_z", tp.rot_z(), f["rot_z"]},
        {"rot_y", tp.rot_y(), f["rot_y"]},     {"rot_x", tp.rot_x(), 0},
        {"offset_x", tp.offset_x(), f["offset_x"]}, {"offset_y", tp.offset_y(), 0},
        {"offset_z", tp.offset_z(), f["offset_z"]}, {"centre_x", tp.centre_x(), 160},
        {"centre_y", tp.centre_y(), 100},      {"scale", tp.scale(), f["scale"]},
        {"source", tp.source(), 0x46BF},       {"dest", tp.dest(), 0x4ABF},
        {"view_distance", tp.view_distance(), 0}, {"render flags", rp.flags(), 0x82},
        {"frame", rp.frame(), 0x56BF},         {"texture", rp.texture(), 0x66BF},
        {"map_object", rp.map_object(), 0x4EBF}, {"object", rp.object(), 0x4ABF},
        {"map_div", rp.map_div(), 100},        {"map_mul", rp.map_mul(), 200},
        {"frame_width", rp.frame_width(), 20}, {"frame_height", rp.frame_height(), 200},
    };
    for (const auto& field : fields)
        if (field.got != field.want)
            g.block_faults.push_back("t " + std::to_string(f["t"]) + ": " + field.what + " " +
                                     std::to_string(field.got) + ", not " + std::to_string(field.want));
}

const bool hooks_added = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t index) {
    if (f.step != ROCK_BAND_STEP) return;
    pc::Machine& m = demo.m;
    if (index % 97 == 0 || f["t"] == 371 || f["t"] >= 1829) check_block(m, f);
    const auto frame = m.buffer(WORK_BUFFER_1);
    if (index == 0) {
        g.volume_at_first_frame = demo.music.master_volume;
        g.position_at_first_frame = f.position;
        const auto map = m.buffer(WORK_BUFFER_4);
        g.ground_not_48 = g.sky_48 = g.sky_stars = 0;
        for (uint32_t i = 0; i < 65536; ++i) {
            if (i < 32768) g.ground_not_48 += map[i] != ROCK_GROUND_COLOUR;
            else {
                g.sky_48 += map[i] == ROCK_GROUND_COLOUR;
                g.sky_stars += map[i] >= ROCK_STAR_FIRST && map[i] <= ROCK_STAR_LAST;
            }
        }
    }
    if (index % 211 == 5) {
        for (uint32_t q = 0; q < 64000; ++q) g.screen_mismatches += screen_byte(m.vga(), q) != frame[q];
        ++g.screens_checked;
    }
    if (f["sprite"] && index % 3 == 0) {
        const OverlaySprite& sp = demo.sprite;
        const auto slot = m.ram(demo.driver.xms.linear_base + XMS_SPRITE, sp.sprite_width * sp.sprite_height);
        for (uint32_t y = 0; y < sp.sprite_height; ++y)
            for (uint32_t x = 0; x < sp.sprite_width; ++x)
                if (const uint8_t c = slot[y * sp.sprite_width + x])
                    g.sprite_mismatches += frame[(200 - sp.sprite_height + y) * 320 + 320 - sp.sprite_width + x] != c;
        ++g.sprite_frames_checked;
    }
    if (f["fade"] >= 0 && (f["t"] == 16 || f["t"] == 32 || f["t"] >= 1820)) {
        std::array<uint8_t, 768> dac{};
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) dac[size_t(3 * i + c)] = m.vga().dac(i)[size_t(c)];
        g.dacs.emplace_back(f["t"], dac);
    }
});

const RecordedStep& step() {
    const RecordedStep* s = test_support::shared_show(int(run_sequence().size())).step(ROCK_BAND_STEP);
    if (!s) throw std::runtime_error("the rock band did not run");
    return *s;
}

// The frame rules, written out again: camera path point k
// and quarter step f, the heading by the signed difference, the roll from
// 371, the zoom over 800..940 (held after), the late turn, the fades.
struct Expected {
    int k, f, offset_x, offset_z;
    uint16_t heading, rot_y, rot_z;
    int sky_angle, sky_base;
    int fade;
    bool sprite;
};
Expected expected_at(int t) {
    Expected e{};
    const int h = t / 2;
    e.k = (t / 8) % 60;
    e.f = h % 4;
    const PathPoint p = camera_path[size_t(e.k)], n = camera_path[size_t((e.k + 1) % 60)];
    e.offset_x = -p.x + int(std::floor((p.x - n.x) * e.f / 4.0));
    e.offset_z = p.z + int(std::floor((n.z - p.z) * e.f / 4.0));
    const int hk = camera_heading[size_t(e.k)], hn = camera_heading[size_t((e.k + 1) % 60)];
    int d = hn - hk;
    if (d > 32767) d -= 65536;
    if (d < -32768) d += 65536;
    e.heading = uint16_t(hk + int(std::floor(d * e.f / 4.0)));
    e.rot_z = t <= 370 ? 0x8080 : uint16_t(65536 - e.heading);
    e.sky_angle = t <= 370 ? 0x80 : e.heading >> 8;
    e.sky_base = 0x8080 + ((uint16_t(65536 - e.heading) >> 8) + 0x80) % 256;
    e.rot_y = uint16_t(e.heading - 256 * (t < 1220 ? 0 : std::min(t, 1348) - 1220));
    e.fade = t <= 32 ? 8 * t : t >= 1800 ? std::max(0, 8 * (32 - (t - 1800))) : -1;
    e.sprite = h >= 800 && h <= 825;
    return e;
}

TEST(RockBandRun, EveryFrameFollowsTheRulesOfItsTick) {
    const RecordedStep& s = step();
    ASSERT_GT(s.frames.size(), 1000u);
    int32_t last_t = -1, scale = 160, zoom = 0xF23, sprites = 0, rolled = 0;
    for (const RecordedFrame& fr : s.frames) {
        const int t = fr["t"];
        SCOPED_TRACE(testing::Message() << "t = " << t);
        ASSERT_GE(t, last_t);
        last_t = t;
        const Expected e = expected_at(t);
        EXPECT_EQ(fr["h"], t / 2);
        EXPECT_EQ(fr["k"], e.k);
        EXPECT_EQ(fr["f"], e.f);
        EXPECT_EQ(fr["offset_x"], e.offset_x);
        EXPECT_EQ(fr["offset_z"], e.offset_z);
        EXPECT_EQ(fr["heading"], e.heading);
        EXPECT_EQ(fr["rot_y"], e.rot_y);
        EXPECT_EQ(fr["rot_z"], e.rot_z);
        EXPECT_EQ(fr["sky_angle"], e.sky_angle);
        EXPECT_EQ(fr["sky_base"], e.sky_base);
        if (t >= 800 && t <= 940) {
            scale = 160 + (t - 800);
            zoom = ((t - 800) << 4) + 0xF23;
        }
        EXPECT_EQ(fr["scale"], scale);
        EXPECT_EQ(fr["zoom"], zoom);
        EXPECT_EQ(fr["fade"], e.fade);
        EXPECT_EQ(fr["sprite"], e.sprite);
        sprites += e.sprite;
        rolled += t > 370 && t < 1220;
    }
    EXPECT_GT(sprites, 20);
    EXPECT_GT(rolled, 500);
    // It starts at tick 0 and ends after the first frame at 1830 or more.
    EXPECT_LE(s.frames.front()["t"], 1);
    EXPECT_GE(s.frames.back()["t"], 1830);
    EXPECT_LT(s.frames[s.frames.size() - 2]["t"], 1830);
    EXPECT_TRUE(s.cue_waits.empty());
}

TEST(RockBandRun, EachFrameDrawsWithItsParametersOntoTheScreen) {
    step();
    EXPECT_TRUE(g.block_faults.empty()) << g.block_faults.front();
    EXPECT_GT(g.screens_checked, 10);
    EXPECT_EQ(g.screen_mismatches, 0);
    EXPECT_GT(g.sprite_frames_checked, 5);
    EXPECT_EQ(g.sprite_mismatches, 0);
    // The map's first 32,768 bytes are the flat ground; the sky half has
    // none of the ground's colour and its stars.
    EXPECT_EQ(g.ground_not_48, 0);
    EXPECT_EQ(g.sky_48, 0);
    EXPECT_GT(g.sky_stars, 200);
}

TEST(RockBandRun, TheSecondSongStartsAgainFromItsBeginningAtFullVolume) {
    const RecordedStep& s = step();
    EXPECT_EQ(g.volume_at_first_frame, 255);
    EXPECT_LT(g.position_at_first_frame, 0x0100);  // order 0
    ASSERT_FALSE(s.events.empty());
    EXPECT_EQ(s.events.front().key, "restart");
    EXPECT_EQ(s.events.front().value, 255);
    // At the end the song has played on to its order 8.
    EXPECT_EQ(s.frames.back().position >> 8, 8);
}

TEST(RockBandRun, ThePaletteFadesInAndOutByTheFrameFactors) {
    step();
    ASSERT_FALSE(g.dacs.empty());
    int full = 0, last = 0;
    for (const auto& [t, dac] : g.dacs) {
        const int fade = expected_at(t).fade;
        for (size_t i = 0; i < 768; ++i) {
            // set_palette_blend from black: c * fade / 256, rounded down.
            ASSERT_EQ(dac[i], uint8_t((ROCK_BAND_PALETTE[i] * fade) >> 8)) << "t " << t << " component " << i;
        }
        full += t == 32;
        last += t >= 1830;
    }
    EXPECT_GE(full, 1);
    EXPECT_EQ(last, 1);
}

}  // namespace
}  // namespace sg
