// The parts of the 386's state the show looks at: CR0, the global descriptor
// table register, the hidden limits of the data segment registers (flat real
// mode), and how the FLAGS register reads back after POPF, which is how a
// program tells an 8086, a 286 and a 386 apart.
#pragma once

#include <cstdint>

#include "pc/settings.h"

namespace sg::pc {

class Machine;

enum class SegReg { es, ds, fs, gs };

class Cpu {
public:
    Cpu(Machine& machine, CpuModel model, bool protected_mode);

    uint32_t read_cr0() const { return cr0_; }
    void write_cr0(uint32_t value);
    bool protected_mode() const { return (cr0_ & 1u) != 0; }

    void lgdt(uint16_t limit, uint32_t base);
    // MOV sreg: in protected mode the descriptor's limit becomes the hidden
    // limit; in real mode only the base changes and the limit stays.
    void load_segment(SegReg reg, uint16_t selector);
    uint32_t segment_limit(SegReg reg) const { return limits_[int(reg)]; }
    bool flat_data_segments() const;

    // PUSH value / POPF / PUSHF: the FLAGS value read back.
    uint16_t flags_round_trip(uint16_t value) const;

    CpuModel model() const { return model_; }

private:
    Machine& machine_;
    CpuModel model_;
    uint32_t cr0_;
    uint16_t gdt_limit_ = 0;
    uint32_t gdt_base_ = 0;
    uint32_t limits_[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
};

}  // namespace sg::pc
