// The Gravis UltraSound's GF1 synthesiser: 32 voices playing 8-bit samples
// from 1 MB of on-board DRAM, with logarithmic volume, ramps and pan. It
// renders lazily: every register access first renders the output up to the
// current virtual time, so each write takes effect at the right sample.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::pc {

class Machine;
class Speaker;

class Gf1 {
public:
    Gf1(Machine& machine, uint16_t base);
    ~Gf1();

    uint16_t base() const { return base_; }
    // Ports base+0..base+0Fh and base+100h..base+10Fh.
    bool owns_port(uint16_t port) const {
        const uint16_t rel = uint16_t(port - base_);
        return rel < 0x10 || (rel >= 0x100 && rel < 0x110);
    }
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    void port_out16(uint16_t port, uint16_t value);

    // Render the output up to virtual time t.
    void render_until(uint64_t t);
    // Hand what has been rendered to the speaker (or drop it when none).
    void drain(Speaker* speaker);

private:
    Machine& machine_;
    uint16_t base_;
};

}  // namespace sg::pc
