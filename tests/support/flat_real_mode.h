// For tests of units that use 32-bit flat addresses: the data segments given
// 4 GB limits as the show's start-up does (a flat descriptor loaded in
// protected mode, then back to real mode), and the A20 gate opened as the
// XMS driver's function 03h does.
#pragma once

#include "pc/cpu.h"
#include "pc/machine.h"

namespace sg::test_support {

inline void enter_flat_real_mode(pc::Machine& m) {
    constexpr uint32_t TABLE = 0x500;  // free conventional memory below the DOS data
    constexpr uint8_t FLAT[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00};
    for (uint32_t i = 0; i < 8; ++i) m.write8(TABLE + i, 0);
    for (uint32_t i = 0; i < 8; ++i) m.write8(TABLE + 8 + i, FLAT[i]);
    pc::Cpu& cpu = m.cpu();
    cpu.lgdt(0x0010, TABLE);
    cpu.write_cr0(cpu.read_cr0() | 1u);
    for (pc::SegReg r : {pc::SegReg::es, pc::SegReg::ds, pc::SegReg::fs, pc::SegReg::gs}) cpu.load_segment(r, 8);
    cpu.write_cr0(cpu.read_cr0() & ~1u);
    m.set_a20(true);
}

}  // namespace sg::test_support
