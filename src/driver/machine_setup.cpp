#include "driver/machine_setup.h"

#include "show/driver_state.h"
#include "pc/cpu.h"
#include "pc/pic.h"

namespace sg {

void mask_irqs(pc::Machine& m, DriverState& d) {
    d.saved_pic_masks[0] = m.in8(pc::PIC_MASTER_MASK_PORT);
    d.saved_pic_masks[1] = m.in8(pc::PIC_SLAVE_MASK_PORT);
    m.out8(pc::PIC_MASTER_MASK_PORT, uint8_t(d.saved_pic_masks[0] | 0x02));  // IRQ 1, the keyboard
    m.out8(pc::PIC_SLAVE_MASK_PORT, 0xFF);  // IRQ 8..15
}

void restore_irqs(pc::Machine& m, const DriverState& d) {
    m.out8(pc::PIC_MASTER_MASK_PORT, d.saved_pic_masks[0]);
    m.out8(pc::PIC_SLAVE_MASK_PORT, d.saved_pic_masks[1]);
}

void enter_flat_real_mode(pc::Machine& m) {
    const uint32_t table = driver_data_linear(DRIVER_DESCRIPTOR_TABLE);
    for (uint32_t i = 0; i < 8; ++i) m.write8(table + i, 0);
    for (uint32_t i = 0; i < 8; ++i) m.write8(table + 8 + i, FLAT_DESCRIPTOR[i]);
    pc::Cpu& cpu = m.cpu();
    cpu.lgdt(0x0010, table);
    m.cli();
    cpu.write_cr0(cpu.read_cr0() | 1u);
    // Loading a selector in protected mode fills the hidden limit from the
    // descriptor; back in real mode the limit stays while the base follows
    // the real-mode value loaded later.
    cpu.load_segment(pc::SegReg::gs, FLAT_SELECTOR);
    cpu.load_segment(pc::SegReg::fs, FLAT_SELECTOR);
    cpu.load_segment(pc::SegReg::es, FLAT_SELECTOR);
    cpu.load_segment(pc::SegReg::ds, FLAT_SELECTOR);
    cpu.write_cr0(cpu.read_cr0() & ~1u);
    m.cpu_spend(60);
    m.sti();
}

}  // namespace sg
