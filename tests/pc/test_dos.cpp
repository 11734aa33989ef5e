// The DOS stand-in: printing, vectors, the clock, the PSP and environment,
// and the read-only C: drive that never reaches outside its folder.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace sg::pc {
namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sg-dos-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Scratch memory for strings and buffers DOS reads and writes.
constexpr uint16_t SCRATCH_SEGMENT = 0x2000;

struct DosFixture {
    TempDir dir;          // the folder: C:'s root
    TempDir outside;      // a folder beside it that must stay out of reach
    std::filesystem::path program = dir.path() / "show.bin";
    std::unique_ptr<Machine> m;

    explicit DosFixture(uint32_t power_on_hundredths = 0) {
        write_file(program, "MZ program bytes 0123456789");
        write_file(dir.path() / "data.lz", "lower-case host name");
        write_file(outside.path() / "SECRET.TXT", "outside");
        MachineSettings s = test_support::quiet_machine();
        s.xms_present = false;
        s.program_path = program;
        s.power_on_hundredths = power_on_hundredths;
        m = std::make_unique<Machine>(s);
    }
    void put_string(uint16_t offset, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i)
            m->write8(Machine::seg_linear(SCRATCH_SEGMENT, uint16_t(offset + i)), uint8_t(s[i]));
        m->write8(Machine::seg_linear(SCRATCH_SEGMENT, uint16_t(offset + s.size())), 0);
    }
    Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Regs r;
        r.set_ax(ax);
        r.set_bx(bx);
        r.set_cx(cx);
        r.set_dx(dx);
        r.ds = SCRATCH_SEGMENT;
        m->int86(0x21, r);
        return r;
    }
    Regs open(const std::string& name, uint8_t mode = 0) {
        put_string(0, name);
        return call(uint16_t(0x3D00 | mode), 0, 0, 0);
    }
    std::string read(uint16_t handle, uint16_t n, Regs* out = nullptr) {
        Regs r = call(0x3F00, handle, n, 0x100);
        if (out) *out = r;
        std::string s;
        for (uint16_t i = 0; i < r.ax() && !r.carry; ++i)
            s.push_back(char(m->read8(Machine::seg_linear(SCRATCH_SEGMENT, uint16_t(0x100 + i)))));
        return s;
    }
};

struct Recorder : Console {
    std::string text;
    void write(std::string_view utf8) override { text += utf8; }
};

TEST(DosPrint, PrintsUpToTheDollarToScreenAndConsole) {
    Recorder console;
    MachineSettings s = test_support::quiet_machine();
    s.xms_present = false;
    HostHooks hooks;
    hooks.console = &console;
    Machine m(s, hooks);
    const std::string text = "Hi \xFE" "box\xFE \x01\r\n$not this";
    for (size_t i = 0; i < text.size(); ++i) m.write8(0x20000 + uint32_t(i), uint8_t(text[i]));
    Regs r;
    r.set_ah(0x09);
    r.ds = 0x2000;
    m.int86(0x21, r);
    EXPECT_EQ(r.al(), 0x24);
    EXPECT_EQ(m.dos().printed(), "Hi \xFE" "box\xFE \x01\r\n");
    EXPECT_EQ(console.text, "Hi \u25A0box\u25A0 \u263A\r\n");
    EXPECT_EQ(m.vga().text_row(0).substr(0, 10), "Hi \xFE" "box\xFE \x01");
}

TEST(DosPrint, Cp437TableCoversEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(char(c));
    const std::string utf8 = cp437_to_utf8(all);
    // ASCII stays itself; every other byte becomes one multi-byte character.
    for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(cp437_to_utf8(std::string(1, char(c))), std::string(1, char(c)));
    EXPECT_EQ(cp437_to_utf8("\r\n"), "\r\n");
    EXPECT_EQ(cp437_to_utf8("\x80\x9B\xB0\xE1\xFB\xFF"), "\u00C7\u00A2\u2591\u00DF\u221A\u00A0");
    int characters = 0;
    for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 256);
}

TEST(DosVectors, SetAndGetThroughTheTableInMemory) {
    DosFixture f;
    Regs r = f.call(0x2560, 0, 0, 0x1234);  // DS = SCRATCH_SEGMENT
    EXPECT_EQ(f.m->read16(0x60 * 4), 0x1234);
    EXPECT_EQ(f.m->read16(0x60 * 4 + 2), SCRATCH_SEGMENT);
    r = f.call(0x3560);
    EXPECT_EQ(r.bx(), 0x1234);
    EXPECT_EQ(r.es, SCRATCH_SEGMENT);
}

uint32_t hundredths_of(const Regs& r) {
    return ((r.ch() * 60u + r.cl()) * 60u + r.dh()) * 100u + r.dl();
}

TEST(DosClock, CountsFromPowerOnByTheBiosTicks) {
    const uint32_t start = ((13 * 60 + 37) * 60 + 5) * 100 + 42;  // 13:37:05.42
    DosFixture f(start);
    EXPECT_EQ(hundredths_of(f.call(0x2C00)), start);
    // 1,573,040 ticks a day: 182 ticks are 999.something hundredths.
    const uint32_t ticks = f.m->bios().power_on_ticks();
    f.m->write32(BDA_TIMER_TICKS, ticks + 182);
    EXPECT_EQ(hundredths_of(f.call(0x2C00)), start + 182ull * 8'640'000 / 1'573'040);

    // While another handler owns vector 08h the clock stands still.
    f.m->write_vector(0x08, f.m->register_native("test:int08", [](Machine& m, Regs&) { m.out8(0x20, 0x20); }));
    const uint32_t before = hundredths_of(f.call(0x2C00));
    f.m->cpu_spend(200'000'000);  // two virtual seconds
    EXPECT_EQ(hundredths_of(f.call(0x2C00)), before);
}

TEST(DosClock, WrapsAtMidnight) {
    const uint32_t start = 8'640'000 - 50;  // 23:59:59.50
    DosFixture f(start);
    EXPECT_EQ(hundredths_of(f.call(0x2C00)), start);
    f.m->cpu_spend(100'000'000);  // one virtual second: the BIOS passes midnight
    const Regs r = f.call(0x2C00);
    EXPECT_EQ(r.ch(), 0);
    EXPECT_EQ(r.cl(), 0);
    EXPECT_NEAR(double(hundredths_of(r)), 50.0, 6.0);
}

TEST(DosProcess, PspEnvironmentAndEnd) {
    DosFixture f;
    EXPECT_EQ(f.call(0x6200).bx(), PSP_SEGMENT);
    EXPECT_EQ(f.m->read16(Machine::seg_linear(PSP_SEGMENT, PSP_ENVIRONMENT)), ENVIRONMENT_SEGMENT);
    std::string env;
    for (uint32_t i = 0; i < 64; ++i) env.push_back(char(f.m->read8(Machine::seg_linear(ENVIRONMENT_SEGMENT, 0) + i)));
    const std::string expected("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0C:\\SANDGLAS.EXE\0", 52);
    EXPECT_EQ(env.substr(0, expected.size()), expected);
    try {
        f.call(0x4C07);
        FAIL();
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 7);
    }
}

TEST(DosFiles, OpenReadSeekClose) {
    DosFixture f;
    Regs r = f.open("C:\\SANDGLAS.EXE");
    ASSERT_FALSE(r.carry);
    const uint16_t h = r.ax();
    EXPECT_GE(h, DOS_FIRST_FILE_HANDLE);
    EXPECT_EQ(f.read(h, 2), "MZ");
    EXPECT_EQ(f.read(h, 8), " program");

    r = f.call(0x4202, h, 0xFFFF, uint16_t(-4));  // 4 bytes back from the end
    ASSERT_FALSE(r.carry);
    EXPECT_EQ((uint32_t(r.dx()) << 16) | r.ax(), 27u - 4u);
    EXPECT_EQ(f.read(h, 100), "6789");
    EXPECT_EQ(f.read(h, 100), "");  // end of file: 0 bytes, no error

    r = f.call(0x4201, h, 0xFFFF, uint16_t(-9));  // from the current position
    EXPECT_EQ(r.ax(), 18);
    r = f.call(0x4200, h, 0, 3);
    EXPECT_EQ(f.read(h, 7), "program");
    r = f.call(0x4200, h, 0, 1000);  // past the end is allowed; reads give nothing
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(f.read(h, 10), "");

    r = f.call(0x4201, h, 0xFFFF, uint16_t(-2000));  // before the start
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax(), DOS_ERROR_SEEK);

    EXPECT_FALSE(f.call(0x3E00, h).carry);
    r = f.call(0x3E00, h);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax(), DOS_ERROR_INVALID_HANDLE);
    Regs rr;
    f.read(h, 1, &rr);
    EXPECT_TRUE(rr.carry);
    EXPECT_EQ(rr.ax(), DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(f.m->dos().open_file_count(), 0);
}

TEST(DosFiles, NamesMatchTheFolderCaseInsensitively) {
    DosFixture f;
    for (const char* name : {"C:\\SANDGLAS.EXE", "c:\\sandglas.exe", "SANDGLAS.EXE", "\\SandGlas.Exe", "C:SANDGLAS.EXE"}) {
        const Regs r = f.open(name);
        ASSERT_FALSE(r.carry) << name;
        EXPECT_EQ(f.read(r.ax(), 2), "MZ") << name;
        f.call(0x3E00, r.ax());
    }
    for (const char* name : {"DATA.LZ", "data.lz", "C:\\Data.Lz"}) {
        const Regs r = f.open(name);
        ASSERT_FALSE(r.carry) << name;
        EXPECT_EQ(f.read(r.ax(), 10), "lower-case") << name;
        f.call(0x3E00, r.ax());
    }
}

TEST(DosFiles, NothingOutsideTheFolderIsReached) {
    DosFixture f;
    // A link inside the folder that leads out of it.
    std::filesystem::create_symlink(f.outside.path() / "SECRET.TXT", f.dir.path() / "LINK.TXT");
    const std::string up = "..\\" + f.outside.path().filename().string() + "\\SECRET.TXT";
    struct Case {
        std::string name;
        uint16_t error;
    };
    const Case cases[] = {
        {"NOFILE.LZ", DOS_ERROR_FILE_NOT_FOUND},
        {"..", DOS_ERROR_PATH_NOT_FOUND},
        {up, DOS_ERROR_PATH_NOT_FOUND},
        {"C:\\..\\SECRET.TXT", DOS_ERROR_PATH_NOT_FOUND},
        {"SUB\\DATA.LZ", DOS_ERROR_PATH_NOT_FOUND},
        {"D:\\DATA.LZ", DOS_ERROR_PATH_NOT_FOUND},
        {(f.outside.path() / "SECRET.TXT").string(), DOS_ERROR_PATH_NOT_FOUND},
        {"\\\\server\\share\\X", DOS_ERROR_PATH_NOT_FOUND},
        {"LINK.TXT", DOS_ERROR_ACCESS_DENIED},
        {"CON", DOS_ERROR_ACCESS_DENIED},
        {"nul.txt", DOS_ERROR_ACCESS_DENIED},
        {"LONGFILENAME.LZ", DOS_ERROR_FILE_NOT_FOUND},
        {"DATA.LZ ", DOS_ERROR_FILE_NOT_FOUND},
        {"*.*", DOS_ERROR_FILE_NOT_FOUND},
        {"", DOS_ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const Regs r = f.open(c.name);
        EXPECT_TRUE(r.carry) << c.name;
        EXPECT_EQ(r.ax(), c.error) << c.name;
    }
    // A name longer than DOS's 128 bytes.
    const Regs r = f.open(std::string(200, 'A'));
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax(), DOS_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(f.m->dos().open_file_count(), 0);
}

TEST(DosFiles, TheDriveIsReadOnly) {
    DosFixture f;
    struct Case {
        uint8_t mode;
        uint16_t error;
    };
    for (const Case c : {Case{1, DOS_ERROR_ACCESS_DENIED}, Case{2, DOS_ERROR_ACCESS_DENIED},
                         Case{3, DOS_ERROR_INVALID_ACCESS}}) {
        const Regs r = f.open("DATA.LZ", c.mode);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax(), c.error);
    }
    EXPECT_FALSE(f.open("DATA.LZ", 0x40).carry);  // read-only with a sharing mode
    f.put_string(0, "NEW.LZ");
    for (int ax : {0x3C00, 0x4100, 0x5B00}) {
        const Regs r = f.call(uint16_t(ax));
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax(), DOS_ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "NEW.LZ"));
}

TEST(DosFiles, RunsOutOfHandles) {
    DosFixture f;
    for (int i = 0; i < DOS_FILE_HANDLES; ++i) ASSERT_FALSE(f.open("DATA.LZ").carry) << i;
    const Regs r = f.open("DATA.LZ");
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax(), DOS_ERROR_TOO_MANY_OPEN_FILES);
    f.call(0x3E00, DOS_FIRST_FILE_HANDLE + 3);
    EXPECT_EQ(f.open("DATA.LZ").ax(), DOS_FIRST_FILE_HANDLE + 3);
}

TEST(DosFiles, ChargesFileWork) {
    DosFixture f;
    const uint64_t t0 = f.m->now();
    const uint16_t h = f.open("SANDGLAS.EXE").ax();
    EXPECT_GE(f.m->now() - t0, uint64_t(f.m->costs().dos_file_call_cycles) * PIT_INPUT_HZ / f.m->costs().cpu_hz);
    EXPECT_FALSE(f.call(0x3F00, h, 20, 0x100).carry);
}

TEST(DosFunctions, UnknownFunctionFails) {
    DosFixture f;
    const Regs r = f.call(0x7300);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax(), DOS_ERROR_INVALID_FUNCTION);
}

TEST(DosEnvironment, RawBlockReplacesTheDefault) {
    MachineSettings s = test_support::quiet_machine();
    s.xms_present = false;
    s.environment = std::string("PATH=C:\\\0\0", 10);
    Machine m(s);
    const uint32_t at = Machine::seg_linear(ENVIRONMENT_SEGMENT, 0);
    EXPECT_EQ(m.read8(at), 'P');
    EXPECT_EQ(m.read8(at + 8), 0);
    EXPECT_EQ(m.read8(at + 9), 0);
    EXPECT_EQ(m.read8(at + 10), 0);  // no string count after it
}

}  // namespace
}  // namespace sg::pc
