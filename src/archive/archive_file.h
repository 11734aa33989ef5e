// The archive's byte layout seen from the host, for the tools and tests that
// build and take apart the program file (the show itself reads it through
// DOS, archive.h). Pure functions over bytes in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive.h"

namespace sg {

// The program followed by the entries' streams in order, the entry check when
// `crcs` are given (the CRCs of the entries' decoded bytes) and the offset
// table, or nothing when the result would not fit 32-bit offsets. Raw entries
// (the few that are not streams) are passed as their bytes like any other.
std::optional<std::vector<uint8_t>> pack_archive(std::span<const uint8_t> program,
                                                 std::span<const std::vector<uint8_t>> entries,
                                                 const std::optional<EntryCrcs>& crcs = std::nullopt);

struct ArchiveLayout {
    std::array<uint32_t, ARCHIVE_ENTRY_COUNT> offsets{};  // entry i's first byte
    uint32_t table_offset = 0;                            // where the offset table starts
    uint32_t streams_end = 0;     // where the entry check starts, else the table
    std::optional<EntryCrcs> crcs;  // from the entry check, when the file has one
    // Entry i's bytes: from its offset up to the next entry's (or the check).
    uint32_t entry_end(ArchiveIndex i) const {
        return uint32_t(i) + 1 < ARCHIVE_ENTRY_COUNT ? offsets[i + 1] : streams_end;
    }
};

// The offset table and entry check of a packed file, or nothing when the
// file cannot be an archive (shorter than the table, offsets decreasing or
// past the check or the table).
std::optional<ArchiveLayout> read_archive_layout(std::span<const uint8_t> file);

// What of a file's end the layout is read from: the entry check and the table.
constexpr uint32_t ARCHIVE_TAIL_BYTES = ENTRY_CHECK_BYTES + OFFSET_TABLE_BYTES;
// The same from the file's last bytes alone (at least ARCHIVE_TAIL_BYTES of
// them, or the whole file when it is shorter) and its size.
std::optional<ArchiveLayout> read_archive_layout(std::span<const uint8_t> tail, uint64_t file_bytes);

}  // namespace sg
