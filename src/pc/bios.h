// The system BIOS: the interrupt vector table it sets up at power-on (every
// vector a bare IRET until a device or the program claims it), the BIOS data
// area, and the timer handler on vector 08h that counts IRQ 0 at 0040:006Ch.
// Video BIOS services (INT 10h) belong to the VGA's own BIOS (vga.h).
#pragma once

#include <cstdint>

#include "pc/regs.h"

namespace sg::pc {

class Machine;

constexpr uint32_t BDA_TIMER_TICKS = 0x046C;     // dword, IRQ 0 count since midnight
constexpr uint32_t BDA_TIMER_OVERFLOW = 0x0470;  // byte, set when the count passes midnight
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;     // 1,573,040 ticks of 65,536 PIT clocks

class Bios {
public:
    explicit Bios(Machine& machine);

    // The BIOS timer count at 0040:006Ch.
    uint32_t timer_ticks();
    // The power-on time of day (hundredths since midnight) and the tick count
    // the BIOS set from it; DOS derives its clock from these.
    uint32_t power_on_hundredths() const { return power_on_hundredths_; }
    uint32_t power_on_ticks() const { return power_on_ticks_; }

    FarPtr iret_stub() const { return iret_stub_; }
    FarPtr timer_handler() const { return timer_handler_; }

private:
    void timer_interrupt(Machine& machine);

    Machine& machine_;
    uint32_t power_on_hundredths_;
    uint32_t power_on_ticks_;
    FarPtr iret_stub_;
    FarPtr timer_handler_;
};

}  // namespace sg::pc
