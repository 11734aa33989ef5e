// Shared pieces of the archive tests: a scratch folder for the program file,
// a fresh quiet Machine whose C: drive is that folder, hand-made code streams
// and the check that the error exit was taken.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/quiet_machine.h"
#include "archive/archive.h"
#include "archive/archive_file.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace sg::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sg-archive-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A Machine with no sound card, a little XMS, and C: on `dir` with the
// program file `dir/program` (which need not exist).
struct ShowFixture {
    TempDir dir;
    std::filesystem::path program = dir.path() / "sandglass.bin";
    std::unique_ptr<pc::Machine> m;
    std::unique_ptr<Archive> archive = std::make_unique<Archive>();

    pc::Machine& boot(std::optional<std::string> environment = std::nullopt) {
        pc::MachineSettings s = test_support::quiet_machine();
        s.xms_kb = 1024;
        s.program_path = program;
        s.environment = std::move(environment);
        m = std::make_unique<pc::Machine>(s);
        return *m;
    }
    // The program file: a stand-in executable and the entries packed behind it.
    // With `crcs`, the file carries the entry check.
    void write_archive(const std::vector<std::vector<uint8_t>>& entries,
                       const std::optional<EntryCrcs>& crcs = std::nullopt) {
        const std::vector<uint8_t> exe = bytes_of("MZ stand-in executable");
        auto packed = pack_archive(exe, entries, crcs);
        ASSERT_TRUE(packed.has_value());
        write_file(program, *packed);
    }
    std::vector<uint8_t> memory(uint32_t linear, uint32_t n) {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = m->read8(linear + i);
        return out;
    }
};

// Runs `f`, which must end the program through the archive's error exit.
template <class F>
void expect_dos_error(pc::Machine& m, F&& f) {
    try {
        f();
        ADD_FAILURE() << "returned instead of ending the program";
    } catch (const pc::ProgramEnded& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(m.dos().printed(), "DOS error !\r\n");
}

// Codes packed least significant bit first at explicit widths.
class CodeWriter {
public:
    CodeWriter& put(uint32_t code, uint32_t width) {
        for (uint32_t b = 0; b < width; ++b) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if (code >> b & 1) bytes_.back() |= uint8_t(1u << (bits_ % 8));
            ++bits_;
        }
        return *this;
    }
    uint64_t bit_count() const { return bits_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t bits_ = 0;
};

// A stream of literals only: CLEAR, the bytes, END, each code at the width the
// decoder reads it (its next_code grows by one for every literal but the
// first). Records where each code starts.
struct LiteralStream {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> code_starts;
};
inline LiteralStream literal_stream(const std::vector<uint8_t>& data) {
    auto width = [](uint32_t next) { return next < 512 ? 9u : next < 1024 ? 10u : next < 2048 ? 11u : 12u; };
    CodeWriter w;
    LiteralStream s;
    uint32_t next = FIRST_FREE;
    s.code_starts.push_back(w.bit_count());
    w.put(CLEAR_CODE, 9);
    for (size_t i = 0; i < data.size(); ++i) {
        s.code_starts.push_back(w.bit_count());
        w.put(data[i], width(next));
        if (i) ++next;
    }
    s.code_starts.push_back(w.bit_count());
    w.put(END_CODE, width(next));
    s.bytes = w.bytes();
    return s;
}

// Deterministic test bytes: a 32-bit LCG.
inline std::vector<uint8_t> noise(size_t n, uint32_t seed, uint32_t alphabet = 256) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t((seed >> 16) % alphabet);
    }
    return out;
}

}  // namespace sg::test
