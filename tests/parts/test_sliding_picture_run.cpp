// The sliding picture as it runs in the built show: the slide table's and
// the display start's rules, each pass's start line and palette against their
// rules, the picture in the planes, the 64 object frames in the frame
// store (rendered with the part's parameters, one full turn, their last
// row empty, lit from colour C0h), the two cues, and the black end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine3d/engine3d.h"
#include "program/memory_map.h"
#include "parts/run_sequence.h"
#include "parts/sliding_picture.h"
#include "pc/vga.h"
#include "show/frame_store.h"
#include "support/quiet_machine.h"
#include "support/show_recorder.h"
#include "video/vga_services.h"

namespace sg {
namespace {

using test_support::RecordedFrame;
using test_support::RecordedStep;

constexpr int SLIDING_STEP = 10;
constexpr uint32_t PLANE_PICTURE_BYTES = 32'000;  // 400 lines of 80 bytes

struct Seen {
    long plane_mismatches = -1;           // the planes against the picture at the first pass
    long tail_not_black = -1;             // plane bytes from 32,000 on, at the first pass
    std::vector<std::string> start_faults;  // passes whose CRTC start was not their line's
    std::vector<std::string> dac_faults;    // passes whose DAC was not their blend
    std::vector<std::vector<uint8_t>> frames;  // the frame store's 64 frames at the first pass out
    long frame_copy_mismatches = 0;       // frame store frame i against buffer 0x86BF after frame i
    std::vector<std::string> rerender_faults;
    std::vector<uint8_t> sprite_at_start, sprite_at_end;
    bool black_at_end = false;
    uint16_t start_at_end = 0;
};
Seen g;

int distance_of(int t) { return slide_table[size_t(t % 128)] * 400 / 128; }

// Frame i rendered afresh on a machine of its own from the object the part
// loaded, with the parameters the part's table gives for that frame.
std::vector<uint8_t> rerendered(pc::Machine& live, int i) {
    pc::Machine m(test_support::quiet_machine());
    const auto object = live.buffer(WORK_BUFFER_0);
    std::copy(object.begin(), object.end(), m.buffer(WORK_BUFFER_0).begin());
    const uint32_t block = pc::Machine::paragraph_linear(SLIDING_PICTURE_PARAMS_PARAGRAPH);
    engine3d::clear_param_blocks(m, block);
    engine3d::TransformParams tp(m, block);
    engine3d::RenderParams rp(m, tp.render_params_linear());
    tp.set_flags(0xFE);
    tp.set_rot_z(0xC000);
    tp.set_rot_y(0xC000);
    tp.set_rot_x(uint16_t(((4 * i) % 256) * 256));
    tp.set_offset(0, 44, 50);
    tp.set_centre_x(108);
    tp.set_centre_y(107);
    tp.set_scale(100);
    tp.set_source(WORK_BUFFER_0);
    tp.set_dest(WORK_BUFFER_2);
    tp.set_view_distance(500);
    rp.set_flags(0x10);
    rp.set_frame(WORK_BUFFER_4);
    rp.set_map_object(WORK_BUFFER_0);
    rp.set_object(WORK_BUFFER_2);
    rp.set_shade_range(0x80);
    rp.set_colour_base(0xC0);
    rp.set_depth_range(285);
    rp.set_frame_width(13);
    rp.set_frame_height(199);
    engine3d::transform_object(m, block);
    engine3d::render_object(m, rp.linear());
    const auto out = m.buffer(WORK_BUFFER_4).first(RENDERED_FRAME_BYTES);
    return {out.begin(), out.end()};
}

const bool hooks_added = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t index) {
    if (f.step != SLIDING_STEP) return;
    pc::Machine& m = demo.m;
    const pc::Vga& vga = m.vga();
    const uint32_t store = demo.driver.xms.linear_base;
    const int phase = f["phase"];
    if (index == 0) {
        // The picture in the planes as rows 0..399, the rest of each plane black.
        const auto picture = m.ram(pc::Machine::paragraph_linear(WORK_BUFFER_0), 128'000);
        g.plane_mismatches = g.tail_not_black = 0;
        for (uint32_t r = 0; r < 400; ++r)
            for (uint32_t j = 0; j < 80; ++j)
                for (int p = 0; p < 4; ++p)
                    g.plane_mismatches += vga.plane_byte(p, uint16_t(r * 80 + j)) != picture[r * 320 + 4 * j + uint32_t(p)];
        for (uint32_t o = PLANE_PICTURE_BYTES; o < 65536; ++o)
            for (int p = 0; p < 4; ++p) g.tail_not_black += vga.plane_byte(p, uint16_t(o)) != 0;
        const auto slot = m.ram(store + XMS_SPRITE, SPRITE_SLOT_BYTES);
        g.sprite_at_start.assign(slot.begin(), slot.end());
    }
    if (phase == 1 || phase == 3) {
        const int t = f["t"];
        const int line = phase == 1 ? 400 - distance_of(t) : distance_of(t) - 400;
        const uint16_t want = uint16_t(line * 80);
        if (f["line"] != line || vga.start_address() != want)
            g.start_faults.push_back("phase " + std::to_string(phase) + " t " + std::to_string(t) + ": line " +
                                     std::to_string(f["line"]) + ", start " + std::to_string(vga.start_address()));
        const int fade = std::min(256, phase == 1 ? 4 * t : 4 * (t - 64));
        if (f["fade"] != fade) g.dac_faults.push_back("t " + std::to_string(t) + ": fade " + std::to_string(f["fade"]));
        if (index % 13 == 0 || fade == 256)
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c) {
                    const int pic = SLIDING_PICTURE_PALETTE[size_t(3 * i + c)];
                    const int want_c = phase == 1 ? (pic * fade) >> 8 : pic + ((-pic * fade) >> 8);
                    if (vga.dac(i)[size_t(c)] != want_c) {
                        g.dac_faults.push_back("phase " + std::to_string(phase) + " t " + std::to_string(t) +
                                               ": colour " + std::to_string(i));
                        i = 256;
                        break;
                    }
                }
        if (phase == 3 && g.frames.empty())
            for (int i = 0; i < RENDERED_FRAME_COUNT; ++i) {
                const auto fr = m.ram(store + rendered_frame_offset(i), RENDERED_FRAME_BYTES);
                g.frames.emplace_back(fr.begin(), fr.end());
            }
        if (phase == 3) {
            bool black = true;
            for (int i = 0; i < 256 && black; ++i) black = vga.dac(i) == std::array<uint8_t, 3>{0, 0, 0};
            g.black_at_end = black;
            g.start_at_end = vga.start_address();
            const auto slot = m.ram(store + XMS_SPRITE, SPRITE_SLOT_BYTES);
            g.sprite_at_end.assign(slot.begin(), slot.end());
        }
    }
    if (phase == 2) {
        const int i = f["frame"];
        const auto fr = m.ram(store + rendered_frame_offset(i), RENDERED_FRAME_BYTES);
        const auto work = m.buffer(WORK_BUFFER_4);
        for (uint32_t b = 0; b < RENDERED_FRAME_BYTES; ++b) g.frame_copy_mismatches += fr[b] != work[b];
        if (i == 0 || i == 21 || i == 63) {
            const std::vector<uint8_t> want = rerendered(m, i);
            if (!std::equal(want.begin(), want.end(), fr.begin())) g.rerender_faults.push_back(std::to_string(i));
        }
    }
});

const RecordedStep& step() {
    const RecordedStep* s = test_support::shared_show(int(run_sequence().size())).step(SLIDING_STEP);
    if (!s) throw std::runtime_error("the sliding picture did not run");
    return *s;
}

TEST(SlidingPicture, TheSlidesStopFourLinesShortAndNegativeLinesWrapInThePlane) {
    EXPECT_EQ(slide_table[64], 127);
    EXPECT_EQ(slide_distance(64), 396);
    const struct {
        uint16_t t;
        int in, out;
    } lines[] = {{0, 400, -400}, {1, 391, -391}, {32, 119, -119}, {64, 4, -4}, {96, 119, -119}, {127, 391, -391},
                 {128, 400, -400}};
    for (const auto& c : lines) {
        EXPECT_EQ(slide_in_line(c.t), c.in) << c.t;
        EXPECT_EQ(slide_out_line(c.t), c.out) << c.t;
    }
    // The start address is the line times 80 modulo 65,536: every line of
    // the slide-out starts in the black below the picture's 32,000 bytes.
    pc::Machine m(test_support::quiet_machine());
    set_unchained_mode(m);
    for (int line : {400, 4, -4, -119, -391, -400}) {
        set_display_start(m, display_start_x16(line));
        EXPECT_EQ(m.vga().start_address(), uint16_t(line * 80)) << line;
        if (line < 0) {
            EXPECT_GE(m.vga().start_address(), PLANE_PICTURE_BYTES) << line;
        }
    }
    // The fades end on the full palette and on black, also after a skipped tick.
    EXPECT_EQ(slide_in_fade(64), 256);
    EXPECT_EQ(slide_in_fade(66), 256);
    EXPECT_EQ(slide_out_fade(64), 0);
    EXPECT_EQ(slide_out_fade(128), 256);
    EXPECT_EQ(slide_out_fade(130), 256);
    EXPECT_EQ(object_frame_rot_x(0), 0);
    EXPECT_EQ(object_frame_rot_x(63), 0xFC00);
    EXPECT_EQ(object_frame_rot_x(64), 0);  // one full turn: frame 64 would be frame 0
}

TEST(SlidingPictureRun, SlidesInAtOrder9RendersAndSlidesOutAtOrder13) {
    const RecordedStep& s = step();
    ASSERT_EQ(s.cue_waits.size(), 2u);
    EXPECT_EQ(s.cue_waits[0].first, SLIDE_IN_CUE);
    EXPECT_EQ(s.cue_waits[1].first, SLIDE_OUT_CUE);
    // Phases in order: passes in, the 64 frames, passes out.
    std::vector<int> phases;
    int frames = 0;
    for (const RecordedFrame& f : s.frames) {
        if (phases.empty() || phases.back() != f["phase"]) phases.push_back(f["phase"]);
        if (f["phase"] == 2) {
            EXPECT_EQ(f["frame"], frames);
            EXPECT_EQ(f["rot_x"], ((4 * frames) % 256) * 256);
            ++frames;
        }
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(frames, 64);
    // Each slide's passes: ticks rising, the last the first at its end tick.
    for (int phase : {1, 3}) {
        std::vector<int> t;
        for (const RecordedFrame& f : s.frames)
            if (f["phase"] == phase) t.push_back(f["t"]);
        ASSERT_GT(t.size(), 64u);
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
        const int end = phase == 1 ? 64 : 128;
        EXPECT_EQ(t.front(), phase == 1 ? 0 : 64);
        EXPECT_EQ(t.back(), end);
        EXPECT_LT(t[t.size() - 2], end);
    }
    for (const RecordedFrame& f : s.frames)
        if (f["phase"] == 1) {
            EXPECT_GE(f.position, SLIDE_IN_CUE);
        } else if (f["phase"] == 3) {
            EXPECT_GE(f.position, SLIDE_OUT_CUE);
        }
    EXPECT_TRUE(g.start_faults.empty()) << g.start_faults.front();
    EXPECT_TRUE(g.dac_faults.empty()) << g.dac_faults.front();
    EXPECT_EQ(g.plane_mismatches, 0);
    EXPECT_EQ(g.tail_not_black, 0);
    EXPECT_TRUE(g.black_at_end);
    EXPECT_EQ(g.start_at_end, uint16_t(-400 * 80));
}

TEST(SlidingPictureRun, TheObjectFramesMakeOneTurnLitFromC0WithTheirLastRowEmpty) {
    step();
    EXPECT_EQ(g.frame_copy_mismatches, 0);
    EXPECT_TRUE(g.rerender_faults.empty()) << "frame " << g.rerender_faults.front();
    ASSERT_EQ(g.frames.size(), 64u);
    auto difference = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        long d = 0;
        for (size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
        return d;
    };
    long most_between_neighbours = 0;
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& fr = g.frames[size_t(i)];
        long lit = 0, outside_ramp = 0, last_row = 0, on_edge = 0;
        for (int y = 0; y < OBJECT_FRAME_HEIGHT; ++y)
            for (int x = 0; x < OBJECT_FRAME_WIDTH; ++x) {
                const uint8_t c = fr[size_t(y * OBJECT_FRAME_WIDTH + x)];
                if (!c) continue;
                ++lit;
                outside_ramp += c < OBJECT_COLOUR_BASE;
                last_row += y == OBJECT_FRAME_HEIGHT - 1;
                on_edge += x == 0 || x == OBJECT_FRAME_WIDTH - 1 || y == 0 || y == OBJECT_FRAME_HEIGHT - 2;
            }
        EXPECT_GT(lit, 5'000);
        EXPECT_EQ(outside_ramp, 0);
        EXPECT_EQ(last_row, 0);
        EXPECT_EQ(on_edge, 0);  // the whole object inside the frame
        if (i < 63) most_between_neighbours = std::max(most_between_neighbours, difference(fr, g.frames[size_t(i + 1)]));
    }
    // Frame 63 steps to frame 0 as any frame steps to the next.
    const long wrap = difference(g.frames[63], g.frames[0]);
    EXPECT_GT(wrap, 0);
    EXPECT_LE(wrap, most_between_neighbours);
    // The frames end where the sprite slot begins, which keeps its sprite.
    EXPECT_FALSE(g.sprite_at_start.empty());
    EXPECT_EQ(g.sprite_at_end, g.sprite_at_start);
}

}  // namespace
}  // namespace sg
