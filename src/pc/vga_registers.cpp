// The VGA's ports: Miscellaneous Output, sequencer, CRTC, graphics
// controller, attribute controller, DAC and Input Status 1; and the frame
// timing they set on the virtual clock.
//
// Timing: the CRTC counts scan lines from the vertical total, display end,
// retrace start and end registers; a line lasts horizontal total x character
// width dots of the dot clock selected by Miscellaneous Output bits 3..2
// (25.175 or 28.322 MHz). Mode 13h gives 449 lines of 800 dots, 70.086 Hz,
// with the retrace over lines 412 and 413 (it ends when the line counter's
// low four bits reach the retrace end value, at 414); mode 12h gives 525
// lines, 59.94 Hz, retrace over 490 and 491. Fine time counts 2^-20 PIT
// clocks, so the frame period carries its fraction instead of drifting.
#include <algorithm>

#include "pc/machine.h"
#include "pc/vga.h"

namespace sg::pc {

using namespace vga_reg;

namespace {
constexpr int FINE_BITS = 20;
constexpr uint8_t CRTC_PROTECT = 0x80;  // 11h bit 7: 00h..07h read-only but 07h bit 4
}  // namespace

int64_t Vga::now_fine() const { return int64_t(machine_.now()) << FINE_BITS; }

VgaTiming Vga::compute_timing() const {
    VgaTiming t;
    const uint8_t ov = crtc_[CRTC_OVERFLOW];
    const uint32_t vt = crtc_[CRTC_VERTICAL_TOTAL] | (ov & 0x01u) << 8 | (ov & 0x20u) << 4;
    const uint32_t vde = crtc_[CRTC_VERTICAL_DISPLAY_END] | (ov & 0x02u) << 7 | (ov & 0x40u) << 3;
    uint32_t vrs = crtc_[CRTC_VERTICAL_RETRACE_START] | (ov & 0x04u) << 6 | (ov & 0x80u) << 2;
    t.total_lines = vt + 2;
    t.display_lines = std::min(vde + 1, t.total_lines);
    // A retrace programmed beyond the frame would never come and a program
    // waiting for it would wait for ever; keep it on the last line.
    vrs = std::min(vrs, t.total_lines - 1);
    uint32_t length = (crtc_[CRTC_VERTICAL_RETRACE_END] - vrs) & 0x0F;
    if (length == 0) length = 16;
    t.retrace_start = vrs;
    t.retrace_end = vrs + length;
    const uint32_t char_dots = (seq_[SEQ_CLOCKING_MODE] & 0x01) ? 8 : 9;
    t.dots_per_line = (crtc_[CRTC_HORIZONTAL_TOTAL] + 5u) * char_dots;
    t.display_dots = std::min((crtc_[CRTC_HORIZONTAL_DISPLAY_END] + 1u) * char_dots, t.dots_per_line);
    t.dot_clock_hz = ((misc_ >> 2) & 3) == 1 ? 28'322'000 : 25'175'000;
    if (seq_[SEQ_CLOCKING_MODE] & 0x08) t.dot_clock_hz /= 2;
    t.line_fine = int64_t((uint64_t(t.dots_per_line) * PIT_INPUT_HZ << FINE_BITS) / t.dot_clock_hz);
    t.display_fine = t.line_fine * t.display_dots / t.dots_per_line;
    return t;
}

// Takes up new timing registers at once, keeping the CRTC where it is in the
// frame: the current scan line and the position in it carry over.
void Vga::retime() {
    const VgaTiming next = compute_timing();
    if (next == timing_) return;
    const int64_t now = now_fine();
    if (timing_.line_fine == 0) {  // power-on
        timing_ = next;
        retrace0_fine_ = now - int64_t(timing_.retrace_start) * timing_.line_fine;
        return;
    }
    const int64_t elapsed = std::max<int64_t>(0, now - retrace0_fine_);
    const int64_t old_frame = timing_.line_fine * timing_.total_lines;
    const int64_t into = elapsed % old_frame;
    const int64_t line = (timing_.retrace_start + into / timing_.line_fine) % timing_.total_lines;
    const int64_t part = (into % timing_.line_fine) * next.line_fine / timing_.line_fine;
    const int64_t since_retrace =
        (line - int64_t(next.retrace_start) + int64_t(next.total_lines)) % int64_t(next.total_lines);
    timing_ = next;
    retrace0_fine_ = now - since_retrace * timing_.line_fine - part;
    located_line_start_ = INT64_MIN;
    machine_.reschedule();
}

uint32_t Vga::locate(int64_t t_fine, int64_t& into_line) const {
    const int64_t line_fine = timing_.line_fine;
    int64_t d = located_line_start_ == INT64_MIN ? -1 : t_fine - located_line_start_;
    if (d < 0 || d >= 8 * line_fine) {
        const int64_t elapsed = std::max<int64_t>(0, t_fine - retrace0_fine_);
        const int64_t into = elapsed % (line_fine * timing_.total_lines);
        located_line_ = uint32_t((timing_.retrace_start + into / line_fine) % timing_.total_lines);
        d = into % line_fine;
        located_line_start_ = t_fine - d;
    }
    while (d >= line_fine) {
        d -= line_fine;
        located_line_start_ += line_fine;
        if (++located_line_ == timing_.total_lines) located_line_ = 0;
    }
    into_line = d;
    return located_line_;
}

uint64_t Vga::next_event_time() const {
    const int64_t next = retrace0_fine_ + timing_.line_fine * timing_.total_lines;
    return uint64_t((next + (int64_t(1) << FINE_BITS) - 1) >> FINE_BITS);
}

uint32_t Vga::scan_line_at(uint64_t t) const {
    int64_t into_line;
    return locate(int64_t(t) << FINE_BITS, into_line);
}

bool Vga::in_vertical_retrace(uint64_t t) const {
    const uint32_t line = scan_line_at(t);
    return line >= timing_.retrace_start && line < timing_.retrace_end;
}

uint64_t Vga::vertical_retrace_edge_after(uint64_t t) const {
    const int64_t line_fine = timing_.line_fine;
    if (line_fine <= 0) return t + 1;
    // As locate sees it: the frame begins with the retrace's first line, so
    // the bit is set for the first `retrace` fine units of each frame.
    const int64_t frame = line_fine * timing_.total_lines;
    const int64_t retrace =
        int64_t(std::min(timing_.retrace_end, timing_.total_lines) - timing_.retrace_start) * line_fine;
    const int64_t t_fine = int64_t(t) << FINE_BITS;
    const int64_t elapsed = t_fine - retrace0_fine_;
    int64_t change;
    if (elapsed < 0) {
        change = retrace0_fine_ + retrace;  // read as the frame's start until then
    } else {
        const int64_t into = elapsed % frame;
        change = t_fine + (into < retrace ? retrace - into : frame - into);
    }
    return uint64_t((change + (int64_t(1) << FINE_BITS) - 1) >> FINE_BITS);
}

void Vga::on_event(uint64_t t) {
    if (Monitor* monitor = machine_.hooks().monitor; monitor && monitor->wants(t)) {
        scan_out();
        picture_.time_pit_clocks = t;
        std::swap(picture_, last_picture_);  // keeps both buffers: no copy per frame
        monitor->show(last_picture_);
    }
    // The start address is taken up at the start of the vertical retrace:
    // what the program wrote during this frame shows in the next one.
    latched_start_ = start_address();
    retrace0_fine_ += timing_.line_fine * timing_.total_lines;
    ++frames_;
}

uint16_t Vga::start_address() const {
    return uint16_t(crtc_[CRTC_START_ADDRESS_HIGH] << 8 | crtc_[CRTC_START_ADDRESS_LOW]);
}

std::array<uint8_t, 3> Vga::dac(int index) const {
    const int i = (index & 0xFF) * 3;
    return {dac_[i], dac_[i + 1], dac_[i + 2]};
}

// Miscellaneous Output bit 0 puts the CRTC and Input Status 1 at 3Dxh
// (colour) or 3Bxh (monochrome); the other address answers nothing.
bool Vga::crtc_at(uint16_t port) const {
    const bool colour = (misc_ & 1) != 0;
    return ((port & 0xFFF0) == 0x3D0) == colour;
}

uint8_t Vga::port_in(uint16_t port) {
    switch (port) {
    case 0x3C0:
        return ac_index_;
    case 0x3C1:
        return ac_[(ac_index_ & 0x1F) % AC_COUNT];
    case 0x3C2:
        return 0x10;  // Input Status 0: switch sense (a colour monitor is attached)
    case 0x3C4:
        return seq_index_;
    case 0x3C5:
        return seq_[seq_index_ & 7];
    case 0x3C6:
        return pel_mask_;
    case 0x3C7:
        return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
        return dac_write_index_;
    case 0x3C9: {
        const uint8_t v = dac_[dac_read_index_ * 3 + dac_read_component_];
        if (++dac_read_component_ == 3) {
            dac_read_component_ = 0;
            ++dac_read_index_;
        }
        return v;
    }
    case 0x3CA:
        return feature_control_;
    case 0x3CC:
        return misc_;
    case 0x3CE:
        return gc_index_;
    case 0x3CF:
        return gc_[gc_index_ % GC_COUNT];
    default:
        break;
    }
    if (!crtc_at(port)) return 0xFF;
    switch (port & 0x0F) {
    case 0x4:
        return crtc_index_;
    case 0x5:
        return crtc_index_ < CRTC_COUNT ? crtc_[crtc_index_] : 0xFF;
    case 0xA: {
        // Input Status 1: bit 3 vertical retrace, bit 0 display disabled
        // (vertical or horizontal blanking). Reading it resets the
        // attribute controller's flip-flop to the index.
        ac_data_next_ = false;
        int64_t into_line;
        const uint32_t line = locate(now_fine(), into_line);
        uint8_t v = 0;
        if (line >= timing_.retrace_start && line < timing_.retrace_end) v |= 0x08;
        if (line >= timing_.display_lines || into_line >= timing_.display_fine) v |= 0x01;
        return v;
    }
    default:
        return 0xFF;
    }
}

void Vga::port_out_run(uint16_t port, const uint8_t* bytes, std::size_t count) {
    if (port != 0x3C9) {
        for (std::size_t i = 0; i < count; ++i) port_out(port, bytes[i]);
        return;
    }
    // The write position runs through the 768 components and wraps, as the
    // 8-bit index does after colour 255.
    std::size_t at = dac_write_index_ * 3u + dac_write_component_;
    for (std::size_t i = 0; i < count;) {
        const std::size_t n = std::min(count - i, dac_.size() - at);
        for (std::size_t k = 0; k < n; ++k) dac_[at + k] = bytes[i + k] & 0x3F;  // 6-bit DAC
        i += n;
        at = (at + n) % dac_.size();
    }
    dac_write_index_ = uint8_t(at / 3);
    dac_write_component_ = uint8_t(at % 3);
}

void Vga::port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C0:
        if (!ac_data_next_) {
            ac_index_ = value & 0x3F;
        } else {
            const int index = ac_index_ & 0x1F;
            if (index < AC_COUNT) ac_[index] = value;
        }
        ac_data_next_ = !ac_data_next_;
        return;
    case 0x3C2:
        misc_ = value;
        retime();
        return;
    case 0x3C4:
        seq_index_ = value;
        return;
    case 0x3C5:
        if (seq_index_ < 5) {
            seq_[seq_index_] = value;
            if (seq_index_ == SEQ_CLOCKING_MODE) retime();
        }
        return;
    case 0x3C6:
        pel_mask_ = value;
        return;
    case 0x3C7:
        dac_read_index_ = value;
        dac_read_component_ = 0;
        dac_reading_ = true;
        return;
    case 0x3C8:
        dac_write_index_ = value;
        dac_write_component_ = 0;
        dac_reading_ = false;
        return;
    case 0x3C9:
        dac_[dac_write_index_ * 3 + dac_write_component_] = value & 0x3F;  // 6-bit DAC
        if (++dac_write_component_ == 3) {
            dac_write_component_ = 0;
            ++dac_write_index_;
        }
        return;
    case 0x3DA:
    case 0x3BA:
        if (crtc_at(port)) feature_control_ = value;
        return;
    case 0x3CE:
        gc_index_ = value;
        return;
    case 0x3CF:
        if (gc_index_ < GC_COUNT) {
            gc_[gc_index_] = value;
            update_write_path();
        }
        return;
    default:
        break;
    }
    if (!crtc_at(port)) return;
    if ((port & 0x0F) == 0x4) {
        crtc_index_ = value;
    } else if ((port & 0x0F) == 0x5 && crtc_index_ < CRTC_COUNT) {
        if (crtc_index_ <= CRTC_OVERFLOW && (crtc_[CRTC_VERTICAL_RETRACE_END] & CRTC_PROTECT)) {
            if (crtc_index_ != CRTC_OVERFLOW) return;
            value = uint8_t((crtc_[CRTC_OVERFLOW] & ~0x10) | (value & 0x10));
        }
        crtc_[crtc_index_] = value;
        switch (crtc_index_) {
        case 0x00: case 0x01: case 0x06: case 0x07:
        case 0x10: case 0x11: case 0x12:
            retime();
            break;
        default:
            break;
        }
    }
}

}  // namespace sg::pc
