#include "archive_io.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "archive/crc32.h"
#include "cli/output_file.h"
#include "content/entries.h"
#include "program/exit_status.h"

namespace sg::tools {

namespace {
// Nothing the tool reads is larger: the archive's offsets are 32-bit.
constexpr std::uintmax_t MAX_INPUT_BYTES = 0xFFFFFFFFu;
// A named file opened for reading, or nothing with `error` set. A directory
// opens as a stream too, and its size reads as 2^63 - 1: it is refused first.
std::optional<std::ifstream> open_input(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path.string() + " is a directory";
        return std::nullopt;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path.string();
        return std::nullopt;
    }
    return f;
}

std::string no_archive(const std::filesystem::path& path) {
    return path.string() + " carries no archive (no valid offset table at its end)";
}

}  // namespace

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (path == "-") {
        uint8_t block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes.insert(bytes.end(), block, block + n);
        if (std::ferror(stdin)) {
            error = "cannot read standard input";
            return std::nullopt;
        }
        return bytes;
    }
    auto opened = open_input(path, error);
    if (!opened) return std::nullopt;
    std::ifstream& f = *opened;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    if (size < 0 || std::uintmax_t(size) > MAX_INPUT_BYTES) {
        error = size < 0 ? "cannot read " + path.string() : path.string() + " is larger than 4 GB";
        return std::nullopt;
    }
    bytes.resize(std::size_t(size));
    f.read(reinterpret_cast<char*>(bytes.data()), size);
    if (f.bad() || f.gcount() != size) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return bytes;
}

bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
    const auto out = cli::OutputFile::open(path.string(), error);
    if (!out) return false;
    if (!out->write(bytes.data(), bytes.size()) || !out->commit()) {
        error = out->error();
        return false;
    }
    return true;
}

std::filesystem::path default_archive_path() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : self.parent_path()) / "sandglass";
}

std::span<const uint8_t> LoadedArchive::stored(ArchiveIndex i) const {
    return std::span<const uint8_t>(file).subspan(size_t(layout.offsets[i] - first_byte),
                                                  layout.entry_end(i) - layout.offsets[i]);
}

std::span<const uint8_t> LoadedArchive::stream_from(ArchiveIndex i) const {
    return std::span<const uint8_t>(file).subspan(size_t(layout.offsets[i] - first_byte),
                                                  layout.table_offset - layout.offsets[i]);
}

std::optional<LoadedArchive> load_archive_for_entry(const std::filesystem::path& path, ArchiveIndex i,
                                                    std::string& error) {
    if (path == "-") return load_archive(path, error);
    auto opened = open_input(path, error);
    if (!opened) return std::nullopt;
    std::ifstream& f = *opened;
    std::error_code ec;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    if (size < 0 || !std::filesystem::is_regular_file(path, ec)) return load_archive(path, error);
    auto read_at = [&](uint64_t at, uint64_t n, std::vector<uint8_t>& out) {
        out.resize(size_t(n));
        f.seekg(std::streamoff(at));
        f.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
        return bool(f) && f.gcount() == std::streamsize(n);
    };
    const uint64_t tail_bytes = std::min<uint64_t>(uint64_t(size), ARCHIVE_TAIL_BYTES);
    std::vector<uint8_t> tail;
    if (!read_at(uint64_t(size) - tail_bytes, tail_bytes, tail)) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    const auto layout = read_archive_layout(tail, uint64_t(size));
    if (!layout) {
        error = no_archive(path);
        return std::nullopt;
    }
    LoadedArchive archive{{}, layout->offsets[i], *layout};
    if (!read_at(archive.first_byte, uint64_t(size) - archive.first_byte, archive.file)) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return archive;
}

std::optional<LoadedArchive> load_archive(const std::filesystem::path& path, std::string& error) {
    auto file = read_file(path, error);
    if (!file) return std::nullopt;
    auto layout = read_archive_layout(*file);
    if (!layout) {
        error = no_archive(path);
        return std::nullopt;
    }
    return LoadedArchive{std::move(*file), 0, *layout};
}

std::optional<std::vector<uint8_t>> entry_bytes(const LoadedArchive& archive, ArchiveIndex i, std::string& error) {
    std::vector<uint8_t> bytes;
    if (content::entry_info(Entry(i)).raw) {
        auto s = archive.stored(i);
        bytes.assign(s.begin(), s.end());
    } else {
        LzwDecoded d = lzw_decode_bytes(archive.stream_from(i), ENTRY_OUTPUT_LIMIT);
        if (d.status != LzwStatus::ok) {
            error = "entry " + std::to_string(i) + ": " + lzw_status_text(d.status);
            return std::nullopt;
        }
        bytes = std::move(d.bytes);
    }
    if (const EntryCheck check = entry_check(archive, i, bytes); check != EntryCheck::intact &&
                                                                 check != EntryCheck::unchecked) {
        error = "entry " + std::to_string(i) + ": " + entry_check_text(check);
        return std::nullopt;
    }
    return bytes;
}

EntryCheck entry_check(const LoadedArchive& archive, ArchiveIndex i, std::span<const uint8_t> bytes) {
    if (bytes.size() != content::entry_info(Entry(i)).decoded_bytes) return EntryCheck::wrong_size;
    if (!archive.layout.crcs) return EntryCheck::unchecked;
    return crc32_update(0, bytes) == (*archive.layout.crcs)[i] ? EntryCheck::intact : EntryCheck::wrong_crc;
}

const char* entry_check_text(EntryCheck check) {
    switch (check) {
    case EntryCheck::intact:
        return "intact";
    case EntryCheck::unchecked:
        return "right size";
    case EntryCheck::wrong_size:
        return "damaged: not the entry's size";
    case EntryCheck::wrong_crc:
        return "damaged: its bytes do not match the archive's CRC";
    }
    return "?";
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sandglass-archive: %s\n", message.c_str());
    return EXIT_HOST_ERROR;
}

}  // namespace sg::tools
