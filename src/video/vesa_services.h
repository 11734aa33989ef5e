// VESA services for the 640x480 256-colour pictures: the probe that checks
// the VESA BIOS and mode 0x101 and sets the mode, the message of each probe
// result, the bank switch of window A, and the copy of a whole picture.
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "video/video_services.h"

namespace sg {

// The probe's result; vesa_report_status prints the message of each.
enum class VesaStatus : uint8_t {
    supported = 0,           // the mode is set
    not_supported = 1,       // 4F00h/4F01h/4F02h answered AL != 4Fh, or 4F02h AH != 0
    no_information = 2,      // 4F00h answered AH != 0
    no_signature = 3,        // the controller information does not begin "VESA"
    mode_not_supported = 4,  // mode attributes bit 0 clear
    window_not_good = 5,     // window A does not exist, or is not readable and writable
};

constexpr uint16_t VESA_MODE_101 = 0x101;  // 640x480, 256 colours
constexpr uint32_t PICTURE_640_BYTES = 640 * 480;

// The first failing test decides the status and nothing after it is done;
// bank_step is set once the mode information has passed. A granularity of
// 0 KB, with which no window position can be worked out, fails as a window
// that is not good enough.
VesaStatus vesa_set_mode(pc::Machine& m, VideoServices& vs, uint16_t mode);

// Prints the status's message and CR LF through DOS function 09h; a value
// above 5 prints the message of 5.
void vesa_report_status(pc::Machine& m, VesaStatus status);

// Window A onto screen bytes 65,536 b .. 65,536 b + 65,535.
void vesa_set_window(pc::Machine& m, const VideoServices& vs, uint16_t bank);

// The 307,200-byte picture from paragraph 0x46BF to the screen, bank by bank
// (four of 65,536 bytes and one of 45,056), without waiting for a retrace.
void show_picture_640(pc::Machine& m, const VideoServices& vs);

}  // namespace sg
