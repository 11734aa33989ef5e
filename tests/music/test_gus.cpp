// The GF1 device layer at register level: which value goes to which
// register, in which order, as the port observer sees it.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/quiet_machine.h"
#include "gf1_recorder.h"
#include "module_builder.h"
#include "music/gus.h"
#include "music/music.h"
#include "pc/gf1.h"
#include "pc/gf1_registers.h"

namespace sg::test {
namespace {

using namespace pc;  // the card's register names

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
                  {w8(v, GF1_REG_VOICE_CONTROL, 0x03), delay(),
                   w16(v, GF1_REG_CURRENT_HIGH, 0x10FF >> 7), delay(),
                   w16(v, GF1_REG_CURRENT_LOW, (0x10FF & 0x7F) << 9), delay(),
                   w16(v, GF1_REG_END_HIGH, 0x10FF >> 7), delay(),
                   w16(v, GF1_REG_END_LOW, (0x10FF & 0x7F) << 9), delay(),
                   w16(v, GF1_REG_START_HIGH, 0x1010 >> 7), delay(),
                   w16(v, GF1_REG_START_LOW, (0x1010 & 0x7F) << 9), delay(),
                   w8(v, GF1_REG_VOICE_CONTROL, 0x08),
                   w16(v, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                   // volume 128 at master 255: index 127, E700h, ramped up from 1400h
                   w8(v, GF1_REG_VOLUME_CONTROL, 0x03), w8(v, GF1_REG_RAMP_START, 0x14),
                   w8(v, GF1_REG_RAMP_END, 0xE7), w8(v, GF1_REG_VOLUME_CONTROL, 0x00)});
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
                      {w8(1, GF1_REG_VOICE_CONTROL, 0x03), delay(), w16(1, GF1_REG_CURRENT_HIGH, 0x1080 >> 7),
                       delay(), w16(1, GF1_REG_CURRENT_LOW, 0), delay(),
                       w16(1, GF1_REG_END_HIGH, 0x10FF >> 7), delay(),
                       w16(1, GF1_REG_END_LOW, (0x10FF & 0x7F) << 9), delay(),
                       w8(1, GF1_REG_VOICE_CONTROL, 0x00), w16(1, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                       w8(1, GF1_REG_VOLUME_CONTROL, 0x03)});
    }
}

TEST(GusUpdateVoice, PendingPanIsReadBackThenWritten) {
    VoiceFixture f;
    ChannelState& c = f.looping_channel(1);
    c.pan_pending = 5;
    c.last_gus_volume = 0xE700;
    gus_update_voice(f.m, f.p, 1);
    expect_events(f.rec.events(BASE), {w16(2, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                                       r8(2, gf1_read_number(GF1_REG_PAN_POSITION)), delay(),
                                       w8(2, GF1_REG_PAN_POSITION, 5),
                                       w8(2, GF1_REG_VOLUME_CONTROL, 0x03)});
    EXPECT_EQ(c.pan_pending, NO_PAN);
    EXPECT_EQ(c.pan_seen, 0xFF);  // nothing answers at 240h on this machine
}

TEST(GusUpdateVoice, SilentChannelRampsToTheQuietestLevelThenWritesZero) {
    VoiceFixture f;
    ChannelState& c = f.looping_channel(0);
    c.volume = 0;
    gus_update_voice(f.m, f.p, 0);
    expect_events(f.rec.events(BASE), {w16(1, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                                       w8(1, GF1_REG_VOLUME_CONTROL, 0x03), w8(1, GF1_REG_RAMP_START, 0x0A),
                                       w8(1, GF1_REG_RAMP_END, 0x14), w8(1, GF1_REG_VOLUME_CONTROL, 0x40)});
    for (int tick = 0; tick < 3; ++tick) {
        f.rec.clear();
        gus_update_voice(f.m, f.p, 0);
        expect_events(f.rec.events(BASE), {w16(1, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                                           w16(1, GF1_REG_CURRENT_VOLUME, 0)});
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
                  {w16(1, GF1_REG_FREQUENCY_CONTROL, 195), delay(), w8(1, GF1_REG_VOLUME_CONTROL, 3),
                   w8(1, GF1_REG_RAMP_START, 0x0A), w8(1, GF1_REG_RAMP_END, 0xE7),
                   w8(1, GF1_REG_VOLUME_CONTROL, 0x40),
                   w16(2, GF1_REG_FREQUENCY_CONTROL, 195), delay(), w8(2, GF1_REG_VOLUME_CONTROL, 3),
                   w8(2, GF1_REG_RAMP_START, 0x0A), w8(2, GF1_REG_RAMP_END, 0xE7),
                   w8(2, GF1_REG_VOLUME_CONTROL, 0x40)});
    f.rec.clear();
    gus_update_voice(f.m, f.p, 0);
    gus_update_voice(f.m, f.p, 1);
    expect_events(f.rec.events(BASE), {w16(1, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                                       w8(1, GF1_REG_VOLUME_CONTROL, 3),  // at 0A00h already
                                       w16(2, GF1_REG_FREQUENCY_CONTROL, 195), delay(),
                                       w16(2, GF1_REG_CURRENT_VOLUME, 0)});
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
            expect_events(f.rec.events(BASE), {w8(4, GF1_REG_VOLUME_CONTROL, 3), w8(4, GF1_REG_RAMP_START, 0x0A)});
        else
            expect_events(f.rec.events(BASE), {w8(4, GF1_REG_VOLUME_CONTROL, 3),
                                               w8(4, GF1_REG_RAMP_START, 0x0A), w8(4, GF1_REG_RAMP_END, 0xE7),
                                               w8(4, GF1_REG_VOLUME_CONTROL, 0x40)});
        EXPECT_EQ(ch.last_gus_volume, 0x0A00);
    }
}

TEST(GusProbe, ResetsPokesAndPeeksThenLeavesTheCardInReset) {
    VoiceFixture f;
    EXPECT_FALSE(gus_probe_port(f.m, f.p));  // no card on this machine
    expect_events(f.rec.events(BASE, true),
                  {w8(0, GF1_REG_RESET, 0), delay(), delay(), w8(0, GF1_REG_RESET, 1), delay(), delay(),
                   w16(0, GF1_REG_DRAM_LOW, 0), w8(0, GF1_REG_DRAM_HIGH, 0),
                   w16(0, GF1_REG_DRAM_LOW, 0), w8(0, GF1_REG_DRAM_HIGH, 1),
                   w16(0, GF1_REG_DRAM_LOW, 0), w8(0, GF1_REG_DRAM_HIGH, 0),  // the peek
                   w16(0, GF1_REG_DRAM_LOW, 0), w8(0, GF1_REG_DRAM_HIGH, 0),
                   w8(0, GF1_REG_RESET, 0)});
    // The DRAM bytes: AAh at 0, 55h at 10000h, then 0 at 0 again.
    std::vector<std::pair<uint16_t, uint16_t>> dram_writes;
    for (const auto& a : f.rec.raw())
        if (a.port == BASE + GF1_PORT_DRAM_IO) dram_writes.push_back({a.write, a.value});
    EXPECT_EQ(dram_writes, (std::vector<std::pair<uint16_t, uint16_t>>{
                               {1, 0xAA}, {0, 0xFF}, {1, 0x55}, {0, 0xFF}, {0, 0xFF}, {1, 0x00}, {0, 0xFF}}));
}

TEST(GusFindBase, TriesEveryBaseAndLeaves270hWhenNoneAnswers) {
    VoiceFixture f;
    EXPECT_FALSE(gus_find_base(f.m, f.p));
    EXPECT_EQ(f.p.gus_base, GUS_BASE_NOT_FOUND);
    std::vector<uint16_t> reset_ports;  // bases in the order their reset register was first selected
    for (const auto& a : f.rec.raw()) {
        const uint16_t base = uint16_t(a.port - GF1_PORT_REGISTER_SELECT);
        if (a.write && a.value == GF1_REG_RESET &&
            std::find(reset_ports.begin(), reset_ports.end(), base) == reset_ports.end())
            reset_ports.push_back(base);
    }
    EXPECT_EQ(reset_ports, (std::vector<uint16_t>{0x210, 0x220, 0x230, 0x240, 0x250, 0x260}));
}

TEST(GusInit, RunsTheCardAndStopsEveryVoice) {
    VoiceFixture f;
    gus_init(f.m, f.p);
    std::vector<Gf1Event> want = {w8(0, GF1_REG_RESET, 1), delay(), w8(0, GF1_REG_RESET, 7),
                                  w8(0, GF1_REG_ACTIVE_VOICES, 0xCD)};
    for (uint8_t v = 0; v < 32; ++v) {
        want.push_back(w16(v, GF1_REG_CURRENT_VOLUME, 0));
        want.push_back(w8(v, GF1_REG_VOICE_CONTROL, 3));
        want.push_back(w8(v, GF1_REG_VOLUME_CONTROL, 3));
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

namespace sg::test {
namespace {

// What an upload leaves that anyone could see: every DRAM byte, the card's
// register select and DRAM address, the clock and every charge, when the
// host was paced, and what the card played meanwhile.
struct UploadTrace {
    std::vector<uint8_t> dram;
    std::vector<uint8_t> registers;
    uint64_t now = 0;
    uint64_t cpu_cycles = 0;
    uint64_t bus_ns = 0;
    std::vector<uint64_t> paced;
    std::vector<int16_t> played;
    bool operator==(const UploadTrace&) const = default;
};

struct TracingHost : pc::Pacer, pc::Speaker {
    UploadTrace* trace = nullptr;
    bool pace(uint64_t now) override {
        trace->paced.push_back(now);
        return true;
    }
    void play(const int16_t* frames, std::size_t count, uint32_t, uint64_t) override {
        trace->played.insert(trace->played.end(), frames, frames + 2 * count);
    }
};

// 40,000 bytes take 0.2 s of port writes: host ticks, BIOS timer interrupts
// and retraces fall due all through. With a port observer every access is
// made one by one; without, the runs between events go in one go.
UploadTrace upload_traced(bool observed, bool voice_playing) {
    UploadTrace trace;
    TracingHost host;
    host.trace = &trace;
    pc::HostHooks hooks;
    hooks.pacer = &host;
    hooks.speaker = &host;
    pc::MachineSettings s;
    s.gus_present = true;
    s.gus_base = BASE;
    pc::Machine m(s, hooks);
    ModulePlayer p;
    p.gus_base = BASE;
    gus_init(m, p);
    if (voice_playing) {  // a voice looping over the bytes being written
        gus_select_voice(m, p, 1);
        gus_write16(m, p, GF1_REG_CURRENT_VOLUME, 0xF000);
        gus_write16(m, p, GF1_REG_FREQUENCY_CONTROL, 1500);
        gus_write16(m, p, GF1_REG_START_HIGH, gf1_location_high(0x30000));
        gus_write16(m, p, GF1_REG_START_LOW, gf1_location_low(0x30000));
        gus_write16(m, p, GF1_REG_END_HIGH, gf1_location_high(0x30400));
        gus_write16(m, p, GF1_REG_END_LOW, gf1_location_low(0x30400));
        gus_write16(m, p, GF1_REG_CURRENT_HIGH, gf1_location_high(0x30000));
        gus_write16(m, p, GF1_REG_CURRENT_LOW, gf1_location_low(0x30000));
        gus_write8(m, p, GF1_REG_VOICE_CONTROL, 0x08);
    }
    constexpr uint32_t LENGTH = 40'000;
    const uint32_t source = pc::Machine::paragraph_linear(MODULE_AREA_PARAGRAPH);
    for (uint32_t i = 0; i < LENGTH; ++i) m.write8(source + i, uint8_t(i * 7 + i / 251));
    if (observed) m.set_port_observer([](const pc::Machine::PortAccess&) {});
    gus_upload_sample(m, p, source, uint16_t(LENGTH), 0x2F000);
    m.set_port_observer({});
    trace.now = m.now();
    trace.cpu_cycles = m.spent().cpu_cycles;
    trace.bus_ns = m.spent().bus_ns;
    for (uint32_t a = 0x2E000; a < 0x3B000; ++a) trace.dram.push_back(m.gf1()->dram_byte(a));
    trace.registers = {m.in8(BASE + GF1_PORT_REGISTER_SELECT), gus_read8(m, p, GF1_REG_DRAM_HIGH)};
    m.out8(BASE + GF1_PORT_REGISTER_SELECT, GF1_REG_DRAM_LOW);
    trace.registers.push_back(m.in8(BASE + GF1_PORT_DATA_LOW));
    trace.registers.push_back(m.in8(BASE + GF1_PORT_DATA_HIGH));
    return trace;
}

TEST(GusUpload, RunsTakenInOneGoLeaveEverythingAsTheWritesOneByOne) {
    for (const bool voice_playing : {false, true}) {
        const UploadTrace one_by_one = upload_traced(true, voice_playing);
        const UploadTrace in_runs = upload_traced(false, voice_playing);
        EXPECT_GT(one_by_one.paced.size(), 30u);
        const bool heard = std::any_of(one_by_one.played.begin(), one_by_one.played.end(), [](int16_t v) { return v != 0; });
        EXPECT_EQ(heard, voice_playing);
        EXPECT_EQ(one_by_one.dram[0x1000 + 39'999], one_by_one.dram[0x1000 + 40'000]);  // the copied last byte
        EXPECT_TRUE(in_runs == one_by_one) << (voice_playing ? "with" : "without") << " a voice playing";
        EXPECT_EQ(in_runs.now, one_by_one.now);
        EXPECT_EQ(in_runs.paced, one_by_one.paced);
        EXPECT_EQ(in_runs.played, one_by_one.played);
    }
}

}  // namespace
}  // namespace sg::test
