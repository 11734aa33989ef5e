// Minimal XMS driver placeholder: reports itself absent. The full driver is
// being written in this file's place.
#include "pc/xms.h"

#include "pc/machine.h"

namespace sg::pc {

Xms::Xms(Machine& machine) : machine_(machine) {}

void Xms::multiplex(Machine&, Regs&) {}
void Xms::dispatch(Machine&, Regs&) {}

}  // namespace sg::pc
