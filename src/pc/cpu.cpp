#include "pc/cpu.h"

#include "pc/machine.h"

namespace sg::pc {

Cpu::Cpu(Machine& machine, CpuModel model, bool protected_mode)
    : machine_(machine), model_(model), cr0_(protected_mode ? 0x00000011u : 0x00000010u) {}

void Cpu::write_cr0(uint32_t value) {
    cr0_ = value | 0x10u;  // ET: a 387-class coprocessor interface
}

void Cpu::lgdt(uint16_t limit, uint32_t base) {
    gdt_limit_ = limit;
    gdt_base_ = base;
}

void Cpu::load_segment(SegReg reg, uint16_t selector) {
    if (!protected_mode()) return;
    const uint32_t index = selector & ~7u;
    if (index == 0 || index + 7 > gdt_limit_) {
        limits_[int(reg)] = 0;  // the null selector: any access would fault
        return;
    }
    const uint32_t at = gdt_base_ + index;
    const uint32_t raw = uint32_t(machine_.read8(at)) | (uint32_t(machine_.read8(at + 1)) << 8) |
                         (uint32_t(machine_.read8(at + 6) & 0x0F) << 16);
    const bool pages = (machine_.read8(at + 6) & 0x80) != 0;  // G: limit in 4 KB units
    limits_[int(reg)] = pages ? (raw << 12) | 0xFFFu : raw;
}

bool Cpu::flat_data_segments() const {
    for (uint32_t limit : limits_)
        if (limit != 0xFFFFFFFFu) return false;
    return true;
}

uint16_t Cpu::flags_round_trip(uint16_t value) const {
    // Bit 1 always reads 1; bits 3, 5 are always 0.
    uint16_t v = uint16_t((value | 0x0002) & ~0x0028);
    switch (model_) {
    case CpuModel::i8086:
        return uint16_t(v | 0xF000);  // bits 12..15 are stuck at 1
    case CpuModel::i286:
        return uint16_t(v & 0x0FFF);  // in real mode bits 12..15 are stuck at 0
    default:
        return uint16_t(v & 0x7FFF);  // IOPL and NT writable, bit 15 reads 0
    }
}

}  // namespace sg::pc
