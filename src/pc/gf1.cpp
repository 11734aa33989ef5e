// Placeholder GF1: accepts every access and renders silence. The card is
// being written in this file's place.
#include "pc/gf1.h"

#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace sg::pc {

Gf1::Gf1(Machine& machine, uint16_t base) : machine_(machine), base_(base) {}
Gf1::~Gf1() = default;
uint8_t Gf1::port_in(uint16_t) { return 0xFF; }
void Gf1::port_out(uint16_t, uint8_t) {}
void Gf1::port_out16(uint16_t, uint16_t) {}
void Gf1::render_until(uint64_t) {}
void Gf1::drain(Speaker*) {}

}  // namespace sg::pc
