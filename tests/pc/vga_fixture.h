// A PC for the VGA's tests: no sound card, helpers that reach the card the
// way a program does (BIOS calls, index/data port pairs), a monitor that
// keeps what it is shown, and an optional PNG dump of pictures
// (SANDGLASS_PICTURE_DIR=/tmp/somewhere) to look at them.
#pragma once

#include <gtest/gtest.h>

#include "pc/vga_registers.h"
#include "support/quiet_machine.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/vga.h"
#include "picture_png.h"

namespace sg::pc::test {

struct CaptureMonitor : Monitor {
    std::vector<Picture> shown;
    void show(const Picture& p) override { shown.push_back(p); }
};


// What the scanout makes of 6-bit DAC components.
inline uint32_t dac_rgb(uint8_t r6, uint8_t g6, uint8_t b6) {
    auto c = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
    return c(r6) << 16 | c(g6) << 8 | c(b6);
}

inline void dump_picture(const Picture& p, const std::string& name) {
    if (const char* dir = std::getenv("SANDGLASS_PICTURE_DIR"))
        sg::test::write_picture_png(p, std::string(dir) + "/" + name + ".png");
}

class VgaTest : public ::testing::Test {
protected:
    explicit VgaTest(MachineSettings s = ::sg::test_support::quiet_machine()) : m(std::move(s)) {}

    Vga& vga() { return m.vga(); }

    Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Regs r;
        r.set_ax(ax);
        r.set_bx(bx);
        r.set_cx(cx);
        r.set_dx(dx);
        m.int86(0x10, r);
        return r;
    }
    void set_mode(uint8_t mode) { int10(mode); }
    void seq(uint8_t index, uint8_t value) {
        m.out8(vga_port::SEQUENCER_INDEX, index);
        m.out8(vga_port::SEQUENCER_DATA, value);
    }
    void crtc(uint8_t index, uint8_t value) {
        m.out8(vga_port::CRTC_INDEX, index);
        m.out8(vga_port::CRTC_DATA, value);
    }
    void gc(uint8_t index, uint8_t value) {
        m.out8(vga_port::GRAPHICS_INDEX, index);
        m.out8(vga_port::GRAPHICS_DATA, value);
    }
    void dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
        m.out8(vga_port::DAC_WRITE_INDEX, index);
        m.out8(vga_port::DAC_DATA, r);
        m.out8(vga_port::DAC_DATA, g);
        m.out8(vga_port::DAC_DATA, b);
    }
    // Runs the clock on until `count` more vertical retraces have started.
    void pass_retraces(int count = 1) {
        const uint64_t target = vga().frames() + uint64_t(count);
        while (vga().frames() < target) m.cpu_spend(1000);
    }
    static uint32_t rgb(uint8_t r6, uint8_t g6, uint8_t b6) { return dac_rgb(r6, g6, b6); }
    static uint32_t pixel(const Picture& p, int x, int y) { return p.pixels[size_t(y) * p.width + x]; }

    Machine m;
};

}  // namespace sg::pc::test
