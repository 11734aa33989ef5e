#include "pc/dos.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace sg::pc {

namespace {

constexpr uint32_t HUNDREDTHS_PER_DAY = 8'640'000;
constexpr uint32_t ENVIRONMENT_BYTES = (uint32_t(PSP_SEGMENT) - ENVIRONMENT_SEGMENT) * 16;
constexpr uint32_t PRINT_LIMIT_BYTES = 65536;  // 09h scans one segment for its '$'

// What DOS builds for a program started from C:\ (DOS 3.0 and later append the
// string count and the program's full path after the double zero).
constexpr char DEFAULT_VARIABLES[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0";
constexpr char PROGRAM_DOS_PATH[] = "C:\\SANDGLAS.EXE";
constexpr char PROGRAM_DOS_NAME[] = "SANDGLAS.EXE";

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

// The characters DOS accepts in a file name besides letters and digits. High
// CP437 bytes are legal on DOS too, but no host name would match them.
bool is_name_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// One 8.3 component: 1..8 name characters, optionally a dot and 1..3 more.
bool is_short_name(std::string_view s) {
    const size_t dot = s.find('.');
    const std::string_view base = s.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    return std::all_of(base.begin(), base.end(), is_name_char) &&
           std::all_of(ext.begin(), ext.end(), is_name_char);
}

// DOS's character devices answer to these names with any extension.
bool is_device_name(std::string_view upper_name) {
    const std::string_view base = upper_name.substr(0, upper_name.find('.'));
    static constexpr std::string_view DEVICES[] = {"CON",  "PRN",  "AUX",  "NUL",    "COM1",
                                                   "COM2", "COM3", "COM4", "LPT1",   "LPT2",
                                                   "LPT3", "CLOCK$"};
    return std::find(std::begin(DEVICES), std::end(DEVICES), base) != std::end(DEVICES);
}

// Code page 437 as Unicode code points: the IBM PC's glyphs, including the
// symbols it shows for 01h..1Fh and 7Fh. 00h is shown blank.
constexpr uint16_t CP437_LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint16_t cp437_code_point(uint8_t c) {
    if (c == '\r' || c == '\n') return c;
    if (c < 0x20) return CP437_LOW[c];
    if (c < 0x7F) return c;
    if (c == 0x7F) return 0x2302;
    return CP437_HIGH[c - 0x80];
}

void append_utf8(std::string& out, uint16_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void fail(Regs& r, uint16_t error) {
    r.carry = true;
    r.set_ax(error);
}

}  // namespace

Dos::Dos(Machine& machine) : machine_(machine) {
    std::error_code ec;
    const auto& program = machine.settings().program_path;
    if (!program.empty()) {
        folder_ = std::filesystem::absolute(program, ec).parent_path();
        if (ec) folder_.clear();
    }
    write_psp_and_environment(machine);
    machine.write_vector(0x21, machine.register_native("dos:int21", [this](Machine& m, Regs& r) {
        int21(m, r);
    }));
}

Dos::~Dos() {
    for (OpenFile& f : files_)
        if (f.file) std::fclose(f.file);
}

uint16_t Dos::psp_segment() const { return PSP_SEGMENT; }
uint16_t Dos::environment_segment() const { return ENVIRONMENT_SEGMENT; }

int Dos::open_file_count() const {
    return int(std::count_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.file; }));
}

void Dos::write_psp_and_environment(Machine& m) {
    const uint32_t psp = Machine::seg_linear(PSP_SEGMENT, 0);
    m.write8(psp + 0, 0xCD);  // INT 20h, the old way back to DOS
    m.write8(psp + 1, 0x20);
    m.write16(psp + PSP_MEMORY_TOP, 0xA000);
    m.write16(psp + PSP_ENVIRONMENT, ENVIRONMENT_SEGMENT);
    m.write8(psp + PSP_COMMAND_TAIL, 0);
    m.write8(psp + PSP_COMMAND_TAIL + 1, '\r');

    std::string env;
    if (m.settings().environment) {
        env = *m.settings().environment;
    } else {
        env.assign(DEFAULT_VARIABLES, sizeof DEFAULT_VARIABLES);  // ends in the double zero
        env.push_back('\x01');
        env.push_back('\x00');
        env.append(PROGRAM_DOS_PATH, sizeof PROGRAM_DOS_PATH);
    }
    // A block larger than the space before the PSP is cut to fit, as DOS
    // would refuse to grow it over the program.
    if (env.size() > ENVIRONMENT_BYTES) env.resize(ENVIRONMENT_BYTES);
    const uint32_t at = Machine::seg_linear(ENVIRONMENT_SEGMENT, 0);
    for (size_t i = 0; i < env.size(); ++i) m.write8(at + uint32_t(i), uint8_t(env[i]));
}

void Dos::int21(Machine& m, Regs& r) {
    switch (r.ah()) {
    case 0x09:
        print_string(m, r);
        break;
    case 0x25:
        m.write_vector(r.al(), FarPtr{r.dx(), r.ds});
        break;
    case 0x2C:
        time_of_day(m, r);
        break;
    case 0x35: {
        const FarPtr v = m.read_vector(r.al());
        r.es = v.segment;
        r.set_bx(v.offset);
        break;
    }
    case 0x3C:  // create
    case 0x41:  // delete
    case 0x5B:  // create new
        // The mapped drive is read-only.
        fail(r, DOS_ERROR_ACCESS_DENIED);
        break;
    case 0x3D:
        open_file(m, r);
        break;
    case 0x3E:
        close_file(m, r);
        break;
    case 0x3F:
        read_file(m, r);
        break;
    case 0x42:
        seek_file(m, r);
        break;
    case 0x4C:
        m.end_program(r.al());
    case 0x62:
        r.set_bx(PSP_SEGMENT);
        break;
    default:
        fail(r, DOS_ERROR_INVALID_FUNCTION);
        break;
    }
}

void Dos::print_string(Machine& m, Regs& r) {
    std::string text;
    const uint32_t at = Machine::seg_linear(r.ds, r.dx());
    for (uint32_t n = 0; n < PRINT_LIMIT_BYTES; ++n) {
        const uint8_t c = m.read8(at + n);
        if (c == '$') break;
        text.push_back(char(c));
    }
    for (char c : text) m.vga().tty_write(uint8_t(c));
    printed_ += text;
    if (m.hooks().console) m.hooks().console->write(cp437_to_utf8(text));
    r.set_al('$');  // MS-DOS leaves the terminator in AL
}

// The DOS clock counts from the power-on time of day by the BIOS tick count,
// 1,573,040 ticks to 8,640,000 hundredths a day, so it stands still whenever
// the BIOS timer handler does not run.
void Dos::time_of_day(Machine& m, Regs& r) {
    const uint32_t ticks = m.bios().timer_ticks() % TICKS_PER_DAY;
    const uint32_t start = m.bios().power_on_ticks() % TICKS_PER_DAY;
    const uint64_t elapsed_ticks = (uint64_t(ticks) + TICKS_PER_DAY - start) % TICKS_PER_DAY;
    const uint32_t hundredths =
        uint32_t((m.bios().power_on_hundredths() + elapsed_ticks * HUNDREDTHS_PER_DAY / TICKS_PER_DAY) %
                 HUNDREDTHS_PER_DAY);
    r.set_ch(uint8_t(hundredths / 360'000));
    r.set_cl(uint8_t(hundredths / 6'000 % 60));
    r.set_dh(uint8_t(hundredths / 100 % 60));
    r.set_dl(uint8_t(hundredths % 100));
}

Dos::Resolved Dos::resolve(std::string_view dos_name) const {
    std::string_view rest = dos_name;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (upper_ascii(rest[0]) != 'C') return {{}, DOS_ERROR_PATH_NOT_FOUND};
        rest.remove_prefix(2);
    }
    // The current directory is the root, so "X", "\X" and "C:X" all name the
    // root's file X.
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
    if (rest.find_first_of("\\/") != std::string_view::npos) return {{}, DOS_ERROR_PATH_NOT_FOUND};
    if (rest.empty()) return {{}, DOS_ERROR_FILE_NOT_FOUND};
    if (rest == "." || rest == "..") return {{}, DOS_ERROR_PATH_NOT_FOUND};
    if (!is_short_name(rest)) return {{}, DOS_ERROR_FILE_NOT_FOUND};
    const std::string name = upper_ascii(rest);
    if (is_device_name(name)) return {{}, DOS_ERROR_ACCESS_DENIED};

    std::error_code ec;
    if (name == PROGRAM_DOS_NAME) {
        const auto& program = machine_.settings().program_path;
        if (program.empty() || !std::filesystem::is_regular_file(program, ec))
            return {{}, DOS_ERROR_FILE_NOT_FOUND};
        return {program, 0};
    }
    if (folder_.empty()) return {{}, DOS_ERROR_FILE_NOT_FOUND};

    // The folder's files whose names match, taken in name order so that two
    // host files differing only in case resolve the same way every run.
    std::vector<std::filesystem::path> matches;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string host_name = it->path().filename().string();
        if (upper_ascii(host_name) == name) matches.push_back(it->path());
    }
    std::sort(matches.begin(), matches.end());
    const std::filesystem::path root = std::filesystem::canonical(folder_, ec);
    if (ec) return {{}, DOS_ERROR_FILE_NOT_FOUND};
    for (const auto& candidate : matches) {
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        // A link may point anywhere; only a file that really lies in the
        // folder is served.
        const std::filesystem::path real = std::filesystem::canonical(candidate, ec);
        if (ec || real.parent_path() != root) return {{}, DOS_ERROR_ACCESS_DENIED};
        return {candidate, 0};
    }
    return {{}, DOS_ERROR_FILE_NOT_FOUND};
}

void Dos::open_file(Machine& m, Regs& r) {
    m.cpu_spend(m.costs().dos_file_call_cycles);
    std::string name;
    const uint32_t at = Machine::seg_linear(r.ds, r.dx());
    for (uint32_t n = 0;; ++n) {
        if (n == DOS_PATH_BYTES) return fail(r, DOS_ERROR_PATH_NOT_FOUND);
        const uint8_t c = m.read8(at + n);
        if (c == 0) break;
        name.push_back(char(c));
    }
    switch (r.al() & 0x07) {  // access mode; the sharing bits are not looked at
    case 0:
        break;
    case 1:
    case 2:
        return fail(r, DOS_ERROR_ACCESS_DENIED);  // write or read/write on a read-only drive
    default:
        return fail(r, DOS_ERROR_INVALID_ACCESS);
    }
    const Resolved resolved = resolve(name);
    if (resolved.error) return fail(r, resolved.error);

    auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.file; });
    if (slot == files_.end()) return fail(r, DOS_ERROR_TOO_MANY_OPEN_FILES);
    std::FILE* file = std::fopen(resolved.host.c_str(), "rb");
    if (!file) return fail(r, DOS_ERROR_FILE_NOT_FOUND);
    *slot = OpenFile{file, 0};
    r.carry = false;
    r.set_ax(uint16_t(DOS_FIRST_FILE_HANDLE + (slot - files_.begin())));
}

Dos::OpenFile* Dos::file_for(uint16_t handle) {
    if (handle < DOS_FIRST_FILE_HANDLE || handle >= DOS_FIRST_FILE_HANDLE + DOS_FILE_HANDLES) return nullptr;
    OpenFile& f = files_[handle - DOS_FIRST_FILE_HANDLE];
    return f.file ? &f : nullptr;
}

void Dos::close_file(Machine& m, Regs& r) {
    m.cpu_spend(m.costs().dos_file_call_cycles);
    OpenFile* f = file_for(r.bx());
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    std::fclose(f->file);
    *f = OpenFile{};
    r.carry = false;
}

void Dos::read_file(Machine& m, Regs& r) {
    OpenFile* f = file_for(r.bx());
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    const uint32_t wanted = r.cx();
    const uint32_t at = Machine::seg_linear(r.ds, r.dx());
    size_t got = 0;
    if (wanted && fseeko(f->file, off_t(f->position), SEEK_SET) == 0) {
        // Straight into plain RAM; a buffer reaching video memory or beyond
        // the RAM goes byte by byte through the bus.
        if (auto ram = m.ram(at, wanted); !ram.empty()) {
            got = std::fread(ram.data(), 1, wanted, f->file);
        } else {
            std::vector<uint8_t> bytes(wanted);
            got = std::fread(bytes.data(), 1, wanted, f->file);
            for (size_t i = 0; i < got; ++i) m.write8(at + uint32_t(i), bytes[i]);
        }
    }
    f->position += uint32_t(got);
    m.cpu_spend(uint64_t(got) * m.costs().dos_read_cycles_per_byte);
    r.carry = false;
    r.set_ax(uint16_t(got));
}

bool Dos::peek_file(uint16_t handle, uint64_t offset, std::span<uint8_t> bytes) {
    OpenFile* f = file_for(handle);
    if (!f || offset > uint64_t(INT64_MAX) || fseeko(f->file, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(bytes.data(), 1, bytes.size(), f->file) == bytes.size();
}

void Dos::seek_file(Machine& m, Regs& r) {
    m.cpu_spend(m.costs().dos_file_call_cycles);
    OpenFile* f = file_for(r.bx());
    if (!f) return fail(r, DOS_ERROR_INVALID_HANDLE);
    const int32_t offset = int32_t((uint32_t(r.cx()) << 16) | r.dx());
    int64_t base = 0;
    switch (r.al()) {
    case 0:
        break;
    case 1:
        base = f->position;
        break;
    case 2:
        if (fseeko(f->file, 0, SEEK_END) != 0) return fail(r, DOS_ERROR_SEEK);
        base = int64_t(ftello(f->file));
        break;
    default:
        return fail(r, DOS_ERROR_INVALID_FUNCTION);
    }
    const int64_t target = base + offset;
    if (target < 0) return fail(r, DOS_ERROR_SEEK);
    f->position = uint32_t(target);  // DOS positions are 32 bits
    r.carry = false;
    r.set_dx(uint16_t(f->position >> 16));
    r.set_ax(uint16_t(f->position));
}

std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) append_utf8(out, cp437_code_point(uint8_t(c)));
    return out;
}

}  // namespace sg::pc
