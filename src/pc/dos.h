// MS-DOS as the show sees it: INT 21h functions 09h (print), 25h/35h (set and
// get a vector), 2Ch (time of day from the BIOS tick count), 3Dh/3Eh/3Fh/42h
// (open, close, read, seek), 4Ch (end the program) and 62h (PSP segment), the
// program segment prefix and the environment block. Drive C: is the host
// folder that holds the program; C:\SANDGLAS.EXE is the program's own host
// file. No path can reach outside that folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/regs.h"

namespace sg::pc {

class Machine;

class Dos {
public:
    explicit Dos(Machine& machine);
    ~Dos();

    uint16_t psp_segment() const;
    uint16_t environment_segment() const;

    // Everything printed through function 09h so far, as CP437 bytes.
    const std::string& printed() const { return printed_; }

private:
    void int21(Machine& m, Regs& r);

    Machine& machine_;
    std::string printed_;
};

// CP437 to UTF-8, for the host's standard output.
std::string cp437_to_utf8(std::string_view cp437);

}  // namespace sg::pc
