// Host-side file access for sandglass-archive: whole files in and out, the
// default archive beside the tool, and an archive read into memory with its
// offset table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/lzw.h"

namespace sg::tools {

// The most a decoded entry may be: the show decodes into conventional memory
// below the video window.
constexpr size_t ENTRY_OUTPUT_LIMIT = 0xA0000;

// The whole file, or nothing with `error` set. "-" is standard input.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path, std::string& error);
// Writes the whole file as a cli::OutputFile ("-" is standard output; what
// was at the path stays unless the whole file is written); false with
// `error` set.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);

// The show's program file beside this tool.
std::filesystem::path default_archive_path();

struct LoadedArchive {
    std::vector<uint8_t> file;  // the file's bytes from `first_byte` on
    uint64_t first_byte = 0;
    ArchiveLayout layout;
    // Entry i's stored bytes, and the bytes the show's decoder may read from
    // there on (up to the offset table).
    std::span<const uint8_t> stored(ArchiveIndex i) const;
    std::span<const uint8_t> stream_from(ArchiveIndex i) const;
};
std::optional<LoadedArchive> load_archive(const std::filesystem::path& path, std::string& error);
// The same with only what entry `i` needs read: the layout and the bytes from
// the entry's stream on (its stored() and stream_from() alone are valid).
std::optional<LoadedArchive> load_archive_for_entry(const std::filesystem::path& path, ArchiveIndex i,
                                                    std::string& error);

// Entry i's decoded bytes (raw entries as stored), or nothing with `error`
// set: a stream that does not decode, or bytes that fail entry_check.
std::optional<std::vector<uint8_t>> entry_bytes(const LoadedArchive& archive, ArchiveIndex i, std::string& error);

// What entry i's decoded bytes say against its size and the archive's CRC.
enum class EntryCheck { intact, unchecked, wrong_size, wrong_crc };
EntryCheck entry_check(const LoadedArchive& archive, ArchiveIndex i, std::span<const uint8_t> bytes);
const char* entry_check_text(EntryCheck check);

// Prints "sandglass-archive: MESSAGE" on stderr and returns the host-error status.
int fail(const std::string& message);

}  // namespace sg::tools
