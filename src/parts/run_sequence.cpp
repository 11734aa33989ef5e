#include "parts/run_sequence.h"

#include <array>

#include "parts/blended_object.h"
#include "parts/credits_scroll.h"
#include "parts/endless_zoom.h"
#include "parts/interlaced_objects.h"
#include "parts/lens_trail.h"
#include "parts/picture_interlude.h"
#include "parts/reflection.h"
#include "parts/ripple_logo.h"
#include "parts/rock_band.h"
#include "parts/sliding_picture.h"
#include "parts/swirl_portrait.h"
#include "parts/title_cards.h"
#include "show/demo.h"
#include "show/work_buffers.h"

namespace sg {

namespace {

void clear_work_buffers_step(Demo& demo) { clear_work_buffers(demo.m); }

constexpr std::array RUN_SEQUENCE = {
    RunStep{1, "clear_work_buffers", clear_work_buffers_step, std::nullopt},
    RunStep{2, "rippling logo", run_ripple_logo, std::nullopt},
    RunStep{3, "interlaced objects", run_interlaced_objects, std::nullopt},
    RunStep{4, "textured trail and lens", run_lens_trail, OverlayColours{0x3F, 0xB4, 0xEB}},
    RunStep{5, "swirling portrait", run_swirl_portrait, OverlayColours{0xFA, 0xA4, 0xAC}},
    RunStep{6, "title cards", run_title_cards, OverlayColours{0x11, 0x08, 0x18}},
    RunStep{7, "reflecting object", run_reflection, std::nullopt},
    RunStep{8, "picture interlude", run_picture_interlude, std::nullopt},
    RunStep{9, "flight along the rock band", run_rock_band, OverlayColours{0xF8, 0x83, 0xDC}},
    RunStep{10, "sliding picture", run_sliding_picture, std::nullopt},
    RunStep{11, "endless zoom", run_endless_zoom, OverlayColours{0x7D, 0xAD, 0xBE}},
    RunStep{12, "blended object", run_blended_object, OverlayColours{0x18, 0x07, 0x0F}},
    RunStep{13, "credits scroll", run_credits_scroll, std::nullopt},
};

constexpr bool steps_in_order() {
    for (std::size_t i = 0; i < RUN_SEQUENCE.size(); ++i)
        if (RUN_SEQUENCE[i].step != int(i) + 1) return false;
    return true;
}
static_assert(steps_in_order(), "the rows are the steps 1, 2, 3, ... in order");

}  // namespace

std::span<const RunStep> run_sequence() { return RUN_SEQUENCE; }

}  // namespace sg
