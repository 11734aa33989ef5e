#include "music/music.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "music/gus.h"
#include "music/sequencer.h"
#include "music/timer.h"
#include "pc/cpu.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace sg {

namespace {

enum class CommandAction : uint8_t { nothing, invalid, load_module };

constexpr std::array<CommandAction, MUSIC_COMMAND_CODES> make_command_table() {
    std::array<CommandAction, MUSIC_COMMAND_CODES> t{};
    for (int code = 0; code < MUSIC_COMMAND_CODES; ++code) {
        const bool nothing = code <= 0x05 || code == 0x08 || (code >= 0x10 && code <= 0x12);
        t[code] = nothing ? CommandAction::nothing : CommandAction::invalid;
    }
    t[MUSIC_LOAD_MODULE] = CommandAction::load_module;
    return t;
}
constexpr std::array<CommandAction, MUSIC_COMMAND_CODES> COMMAND_TABLE = make_command_table();

constexpr uint8_t MIX_LINES_OFF = pc::GF1_MIX_LINE_IN_OFF | pc::GF1_MIX_LINE_OUT_OFF;
constexpr uint8_t MIX_LINE_OUT_ON = pc::GF1_MIX_LINE_IN_OFF;

// PUSHF with all bits 0 reads bit 15 as 1 on an 8086/8088; bits 12..14 set
// read back as 0 on an 80286 in real mode.
bool processor_is_386(pc::Machine& m) {
    if (m.cpu().flags_round_trip(0x0000) & 0x8000) return false;
    return (m.cpu().flags_round_trip(0x7000) & 0x7000) != 0;
}

void far_call(pc::Machine& m) { m.cpu_spend(m.costs().far_call_cycles); }

void load_module(pc::Machine& m, ModulePlayer& p, uint16_t module_segment) {
    p.module_segment = module_segment;
    gus_find_base(m, p);
    gus_init(m, p);
    const ModuleImage module = ModuleImage::in_memory(m, module_segment);
    p.channel_count = module.channel_count();
    p.pattern_count = module.pattern_count();
    gus_upload_module_samples(m, p);

    m.cli();
    m.out8(uint16_t(p.gus_base + pc::GF1_PORT_MIX_CONTROL), MIX_LINES_OFF);
    for (int v = pc::GF1_VOICE_COUNT - 1; v >= 1; --v) {
        gus_select_voice(m, p, uint8_t(v));
        gus_write8(m, p, pc::GF1_REG_RAMP_RATE, GUS_RAMP_RATE_PLAYER);
    }
    m.out8(uint16_t(p.gus_base + pc::GF1_PORT_MIX_CONTROL), MIX_LINE_OUT_ON);
    m.sti();
    for (int ch = 0; ch < std::min<int>(p.channel_count, MAX_CHANNELS); ++ch)
        p.channels[ch].pan_pending = module.initial_pan(ch);
    p.saved_pic_mask = m.in8(pc::PIC_MASTER_MASK_PORT);
    p.saved_timer_vector = m.read_vector(TIMER_VECTOR);
}

}  // namespace

MusicCommandResult music_command(pc::Machine& m, ModulePlayer& p, uint8_t code, uint16_t module_segment) {
    far_call(m);
    if (!processor_is_386(m)) return {MUSIC_PROCESSOR_TOO_OLD, true};
    if (code >= MUSIC_COMMAND_CODES) return {MUSIC_INVALID_COMMAND, true};
    switch (COMMAND_TABLE[code]) {
    case CommandAction::invalid:
        return {MUSIC_INVALID_COMMAND, true};
    case CommandAction::load_module:
        load_module(m, p, module_segment);
        break;
    case CommandAction::nothing:
        break;
    }
    return {MUSIC_DONE, false};
}

void music_start(pc::Machine& m, ModulePlayer& p) {
    far_call(m);
    const bool interrupts = m.interrupt_flag();
    next_order(m, p);
    timer_start(m, p);
    if (interrupts)
        m.sti();
    else
        m.cli();
}

void music_set_order(pc::Machine& m, ModulePlayer& p, uint16_t entry_minus_one) {
    far_call(m);
    p.order_pos = entry_minus_one;
    next_order(m, p);
}

void music_stop(pc::Machine& m, ModulePlayer& p) {
    far_call(m);
    m.cli();
    m.out8(pc::PIC_MASTER_MASK_PORT, p.saved_pic_mask);
    m.write_vector(TIMER_VECTOR, p.saved_timer_vector);
    for (int v = 0; v < pc::GF1_VOICE_COUNT; ++v) {
        gus_select_voice(m, p, uint8_t(v));
        gus_write16(m, p, pc::GF1_REG_CURRENT_VOLUME, 0);
    }
    m.out8(pc::PIT_CONTROL_PORT, pc::PIT_CHANNEL0_RATE_GENERATOR);
    m.out8(pc::PIT_CHANNEL0_PORT, 0);
    m.out8(pc::PIT_CHANNEL0_PORT, 0);
    m.sti();
}

uint32_t music_get_ticks(pc::Machine& m, ModulePlayer& p) {
    far_call(m);
    return p.tick_count;
}

void music_set_ticks(pc::Machine& m, ModulePlayer& p, uint32_t ticks) {
    far_call(m);
    p.tick_count = ticks;
}

uint16_t song_position(const ModulePlayer& p) {
    if (p.row_offset != p.position_row_offset || p.channel_count != p.position_channel_count) {
        const uint32_t row = p.channel_count ? (p.row_offset / CELL_BYTES) / p.channel_count : 0;
        p.position_row_offset = p.row_offset;
        p.position_channel_count = p.channel_count;
        p.position_row = uint8_t(row);
    }
    return uint16_t(((p.order_pos & 0xFF) << 8) | p.position_row);
}

uint16_t music_get_position(pc::Machine& m, ModulePlayer& p) {
    far_call(m);
    const bool interrupts = m.interrupt_flag();
    m.cli();
    const uint16_t position = song_position(p);
    if (interrupts) m.sti();
    return position;
}

// Either call charges the far call alone: music_get_position's cli and sti
// cost nothing while no interrupt is pending, which the machine checks.
void music_skip_unchanged_calls(pc::Machine& m) {
    const uint64_t cycles = m.costs().far_call_cycles;
    m.cpu_spend_repeated(cycles, m.cpu_repeats_before(cycles, UINT64_MAX, UINT64_MAX));
}

void music_set_master_volume(pc::Machine& m, ModulePlayer& p, uint8_t volume) {
    far_call(m);
    p.master_volume = volume;
}

}  // namespace sg
