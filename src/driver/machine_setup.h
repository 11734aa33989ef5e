// The driver's own machine set-up: interrupt masks and flat real mode.
#pragma once

#include <cstdint>

namespace sg::pc {
class Machine;
}

namespace sg {

struct DriverState;

// Saves both mask registers, masks the keyboard (IRQ 1) on the master and
// every line of the slave.
void mask_irqs(pc::Machine& m, DriverState& d);
// Puts both mask registers back as mask_irqs found them.
void restore_irqs(pc::Machine& m, const DriverState& d);
// Loads the driver's descriptor table and, with interrupts off, switches
// into protected mode just long enough to give DS, ES, FS and GS 4 GB limits.
void enter_flat_real_mode(pc::Machine& m);

}  // namespace sg
