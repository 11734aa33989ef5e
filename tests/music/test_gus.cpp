// The GF1 device layer at register level: which value goes to which
// register, in which order, as the port observer sees it.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"
#include "gf1_recorder.h"
#include "module_builder.h"
#include "music/gus.h"
#include "music/music.h"
#include "pc/gf1.h"

namespace sg::test {
namespace {

constexpr uint16_t BASE = 0x240;

void expect_events(const std::vector<Gf1Event>& got, const std::vector<Gf1Event>& want) {
    const size_t n = std::max(got.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string g = i < got.size() ? to_string(got[i]) : "(none)";
        const std::string w = i < want.size() ? to_string(want[i]) : "(none)";
        EXPECT_EQ(g, w) << "event " << i;
    }
}

struct VoiceFixture {
    pc::Machine m{::sg::test_support::quiet_machine()};
    ModulePlayer p;
    Gf1Recorder rec{m};
    VoiceFixture() {
        p.gus_base = BASE;
        build_note_freq_table(p.note_freq_table, p.period_numerator);
        ModuleBuilder b(4, 1);
        place_module(m, b.bytes());  // variant 4
        p.module_segment = MODULE_AREA_SEGMENT;
        p.channel_count = 4;
    }
    ChannelState& looping_channel(int ch) {
        ChannelState& c = p.channels[ch];
        c.sample_start = 0x1000;
        c.sample_end = 0x1100;
        c.loop_start = 0x10;
        c.loop_end = 0xFF;
        c.voice_mode = VOICE_MODE_LOOP;
        c.c2_rate = NEUTRAL_C2_RATE;
        c.freq_value = p.note_freq_table[25];  // 12,510: F = 195
        c.volume = 128;
        return c;
    }
};

TEST(GusUpdateVoice, TriggerPastTheSampleEndStartsOnTheLastByte) {
    VoiceFixture f;
    ChannelState& c = f.looping_channel(2);
    c.trigger_offset = 0x200;
    gus_update_voice(f.m, f.p, 2);
    const uint8_t v = 3;
    expect_events(f.rec.events(BASE),
                  {w8(v, 0x00, 0x03), delay(),
                   w16(v, 0x0A, 0x10FF >> 7), delay(), w16(v, 0x0B, (0x10FF & 0x7F) << 9), delay(),
                   w16(v, 0x04, 0x10FF >> 7), delay(), w16(v, 0x05, (0x10FF & 0x7F) << 9), delay(),
                   w16(v, 0x02, 0x1010 >> 7), delay(), w16(v, 0x03, (0x1010 & 0x7F) << 9), delay(),
                   w8(v, 0x00, 0x08),
                   w16(v, 0x01, 195), delay(),
                   // volume 128 at master 255: index 127, E700h, ramped up from 1400h
                   w8(v, 0x0D, 0x03), w8(v, 0x07, 0x14), w8(v, 0x08, 0xE7), w8(v, 0x0D, 0x00)});
    EXPECT_EQ(c.trigger_offset, NO_TRIGGER);
    EXPECT_EQ(c.last_gus_volume, 0xE700);
}

TEST(GusUpdateVoice, OneShotSampleEndsOnItsLastByteAndKeepsTheLoopStart) {
    for (uint8_t mode : {VOICE_MODE_ONCE, VOICE_MODE_BIDIRECTIONAL}) {
        VoiceFixture f;
        ChannelState& c = f.looping_channel(0);
        c.voice_mode = mode;
        c.trigger_offset = 0x80;
        c.last_gus_volume = 0xE700;
        gus_update_voice(f.m, f.p, 0);
        expect_events(f.rec.events(BASE),
                      {w8(1, 0x00, 0x03), delay(), w16(1, 0x0A, 0x1080 >> 7), delay(), w16(1, 0x0B, 0), delay(),
                       w16(1, 0x04, 0x10FF >> 7), delay(), w16(1, 0x05, (0x10FF & 0x7F) << 9), delay(),
                       w8(1, 0x00, 0x00), w16(1, 0x01, 195), delay(), w8(1, 0x0D, 0x03)});
    }
}

TEST(GusUpdateVoice, PendingPanIsReadBackThenWritten) {
    VoiceFixture f;
    ChannelState& c = f.looping_channel(1);
    c.pan_pending = 5;
    c.last_gus_volume = 0xE700;
    gus_update_voice(f.m, f.p, 1);
    expect_events(f.rec.events(BASE), {w16(2, 0x01, 195), delay(), r8(2, 0x8C), delay(), w8(2, 0x0C, 5),
                                       w8(2, 0x0D, 0x03)});
    EXPECT_EQ(c.pan_pending, NO_PAN);
    EXPECT_EQ(c.pan_seen, 0xFF);  // nothing answers at 240h on this machine
}

TEST(GusUpdateVoice, SilentChannelRampsToTheQuietestLevelThenWritesZero) {
    VoiceFixture f;
    ChannelState& c = f.looping_channel(0);
    c.volume = 0;
    gus_update_voice(f.m, f.p, 0);
    expect_events(f.rec.events(BASE), {w16(1, 0x01, 195), delay(), w8(1, 0x0D, 0x03), w8(1, 0x07, 0x0A),
                                       w8(1, 0x08, 0x14), w8(1, 0x0D, 0x40)});
    for (int tick = 0; tick < 3; ++tick) {
        f.rec.clear();
        gus_update_voice(f.m, f.p, 0);
        expect_events(f.rec.events(BASE), {w16(1, 0x01, 195), delay(), w16(1, 0x09, 0)});
    }
}

TEST(GusUpdateVoice, MasterVolumeZeroRampsEveryChannelDownAndSilencesTheQuietOnes) {
    VoiceFixture f;
    f.looping_channel(0).last_gus_volume = 0xE700;  // volume 128
    ChannelState& quiet = f.looping_channel(1);
    quiet.volume = 0;
    quiet.last_gus_volume = 0xE700;
    f.p.master_volume = 0;
    gus_update_voice(f.m, f.p, 0);
    gus_update_voice(f.m, f.p, 1);
    expect_events(f.rec.events(BASE),
                  {w16(1, 0x01, 195), delay(), w8(1, 0x0D, 3), w8(1, 0x07, 0x0A), w8(1, 0x08, 0xE7), w8(1, 0x0D, 0x40),
                   w16(2, 0x01, 195), delay(), w8(2, 0x0D, 3), w8(2, 0x07, 0x0A), w8(2, 0x08, 0xE7), w8(2, 0x0D, 0x40)});
    f.rec.clear();
    gus_update_voice(f.m, f.p, 0);
    gus_update_voice(f.m, f.p, 1);
    expect_events(f.rec.events(BASE), {w16(1, 0x01, 195), delay(), w8(1, 0x0D, 3),  // at 0A00h already
                                       w16(2, 0x01, 195), delay(), w16(2, 0x09, 0)});
}

TEST(GusUpdateVoice, FrequencyControlByVariant) {
    struct Case {
        uint8_t variant;
        uint16_t c2_rate;
        uint32_t freq;
        uint16_t expected;
    };
    const Case cases[] = {
        {4, 8363, 12'510, 195},
        {4, 8413, 12'510, uint16_t((uint64_t(8413) * 12'510 / 8363) >> 6)},
        {0, 16'726, 252'188, uint16_t((uint64_t(16'726) * 252'188 / 8363) >> 6)},  // wraps to 16 bits
        {2, 0x0140, 12'510, uint16_t((12'510 >> 6) + (0x140 >> 6))},
        {2, 0xFF80, 12'510, uint16_t((12'510 >> 6) - 2)},  // -128 >> 6 = -2
    };
    for (const Case& c : cases) {
        ChannelState ch;
        ch.c2_rate = c.c2_rate;
        ch.freq_value = c.freq;
        EXPECT_EQ(gus_frequency_control(ModulePlayer{}, ch, c.variant), c.expected) << int(c.variant);
    }
}

TEST(GusRampDown, FadesAPendingNoteUnlessAPanChangeIsClose) {
    struct Case {
        uint32_t trigger;
        uint8_t pan_pending, pan_seen;
        uint16_t last;
        bool fades;
        bool writes_bound_only;
    };
    const Case cases[] = {
        {0, NO_PAN, 0, 0xE700, true, false},
        {NO_TRIGGER, NO_PAN, 0, 0xE700, false, false},
        {0, 7, 5, 0xE700, false, false},  // |5 - 7| < 5: restarted without a fade
        {0, 7, 3, 0xE700, false, false},  // |3 - 7| = 4
        {0, 3, 7, 0xE700, false, false},
        {0, 8, 3, 0xE700, true, false},   // 5 apart: fades
        {0, 2, 0xFF, 0xE700, true, false},
        {0, NO_PAN, 0, 0x0A00, true, true},
    };
    for (const Case& c : cases) {
        VoiceFixture f;
        ChannelState& ch = f.looping_channel(3);
        ch.trigger_offset = c.trigger;
        ch.pan_pending = c.pan_pending;
        ch.pan_seen = c.pan_seen;
        ch.last_gus_volume = c.last;
        gus_ramp_down(f.m, f.p, 3);
        if (!c.fades) {
            EXPECT_TRUE(f.rec.events(BASE).empty());
            continue;
        }
        if (c.writes_bound_only)
            expect_events(f.rec.events(BASE), {w8(4, 0x0D, 3), w8(4, 0x07, 0x0A)});
        else
            expect_events(f.rec.events(BASE), {w8(4, 0x0D, 3), w8(4, 0x07, 0x0A), w8(4, 0x08, 0xE7), w8(4, 0x0D, 0x40)});
        EXPECT_EQ(ch.last_gus_volume, 0x0A00);
    }
}

TEST(GusProbe, ResetsPokesAndPeeksThenLeavesTheCardInReset) {
    VoiceFixture f;
    EXPECT_FALSE(gus_probe_port(f.m, f.p));  // no card on this machine
    expect_events(f.rec.events(BASE, true),
                  {w8(0, 0x4C, 0), delay(), delay(), w8(0, 0x4C, 1), delay(), delay(),
                   w16(0, 0x43, 0), w8(0, 0x44, 0),
                   w16(0, 0x43, 0), w8(0, 0x44, 1),
                   w16(0, 0x43, 0), w8(0, 0x44, 0),  // the peek
                   w16(0, 0x43, 0), w8(0, 0x44, 0),
                   w8(0, 0x4C, 0)});
    // The DRAM bytes: AAh at 0, 55h at 10000h, then 0 at 0 again.
    std::vector<std::pair<uint16_t, uint16_t>> dram_writes;
    for (const auto& a : f.rec.raw())
        if (a.port == BASE + GUS_DRAM_DATA) dram_writes.push_back({a.write, a.value});
    EXPECT_EQ(dram_writes, (std::vector<std::pair<uint16_t, uint16_t>>{
                               {1, 0xAA}, {0, 0xFF}, {1, 0x55}, {0, 0xFF}, {0, 0xFF}, {1, 0x00}, {0, 0xFF}}));
}

TEST(GusFindBase, TriesEveryBaseAndLeaves270hWhenNoneAnswers) {
    VoiceFixture f;
    EXPECT_FALSE(gus_find_base(f.m, f.p));
    EXPECT_EQ(f.p.gus_base, GUS_BASE_NOT_FOUND);
    std::vector<uint16_t> reset_ports;  // bases in the order their reset register was first selected
    for (const auto& a : f.rec.raw()) {
        const uint16_t base = uint16_t(a.port - GUS_REGISTER_SELECT);
        if (a.write && a.value == GF1_RESET && std::find(reset_ports.begin(), reset_ports.end(), base) == reset_ports.end())
            reset_ports.push_back(base);
    }
    EXPECT_EQ(reset_ports, (std::vector<uint16_t>{0x210, 0x220, 0x230, 0x240, 0x250, 0x260}));
}

TEST(GusInit, RunsTheCardAndStopsEveryVoice) {
    VoiceFixture f;
    gus_init(f.m, f.p);
    std::vector<Gf1Event> want = {w8(0, 0x4C, 1), delay(), w8(0, 0x4C, 7), w8(0, 0x0E, 0xCD)};
    for (uint8_t v = 0; v < 32; ++v) {
        want.push_back(w16(v, 0x09, 0));
        want.push_back(w8(v, 0x00, 3));
        want.push_back(w8(v, 0x0D, 3));
    }
    expect_events(f.rec.events(BASE), want);
}

TEST(GusUpload, EachSampleAndACopyOfItsLastByteReachDram) {
    pc::Machine m(::sg::test_support::quiet_machine());
    ModulePlayer p;
    ModuleBuilder b(2, 3);
    b.add_sample({1, 2, 3, 4, 5}, 64);
    b.instruments.push_back(InstrumentRecord{});  // an empty record between two samples
    b.samples.push_back({});
    b.add_sample({0x80, 0x7F, 0x10}, 64);
    b.instruments.back().sample_start = 0x20000;  // a DRAM address above 64 KB
    b.instruments.back().sample_end = 0x20003;
    place_module(m, b.bytes());
    Gf1Recorder rec(m);
    EXPECT_EQ(music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT).result, MUSIC_DONE);
    // Skip what the probe poked; keep what the upload wrote.
    std::map<uint32_t, uint8_t> dram = rec.dram(p.gus_base);
    const std::map<uint32_t, uint8_t> expected_part = {
        {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 5},
        {0x20000, 0x80}, {0x20001, 0x7F}, {0x20002, 0x10}, {0x20003, 0x10},
    };
    for (auto [address, value] : expected_part) {
        ASSERT_TRUE(dram.count(address)) << std::hex << address;
        EXPECT_EQ(dram[address], value) << std::hex << address;
    }
    // Nothing else but what a probe at this base pokes (10000h).
    for (auto [address, value] : dram)
        EXPECT_TRUE(expected_part.count(address) || address == 0x10000) << std::hex << address;
}

}  // namespace
}  // namespace sg::test

namespace sg::test {
namespace {

TEST(GusUploadOnTheCard, FindsTheCardAndItsDramHoldsEverySampleWithItsCopiedByte) {
    pc::MachineSettings s;
    s.gus_present = true;
    s.gus_base = 0x250;
    pc::Machine m(s);
    ModulePlayer p;
    ModuleBuilder b(2, 1);
    std::vector<uint8_t> first(3000), second(777);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 13 + 1);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(200 - i);
    b.add_sample(first, 64);
    b.instruments.push_back(InstrumentRecord{});
    b.samples.push_back({});
    b.add_sample(second, 64);
    place_module(m, b.bytes());
    EXPECT_EQ(music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT).result, MUSIC_DONE);
    EXPECT_EQ(p.gus_base, 0x250);
    const pc::Gf1& card = *m.gf1();
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(card.dram_byte(uint32_t(i)), first[i]) << i;
    EXPECT_EQ(card.dram_byte(3000), first.back());
    const uint32_t start = 3002;  // the next sample_start is the previous sample_end + 2
    for (size_t i = 0; i < second.size(); ++i) ASSERT_EQ(card.dram_byte(start + uint32_t(i)), second[i]) << i;
    EXPECT_EQ(card.dram_byte(start + 777), second.back());
}

}  // namespace
}  // namespace sg::test
