// Arbitrary bytes as an archive entry's stream: decoded from host memory and,
// on the PC, through DOS by load_entry. Both must end the same way (the
// PC's error exit exactly when the host decode reports a damaged stream or
// bytes of another size than the entry's) and give the same bytes; neither
// may read or write outside its buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_file.h"
#include "archive/lzw.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

const std::filesystem::path& scratch_file() {
    static const std::filesystem::path path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "sg-fuzz-lzw-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        return std::filesystem::path(dir) / "sandglass";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program file: the bytes as entry 0's stream from offset 0, a byte
    // for each later entry, and the offset table behind them (entry i's word
    // at 4 (i + 1) bytes from the end).
    std::vector<uint8_t> file(data, data + size);
    std::vector<uint32_t> offsets(sg::ARCHIVE_ENTRY_COUNT, 0);
    for (uint32_t i = 1; i < sg::ARCHIVE_ENTRY_COUNT; ++i) {
        offsets[i] = uint32_t(file.size());
        file.push_back(0);
    }
    for (uint32_t i = sg::ARCHIVE_ENTRY_COUNT; i-- > 0;)
        for (int b = 0; b < 4; ++b) file.push_back(uint8_t(offsets[i] >> (8 * b)));
    {
        std::ofstream f(scratch_file(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // Destinations up to 9 KB below the video window, so that overlong
    // outputs are reached too.
    const uint32_t destination = 0x10000 + uint32_t(size % 64) * 0x2400;
    const size_t room = sg::pc::VIDEO_FIRST - destination;

    const sg::LzwDecoded host = sg::lzw_decode_bytes(file, room);
    const bool host_refuses = size == 0 || host.status != sg::LzwStatus::ok ||
                              host.bytes.size() != sg::ENTRY_CATALOGUE[0].decoded_bytes;

    // One PC for the whole run, as the show keeps one archive state for all
    // its loads: a stale dictionary or buffer from an earlier input must not
    // change how the next one decodes.
    struct Pc {
        std::unique_ptr<sg::pc::Machine> m;
        std::unique_ptr<sg::Archive> archive = std::make_unique<sg::Archive>();
    };
    static Pc pc = [] {
        sg::pc::MachineSettings settings;
        settings.gus_present = false;
        settings.xms_present = false;
        settings.program_path = scratch_file();
        Pc p;
        p.m = std::make_unique<sg::pc::Machine>(settings);
        sg::find_own_path(*p.m, *p.archive);
        return p;
    }();
    sg::pc::Machine& m = *pc.m;
    const size_t printed_before = m.dos().printed().size();
    bool ended = false;
    try {
        sg::load_entry(m, *pc.archive, sg::Entry::interlaced_object_0, uint16_t(destination >> 4), uint16_t(destination & 15));
    } catch (const sg::pc::ProgramEnded& e) {
        if (e.code != 1 || m.dos().printed().substr(printed_before) != "DOS error !\r\n") __builtin_trap();
        ended = true;
    }
    if (ended != host_refuses) __builtin_trap();
    if (!ended && !host.bytes.empty()) {
        const auto at = m.ram(destination, uint32_t(host.bytes.size()));
        if (at.size() != host.bytes.size() || std::memcmp(at.data(), host.bytes.data(), at.size()) != 0)
            __builtin_trap();
    }
    // The error exit leaves the file open, as the show's would; close it for
    // the next input.
    for (uint16_t h = sg::pc::DOS_FIRST_FILE_HANDLE; h < sg::pc::DOS_FIRST_FILE_HANDLE + sg::pc::DOS_FILE_HANDLES; ++h) {
        sg::pc::Regs r;
        r.set_ah(0x3E);
        r.set_bx(h);
        m.int86(0x21, r);
    }
    return 0;
}
