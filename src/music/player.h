// The ModulePlayer: everything the music keeps, in one record owned by the
// show. The module itself stays in the PC's memory (module area); this holds
// the device state (card base, timer counts, what the stop puts back), the
// show's clock (`tick_count`), the sequencer's global state and the state of
// 32 channels. Channel ch sounds on GF1 voice ch + 1.
#pragma once

#include <array>
#include <cstdint>

#include "music/tables.h"
#include "pc/regs.h"

namespace sg {

constexpr uint32_t NO_TRIGGER = 0xFFFFFFFFu;  // trigger_offset: no note pending
constexpr uint8_t NO_PAN = 0xFF;              // pan_pending: nothing to send
constexpr uint16_t NO_ARPEGGIO = 0xFFFF;
constexpr uint16_t NO_ORDER = 0xFFFF;         // order_pos before the first entry, jump order none
constexpr uint16_t NO_BREAK = 0xFFFF;
constexpr uint16_t BREAK_ORDER_ADVANCED = 0x8000;  // break offset: the order already moved
constexpr uint8_t NO_PATTERN_DELAY = 0xFF;
constexpr uint8_t NO_LOOP = 0xFF;

// What a channel's tick handler slot runs on the ticks between rows.
enum class TickHandler : uint8_t {
    none,
    arpeggio,
    portamento_up,
    portamento_down,
    tone_portamento,
    vibrato,
    tone_portamento_volume_slide,
    vibrato_volume_slide,
    tremolo,
    volume_slide,
    retrigger,
    retrigger_volume,
    note_cut,
    note_delay,
};

struct ChannelState {
    uint8_t instrument = 0;  // last instrument number given to the channel
    uint8_t note = 0;        // last note
    // Copied from the instrument record when a note starts.
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint32_t sample_start = 0;
    uint32_t sample_end = 0;
    uint8_t voice_mode = 0;
    uint16_t c2_rate = 0;

    uint8_t volume = 0;        // 0..255, sent scaled by master_volume
    uint8_t saved_volume = 0;  // set by instruments, 0Ch and the fine slides only
    uint32_t trigger_offset = NO_TRIGGER;  // byte offset at which the voice restarts
    uint32_t freq_value = 0;               // pitch in note_freq_table units

    uint16_t period = 0;
    uint16_t previous_period = 0;
    uint16_t portamento_target = 0;
    uint8_t portamento_up_speed = 0;
    uint8_t portamento_down_speed = 0;
    uint8_t tone_portamento_speed = 0;
    uint8_t tone_portamento_memory = 0;

    uint8_t vibrato_speed = 0;
    uint8_t vibrato_depth = 0;
    uint16_t vibrato_base = 0;  // period the vibrato swings around; 0 = none
    Waveform vibrato_waveform = Waveform::sine;
    uint8_t vibrato_position = 0;  // 0..63

    uint8_t tremolo_speed = 0;
    uint8_t tremolo_depth = 0;
    uint8_t tremolo_base = 0;
    Waveform tremolo_waveform = Waveform::sine;
    uint8_t tremolo_position = 0;

    int8_t volume_slide = 0;  // added per tick
    uint8_t retrigger_tick = 0;
    uint8_t cut_tick = 0;
    uint8_t delay_tick = 0;
    uint8_t delayed_note = 0;
    uint8_t delayed_instrument = 0;

    std::array<uint32_t, 3> arpeggio_values{};  // note + x, note + y, note
    uint16_t arpeggio_position = NO_ARPEGGIO;

    uint8_t pan_pending = NO_PAN;  // pan to send at the next tick
    uint8_t pan_seen = 0;          // the pan read back before the last pan write
    uint16_t last_gus_volume = 0x1400;  // the target of the voice's last volume ramp
};

// Once music_start has run, the timer's handler refers to this record: it
// must stay where it is for as long as the machine may run.
struct ModulePlayer {
    // ---- the module ----
    uint16_t module_segment = 0;  // real-mode segment of the Module
    uint8_t channel_count = 0;    // header byte + 1, in 8 bits
    uint8_t pattern_count = 0;

    // ---- the card ----
    uint16_t gus_base = 0;

    // ---- the timer ----
    uint32_t tempo_constant = 0;          // 2,983,000: PIT clocks per tick x tempo
    uint16_t pit_count_per_tick = 0;      // PIT clocks a tick should last
    uint16_t subticks_per_tick = 0;       // N: timer interrupts per tick
    uint16_t subticks_pre_tick = 0;       // N - 1: the pre-tick's count
    uint16_t subtick_counter = 0;
    uint8_t saved_pic_mask = 0;           // port 21h as code 20h found it
    pc::FarPtr saved_timer_vector{};      // vector 08h as code 20h found it
    pc::FarPtr interrupt_handler{};       // player_interrupt's far address, once registered
    bool interrupt_handler_registered = false;

    // ---- what the show reads and sets ----
    uint32_t tick_count = 0;
    uint8_t master_volume = 255;

    // ---- the sequencer ----
    uint8_t speed = 6;              // ticks per row
    uint8_t row_countdown = 6;      // ticks left before the next row is read
    uint16_t order_pos = NO_ORDER;  // index into the order list
    uint8_t pattern = 0;
    uint16_t row_offset = 0;        // (row x k + channel) x 6 of the next cell to read
    uint16_t break_offset = NO_BREAK;
    uint16_t jump_order = NO_ORDER;
    uint8_t pattern_delay = NO_PATTERN_DELAY;  // rows still to wait
    uint16_t loop_start = 0;        // row offset of the pattern-loop start
    uint8_t loop_count = NO_LOOP;   // repetitions left
    uint8_t arpeggio_phase = 3;     // 3, 2, 1 over the ticks of a row
    // The row that song_position last derived, and the row offset and
    // channel count it came from: the show polls the position millions of
    // times a run while the row changes a few thousand times, and the
    // derivation divides.
    mutable uint16_t position_row_offset = 0xFFFF;
    mutable uint8_t position_channel_count = 0;
    mutable uint8_t position_row = 0;
    // Per channel, the tick handler of effect column A and of column B.
    std::array<std::array<TickHandler, 2>, 32> tick_handlers{};

    // ---- tables ----
    NoteFreqTable note_freq_table{};
    uint32_t period_numerator = 0;  // frequency value = period_numerator / period
    VolumeTable volume_table = make_volume_table();

    std::array<ChannelState, 32> channels{};
};

}  // namespace sg
