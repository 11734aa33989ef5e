// The tracker export, checked against an independent player: libxmp loads the
// exported files, and its timeline of (order, row, tick) must agree with our
// sequencer's tick for tick.
#include <gtest/gtest.h>

#include <xmp.h>

#include <memory>
#include <tuple>

#include "module_builder.h"
#include "music/s3m_writer.h"
#include "music/xm_writer.h"

namespace sg::test {
namespace {

using tools::ExportedSong;
using tools::export_s3m;
using tools::export_xm;
using tools::s3m_note;

using Timeline = std::vector<std::tuple<int, int, int>>;  // order entry, row, tick of the row

// Our sequencer's timeline from the tick that reads the first row. The tick
// counts from the row's reading through the repeats of a pattern delay, as a
// tracker counts the frames of a delayed row.
Timeline our_timeline(const ModuleBuilder& b, int ticks) {
    SequencerFixture f(b);
    Timeline out;
    int order = -1, row = -1, tick = 0;
    while (int(out.size()) < ticks) {
        const bool reads = f.p.row_countdown == 1 && f.p.pattern_delay == NO_PATTERN_DELAY;
        if (reads) {
            order = f.p.order_pos;
            row = f.row();
            tick = 0;
        } else {
            ++tick;
        }
        f.step();
        if (order >= 0) out.emplace_back(order, row, tick);
    }
    return out;
}

struct XmpDeleter {
    void operator()(xmp_context c) const {
        xmp_end_player(c);
        xmp_release_module(c);
        xmp_free_context(c);
    }
};
using XmpContext = std::unique_ptr<std::remove_pointer_t<xmp_context>, XmpDeleter>;

XmpContext load_into_xmp(const std::vector<uint8_t>& file) {
    xmp_context c = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(c, file.data(), long(file.size())), 0);
    EXPECT_EQ(xmp_start_player(c, 44'100, 0), 0);
    return XmpContext(c);
}

Timeline xmp_timeline(const std::vector<uint8_t>& file, int ticks) {
    XmpContext c = load_into_xmp(file);
    Timeline out;
    xmp_frame_info fi{};
    while (int(out.size()) < ticks) {
        if (xmp_play_frame(c.get()) != 0) break;
        xmp_get_frame_info(c.get(), &fi);
        out.emplace_back(fi.pos, fi.row, fi.frame);
    }
    return out;
}

// Where the formats differ, the export bridges them and this test checks the
// bridge: B p continues at entry p + 1 here (the jump order goes through
// next_order), so the file says B p + 1; a pattern loop end met before any
// loop start goes back to row 0 here, while the trackers keep the start of an
// earlier loop, so the file gets an explicit loop start on row 0. Two
// differences no file can bridge are kept out of the song: speed 0 (the song
// stands still here, the trackers ignore it) and a pattern delay on the row
// of a pattern break (here the delay's end moves one row past the break
// target).
//
// A song that moves by every flow effect: speed and tempo, pattern loop,
// pattern delay, pattern break into the next entry, position jump (B p
// continues at entry p + 1 here, B p + 1 in the file), a loop without its
// start, speed 1, and a break on the last entry that wraps to entry 0.
ModuleBuilder flow_song() {
    ModuleBuilder b(4, 3);
    b.orders = {0, 1, 2, 2};
    b.add_sample(std::vector<uint8_t>(200, 0x20), 128, VOICE_MODE_LOOP, 0, 199);
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 64; r += 4) b.put(p, r, 3, uint8_t(25 + r % 12), 1);
    b.effect(0, 0, 0, 0x0F, 4);
    b.effect(0, 0, 1, 0x0F, 0x8C);  // tempo 140
    b.effect(0, 2, 0, 0x0E, 0x60);
    b.effect(0, 4, 0, 0x0E, 0x62);
    b.effect(0, 6, 2, 0x0E, 0xE1);
    b.effect(0, 8, 1, 0x0D, 0x10);  // entry 1, row 10
    b.effect(1, 12, 0, 0x0F, 3);
    b.effect(1, 14, 2, 0x0B, 0x02);  // to entry 3
    b.effect(2, 5, 0, 0x0E, 0x61);   // back to row 0 once
    b.effect(2, 10, 1, 0x0F, 1);
    b.effect(2, 12, 1, 0x0F, 5);
    b.effect(2, 13, 0, 0x0E, 0xE2);
    b.effect(2, 20, 2, 0x0D, 0x00);  // on the last entry: entry 0, row 0
    return b;
}

TEST(ExportS3m, FlowEffectsGiveLibxmpsTimelineTickForTick) {
    const ModuleBuilder b = flow_song();
    const std::vector<uint8_t> bytes = b.bytes();
    const ExportedSong s3m = export_s3m(ModuleImage(bytes), "flow");
    const int ticks = 700;
    const Timeline ours = our_timeline(b, ticks);
    const Timeline theirs = xmp_timeline(s3m.bytes, ticks);
    ASSERT_EQ(theirs.size(), size_t(ticks));
    for (int i = 0; i < ticks; ++i) {
        ASSERT_EQ(ours[size_t(i)], theirs[size_t(i)])
            << "tick " << i << ": ours " << std::get<0>(ours[size_t(i)]) << "/" << std::get<1>(ours[size_t(i)])
            << "/" << std::get<2>(ours[size_t(i)]) << ", libxmp " << std::get<0>(theirs[size_t(i)]) << "/"
            << std::get<1>(theirs[size_t(i)]) << "/" << std::get<2>(theirs[size_t(i)]);
    }
    // The timeline went round: entry 3's break came back to entry 0.
    int wraps = 0;
    for (size_t i = 1; i < ours.size(); ++i)
        if (std::get<0>(ours[i]) < std::get<0>(ours[i - 1])) ++wraps;
    EXPECT_GE(wraps, 1);
}

TEST(ExportS3m, KeepsRatesPansAndSamples) {
    ModuleBuilder b(3, 1);
    b.pans = {5, 10, 0};
    std::vector<uint8_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
    b.add_sample(ramp, 255, VOICE_MODE_LOOP, 10, 250, 8280);
    b.add_sample({1, 2, 3}, 128, VOICE_MODE_ONCE, 0, 0, 8413);
    b.put(0, 0, 0, 25, 1);
    b.put(0, 1, 1, 37, 2, 0x0C, 64);
    const std::vector<uint8_t> bytes = b.bytes();
    const ExportedSong s3m = export_s3m(ModuleImage(bytes), "song");
    // The file itself: rates and the pan table as written.
    const auto& f = s3m.bytes;
    ASSERT_GT(f.size(), 0x60u);
    EXPECT_EQ(std::string(f.begin() + 44, f.begin() + 48), "SCRM");
    EXPECT_EQ(f[42], 2);  // unsigned samples
    const size_t orders = size_t(f[32] | f[33] << 8), instruments = size_t(f[34] | f[35] << 8);
    const size_t patterns = size_t(f[36] | f[37] << 8);
    EXPECT_EQ(instruments, 2u);
    const size_t pan_table = 0x60 + orders + 2 * instruments + 2 * patterns;
    EXPECT_EQ(f[pan_table + 0], 0x25);
    EXPECT_EQ(f[pan_table + 1], 0x2A);
    EXPECT_EQ(f[pan_table + 2], 0x20);
    const size_t ins1 = size_t(f[0x60 + orders] | f[0x61 + orders] << 8) * 16;
    const size_t ins2 = size_t(f[0x62 + orders] | f[0x63 + orders] << 8) * 16;
    auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
    EXPECT_EQ(u32(ins1 + 32), 8280u);
    EXPECT_EQ(u32(ins2 + 32), 8413u);
    EXPECT_EQ(u32(ins1 + 16), 300u);
    EXPECT_EQ(u32(ins1 + 20), 10u);
    EXPECT_EQ(u32(ins1 + 24), 250u);
    EXPECT_EQ(f[ins1 + 28], 64);
    EXPECT_EQ(f[ins2 + 28], 32);
    const size_t data1 = (size_t(f[ins1 + 13]) << 16 | f[ins1 + 14] | f[ins1 + 15] << 8) * 16;
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(f[data1 + i], uint8_t(ramp[i] ^ 0x80)) << i;
    EXPECT_TRUE(s3m.approximations.empty());

    // And as libxmp reads it.
    XmpContext c = load_into_xmp(s3m.bytes);
    xmp_module_info mi{};
    xmp_get_module_info(c.get(), &mi);
    ASSERT_NE(mi.mod, nullptr);
    EXPECT_EQ(mi.mod->chn, 3);
    EXPECT_EQ(mi.mod->ins, 2);
    EXPECT_LT(mi.mod->xxc[0].pan, 128);
    EXPECT_GT(mi.mod->xxc[1].pan, 128);
    EXPECT_LT(mi.mod->xxc[2].pan, mi.mod->xxc[0].pan);
    EXPECT_EQ(mi.mod->xxs[0].len, 300);
    EXPECT_EQ(mi.mod->xxs[0].lps, 10);
    EXPECT_EQ(mi.mod->xxs[0].lpe, 250);
    // C-4 with the 8280 Hz sample sits a little below the 8413 Hz one.
    const auto pitch = [&](int i) { return mi.mod->xxi[i].sub[0].xpo * 128 + mi.mod->xxi[i].sub[0].fin; };
    EXPECT_LT(pitch(0), 0);
    EXPECT_GT(pitch(1), 0);
}

TEST(ExportXm, LoadsWithItsPatternsInstrumentsAndOrders) {
    const ModuleBuilder b = flow_song();
    const std::vector<uint8_t> bytes = b.bytes();
    const ExportedSong xm = export_xm(ModuleImage(bytes), "flow");
    XmpContext c = load_into_xmp(xm.bytes);
    xmp_module_info mi{};
    xmp_get_module_info(c.get(), &mi);
    ASSERT_NE(mi.mod, nullptr);
    EXPECT_EQ(xm.bytes[70] | xm.bytes[71] << 8, 3);  // patterns in the header
    EXPECT_EQ(mi.mod->chn, 4);
    EXPECT_EQ(mi.mod->len, 4);
    EXPECT_EQ(mi.mod->ins, 1);
    EXPECT_EQ(mi.mod->xxs[0].len, 200);
    // The flow is the same as the S3M's up to the tempo units.
    const Timeline ours = our_timeline(b, 400);
    const Timeline theirs = xmp_timeline(xm.bytes, 400);
    ASSERT_EQ(theirs.size(), 400u);
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], theirs[i]) << "tick " << i;
}

TEST(ExportS3m, ZeroFilledModuleGivesALoadableFile) {
    // What the archive holds until the real songs exist.
    const std::vector<uint8_t> zeros(0x1103 + 1 + 384, 0);
    const ExportedSong s3m = export_s3m(ModuleImage(zeros), "zero");
    const ExportedSong xm = export_xm(ModuleImage(zeros), "zero");
    EXPECT_FALSE(s3m.bytes.empty());
    EXPECT_FALSE(xm.bytes.empty());
    XmpContext c = load_into_xmp(s3m.bytes);
}

TEST(ExportS3m, NoteNumbers) {
    EXPECT_EQ(s3m_note(25), 0x40);
    EXPECT_EQ(s3m_note(26), 0x41);
    EXPECT_EQ(s3m_note(37), 0x50);
    EXPECT_EQ(s3m_note(24), 0x3B);
    EXPECT_EQ(s3m_note(1), 0x20);
    EXPECT_EQ(s3m_note(72), 0x7B);
    EXPECT_EQ(s3m_note(73), 0xFF);
    EXPECT_EQ(s3m_note(0), 0xFF);
}

}  // namespace
}  // namespace sg::test
