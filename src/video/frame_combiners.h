// Whole-frame operations on 320-pixel rows of 8-bit colour indices: the mix
// of two frames through a 256x256 colour table, a run's non-zero pixels laid
// over a frame, the centred zoom, and the two ten-stripe wipes. Each runs one tight pass over the frame, with its
// per-call parameters worked out before the pass. A destination may be a
// buffer in RAM or the mode-13h screen at A000h.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"
#include "video/palette.h"

namespace sg {

// A place in a 64 KB buffer: the buffer's linear base (a work buffer, a
// frame-store slot, or VGA_WINDOW_LINEAR for the screen) and a 16-bit
// offset in it that wraps from 65,535 to 0.
struct BufferPos {
    uint32_t base = 0;
    uint16_t offset = 0;
};

// A buffer of the image by its paragraph.
constexpr BufferPos buffer_at(uint16_t paragraph, uint16_t offset = 0) {
    return {pc::Machine::paragraph_linear(paragraph), offset};
}

// Stripe i of `stripe_wipe_in` starts to fill when the step passes 2i.
constexpr std::array<int8_t, 10> STRIPE_START_IN = {0, -2, -4, -6, -8, -10, -12, -14, -16, -18};
// Stripe i of `stripe_wipe_out` starts to empty when the step passes 2i.
constexpr std::array<uint8_t, 10> STRIPE_START_OUT = {32, 34, 36, 38, 40, 42, 44, 46, 48, 50};

// destination[k] := table[second[k] * 256 + first[k]] for k = 0 .. 320 rows - 1,
// in increasing k, each offset wrapping inside its own buffer. `table_linear`
// is the MixTable's linear address (the frame store's slot).
void blend_rows_by_table(pc::Machine& m, BufferPos first, BufferPos second, BufferPos destination,
                         uint32_t table_linear, uint16_t rows);

// destination[k] := source[k] wherever source[k] is not 0, for k = 0 ..
// bytes - 1: a picture's non-zero pixels laid over another. The source is a
// run at a linear address; the destination's offset wraps inside its 64 KB
// buffer. Charged as one effect row of `bytes` pixels.
void lay_non_zero_over(pc::Machine& m, uint32_t source_linear, BufferPos destination, uint32_t bytes);

// Stretches the width x height window centred in the 320x200 source over the
// whole 320x200 destination, through 16.16 steps: the 320 source columns are
// worked out once per call, then each row adds one step. A window larger
// than the frame is taken as the whole frame (its centring offset would be
// negative and its reads would fall outside the picture).
void scale_blit_centred(pc::Machine& m, uint32_t source_linear, uint32_t destination_linear,
                        uint16_t width, uint16_t height);

// Fills each of the ten 32-pixel stripes of every row from its left edge
// with `colour`, over (STRIPE_START_IN[i] + step) mod 256 pixels: none above
// 128, at most 32.
void stripe_wipe_in(pc::Machine& m, uint8_t colour, uint8_t step, uint32_t destination_linear);
// Fills each stripe from its right edge over (STRIPE_START_OUT[i] - step)
// mod 256 pixels: none above 128, at most 32.
void stripe_wipe_out(pc::Machine& m, uint8_t colour, uint8_t step, uint32_t destination_linear);

}  // namespace sg
