// "DOS error !" from each phase of the run on damaged copies of the built
// show: the machine is put back as the show found it as far as the run had
// changed it (music stopped and the timer vector restored, frame store
// released, A20 off, masks restored, text mode 3), the message stands on the
// text screen, the program ends with 1, and a machine kept running afterwards
// runs the BIOS's timer again. Damaged offsets and wrong-length entries are
// caught, not shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/lzw.h"
#include "driver/driver.h"
#include "archive/catalogue.h"
#include "pc/dos.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/vga.h"
#include "pc/xms.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

namespace fs = std::filesystem;
const fs::path SHOW = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";
constexpr uint32_t BIOS_TICK_COUNT = 0x46C;

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TempFile {
    fs::path path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        char pattern[] = "/tmp/sandglass-damaged-XXXXXX";
        path = fs::path(mkdtemp(pattern)) / "sandglass";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TempFile() {
        std::error_code ec;
        fs::remove_all(path.parent_path(), ec);
    }
};

void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
size_t offset_word(const std::vector<uint8_t>& file, ArchiveIndex i) { return file.size() - 4u * (i + 1u); }

// The show with entry `index` replaced by `bytes`, packed again.
std::vector<uint8_t> with_entry(const std::vector<uint8_t>& show, ArchiveIndex index, const std::vector<uint8_t>& bytes) {
    const auto layout = read_archive_layout(show);
    std::vector<std::vector<uint8_t>> entries;
    for (ArchiveIndex i = 0; i < ARCHIVE_ENTRY_COUNT; ++i)
        entries.emplace_back(show.begin() + layout->offsets[i], show.begin() + layout->entry_end(i));
    entries[index] = lzw_encode(bytes);
    const std::vector<uint8_t> program(show.begin(), show.begin() + layout->offsets[0]);
    return *pack_archive(program, entries);
}

struct ErrorRun {
    int status = -1;
    std::string printed;
    std::vector<std::string> screen;
    std::vector<uint8_t> xms_calls;
    bool block_in_use = false, a20 = true;
    uint8_t bios_mode = 0, master_mask = 0, slave_mask = 0;
    pc::FarPtr timer_vector_at_start, timer_vector_at_end;
    uint32_t bios_ticks_during_hold = 0;
};

ErrorRun run_damaged(const std::vector<uint8_t>& file, std::optional<std::string> environment = std::nullopt) {
    TempFile copy(file);
    pc::MachineSettings s = test_support::quiet_machine();
    s.environment = std::move(environment);
    s.gus_present = true;  // the music, and its timer handler, must be running when a part fails
    s.program_path = copy.path;
    s.power_on_hundredths = 12 * 360'000;
    pc::Machine m(s);
    m.out8(0x21, 0xBC);
    m.out8(0xA1, 0x5A);
    ErrorRun run;
    run.timer_vector_at_start = m.read_vector(0x08);
    try {
        run_demo(m);
    } catch (const pc::ProgramEnded& end) {
        run.status = end.code;
    }
    run.printed = m.dos().printed();
    for (int row = 0; row < 25; ++row) run.screen.push_back(m.vga().text_row(row));
    run.xms_calls = m.xms().calls();
    for (const auto& b : m.xms().blocks()) run.block_in_use |= b.in_use;
    run.a20 = m.xms().a20_enabled();
    run.bios_mode = m.vga().bios_mode();
    run.master_mask = m.pic().master_mask();
    run.slave_mask = m.pic().slave_mask();
    run.timer_vector_at_end = m.read_vector(0x08);
    // The host holds the last screen for a while with the machine running.
    const uint32_t ticks = m.read32(BIOS_TICK_COUNT);
    m.bus_spend_ns(1'000'000'000);
    run.bios_ticks_during_hold = m.read32(BIOS_TICK_COUNT) - ticks;
    return run;
}

void expect_machine_left_as_found(const ErrorRun& run, bool block_was_allocated) {
    EXPECT_EQ(run.status, 1);
    ASSERT_GE(run.printed.size(), 13u);
    EXPECT_EQ(run.printed.substr(run.printed.size() - 13), "DOS error !\r\n");
    // Text mode 3 was set before the message, so it is on the screen.
    EXPECT_EQ(run.bios_mode, 0x03);
    bool shown = false;
    for (const std::string& row : run.screen) shown |= row.find("DOS error !") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_EQ(run.master_mask, 0xBC);
    EXPECT_EQ(run.slave_mask, 0x5A);
    EXPECT_EQ(run.timer_vector_at_end.linear(), run.timer_vector_at_start.linear());
    EXPECT_GE(run.bios_ticks_during_hold, 17u);  // 18.2 a second: the BIOS has its timer back
    EXPECT_FALSE(run.block_in_use);
    EXPECT_FALSE(run.a20);
    if (block_was_allocated) {
        ASSERT_GE(run.xms_calls.size(), 6u);
        const std::vector<uint8_t> tail(run.xms_calls.end() - 3, run.xms_calls.end());
        EXPECT_EQ(tail, (std::vector<uint8_t>{pc::XMS_UNLOCK, pc::XMS_FREE, pc::XMS_GLOBAL_DISABLE_A20}));
    } else {
        EXPECT_TRUE(run.xms_calls.empty());
    }
}

class ErrorExit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        show_ = read_file(SHOW);
        ASSERT_GT(show_.size(), 100'000u) << SHOW;
    }
    static std::vector<uint8_t> show_;
};
std::vector<uint8_t> ErrorExit::show_;

TEST_F(ErrorExit, BeforeTheFrameStoreNothingButTheMasksAndTheScreenNeedsUndoing) {
    // A DOS older than 3.0 puts no program path after the environment.
    const ErrorRun run = run_damaged(show_, std::string("COMSPEC=C:\\COMMAND.COM\0\0", 25));
    expect_machine_left_as_found(run, false);
}

TEST_F(ErrorExit, WhileFillingTheFrameStoreTheBlockIsReleased) {
    std::vector<uint8_t> file = show_;
    const auto layout = read_archive_layout(file);
    for (uint32_t i = layout->offsets[33] + 2; i < layout->offsets[33] + 300; ++i) file[i] = 0xFF;
    expect_machine_left_as_found(run_damaged(file), true);
}

TEST_F(ErrorExit, WhileAPartRunsTheMusicIsStoppedAndTheTimerGivenBack) {
    // Entry 4 is the logo's picture, loaded by the first part with the song playing.
    std::vector<uint8_t> file = show_;
    const auto layout = read_archive_layout(file);
    for (uint32_t i = layout->offsets[4] + 2; i < layout->offsets[4] + 300; ++i) file[i] = 0xFF;
    const ErrorRun run = run_damaged(file);
    expect_machine_left_as_found(run, true);
    EXPECT_NE(run.printed.find("Loading Samples -> GUSmem!"), std::string::npos);
}

TEST_F(ErrorExit, EntriesOfTheWrongLengthAndOffsetsOutOfOrderAreRefused) {
    const auto layout = read_archive_layout(show_);
    std::vector<uint8_t> picture(64'000, 0);
    const struct {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
    } cases[] = {
        {"entry 4 a byte short", [&] { return with_entry(show_, 4, std::vector<uint8_t>(63'999, 7)); }},
        {"entry 4 a byte long", [&] { return with_entry(show_, 4, std::vector<uint8_t>(64'001, 7)); }},
        {"entry 32 two bytes short", [&] { return with_entry(show_, 32, std::vector<uint8_t>(319'998, 7)); }},
        {"entry 3 eleven bytes long", [&] { return with_entry(show_, 3, std::vector<uint8_t>(312'568, 7)); }},
        {"entry 4's offset past entry 5's", [&] {
             std::vector<uint8_t> f = show_;
             put_le32(f, offset_word(f, 4), layout->offsets[5] + 10);
             return f;
         }},
        {"entry 37's offset inside the table", [&] {
             std::vector<uint8_t> f = show_;
             put_le32(f, offset_word(f, 37), layout->table_offset + 8);
             return f;
         }},
        {"entry 3's end, entry 4's offset, past the file", [&] {
             std::vector<uint8_t> f = show_;
             put_le32(f, offset_word(f, 4), 0xFFFFFF00u);
             return f;
         }},
        {"the file cut inside the table", [&] {
             return std::vector<uint8_t>(show_.begin(), show_.end() - 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorRun run = run_damaged(c.make());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.printed.substr(run.printed.size() - 13), "DOS error !\r\n");
    }
}

}  // namespace
}  // namespace sg

namespace sg {
namespace {

// Switches the machine off at a virtual time.
struct OffAt : pc::Pacer {
    uint64_t until;
    explicit OffAt(double seconds) : until(uint64_t(seconds * double(pc::PIT_INPUT_HZ))) {}
    bool pace(uint64_t now) override { return now < until; }
};

// The machine switched off while the song plays: the show's context goes, so
// the timer vector must not be left on its player (a host may keep the
// machine to look at it).
TEST(SwitchedOff, MidRunTheTimerVectorIsGivenBackToTheBios) {
    OffAt off(8.0);  // inside the first part
    pc::HostHooks hooks;
    hooks.pacer = &off;
    pc::MachineSettings s;
    s.program_path = SHOW;
    s.power_on_hundredths = 12 * 360'000;
    pc::Machine m(s, hooks);
    const pc::FarPtr bios_timer = m.read_vector(0x08);
    EXPECT_THROW(run_demo(m), pc::PoweredOff);
    EXPECT_EQ(m.read_vector(0x08).linear(), bios_timer.linear());
}

}  // namespace
}  // namespace sg
