// Watches a machine's ports and decodes what the player sends to the GF1:
// register writes (with the voice selected at the time), register reads,
// the settling delay (six reads of port 300h) and DRAM bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "music/gus.h"
#include "pc/gf1_registers.h"
#include "pc/machine.h"

namespace sg::test {

struct Gf1Event {
    enum Kind : uint8_t { write8, write16, read8, delay, mix } kind;
    uint8_t voice = 0;
    uint8_t reg = 0;
    uint16_t value = 0;

    bool operator==(const Gf1Event&) const = default;
};

inline std::string to_string(const Gf1Event& e) {
    char text[64];
    static const char* names[] = {"w8", "w16", "r8", "delay", "mix"};
    std::snprintf(text, sizeof text, "%s v%d r%02X=%04X", names[e.kind], e.voice, e.reg, e.value);
    return text;
}

inline Gf1Event w8(uint8_t voice, uint8_t reg, uint16_t value) { return {Gf1Event::write8, voice, reg, value}; }
inline Gf1Event w16(uint8_t voice, uint8_t reg, uint16_t value) { return {Gf1Event::write16, voice, reg, value}; }
inline Gf1Event r8(uint8_t voice, uint8_t reg) { return {Gf1Event::read8, voice, reg, 0}; }
inline Gf1Event delay() { return {Gf1Event::delay, 0, 0, 0}; }

class Gf1Recorder {
public:
    explicit Gf1Recorder(pc::Machine& m) : m_(m) {
        m.set_port_observer([this](const pc::Machine::PortAccess& a) { raw_.push_back(a); });
    }
    ~Gf1Recorder() { m_.set_port_observer({}); }

    void clear() { raw_.clear(); }
    const std::vector<pc::Machine::PortAccess>& raw() const { return raw_; }

    // The accesses decoded for a card at `base`. DRAM writes are left out
    // (see dram()); register reads keep no value (the card may be absent).
    std::vector<Gf1Event> events(uint16_t base, bool with_dram_registers = false) const {
        std::vector<Gf1Event> out;
        uint8_t voice = 0, reg = 0;
        int delay_reads = 0;
        for (const auto& a : raw_) {
            if (a.port == GUS_DELAY_PORT && !a.write) {
                if (++delay_reads == 6) {
                    out.push_back(delay());
                    delay_reads = 0;
                }
                continue;
            }
            const uint16_t rel = uint16_t(a.port - base);
            if (a.write && rel == pc::GF1_PORT_VOICE_SELECT) voice = uint8_t(a.value);
            else if (a.write && rel == pc::GF1_PORT_REGISTER_SELECT) reg = uint8_t(a.value);
            else if (a.write && rel == pc::GF1_PORT_DATA_LOW && a.width_bits == 16) {
                if (with_dram_registers || reg != pc::GF1_REG_DRAM_LOW) out.push_back(w16(voice, reg, a.value));
            } else if (a.write && rel == pc::GF1_PORT_DATA_HIGH) {
                if (with_dram_registers || reg != pc::GF1_REG_DRAM_HIGH) out.push_back(w8(voice, reg, a.value));
            } else if (!a.write && rel == pc::GF1_PORT_DATA_HIGH) {
                out.push_back(r8(voice, reg));
            } else if (a.write && rel == pc::GF1_PORT_MIX_CONTROL) {
                out.push_back({Gf1Event::mix, 0, 0, a.value});
            }
        }
        return out;
    }

    // The DRAM as the byte writes through port base + 107h leave it.
    std::map<uint32_t, uint8_t> dram(uint16_t base) const {
        std::map<uint32_t, uint8_t> out;
        uint8_t reg = 0;
        uint32_t address = 0;
        for (const auto& a : raw_) {
            if (!a.write) continue;
            const uint16_t rel = uint16_t(a.port - base);
            if (rel == pc::GF1_PORT_REGISTER_SELECT) reg = uint8_t(a.value);
            else if (rel == pc::GF1_PORT_DATA_LOW && a.width_bits == 16 && reg == pc::GF1_REG_DRAM_LOW)
                address = (address & 0xFF0000u) | a.value;
            else if (rel == pc::GF1_PORT_DATA_HIGH && reg == pc::GF1_REG_DRAM_HIGH)
                address = (address & 0xFFFFu) | (uint32_t(a.value & 0xFF) << 16);
            else if (rel == pc::GF1_PORT_DRAM_IO)
                out[address] = uint8_t(a.value);
        }
        return out;
    }

private:
    pc::Machine& m_;
    std::vector<pc::Machine::PortAccess> raw_;
};

}  // namespace sg::test
