// Row timing of a written module: when, in player ticks, each row is read and
// which song position the player reports after it. The show waits for song
// positions, so this is how the arrangement is fitted to the show's cues.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sg::content::songs {

struct RowRead {
    uint32_t tick;      // tick_count when the row is read
    uint8_t order;      // order entry of the row
    uint8_t row;        // row within the pattern
    uint16_t position;  // what music_get_position reports after the read
};

// Steps the sequencer's row logic (speed, pattern loop, pattern break,
// position jump, pattern delay) from row 0 of order entry `first_order`,
// read at `first_row_tick` with `speed` ticks per row until a row sets
// another, for `row_reads` reads.
std::vector<RowRead> row_timeline(const std::vector<uint8_t>& module, uint8_t first_order, uint32_t first_row_tick,
                                  uint8_t speed, size_t row_reads);

// The first tick at which the reported position is at least `position`
// (entry in the high byte, row in the low byte, compared unsigned).
std::optional<uint32_t> tick_of_position(const std::vector<RowRead>& timeline, uint16_t position);

}  // namespace sg::content::songs
