#include "archive_io.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "content/entries.h"
#include "program/exit_status.h"

namespace sg::tools {

namespace {
// Nothing the tool reads is larger: the archive's offsets are 32-bit.
constexpr std::uintmax_t MAX_INPUT_BYTES = 0xFFFFFFFFu;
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
    // A directory opens as a stream too, and its size reads as 2^63 - 1.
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

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    if (path == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout)) {
            error = "cannot write standard output";
            return false;
        }
        return true;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    f.close();
    if (!f) {
        error = "cannot write " + path.string();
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
    return std::span<const uint8_t>(file).subspan(layout.offsets[i], layout.entry_end(i) - layout.offsets[i]);
}

std::span<const uint8_t> LoadedArchive::stream_from(ArchiveIndex i) const {
    return std::span<const uint8_t>(file).subspan(layout.offsets[i], layout.table_offset - layout.offsets[i]);
}

std::optional<LoadedArchive> load_archive(const std::filesystem::path& path, std::string& error) {
    auto file = read_file(path, error);
    if (!file) return std::nullopt;
    auto layout = read_archive_layout(*file);
    if (!layout) {
        error = path.string() + " carries no archive (no valid offset table at its end)";
        return std::nullopt;
    }
    return LoadedArchive{std::move(*file), *layout};
}

std::optional<std::vector<uint8_t>> entry_bytes(const LoadedArchive& archive, ArchiveIndex i, std::string& error) {
    if (content::entry_info(Entry(i)).raw) {
        auto s = archive.stored(i);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    LzwDecoded d = lzw_decode_bytes(archive.stream_from(i), ENTRY_OUTPUT_LIMIT);
    if (d.status != LzwStatus::ok) {
        error = "entry " + std::to_string(i) + ": " + lzw_status_text(d.status);
        return std::nullopt;
    }
    return std::move(d.bytes);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sandglass-archive: %s\n", message.c_str());
    return EXIT_HOST_ERROR;
}

}  // namespace sg::tools
