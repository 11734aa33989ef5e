#include "archive/archive_file.h"

#include <algorithm>

namespace sg {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t get32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

std::optional<std::vector<uint8_t>> pack_archive(std::span<const uint8_t> program,
                                                 std::span<const std::vector<uint8_t>> entries,
                                                 const std::optional<EntryCrcs>& crcs) {
    if (entries.size() != ARCHIVE_ENTRY_COUNT) return std::nullopt;
    uint64_t total = program.size() + OFFSET_TABLE_BYTES + (crcs ? ENTRY_CHECK_BYTES : 0);
    for (const auto& e : entries) total += e.size();
    if (total > UINT32_MAX) return std::nullopt;

    std::vector<uint8_t> out(program.begin(), program.end());
    out.reserve(size_t(total));
    std::array<uint32_t, ARCHIVE_ENTRY_COUNT> offsets{};
    for (size_t i = 0; i < entries.size(); ++i) {
        offsets[i] = uint32_t(out.size());
        out.insert(out.end(), entries[i].begin(), entries[i].end());
    }
    if (crcs) {
        const auto check = entry_check_bytes(*crcs);
        out.insert(out.end(), check.begin(), check.end());
    }
    // Entry 68's word first, so that entry 0's is the file's last.
    for (size_t i = ARCHIVE_ENTRY_COUNT; i-- > 0;) put32(out, offsets[i]);
    return out;
}

std::optional<ArchiveLayout> read_archive_layout(std::span<const uint8_t> file) {
    return read_archive_layout(file, file.size());
}

std::optional<ArchiveLayout> read_archive_layout(std::span<const uint8_t> tail, uint64_t file_bytes) {
    if (file_bytes < OFFSET_TABLE_BYTES || file_bytes > UINT32_MAX || tail.size() > file_bytes ||
        tail.size() < std::min<uint64_t>(file_bytes, ARCHIVE_TAIL_BYTES))
        return std::nullopt;
    ArchiveLayout layout;
    layout.table_offset = uint32_t(file_bytes - OFFSET_TABLE_BYTES);
    layout.streams_end = layout.table_offset;
    const size_t table_in_tail = tail.size() - OFFSET_TABLE_BYTES;
    if (table_in_tail >= ENTRY_CHECK_BYTES) {
        layout.crcs = read_entry_check(tail.subspan(table_in_tail - ENTRY_CHECK_BYTES).first<ENTRY_CHECK_BYTES>());
        if (layout.crcs) layout.streams_end -= ENTRY_CHECK_BYTES;
    }
    for (uint32_t i = 0; i < ARCHIVE_ENTRY_COUNT; ++i)
        layout.offsets[i] = get32(tail, tail.size() - 4 * (i + 1));
    for (uint32_t i = 0; i < ARCHIVE_ENTRY_COUNT; ++i) {
        if (layout.offsets[i] > layout.streams_end) return std::nullopt;
        if (i && layout.offsets[i] < layout.offsets[i - 1]) return std::nullopt;
    }
    return layout;
}

}  // namespace sg
