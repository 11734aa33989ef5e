#include "archive/archive.h"

#include <cstring>
#include <utility>

#include "archive/lzw_core.h"
#include "program/exit_status.h"

namespace sg {

namespace {

using pc::Machine;
using pc::Regs;

constexpr char ERROR_MESSAGE[] = "DOS error !\r\n$";
static_assert(ERROR_MESSAGE_OFFSET + sizeof ERROR_MESSAGE <= NAME_TABLE_OFFSET);

// The environment scan takes at most this many steps of one or two bytes.
constexpr uint32_t ENVIRONMENT_SCAN_STEPS = 32767;

constexpr uint32_t archive_linear(uint16_t offset) { return Machine::seg_linear(ARCHIVE_SEGMENT, offset); }

void dos(Machine& m, Regs& r) { m.int86(0x21, r); }

uint16_t dos_open(Machine& m, uint16_t name_offset, bool& failed) {
    Regs r;
    r.set_ax(0x3D00);  // open, read-only
    r.ds = ARCHIVE_SEGMENT;
    r.set_dx(name_offset);
    dos(m, r);
    failed = r.carry;
    return r.ax();
}

// Moves the file pointer; gives the new position from the file's start.
uint32_t dos_seek(Machine& m, uint16_t handle, uint8_t origin, uint32_t offset, bool& failed) {
    Regs r;
    r.set_ah(0x42);
    r.set_al(origin);
    r.set_bx(handle);
    r.set_cx(uint16_t(offset >> 16));
    r.set_dx(uint16_t(offset));
    dos(m, r);
    failed = r.carry;
    return uint32_t(r.dx()) << 16 | r.ax();
}

void dos_close(Machine& m, uint16_t handle) {
    Regs r;
    r.set_ah(0x3E);
    r.set_bx(handle);
    dos(m, r);
}

// The DOS file as the decoder's source: blocks are read with function 3Fh
// straight into the input block in the PC's memory.
class DosSource {
public:
    DosSource(Machine& m, uint16_t handle)
        : m_(m), handle_(handle), block_(m.ram(archive_linear(INPUT_BLOCK_OFFSET), LZW_INPUT_BLOCK_BYTES).data()) {}
    uint8_t* block() { return block_; }
    uint32_t read(uint32_t at, uint32_t n) {
        Regs r;
        r.set_ah(0x3F);
        r.set_bx(handle_);
        r.set_cx(uint16_t(n));
        r.ds = ARCHIVE_SEGMENT;
        r.set_dx(uint16_t(INPUT_BLOCK_OFFSET + at));
        dos(m_, r);
        return r.carry ? 0 : std::min<uint32_t>(r.ax(), n);  // a failed read gives nothing
    }

private:
    Machine& m_;
    uint16_t handle_;
    uint8_t* block_;
};

// Memory below 1 MB from `destination` up as the decoder's sink: the RAM
// below A0000h, or the video window A0000h..BFFFFh, where the bytes reach
// the card as CPU writes (through its map mask and write mode) one at a
// time. A batch that would leave the part of memory it starts in (run from
// RAM into the window, or past the window), or pass the most the caller
// expects, is refused before any of it is written.
class ConventionalSink {
public:
    ConventionalSink(Machine& m, uint32_t destination, uint32_t limit_bytes)
        : m_(m), destination_(destination), limit_(limit_bytes),
          batch_(m.ram(archive_linear(OUTPUT_BATCH_OFFSET), LZW_OUTPUT_BATCH_BYTES).data()) {}
    uint8_t* batch() { return batch_; }
    uint32_t written() const { return written_; }
    bool flush(uint32_t n) {
        if (uint64_t(written_) + n > limit_) return false;
        const uint64_t end = uint64_t(destination_) + n;
        if (destination_ >= pc::VIDEO_FIRST) {
            if (end > uint64_t(pc::VIDEO_LAST) + 1) return false;
            m_.write_block(destination_, std::span<const uint8_t>(batch_, n), pc::Access::byte8);
        } else {
            if (end > pc::VIDEO_FIRST) return false;
            auto to = m_.ram(destination_, n);
            if (to.size() != n) return false;
            std::memmove(to.data(), batch_, n);  // the destination may overlap the batch itself
            m_.charge_bus(pc::BusWork::ram_move, pc::Access::dword32, pc::accesses_of(n, pc::Access::dword32));
        }
        destination_ += n;
        written_ += n;
        return true;
    }
    void spend(uint64_t codes, uint64_t bytes) {
        if (codes || bytes)
            m_.cpu_spend(codes * m_.costs().lzw_code_cycles + bytes * m_.costs().lzw_byte_cycles);
    }

private:
    Machine& m_;
    uint32_t destination_;
    uint32_t limit_;
    uint32_t written_ = 0;
    uint8_t* batch_;
};

// Decodes one stream to `destination`, at most `limit_bytes` of it; gives
// the bytes written, or takes the error exit.
uint32_t decode_to(Machine& m, Archive& archive, uint16_t handle, uint32_t destination, uint32_t limit_bytes) {
    DosSource source(m, handle);
    ConventionalSink sink(m, destination, limit_bytes);
    if (lzw_detail::decode_stream(archive.decoder, source, sink) != LzwStatus::ok) archive_error_exit(m, archive);
    return sink.written();
}

}  // namespace

std::string_view archive_entry_name(ArchiveIndex index) {
    const EntryRecord* e = entry_record(index);
    return e ? e->name : std::string_view{};
}

void archive_error_exit(Machine& m, Archive& archive) {
    // What the program set up is undone first, so that the message lands on
    // the text screen of a machine left as it was found.
    if (ArchiveErrorCleanup cleanup = std::exchange(archive.before_error_exit, {}); cleanup.run)
        cleanup.run(m, cleanup.context);
    const uint32_t at = archive_linear(ERROR_MESSAGE_OFFSET);
    for (size_t i = 0; i + 1 < sizeof ERROR_MESSAGE; ++i) m.write8(at + uint32_t(i), uint8_t(ERROR_MESSAGE[i]));
    Regs r;
    r.set_ah(0x09);
    r.ds = ARCHIVE_SEGMENT;
    r.set_dx(ERROR_MESSAGE_OFFSET);
    dos(m, r);
    r = Regs{};
    r.set_ax(uint16_t(0x4C00 | EXIT_DOS_ERROR));
    dos(m, r);
    m.end_program(uint8_t(EXIT_DOS_ERROR));  // in case something other than DOS answered
}

void find_own_path(Machine& m, Archive& archive) {
    Regs r;
    r.set_ah(0x62);
    dos(m, r);
    const uint16_t environment = m.read16(Machine::seg_linear(r.bx(), 0x2C));
    const uint32_t base = Machine::seg_linear(environment, 0);

    // Variables are NUL-terminated strings; a second NUL ends the list.
    uint32_t at = 0;
    bool found = false;
    for (uint32_t step = 0; step < ENVIRONMENT_SCAN_STEPS && !found; ++step)
        found = m.read8(base + at++) == 0 && m.read8(base + at++) == 0;
    if (!found) archive_error_exit(m, archive);
    // DOS 3.0 and later follow the list with a count of 1 and the program's path.
    if (m.read16(base + at) != 1) archive_error_exit(m, archive);
    at += 2;
    const uint32_t path = archive_linear(OWN_PATH_OFFSET);
    for (uint32_t n = 0;; ++n) {
        if (n == OWN_PATH_BYTES) archive_error_exit(m, archive);
        const uint8_t c = m.read8(base + at + n);
        m.write8(path + n, c);
        if (c == 0) break;
    }
}

std::string own_path(Machine& m) {
    std::string path;
    const uint32_t at = archive_linear(OWN_PATH_OFFSET);
    for (uint32_t n = 0; n < OWN_PATH_BYTES; ++n) {
        const uint8_t c = m.read8(at + n);
        if (c == 0) break;
        path.push_back(char(c));
    }
    return path;
}

void lzw_decode(Machine& m, Archive& archive, uint16_t handle, uint32_t destination) {
    decode_to(m, archive, handle, destination, UINT32_MAX);
}

void load_entry(Machine& m, Archive& archive, Entry entry, uint16_t segment, uint16_t offset) {
    const ArchiveIndex index = entry_index(entry);
    const EntryRecord* row = entry_record(index);
    if (!row) archive_error_exit(m, archive);
    bool failed = false;
    const uint16_t handle = dos_open(m, OWN_PATH_OFFSET, failed);
    if (failed) archive_error_exit(m, archive);
    // The entry's offset word and, before it, the next entry's: back from the
    // end by 4 (i + 2), a negative 32-bit offset. The seek's result gives the
    // file's size; the last entry's stream ends where the offset table begins.
    const uint32_t back = 4u * (uint32_t(index) + 2);
    const uint32_t at = dos_seek(m, handle, 2, uint32_t(0) - back, failed);
    if (failed) archive_error_exit(m, archive);
    const uint64_t file_bytes = uint64_t(at) + back;
    if (file_bytes < OFFSET_TABLE_BYTES + 4) archive_error_exit(m, archive);
    const uint64_t table_start = file_bytes - OFFSET_TABLE_BYTES;
    Regs r;
    r.set_ah(0x3F);
    r.set_bx(handle);
    r.set_cx(8);
    r.ds = ARCHIVE_SEGMENT;
    r.set_dx(NEXT_OFFSET_WORD);
    dos(m, r);
    if (r.carry || r.ax() != 8) archive_error_exit(m, archive);
    const uint32_t start = m.read32(archive_linear(ENTRY_OFFSET_WORD));
    const uint64_t end = index + 1u < ARCHIVE_ENTRY_COUNT ? m.read32(archive_linear(NEXT_OFFSET_WORD)) : table_start;
    // Each stream lies inside the file before the table, after the one before it.
    if (start >= end || end > table_start) archive_error_exit(m, archive);
    dos_seek(m, handle, 0, start, failed);
    const uint32_t decoded = decode_to(m, archive, handle, Machine::seg_linear(segment, offset), row->decoded_bytes);
    if (decoded != row->decoded_bytes) archive_error_exit(m, archive);
    dos_close(m, handle);
}

void load_named_file(Machine& m, Archive& archive, ArchiveIndex name_index, uint16_t segment,
                     uint16_t offset) {
    // The name table as it sits in the load image: 16 bytes an entry, the
    // name NUL-terminated and padded with zeros.
    const uint32_t table = archive_linear(NAME_TABLE_OFFSET);
    for (uint32_t i = 0; i < ARCHIVE_ENTRY_COUNT; ++i) {
        const std::string_view name = ENTRY_CATALOGUE[i].name;
        for (uint32_t j = 0; j < NAME_TABLE_ENTRY_BYTES; ++j)
            m.write8(table + i * NAME_TABLE_ENTRY_BYTES + j, j < name.size() ? uint8_t(name[j]) : uint8_t(0));
    }
    bool failed = false;
    const uint16_t handle =
        dos_open(m, uint16_t(NAME_TABLE_OFFSET + name_index * NAME_TABLE_ENTRY_BYTES), failed);
    lzw_decode(m, archive, handle, Machine::seg_linear(segment, offset));
    dos_close(m, handle);
}

}  // namespace sg
