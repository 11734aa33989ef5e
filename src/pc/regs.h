// The register file that software interrupts and far calls pass, with the
// 8-, 16- and 32-bit views the documented calling conventions name.
#pragma once

#include <cstdint>

namespace sg::pc {

struct Regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    uint32_t esi = 0, edi = 0, ebp = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;  // CF: DOS and the music control report errors here

#define SG_REG_VIEWS(X)                                                              \
    uint16_t X##x() const { return uint16_t(e##X##x); }                               \
    void set_##X##x(uint16_t v) { e##X##x = (e##X##x & 0xFFFF0000u) | v; }            \
    uint8_t X##l() const { return uint8_t(e##X##x); }                                 \
    void set_##X##l(uint8_t v) { e##X##x = (e##X##x & 0xFFFFFF00u) | v; }             \
    uint8_t X##h() const { return uint8_t(e##X##x >> 8); }                            \
    void set_##X##h(uint8_t v) { e##X##x = (e##X##x & 0xFFFF00FFu) | (uint32_t(v) << 8); }
    SG_REG_VIEWS(a)
    SG_REG_VIEWS(b)
    SG_REG_VIEWS(c)
    SG_REG_VIEWS(d)
#undef SG_REG_VIEWS

    uint16_t si() const { return uint16_t(esi); }
    void set_si(uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
    uint16_t di() const { return uint16_t(edi); }
    void set_di(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
};

// A real-mode far pointer as it sits in memory: offset first, then segment.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;

    constexpr uint32_t linear() const { return uint32_t(segment) * 16u + offset; }
    constexpr bool operator==(const FarPtr&) const = default;
};

}  // namespace sg::pc
