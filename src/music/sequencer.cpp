#include "music/sequencer.h"

#include <algorithm>

#include "music/timer.h"

namespace sg {

namespace {

int active_channels(const ModulePlayer& p) { return std::min<int>(p.channel_count, MAX_CHANNELS); }

uint16_t row_bytes(const ModulePlayer& p) { return uint16_t(CELL_BYTES * p.channel_count); }

// A note past the period table plays as no note at all.
uint8_t usable_note(uint8_t note) { return note > HIGHEST_NOTE ? 0 : note; }

// A frequency value for a note plus an arpeggio offset; an offset that runs
// past the table keeps the plain note.
uint32_t arpeggio_value(const ModulePlayer& p, uint8_t note, int offset) {
    const int n = note + offset;
    return n < NOTE_FREQ_ENTRIES ? p.note_freq_table[n] : p.note_freq_table[note];
}

// Every period change recomputes the frequency value; a period of 0 (a slide
// that ran down to it, or a tone portamento with nothing to slide from) keeps
// the pitch the channel had.
void frequency_from_period(const ModulePlayer& p, ChannelState& c) {
    if (c.period != 0) c.freq_value = p.period_numerator / c.period;
}

// The four cases of a note without tone portamento or note delay; also what a
// delayed note does when its tick comes.
void start_note(const ModulePlayer& p, const ModuleImage& module, ChannelState& c, uint8_t note,
                uint8_t instrument) {
    if (instrument == 0 && note == 0) return;
    if (note == 0) {
        c.instrument = instrument;
        c.volume = c.saved_volume = module.instrument(instrument).default_volume;
        return;
    }
    if (instrument != 0) c.instrument = instrument;
    // With no instrument ever given, the record index (instrument - 1 in 8
    // bits) is that of record 256.
    const InstrumentRecord r = module.instrument(c.instrument);
    c.loop_start = r.loop_start;
    c.loop_end = r.loop_end;
    c.sample_start = r.sample_start;
    c.sample_end = r.sample_end;
    c.voice_mode = r.voice_mode;
    c.c2_rate = r.c2_rate;
    if (instrument != 0)
        c.volume = c.saved_volume = r.default_volume;
    else
        c.volume = c.saved_volume;
    c.freq_value = p.note_freq_table[note];
    c.trigger_offset = 0;
    c.previous_period = c.period;
    c.note = note;
    c.period = PERIOD_TABLE[note];
}

bool is_tone_portamento(uint8_t command) {
    return command == FX_TONE_PORTAMENTO || command == FX_TONE_PORTAMENTO_VOLUME_SLIDE;
}

bool is_note_delay(uint8_t command, uint8_t parameter) {
    return command == FX_EXTENDED && (parameter >> 4) == FX_E_NOTE_DELAY;
}

void handle_note(const ModulePlayer& p, const ModuleImage& module, ChannelState& c, const PatternCell& cell) {
    const uint8_t note = cell.note;
    const uint8_t instrument = cell.instrument;
    if (is_tone_portamento(cell.command_a) || is_tone_portamento(cell.command_b)) {
        // The voice keeps playing; effect 3 turns the new period into its target.
        c.previous_period = c.period;
        if (instrument != 0) {
            c.instrument = instrument;
            c.volume = c.saved_volume = module.instrument(instrument).default_volume;
        }
        if (instrument != 0 || note != 0) {
            c.note = note;
            c.period = PERIOD_TABLE[note];
        }
        return;
    }
    if (is_note_delay(cell.command_a, cell.parameter_a) || is_note_delay(cell.command_b, cell.parameter_b))
        return;
    start_note(p, module, c, note, instrument);
}

void volume_slide_start(ChannelState& c, uint8_t parameter) {
    if (parameter & 0x0F)
        c.volume_slide = int8_t(uint8_t(-4 * int(parameter)));
    else
        c.volume_slide = int8_t(uint8_t(4 * (parameter >> 4)));
}

// A slide that reaches either end of 0..255 stops there.
void volume_slide_step(ChannelState& c) {
    const int v = int(c.volume) + c.volume_slide;
    c.volume = uint8_t(std::clamp(v, 0, 255));
    if (v != int(c.volume)) c.volume_slide = 0;
}

void tone_portamento_start(const ModulePlayer& p, ChannelState& c, uint8_t parameter) {
    if (parameter == 0) parameter = c.tone_portamento_memory;
    c.tone_portamento_speed = c.tone_portamento_memory = parameter;
    c.period = c.previous_period;
    frequency_from_period(p, c);
    c.portamento_target = PERIOD_TABLE[c.note];
}

void tone_portamento_step(const ModulePlayer& p, ChannelState& c) {
    if (c.period < c.portamento_target) {
        if (uint32_t(c.period) + c.tone_portamento_speed >= c.portamento_target) {
            c.period = c.portamento_target;
            c.tone_portamento_speed = 0;
        } else {
            c.period = uint16_t(c.period + c.tone_portamento_speed);
        }
    } else {
        c.period = uint16_t(c.period - c.tone_portamento_speed);
        // Below the target, or so far above it that the subtraction wrapped.
        if (c.period < c.portamento_target || uint16_t(c.period - c.portamento_target) >= 0x8000) {
            c.period = c.portamento_target;
            c.tone_portamento_speed = 0;
        }
    }
    frequency_from_period(p, c);
}

void vibrato_step(const ModulePlayer& p, ChannelState& c, bool advance) {
    const int delta = (wave_table(c.vibrato_waveform)[c.vibrato_position] * c.vibrato_depth) >> 2;
    if (c.vibrato_base != 0) {
        c.period = uint16_t(c.vibrato_base + delta);
        frequency_from_period(p, c);
    }
    if (advance) c.vibrato_position = uint8_t((c.vibrato_position + c.vibrato_speed) % WAVE_STEPS);
}

void vibrato_start(const ModulePlayer& p, ChannelState& c, uint8_t parameter) {
    if (parameter & 0x0F) c.vibrato_depth = parameter & 0x0F;
    if (parameter >> 4) c.vibrato_speed = parameter >> 4;
    c.vibrato_base = c.period;
    vibrato_step(p, c, false);
}

void start_extended(ModulePlayer& p, int channel, EffectColumn column, uint8_t parameter,
                    const PatternCell& cell) {
    ChannelState& c = p.channels[channel];
    TickHandler& slot = p.tick_handlers[channel][column];
    const uint8_t y = parameter & 0x0F;
    switch (parameter >> 4) {
    case FX_E_FINE_PORTAMENTO_UP:
        c.period = uint16_t(c.period - y);
        frequency_from_period(p, c);
        break;
    case FX_E_FINE_PORTAMENTO_DOWN:
        c.period = uint16_t(c.period + y);
        frequency_from_period(p, c);
        break;
    case FX_E_VIBRATO_WAVEFORM:
        c.vibrato_waveform = waveform_from_selector(y);
        c.vibrato_position = 0;
        break;
    case FX_E_SET_RATE:
        if (cell.note != 0) c.c2_rate = uint16_t(y << 8);
        break;
    case FX_E_PATTERN_LOOP:
        if (y == 0) {
            p.loop_start = uint16_t(p.row_offset - CELL_BYTES * uint32_t(channel));
        } else {
            if (p.loop_count == NO_LOOP) p.loop_count = y;
            if (p.loop_count == 0) {
                p.loop_count = NO_LOOP;
            } else {
                --p.loop_count;
                p.break_offset = uint16_t(p.loop_start | BREAK_ORDER_ADVANCED);
            }
        }
        break;
    case FX_E_TREMOLO_WAVEFORM:
        c.tremolo_waveform = waveform_from_selector(y);
        c.tremolo_position = 0;
        break;
    case FX_E_RETRIGGER_VOLUME:
        c.retrigger_tick = y;
        slot = TickHandler::retrigger_volume;
        break;
    case FX_E_FINE_VOLUME_UP:
        c.volume = uint8_t(std::min(255, c.volume + 4 * y));
        c.saved_volume = c.volume;
        break;
    case FX_E_FINE_VOLUME_DOWN:
        c.volume = uint8_t(std::max(0, c.volume - 4 * y));
        c.saved_volume = c.volume;
        break;
    case FX_E_NOTE_CUT:
        c.cut_tick = y;
        slot = TickHandler::note_cut;
        break;
    case FX_E_NOTE_DELAY:
        c.delay_tick = y;
        c.delayed_note = cell.note;
        c.delayed_instrument = cell.instrument;
        slot = TickHandler::note_delay;
        break;
    case FX_E_PATTERN_DELAY:
        if (y != 0) p.pattern_delay = y;
        break;
    default:  // E0y, E3y, E8y, EFy
        break;
    }
}

void run_tick_handler(ModulePlayer& p, const ModuleImage& module, int channel, TickHandler handler,
                      uint8_t tick) {
    ChannelState& c = p.channels[channel];
    switch (handler) {
    case TickHandler::none:
        break;
    case TickHandler::arpeggio:
        // Two arpeggios on one channel (both columns) would step past the
        // third value; the position then starts again at the first.
        if (c.arpeggio_position >= c.arpeggio_values.size()) c.arpeggio_position = 0;
        c.freq_value = c.arpeggio_values[c.arpeggio_position];
        ++c.arpeggio_position;
        if (p.arpeggio_phase == 1) c.arpeggio_position = 0;
        break;
    case TickHandler::portamento_up:
        c.period = uint16_t(c.period - c.portamento_up_speed);
        frequency_from_period(p, c);
        break;
    case TickHandler::portamento_down:
        c.period = uint16_t(c.period + c.portamento_down_speed);
        frequency_from_period(p, c);
        break;
    case TickHandler::tone_portamento:
        tone_portamento_step(p, c);
        break;
    case TickHandler::vibrato:
        vibrato_step(p, c, true);
        break;
    case TickHandler::tone_portamento_volume_slide:
        tone_portamento_step(p, c);
        volume_slide_step(c);
        break;
    case TickHandler::vibrato_volume_slide:
        vibrato_step(p, c, true);
        volume_slide_step(c);
        break;
    case TickHandler::tremolo:
        c.volume = tremolo_volume(c.tremolo_base, wave_table(c.tremolo_waveform)[c.tremolo_position],
                                  c.tremolo_depth);
        c.tremolo_position = uint8_t((c.tremolo_position + c.tremolo_speed) % WAVE_STEPS);
        break;
    case TickHandler::volume_slide:
        volume_slide_step(c);
        break;
    case TickHandler::retrigger:
        if (tick == c.retrigger_tick) {
            c.trigger_offset = 0;
            c.freq_value = p.note_freq_table[c.note];
        }
        break;
    case TickHandler::retrigger_volume:
        if (tick == c.retrigger_tick) {
            c.volume = module.instrument(c.instrument).default_volume;
            c.trigger_offset = 0;
            c.freq_value = p.note_freq_table[c.note];
        }
        break;
    case TickHandler::note_cut:
        if (tick == c.cut_tick) c.volume = 0;
        break;
    case TickHandler::note_delay:
        if (tick == c.delay_tick) start_note(p, module, c, c.delayed_note, c.delayed_instrument);
        break;
    }
}

}  // namespace

uint8_t tremolo_volume(uint8_t base, int8_t wave, uint8_t depth) {
    // Kept in the 0..255 range of every other volume.
    return uint8_t(std::clamp(int(base) + ((wave * depth) >> 1), 0, 255));
}

void start_effect(pc::Machine& m, ModulePlayer& p, int channel, EffectColumn column, uint8_t command,
                  uint8_t parameter, const PatternCell& cell) {
    ChannelState& c = p.channels[channel];
    TickHandler& slot = p.tick_handlers[channel][column];
    const uint8_t x = parameter >> 4;
    const uint8_t y = parameter & 0x0F;
    const uint8_t variant = ModuleImage::in_memory(m, p.module_segment).variant();
    switch (command) {
    case FX_ARPEGGIO:
        c.arpeggio_values = {arpeggio_value(p, c.note, x), arpeggio_value(p, c.note, y),
                             p.note_freq_table[c.note]};
        c.arpeggio_position = 0;
        slot = TickHandler::arpeggio;
        break;
    case FX_PORTAMENTO_UP:
        c.portamento_up_speed = parameter;
        slot = TickHandler::portamento_up;
        break;
    case FX_PORTAMENTO_DOWN:
        c.portamento_down_speed = parameter;
        slot = TickHandler::portamento_down;
        break;
    case FX_TONE_PORTAMENTO:
        tone_portamento_start(p, c, parameter);
        slot = TickHandler::tone_portamento;
        break;
    case FX_VIBRATO:
        vibrato_start(p, c, parameter);
        slot = TickHandler::vibrato;
        break;
    case FX_TONE_PORTAMENTO_VOLUME_SLIDE:
        volume_slide_start(c, parameter);
        tone_portamento_start(p, c, 0);
        slot = TickHandler::tone_portamento_volume_slide;
        break;
    case FX_VIBRATO_VOLUME_SLIDE:
        volume_slide_start(c, parameter);
        vibrato_start(p, c, 0);
        slot = TickHandler::vibrato_volume_slide;
        break;
    case FX_TREMOLO:
        if (y) c.tremolo_depth = y;
        if (x) c.tremolo_speed = x;
        c.tremolo_base = c.saved_volume;
        slot = TickHandler::tremolo;
        break;
    case FX_SAMPLE_OFFSET:
        if (cell.note != 0)
            c.trigger_offset = uint32_t(parameter) * (variant == VARIANT_256_OFFSET ? 256u : 1024u);
        break;
    case FX_VOLUME_SLIDE:
        volume_slide_start(c, parameter);
        slot = TickHandler::volume_slide;
        break;
    case FX_POSITION_JUMP:
        p.jump_order = parameter;
        p.break_offset = 0;
        break;
    case FX_SET_VOLUME:
        c.volume = c.saved_volume = parameter;
        break;
    case FX_PATTERN_BREAK: {
        // A break to row 64 or beyond would leave the pattern; it goes to row 0.
        uint32_t row = 10u * x + y;
        if (row >= PATTERN_ROWS) row = 0;
        p.break_offset = uint16_t(row * row_bytes(p));
        break;
    }
    case FX_EXTENDED:
        start_extended(p, channel, column, parameter, cell);
        break;
    case FX_SPEED_TEMPO:
        if (parameter < 0x20)
            p.speed = parameter;
        else if (parameter == 0x20 && (variant == VARIANT_RATE_OFFSET || variant == VARIANT_SPEED_32))
            p.speed = 0x20;
        else
            set_tempo(m, p, parameter);
        break;
    case FX_SET_PAN:
        c.pan_pending = parameter;
        break;
    case FX_RETRIGGER:
        c.retrigger_tick = parameter;
        slot = TickHandler::retrigger;
        break;
    default:  // 08h and 12h..FFh
        break;
    }
}

void next_order(pc::Machine& m, ModulePlayer& p) {
    const ModuleImage module = ModuleImage::in_memory(m, p.module_segment);
    p.loop_start = 0;
    p.row_offset = 0;
    for (int pass = 0;; ++pass) {
        ++p.order_pos;
        const uint8_t pattern = module.order(p.order_pos);
        if (pattern != ORDER_END) {
            p.pattern = pattern;
            return;
        }
        if (pass > 0) {
            // Entry 0 ends the list as well: an order list with no entry
            // plays silence, a pattern no module can hold.
            p.order_pos = 0;
            p.pattern = ORDER_END;
            return;
        }
        p.order_pos = NO_ORDER;
    }
}

void process_row(pc::Machine& m, ModulePlayer& p) {
    const ModuleImage module = ModuleImage::in_memory(m, p.module_segment);
    const uint16_t stride = row_bytes(p);
    const int channels = active_channels(p);

    if (p.pattern_delay != NO_PATTERN_DELAY) {
        if (--p.pattern_delay == 0) {
            p.row_offset = uint16_t(p.row_offset + stride);
            p.pattern_delay = NO_PATTERN_DELAY;
        }
    } else {
        const bool keep_tone_portamento = module.variant() != VARIANT_256_OFFSET;
        for (auto& slots : p.tick_handlers)
            for (TickHandler& h : slots)
                if (!(keep_tone_portamento && h == TickHandler::tone_portamento)) h = TickHandler::none;
        p.arpeggio_phase = 3;
        for (ChannelState& c : p.channels)
            if (c.arpeggio_position != NO_ARPEGGIO) {
                c.arpeggio_position = NO_ARPEGGIO;
                c.freq_value = c.arpeggio_values[2];
            }

        const uint16_t row_start = p.row_offset;
        for (int ch = 0; ch < channels; ++ch) {
            ChannelState& c = p.channels[ch];
            if (c.vibrato_base != 0) {
                c.period = c.vibrato_base;
                c.vibrato_base = 0;
                frequency_from_period(p, c);
            }
            PatternCell cell = module.cell_at(p.pattern, p.row_offset);
            cell.note = usable_note(cell.note);
            handle_note(p, module, c, cell);
            if (cell.command_a != 0 || cell.parameter_a != 0)
                start_effect(m, p, ch, COLUMN_A, cell.command_a, cell.parameter_a, cell);
            if (cell.command_b != 0 || cell.parameter_b != 0)
                start_effect(m, p, ch, COLUMN_B, cell.command_b, cell.parameter_b, cell);
            p.row_offset = uint16_t(p.row_offset + CELL_BYTES);
        }
        // Channels past the 32 the player keeps are read over, not played.
        p.row_offset = uint16_t(row_start + stride);

        if (p.pattern_delay != NO_PATTERN_DELAY || p.speed == 0) p.row_offset = uint16_t(p.row_offset - stride);
        if (p.jump_order != NO_ORDER) {
            p.order_pos = p.jump_order;
            next_order(m, p);
            p.row_offset = 0;
            p.jump_order = NO_ORDER;
            p.break_offset |= BREAK_ORDER_ADVANCED;
        }
        if (p.break_offset != NO_BREAK) {
            if (!(p.break_offset & BREAK_ORDER_ADVANCED)) next_order(m, p);
            p.row_offset = uint16_t(p.break_offset & 0x7FFF);
            p.break_offset = NO_BREAK;
        }
    }
    // Row 64 reached. A row offset past it (a module swapped under a playing
    // song with another channel count) ends the pattern the same way.
    if (p.row_offset >= PATTERN_BYTES_PER_CHANNEL * p.channel_count) next_order(m, p);
}

void sequencer_step(pc::Machine& m, ModulePlayer& p) {
    if (--p.row_countdown == 0) {
        process_row(m, p);
        p.row_countdown = p.speed;
        return;
    }
    const uint8_t tick = uint8_t(p.speed - p.row_countdown);
    const int channels = active_channels(p);
    const ModuleImage module = ModuleImage::in_memory(m, p.module_segment);
    for (int column = COLUMN_A; column <= COLUMN_B; ++column)
        for (int ch = 0; ch < channels; ++ch) run_tick_handler(p, module, ch, p.tick_handlers[ch][column], tick);
    if (--p.arpeggio_phase == 0) p.arpeggio_phase = 3;
}

}  // namespace sg
