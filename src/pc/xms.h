// An XMS 2.0/3.0 driver (HIMEM.SYS as the show uses it): INT 2Fh AX=4300h
// (installed?) and 4310h (entry point), and the entry's functions 03h/04h
// (global A20 enable/disable), 09h (allocate), 0Ah (free), 0Ch (lock) and
// 0Dh (unlock), handing out the machine's extended memory. Without XMS in the
// machine settings the driver is not loaded: INT 2Fh stays as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/regs.h"

namespace sg::pc {

class Machine;

// The entry's functions, in AH, and the INT 2Fh calls that find it, in AX.
constexpr uint16_t XMS_INSTALLATION_CHECK = 0x4300;  // AL = 80h when a driver is present
constexpr uint16_t XMS_GET_ENTRY = 0x4310;           // ES:BX = the entry
constexpr uint8_t XMS_INSTALLED = 0x80;
constexpr uint8_t XMS_GLOBAL_ENABLE_A20 = 0x03;
constexpr uint8_t XMS_GLOBAL_DISABLE_A20 = 0x04;
constexpr uint8_t XMS_ALLOCATE = 0x09;  // DX = KB; DX = handle
constexpr uint8_t XMS_FREE = 0x0A;      // DX = handle
constexpr uint8_t XMS_LOCK = 0x0C;      // DX = handle; DX:BX = linear address
constexpr uint8_t XMS_UNLOCK = 0x0D;    // DX = handle

// Error codes the entry returns in BL with AX = 0.
constexpr uint8_t XMS_ERROR_NOT_IMPLEMENTED = 0x80;
constexpr uint8_t XMS_ERROR_OUT_OF_MEMORY = 0xA0;
constexpr uint8_t XMS_ERROR_OUT_OF_HANDLES = 0xA1;
constexpr uint8_t XMS_ERROR_INVALID_HANDLE = 0xA2;
constexpr uint8_t XMS_ERROR_NOT_LOCKED = 0xAA;
constexpr uint8_t XMS_ERROR_LOCKED = 0xAB;
constexpr uint8_t XMS_ERROR_LOCK_OVERFLOW = 0xAC;

// HIMEM.SYS's default number of handles.
constexpr uint16_t XMS_HANDLES = 32;

class Xms {
public:
    explicit Xms(Machine& machine);

    FarPtr entry() const { return entry_; }
    bool a20_enabled() const { return a20_enabled_; }

    // Handle h is blocks()[h - 1]. Blocks lie at EXTENDED_BASE + a multiple
    // of 1 KB, anywhere in the machine's extended memory.
    struct Block {
        uint32_t linear = 0;
        uint32_t bytes = 0;
        uint16_t lock_count = 0;
        bool in_use = false;
    };
    const std::vector<Block>& blocks() const { return blocks_; }
    // Calls made to the entry, function numbers in order (for tests).
    const std::vector<uint8_t>& calls() const { return calls_; }

private:
    void multiplex(Machine& m, Regs& r);
    void dispatch(Machine& m, Regs& r);
    void allocate(Regs& r);
    Block* block_for(uint16_t handle);

    Machine& machine_;
    FarPtr entry_;
    FarPtr previous_int2f_;
    bool a20_enabled_ = false;
    std::vector<Block> blocks_;
    std::vector<uint8_t> calls_;
};

}  // namespace sg::pc
