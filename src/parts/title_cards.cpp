// The title cards: a 320x94 title strip brought in by the ten-stripe wipe,
// raised sixteen rows while a palette blend lights its subtitle, and wiped
// away; then the title picture wiped in on the 480-line variant of mode 13h,
// held and faded to black. All timing is by music ticks.
#include "parts/title_cards.h"

#include <algorithm>
#include <array>
#include <span>

#include "archive/archive.h"
#include "program/memory_map.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/frame_combiners.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint16_t STRIP_BUFFER = WORK_BUFFER_0;
constexpr uint16_t PICTURE_BUFFER = WORK_BUFFER_1;
// Zero at entry, as the swirl leaves it: only the strip's rows are ever
// written before the first show.
constexpr uint16_t WORK_FRAME = WORK_BUFFER_2;
constexpr uint8_t WIPE_COLOUR = 0;
enum Phase : int32_t { STRIP_IN = 0, RISE = 1, STRIP_OUT = 2, PICTURE_IN = 3 };

uint16_t ticks16(Demo& demo) { return uint16_t(music_get_ticks(demo.m, demo.music)); }

// Waits for the retrace, then the 64,000-byte work frame onto the screen.
void show_work_frame(pc::Machine& m) {
    wait_retrace(m);
    m.write_block(VGA_WINDOW_LINEAR, m.buffer(WORK_FRAME).first(FRAME_BYTES));
}

void copy_into_work(pc::Machine& m, uint16_t source, uint32_t at, uint32_t bytes) {
    const auto from = m.buffer(source);
    auto to = m.buffer(WORK_FRAME);
    std::copy_n(from.begin(), bytes, to.begin() + at);
    m.charge_bus(pc::BusWork::ram_move, pc::Access::dword32, pc::accesses_of(bytes, pc::Access::dword32));
}

uint32_t strip_offset(int row) { return uint32_t(FRAME_WIDTH * row); }

}  // namespace

void run_title_cards_part(Demo& demo) {
    pc::Machine& m = demo.m;
    const uint32_t work = pc::Machine::paragraph_linear(WORK_FRAME);
    set_mode_13h(m);
    set_palette(m, TITLE_STRIP_PALETTE);
    load_entry(m, demo.archive, Entry::title_strip, paragraph_segment(STRIP_BUFFER), 0);
    load_entry(m, demo.archive, Entry::title_picture, paragraph_segment(PICTURE_BUFFER), 0);

    // Strip in: each pass the strip afresh at row 70, the bands shrinking.
    wait_for_position(demo, TITLE_START_CUE);
    music_set_ticks(m, demo.music, 0);
    uint16_t t = 0;
    do {
        t = ticks16(demo);
        copy_into_work(m, STRIP_BUFFER, strip_offset(TITLE_STRIP_ROW), TITLE_STRIP_BYTES);
        const uint8_t step = uint8_t(t);
        stripe_wipe_out(m, WIPE_COLOUR, step, work);
        show_work_frame(m);
        frame_drawn(demo, {{"phase", STRIP_IN}, {"t", t}, {"step", step}});
    } while (t <= TITLE_WIPE_LAST_TICK);

    // The rise: straight to the screen, one row up every 4 ticks, the row
    // below the strip cleared behind it, the subtitle brightening.
    hold_until_tick(demo, TITLE_RISE_FIRST_TICK);
    const auto strip = m.buffer(STRIP_BUFFER).first(TITLE_STRIP_BYTES);
    const std::array<uint8_t, FRAME_WIDTH> blank{};
    do {
        t = ticks16(demo);
        // The tick is read at every pass, so it never skips past 188; were it
        // to, the blend would overshoot the lit palette.
        const uint16_t u = uint16_t(std::min(t, TITLE_RISE_LAST_TICK) - TITLE_RISE_FIRST_TICK);
        const uint16_t blend = uint16_t(u * 4);
        set_palette_blend(m, demo.video, TITLE_STRIP_PALETTE, TITLE_LIT_STRIP_PALETTE, blend);
        const int row = TITLE_STRIP_ROW - (u >> 2);
        m.write_block(VGA_WINDOW_LINEAR + strip_offset(row), strip);
        m.write_block(VGA_WINDOW_LINEAR + strip_offset(row + TITLE_STRIP_ROWS), blank);
        frame_drawn(demo, {{"phase", RISE}, {"t", t}, {"row", row}, {"blend", blend}});
    } while (t < TITLE_RISE_LAST_TICK);

    // The work frame as the screen now stands: the strip at row 54.
    clear_bytes(m, WORK_FRAME, FRAME_BYTES);
    copy_into_work(m, STRIP_BUFFER, strip_offset(TITLE_STRIP_ROW - TITLE_RISE_ROWS), TITLE_STRIP_BYTES);
    hold_until_tick(demo, TITLE_HOLD_TICK);

    // Strip out: the bands grow over the same frame, never refreshed.
    music_set_ticks(m, demo.music, 0);
    do {
        t = ticks16(demo);
        const uint8_t step = uint8_t(t);
        stripe_wipe_in(m, WIPE_COLOUR, step, work);
        show_work_frame(m);
        frame_drawn(demo, {{"phase", STRIP_OUT}, {"t", t}, {"step", step}});
    } while (t <= TITLE_WIPE_LAST_TICK);

    // The title picture, on the 480-line sync.
    music_set_ticks(m, demo.music, 0);
    set_mode_13h_sync480(m);
    set_palette(m, TITLE_PICTURE_PALETTE);
    do {
        t = ticks16(demo);
        copy_into_work(m, PICTURE_BUFFER, 0, FRAME_BYTES);
        const uint8_t step = uint8_t(t);
        stripe_wipe_out(m, WIPE_COLOUR, step, work);
        show_work_frame(m);
        frame_drawn(demo, {{"phase", PICTURE_IN}, {"t", t}, {"step", step}});
    } while (t <= TITLE_WIPE_LAST_TICK);
    hold_until_tick(demo, TITLE_HOLD_TICK);

    music_set_ticks(m, demo.music, 0);
    do {
        t = ticks16(demo);
        const uint16_t f = uint16_t(std::min(t, TITLE_FADE_LAST_TICK) * 4);
        set_palette_blend(m, demo.video, TITLE_PICTURE_PALETTE, BLACK_PALETTE, f);
        part_event(demo, "fade", f);
    } while (t < TITLE_FADE_LAST_TICK);
}

}  // namespace sg
