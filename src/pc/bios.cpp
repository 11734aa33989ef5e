#include "pc/bios.h"

#include "pc/machine.h"
#include "pc/pic.h"

namespace sg::pc {

namespace {
constexpr uint32_t HUNDREDTHS_PER_DAY = 8'640'000;
}

Bios::Bios(Machine& machine)
    : machine_(machine),
      power_on_hundredths_(machine.settings().power_on_hundredths % HUNDREDTHS_PER_DAY),
      power_on_ticks_(uint32_t(uint64_t(power_on_hundredths_) * TICKS_PER_DAY / HUNDREDTHS_PER_DAY)) {
    iret_stub_ = machine.register_native("bios:iret", [](Machine&, Regs&) {});
    for (int v = 0; v < 256; ++v) machine.write_vector(uint8_t(v), iret_stub_);
    timer_handler_ =
        machine.register_native("bios:int08", [this](Machine& m, Regs&) { timer_interrupt(m); });
    machine.write_vector(0x08, timer_handler_);
    machine.write32(BDA_TIMER_TICKS, power_on_ticks_);
    machine.write8(BDA_TIMER_OVERFLOW, 0);
}

uint32_t Bios::timer_ticks() { return machine_.read32(BDA_TIMER_TICKS); }

void Bios::timer_interrupt(Machine& m) {
    uint32_t ticks = m.read32(BDA_TIMER_TICKS) + 1;
    if (ticks >= TICKS_PER_DAY) {
        ticks = 0;
        m.write8(BDA_TIMER_OVERFLOW, 1);
    }
    m.write32(BDA_TIMER_TICKS, ticks);
    m.cpu_spend(60);
    Regs user{};
    m.int86(0x1C, user);  // the user timer hook, an IRET unless someone claims it
    m.out8(PIC_MASTER_PORT, PIC_NON_SPECIFIC_EOI);
}

}  // namespace sg::pc
