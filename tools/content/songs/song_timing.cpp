/*
 * Plays through a module's rows without sound to learn when each is read. row_timeline walks the
 * order list and applies only the effects that change timing or position, giving one entry per
 * read; tick_of_position then searches that list. The walk's state is a handful of locals that the
 * next_order lambda shares with the main loop.
 */
#include "content/songs/song_timing.h"

#include "music/module.h"

namespace sg::content::songs {

std::vector<RowRead> row_timeline(const std::vector<uint8_t>& m, uint8_t first_order, uint32_t first_row_tick,
                                  uint8_t speed, size_t row_reads) {
    const ModuleImage image(m);
    const uint32_t k = image.channel_count();
    constexpr uint16_t NONE = 0xFFFF;

    // One before the wanted entry, because next_order steps first. For entry 0 this wraps to
    // 0xFFFF and the step brings it back to 0.
    uint16_t order_pos = static_cast<uint16_t>(first_order - 1);
    uint8_t pattern = 0;
    uint32_t row = 0;
    uint16_t loop_start = 0;
    // In loop_count and delay, 0xFF means that none is running.
    uint8_t loop_count = 0xFF;
    uint8_t delay = 0xFF;
    auto next_order = [&]() {
        loop_start = 0;
        row = 0;
        for (;;) {
            ++order_pos;
            uint8_t p = image.order(order_pos & 0xFF);
            if (p != ORDER_END) {
                pattern = p;
                return;
            }
            // At the end mark, the next increment wraps 0xFFFF to 0, so the song starts over at
            // entry 0.
            order_pos = NONE;
        }
    };
    next_order();

    std::vector<RowRead> out;
    uint32_t tick = first_row_tick;
    for (size_t n = 0; n < row_reads; ++n) {
        RowRead read{tick, static_cast<uint8_t>(order_pos), static_cast<uint8_t>(row), 0};
        if (delay != 0xFF) {
            // During a delay the row is read again without running its effects. A delay of 2 gives
            // three reads of the row in all, and the last one moves on.
            if (--delay == 0) {
                ++row;
                delay = 0xFF;
            }
        } else {
            uint16_t break_row = NONE;
            uint16_t jump = NONE;
            const uint32_t row_read = row;
            for (uint32_t ch = 0; ch < k; ++ch) {
                const PatternCell cell = image.cell(pattern, int(row_read), int(ch));
                // Column A is started before column B.
                for (int column = 0; column < 2; ++column) {
                    uint8_t cmd = column == 0 ? cell.command_a : cell.command_b;
                    uint8_t par = column == 0 ? cell.parameter_a : cell.parameter_b;
                    if (cmd == 0x0F && par < 0x20) speed = par;
                    else if (cmd == 0x0B) jump = par, break_row = 0;
                    else if (cmd == 0x0D) break_row = static_cast<uint16_t>(10 * (par >> 4) + (par & 15));
                    else if (cmd == 0x0E && (par >> 4) == 0xE && (par & 15) != 0) delay = par & 15;
                    else if (cmd == 0x0E && (par >> 4) == 0x6) {
                        // A parameter of 0 marks the loop start. With 2, the count goes 2, 1 and
                        // back, then 1, 0 and back, then is cleared at the third pass, so the
                        // passage plays three times. Bit 15 of break_row means "stay in this
                        // pattern".
                        if ((par & 15) == 0) {
                            loop_start = static_cast<uint16_t>(row_read);
                        } else {
                            if (loop_count == 0xFF) loop_count = par & 15;
                            if (loop_count == 0) loop_count = 0xFF;
                            else --loop_count, break_row = static_cast<uint16_t>(loop_start | 0x8000);
                        }
                    }
                }
            }
            row = row_read + 1;
            // A new delay or speed 0 holds the row; a jump or break below still overrides this.
            if (delay != 0xFF || speed == 0) row = row_read;
            if (jump != NONE) {
                order_pos = jump;
                next_order();
                // The order has already moved, so the flag stops the break code from stepping it a
                // second time.
                break_row |= 0x8000;
            }
            if (break_row != NONE) {
                if (!(break_row & 0x8000)) next_order();
                // Set after next_order, which resets row to 0.
                row = break_row & 0x7FFF;
            }
        }
        if (row == PATTERN_ROWS) next_order();
        // Taken after the advance, so it names the row to come: entry 3, row 16 is 0x0310.
        read.position = static_cast<uint16_t>(((order_pos & 0xFF) << 8) | row);
        out.push_back(read);
        tick += speed ? speed : 256;
    }
    return out;
}

std::optional<uint32_t> tick_of_position(const std::vector<RowRead>& timeline, uint16_t position) {
    // Loops and restarts make positions go back, so the list is not sorted and has to be scanned
    // in time order.
    for (const RowRead& r : timeline)
        if (r.position >= position) return r.tick;
    return std::nullopt;
}

}  // namespace sg::content::songs
