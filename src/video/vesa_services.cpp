#include "video/vesa_services.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sg {

namespace {

constexpr uint8_t VESA_ANSWER = 0x4F;

// Offsets in the information buffer.
constexpr uint32_t CI_SIGNATURE = 0x00;
constexpr uint32_t MI_ATTRIBUTES = 0x00;
constexpr uint32_t MI_WINDOW_A_ATTRIBUTES = 0x02;
constexpr uint32_t MI_GRANULARITY_KB = 0x04;
constexpr uint8_t WINDOW_EXISTS_READABLE_WRITABLE = 0x07;

constexpr uint32_t BANK_BYTES = 65536;

constexpr std::array<std::string_view, 6> STATUS_MESSAGES = {
    "VESA Function supported!",
    "Fatal: Requested VESA Function not supported!",
    "Fatal: Failed to get SuperVGA information!",
    "Fatal: VESA signature not found!",
    "Fatal: Requested VESA mode is not supported!",
    "Fatal: Window A is not good enough!",
};

// INT 10h with ES:DI at the information buffer.
pc::Regs vesa_call(pc::Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.set_ax(ax);
    r.set_bx(bx);
    r.set_cx(cx);
    r.set_dx(dx);
    r.es = paragraph_segment(VESA_INFO_PARAGRAPH);
    r.set_di(0);
    m.int86(0x10, r);
    return r;
}

}  // namespace

VesaStatus vesa_set_mode(pc::Machine& m, VideoServices& vs, uint16_t mode) {
    vs.vesa_mode = mode;
    const uint32_t info = pc::Machine::paragraph_linear(VESA_INFO_PARAGRAPH);

    pc::Regs r = vesa_call(m, 0x4F00);
    if (r.al() != VESA_ANSWER) return VesaStatus::not_supported;
    if (r.ah() != 0) return VesaStatus::no_information;
    if (m.read8(info + CI_SIGNATURE) != 'V' || m.read8(info + CI_SIGNATURE + 1) != 'E' ||
        m.read8(info + CI_SIGNATURE + 2) != 'S' || m.read8(info + CI_SIGNATURE + 3) != 'A')
        return VesaStatus::no_signature;

    r = vesa_call(m, 0x4F01, 0, mode);
    if (r.al() != VESA_ANSWER) return VesaStatus::not_supported;
    if ((m.read16(info + MI_ATTRIBUTES) & 0x01) == 0) return VesaStatus::mode_not_supported;
    if ((m.read8(info + MI_WINDOW_A_ATTRIBUTES) & WINDOW_EXISTS_READABLE_WRITABLE) !=
        WINDOW_EXISTS_READABLE_WRITABLE)
        return VesaStatus::window_not_good;
    const uint8_t granularity_kb = m.read8(info + MI_GRANULARITY_KB);
    if (granularity_kb == 0) return VesaStatus::window_not_good;
    vs.bank_step = uint16_t((64 % granularity_kb) << 8 | (64 / granularity_kb));

    r = vesa_call(m, 0x4F02, mode);
    if (r.al() != VESA_ANSWER || r.ah() != 0) return VesaStatus::not_supported;
    return VesaStatus::supported;
}

void vesa_report_status(pc::Machine& m, VesaStatus status) {
    const std::string_view text = STATUS_MESSAGES[std::min<size_t>(size_t(status), 5)];
    // The message, CR LF and '$' at the video services' message place.
    std::array<uint8_t, 64> message{};
    std::copy(text.begin(), text.end(), message.begin());
    size_t n = text.size();
    message[n++] = '\r';
    message[n++] = '\n';
    message[n++] = '$';
    m.write_block(pc::Machine::paragraph_linear(VIDEO_MESSAGE_PARAGRAPH), std::span(message).first(n));
    pc::Regs r;
    r.set_ah(0x09);
    r.ds = paragraph_segment(VIDEO_MESSAGE_PARAGRAPH);
    r.set_dx(0);
    m.int86(0x21, r);
}

void vesa_set_window(pc::Machine& m, const VideoServices& vs, uint16_t bank) {
    // BH = 0 set, BL = 0 window A, DX in granularity units (mod 65,536).
    vesa_call(m, 0x4F05, 0x0000, 0, uint16_t(vs.bank_step * bank));
}

void show_picture_640(pc::Machine& m, const VideoServices& vs) {
    const uint32_t picture = pc::Machine::paragraph_linear(PICTURE_640_PARAGRAPH);
    for (uint16_t bank = 0; bank < 5; ++bank) {
        vesa_set_window(m, vs, bank);
        const uint32_t from = BANK_BYTES * bank;
        m.flat_copy(VGA_WINDOW_LINEAR, picture + from, std::min(BANK_BYTES, PICTURE_640_BYTES - from));
    }
}

}  // namespace sg
