// The archive on the program's own file and its loader. The 69 entries are LZW
// streams (lzw.h) appended to the executable, followed by the offset table:
// 69 little-endian 32-bit file offsets, the word at file size - 4 (i + 1)
// being entry i's, so the file's last word is entry 0's. The loader finds the
// program's path in the DOS environment once, then decodes any entry whole to
// a conventional-memory address, opening and closing the file each time.
//
// All file access is through DOS (INT 21h), with the path, the name table and
// the input and output blocks at the archive's fixed place in the load image.
// Every failure, a damaged stream included, takes the one error exit: "DOS
// error !" and the end of the program with code 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/lzw.h"
#include "archive/catalogue.h"
#include "program/memory_map.h"
#include "pc/machine.h"

namespace sg {

constexpr uint32_t OFFSET_TABLE_BYTES = 4 * ARCHIVE_ENTRY_COUNT;  // 276
constexpr uint32_t NAME_TABLE_ENTRY_BYTES = 16;

// Offsets in the archive's 4 KB of the load image (ARCHIVE_SEGMENT).
constexpr uint16_t OWN_PATH_OFFSET = 0x0000;       // own path: NUL-terminated, 128 bytes
constexpr uint16_t OWN_PATH_BYTES = 128;
constexpr uint16_t NEXT_OFFSET_WORD = 0x0080;      // the next entry's offset, read with
constexpr uint16_t ENTRY_OFFSET_WORD = 0x0084;     //   the entry's own from the table
constexpr uint16_t ERROR_MESSAGE_OFFSET = 0x0090;  // "DOS error !" CR LF '$'
constexpr uint16_t NAME_TABLE_OFFSET = 0x00A0;     // 69 names of 16 bytes
constexpr uint16_t INPUT_BLOCK_OFFSET = 0x0500;    // LZW input block, 1,024 bytes
constexpr uint16_t OUTPUT_BATCH_OFFSET = 0x0900;   // LZW output batch, 1,024 bytes
static_assert(NAME_TABLE_OFFSET + ARCHIVE_ENTRY_COUNT * NAME_TABLE_ENTRY_BYTES <= INPUT_BLOCK_OFFSET);
static_assert(OUTPUT_BATCH_OFFSET + LZW_OUTPUT_BATCH_BYTES <= 0x1000);

// What the program undoes before the error exit prints its message: it is
// run once, with `context`, on the machine the error happened on.
struct ArchiveErrorCleanup {
    void (*run)(pc::Machine& m, void* context) = nullptr;
    void* context = nullptr;
};

// The archive's state: the decoder's dictionary and position, and the
// program's clean-up for the error exit. The own path lives in the PC's
// memory at OWN_PATH_OFFSET, where DOS reads it.
struct Archive {
    LzwDecoder decoder;
    ArchiveErrorCleanup before_error_exit;
};

// Entry i's name from the name table ("part2mo.lz", ...); empty past entry 68.
std::string_view archive_entry_name(ArchiveIndex index);

// Copies the program's full path from the DOS environment block into own
// path; a missing string count, no double zero or a path of 128 bytes or more
// takes the error exit.
void find_own_path(pc::Machine& m, Archive& archive);

// The own path as find_own_path left it (for tests and messages).
std::string own_path(pc::Machine& m);

// Decodes `entry` whole to segment:offset (as one linear
// address, so it may cross 64 KB boundaries), in RAM below A0000h or in the
// video window A0000h..BFFFFh; returns only on success. The
// entry's stream must lie in the file between its offset and the next entry's
// (or the offset table) and decode to exactly the entry's size; nothing is
// written past that size.
void load_entry(pc::Machine& m, Archive& archive, Entry entry, uint16_t segment, uint16_t offset);

// Decodes the file named by name-table entry `name_index` in the current
// directory to segment:offset, as load_entry does. Its open is not checked:
// a failed open reads from the error code as a handle, which fails the decode.
void load_named_file(pc::Machine& m, Archive& archive, ArchiveIndex name_index, uint16_t segment,
                     uint16_t offset);

// Decodes one stream from the open DOS file `handle`, positioned at the
// stream's first byte, to the linear address `destination`. The output must
// stay in RAM below A0000h or within the video window A0000h..BFFFFh (one
// or the other); a damaged stream takes the error exit.
void lzw_decode(pc::Machine& m, Archive& archive, uint16_t handle, uint32_t destination);

// Runs the program's clean-up, prints "DOS error !" CR LF through DOS and
// ends the program with code 1.
[[noreturn]] void archive_error_exit(pc::Machine& m, Archive& archive);

}  // namespace sg
