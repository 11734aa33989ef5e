#include "music/gus.h"

#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/module.h"
#include "pc/gf1.h"

namespace sg {

namespace {

constexpr uint16_t GUS_BASES[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
constexpr uint32_t PROBE_ADDRESS_HIGH = 0x10000;

// The end of the staging area (the last work buffer): a module's sample bytes
// may run on this far beyond the module area, and no further.
constexpr uint32_t SAMPLE_SOURCE_END = pc::Machine::paragraph_linear(pc::PROGRAM_END_PARAGRAPH);

uint16_t port(const ModulePlayer& p, uint16_t rel) { return uint16_t(p.gus_base + rel); }

// The port accesses of one uploaded byte: set_dram_address and the write.
constexpr uint64_t UPLOAD_ACCESSES_PER_BYTE = 5;

void set_dram_address(pc::Machine& m, const ModulePlayer& p, uint32_t address) {
    gus_write16(m, p, pc::GF1_REG_DRAM_LOW, uint16_t(address));
    gus_write8(m, p, pc::GF1_REG_DRAM_HIGH, uint8_t(address >> 16));
}

// Each write to an address register is followed by the settling delay.
void write_address(pc::Machine& m, const ModulePlayer& p, uint8_t high_reg, uint8_t low_reg,
                   uint32_t address) {
    gus_write16(m, p, high_reg, pc::gf1_location_high(address));
    gus_delay(m);
    gus_write16(m, p, low_reg, pc::gf1_location_low(address));
    gus_delay(m);
}

}  // namespace

void gus_delay(pc::Machine& m) { m.read_port_discarding(GUS_DELAY_PORT, GUS_DELAY_READS); }

void gus_select_voice(pc::Machine& m, const ModulePlayer& p, uint8_t voice) {
    m.out8(port(p, pc::GF1_PORT_VOICE_SELECT), voice);
}

void gus_write8(pc::Machine& m, const ModulePlayer& p, uint8_t reg, uint8_t value) {
    m.out8(port(p, pc::GF1_PORT_REGISTER_SELECT), reg);
    m.out8(port(p, pc::GF1_PORT_DATA_HIGH), value);
}

void gus_write16(pc::Machine& m, const ModulePlayer& p, uint8_t reg, uint16_t value) {
    m.out8(port(p, pc::GF1_PORT_REGISTER_SELECT), reg);
    m.out16(port(p, pc::GF1_PORT_DATA_LOW), value);
}

uint8_t gus_read8(pc::Machine& m, const ModulePlayer& p, uint8_t reg) {
    m.out8(port(p, pc::GF1_PORT_REGISTER_SELECT), reg);
    return m.in8(port(p, pc::GF1_PORT_DATA_HIGH));
}

bool gus_find_base(pc::Machine& m, ModulePlayer& p) {
    for (uint16_t base : GUS_BASES) {
        p.gus_base = base;
        if (gus_probe_port(m, p)) return true;
    }
    p.gus_base = GUS_BASE_NOT_FOUND;
    return false;
}

bool gus_probe_port(pc::Machine& m, ModulePlayer& p) {
    gus_write8(m, p, pc::GF1_REG_RESET, 0);
    gus_delay(m);
    gus_delay(m);
    gus_write8(m, p, pc::GF1_REG_RESET, pc::GF1_RESET_RUN);
    gus_delay(m);
    gus_delay(m);
    gus_dram_poke(m, p, 0, 0xAA);
    gus_dram_poke(m, p, PROBE_ADDRESS_HIGH, 0x55);
    const uint8_t b = gus_dram_peek(m, p, 0);
    gus_dram_poke(m, p, 0, 0);
    gus_write8(m, p, pc::GF1_REG_RESET, 0);
    return b == 0xAA;
}

void gus_init(pc::Machine& m, ModulePlayer& p) {
    gus_write8(m, p, pc::GF1_REG_RESET, pc::GF1_RESET_RUN);
    gus_delay(m);
    gus_write8(m, p, pc::GF1_REG_RESET, GUS_RESET_PLAY);
    gus_write8(m, p, pc::GF1_REG_ACTIVE_VOICES, GUS_FOURTEEN_VOICES);
    for (int v = 0; v < pc::GF1_VOICE_COUNT; ++v) {
        gus_select_voice(m, p, uint8_t(v));
        gus_write16(m, p, pc::GF1_REG_CURRENT_VOLUME, 0);
        gus_write8(m, p, pc::GF1_REG_VOICE_CONTROL, GUS_VOICE_STOP);
        gus_write8(m, p, pc::GF1_REG_VOLUME_CONTROL, GUS_RAMP_STOP);
    }
}

void gus_dram_poke(pc::Machine& m, const ModulePlayer& p, uint32_t address, uint8_t value) {
    set_dram_address(m, p, address);
    m.out8(port(p, pc::GF1_PORT_DRAM_IO), value);
    m.in8(port(p, pc::GF1_PORT_DRAM_IO));
}

uint8_t gus_dram_peek(pc::Machine& m, const ModulePlayer& p, uint32_t address) {
    set_dram_address(m, p, address);
    return m.in8(port(p, pc::GF1_PORT_DRAM_IO));
}

void gus_upload_sample(pc::Machine& m, const ModulePlayer& p, uint32_t source_linear, uint16_t length,
                       uint32_t dram_address) {
    if (length == 0) return;
    gus_write8(m, p, pc::GF1_REG_DRAM_HIGH, uint8_t(dram_address >> 16));
    pc::Gf1* card = m.gf1();
    if (card && card->base() != p.gus_base) card = nullptr;
    const std::span<uint8_t> source = m.ram(source_linear, length);
    for (uint32_t i = 0; i < length;) {
        // A byte is five port accesses of one cost (two selects, the 16-bit
        // address, its high bits, the byte). The bytes whose accesses all end
        // before anything falls due, while no voice plays from DRAM, go to
        // the card in one go.
        uint32_t run = 0;
        if (!source.empty() && !(card && card->dram_read_by_voices()))
            run = uint32_t(m.port_accesses_before(port(p, pc::GF1_PORT_DRAM_IO), UINT64_MAX,
                                                  UPLOAD_ACCESSES_PER_BYTE * uint64_t(length - i)) /
                           UPLOAD_ACCESSES_PER_BYTE);
        if (run > 0) {
            if (card) card->take_dram_upload(dram_address + i, source.data() + i, run);
            m.charge_port_accesses(port(p, pc::GF1_PORT_DRAM_IO), UPLOAD_ACCESSES_PER_BYTE * uint64_t(run));
            i += run;
            continue;
        }
        set_dram_address(m, p, dram_address + i);
        m.out8(port(p, pc::GF1_PORT_DRAM_IO), m.read8(source_linear + i));
        ++i;
    }
    set_dram_address(m, p, dram_address + length);
    m.out8(port(p, pc::GF1_PORT_DRAM_IO), m.read8(source_linear + length - 1u));
}

void gus_upload_module_samples(pc::Machine& m, ModulePlayer& p) {
    const ModuleImage module = ModuleImage::in_memory(m, p.module_segment);
    uint32_t source = uint32_t(p.module_segment) * 16u + module.sample_data_offset();
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n) {
        const InstrumentRecord r = module.instrument(n);
        const uint16_t length = r.length();
        if (length == 0) continue;
        // A damaged module may claim more sample bytes than memory holds:
        // the samples from the first one that would run past the staging
        // area are not uploaded.
        if (uint64_t(source) + length > SAMPLE_SOURCE_END) return;
        gus_upload_sample(m, p, source, length, r.sample_start);
        source += length;
    }
}

void gus_ramp_down(pc::Machine& m, ModulePlayer& p, int channel) {
    ChannelState& c = p.channels[channel];
    if (c.pan_pending != NO_PAN && std::abs(int(c.pan_seen) - int(c.pan_pending)) < 5) return;
    if (c.trigger_offset == NO_TRIGGER) return;
    gus_select_voice(m, p, uint8_t(channel + 1));
    gus_write8(m, p, pc::GF1_REG_VOLUME_CONTROL, GUS_RAMP_STOP);
    gus_write8(m, p, pc::GF1_REG_RAMP_START, uint8_t(p.volume_table[0] >> 8));
    if (c.last_gus_volume == p.volume_table[0]) return;
    gus_write8(m, p, pc::GF1_REG_RAMP_END, uint8_t(c.last_gus_volume >> 8));
    c.last_gus_volume = p.volume_table[0];
    gus_write8(m, p, pc::GF1_REG_VOLUME_CONTROL, GUS_RAMP_DOWN);
}

uint16_t gus_frequency_control(const ModulePlayer&, const ChannelState& c, uint8_t variant) {
    if (variant == VARIANT_RATE_OFFSET)
        return uint16_t((c.freq_value >> 6) + uint32_t(int32_t(int16_t(c.c2_rate)) >> 6));
    return uint16_t((uint64_t(c.c2_rate) * c.freq_value / NEUTRAL_C2_RATE) >> 6);
}

void gus_update_voice(pc::Machine& m, ModulePlayer& p, int channel) {
    ChannelState& c = p.channels[channel];
    gus_select_voice(m, p, uint8_t(channel + 1));

    if (c.trigger_offset != NO_TRIGGER) {
        gus_write8(m, p, pc::GF1_REG_VOICE_CONTROL, GUS_VOICE_STOP);
        gus_delay(m);
        uint32_t start = c.sample_start + c.trigger_offset;
        if (start >= c.sample_end) start = c.sample_end - 1;
        write_address(m, p, pc::GF1_REG_CURRENT_HIGH, pc::GF1_REG_CURRENT_LOW, start);
        if (c.voice_mode != VOICE_MODE_ONCE && c.voice_mode != VOICE_MODE_BIDIRECTIONAL) {
            write_address(m, p, pc::GF1_REG_END_HIGH, pc::GF1_REG_END_LOW, c.sample_start + c.loop_end);
            write_address(m, p, pc::GF1_REG_START_HIGH, pc::GF1_REG_START_LOW, c.sample_start + c.loop_start);
            gus_write8(m, p, pc::GF1_REG_VOICE_CONTROL, c.voice_mode);
        } else {
            write_address(m, p, pc::GF1_REG_END_HIGH, pc::GF1_REG_END_LOW, c.sample_end - 1);
            gus_write8(m, p, pc::GF1_REG_VOICE_CONTROL, VOICE_MODE_ONCE);
        }
        c.trigger_offset = NO_TRIGGER;
    }

    const uint8_t variant = ModuleImage::in_memory(m, p.module_segment).variant();
    gus_write16(m, p, pc::GF1_REG_FREQUENCY_CONTROL, gus_frequency_control(p, c, variant));
    gus_delay(m);

    if (c.pan_pending != NO_PAN) {
        c.pan_seen = gus_read8(m, p, pc::gf1_read_number(pc::GF1_REG_PAN_POSITION));
        gus_delay(m);
        gus_write8(m, p, pc::GF1_REG_PAN_POSITION, c.pan_pending);
        c.pan_pending = NO_PAN;
    }

    if (c.volume == 0 && c.last_gus_volume == p.volume_table[0]) {
        gus_write16(m, p, pc::GF1_REG_CURRENT_VOLUME, 0);
        return;
    }
    gus_write8(m, p, pc::GF1_REG_VOLUME_CONTROL, GUS_RAMP_STOP);
    const uint16_t target = p.volume_table[(uint32_t(p.master_volume) * c.volume) >> 8];
    const uint16_t old = c.last_gus_volume;
    c.last_gus_volume = target;
    if (old == target) return;
    if (old > target) {
        gus_write8(m, p, pc::GF1_REG_RAMP_START, uint8_t(target >> 8));
        gus_write8(m, p, pc::GF1_REG_RAMP_END, uint8_t(old >> 8));
        gus_write8(m, p, pc::GF1_REG_VOLUME_CONTROL, GUS_RAMP_DOWN);
    } else {
        gus_write8(m, p, pc::GF1_REG_RAMP_START, uint8_t(old >> 8));
        gus_write8(m, p, pc::GF1_REG_RAMP_END, uint8_t(target >> 8));
        gus_write8(m, p, pc::GF1_REG_VOLUME_CONTROL, GUS_RAMP_UP);
    }
}

}  // namespace sg
