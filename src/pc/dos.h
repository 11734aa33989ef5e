// MS-DOS as the show sees it: INT 21h functions 09h (print), 25h/35h (set and
// get a vector), 2Ch (time of day from the BIOS tick count), 3Dh/3Eh/3Fh/42h
// (open, close, read, seek), 4Ch (end the program) and 62h (PSP segment), the
// program segment prefix and the environment block.
//
// Drive C: is the host folder that holds the program, and C:\SANDGLAS.EXE is
// the program's own host file whatever its host name. The drive is flat and
// read-only: a name is one 8.3 component in its root, matched to the folder's
// files case-insensitively; "..", other drives, subfolders, device names and
// links that lead out of the folder are refused, so no path reaches outside.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "pc/regs.h"

namespace sg::pc {

class Machine;

// DOS error codes as INT 21h returns them in AX with the carry set.
constexpr uint16_t DOS_ERROR_INVALID_FUNCTION = 0x01;
constexpr uint16_t DOS_ERROR_FILE_NOT_FOUND = 0x02;
constexpr uint16_t DOS_ERROR_PATH_NOT_FOUND = 0x03;
constexpr uint16_t DOS_ERROR_TOO_MANY_OPEN_FILES = 0x04;
constexpr uint16_t DOS_ERROR_ACCESS_DENIED = 0x05;
constexpr uint16_t DOS_ERROR_INVALID_HANDLE = 0x06;
constexpr uint16_t DOS_ERROR_INVALID_ACCESS = 0x0C;
constexpr uint16_t DOS_ERROR_SEEK = 0x19;

// Offsets in the program segment prefix.
constexpr uint32_t PSP_MEMORY_TOP = 0x02;    // word: first segment beyond the program's memory
constexpr uint32_t PSP_ENVIRONMENT = 0x2C;   // word: the environment block's segment
constexpr uint32_t PSP_COMMAND_TAIL = 0x80;  // length byte, the tail, then CR

// Handles 0..4 are the standard devices DOS opens for every program; files
// get 5..19 (FILES=20).
constexpr uint16_t DOS_FIRST_FILE_HANDLE = 5;
constexpr uint16_t DOS_FILE_HANDLES = 15;

// DOS's longest path, the terminating NUL included.
constexpr uint32_t DOS_PATH_BYTES = 128;

class Dos {
public:
    explicit Dos(Machine& machine);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    uint16_t psp_segment() const;
    uint16_t environment_segment() const;

    // Everything printed through function 09h so far, as CP437 bytes.
    const std::string& printed() const { return printed_; }
    // Files the program has open now.
    int open_file_count() const;
    // Reads bytes.size() bytes of the open file `handle` from `offset` into
    // `bytes`, neither moving its position nor charging any time: for checks
    // the host makes beside the program's own reads. False when the handle is
    // not open or fewer bytes are there.
    bool peek_file(uint16_t handle, uint64_t offset, std::span<uint8_t> bytes);

    // The host file a DOS file name stands for, or the DOS error that opening
    // it gives (file or path not found, access denied). Public for tests.
    struct Resolved {
        std::filesystem::path host;
        uint16_t error = 0;
    };
    Resolved resolve(std::string_view dos_name) const;

private:
    struct OpenFile {
        std::FILE* file = nullptr;
        uint32_t position = 0;
    };

    void int21(Machine& m, Regs& r);
    void print_string(Machine& m, Regs& r);
    void time_of_day(Machine& m, Regs& r);
    void open_file(Machine& m, Regs& r);
    void close_file(Machine& m, Regs& r);
    void read_file(Machine& m, Regs& r);
    void seek_file(Machine& m, Regs& r);
    OpenFile* file_for(uint16_t handle);
    void write_psp_and_environment(Machine& m);

    Machine& machine_;
    std::string printed_;
    std::filesystem::path folder_;  // drive C:'s root on the host
    std::array<OpenFile, DOS_FILE_HANDLES> files_{};
};

// CP437 to UTF-8, for the host's standard output. Every code point has its
// glyph (the IBM PC's character set) except CR and LF, which stay controls.
std::string cp437_to_utf8(std::string_view cp437);

}  // namespace sg::pc
