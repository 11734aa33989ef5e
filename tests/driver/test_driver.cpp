// The driver's start-up and shutdown on the built show: every path of the
// failure table, checked by its messages, whether the closing text follows,
// the calls made, and the exit status; and the frame store after start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/lzw.h"
#include "driver/closing_text.h"
#include "driver/driver.h"
#include "show/frame_store.h"
#include "show/timeline.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/xms.h"

namespace sg {
namespace {

const std::filesystem::path SHOW = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ShowRun {
    std::string printed;  // CP437, as DOS printed it
    int status = -1;
    std::vector<uint8_t> xms_calls;
    std::vector<std::string> screen;  // the text screen at the end
};

ShowRun run_show(pc::MachineSettings settings) {
    if (settings.program_path.empty()) settings.program_path = SHOW;
    settings.power_on_hundredths = 12 * 360000;
    pc::Machine m(settings);
    ShowRun run;
    try {
        run_demo(m);
    } catch (const pc::ProgramEnded& end) {
        run.status = end.code;
    }
    run.printed = m.dos().printed();
    run.xms_calls = m.xms().calls();
    for (int row = 0; row < 25; ++row) run.screen.push_back(m.vga().text_row(row));
    return run;
}

const std::string STARTUP =
    "VESA Function supported!\r\nFilling XMS!\r\nLoading Module -> Memory!\r\nLoading Samples -> GUSmem!\r\n";

std::string without_dollar(const std::string& s) { return s.substr(0, s.size() - 1); }

TEST(Driver, NormalRunPrintsStartupMessagesThenClosingTextAndEndsWithZero) {
    ASSERT_TRUE(std::filesystem::exists(SHOW)) << SHOW;
    const ShowRun run = run_show({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed, STARTUP + without_dollar(closing_text()));
    // Allocate, lock, then at shutdown unlock, free and disable A20.
    EXPECT_EQ(run.xms_calls, (std::vector<uint8_t>{0x03, 0x09, 0x0C, 0x0D, 0x0A, 0x04}));
    // The closing text is printed on a fresh text screen: its title is on line 1.
    EXPECT_NE(run.screen[1].find("SANDGLASS"), std::string::npos);
}

TEST(Driver, ClosingTextHasItsLayout) {
    const std::string& text = closing_text();
    ASSERT_EQ(text.size(), CLOSING_TEXT_BYTES + 1);
    EXPECT_EQ(text.back(), '$');
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < CLOSING_TEXT_BYTES) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 17u);
    const std::size_t widths[17] = {0, 43, 0, 51, 42, 0, 52, 52, 52, 52, 52, 0, 73, 73, 73, 73, 73};
    for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(lines[i].size(), widths[i]) << "line " << i;
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '\xFE'), 2);
    for (std::size_t i = 12; i < 17; ++i) {
        EXPECT_EQ(lines[i].substr(0, 7), std::string(7, ' '));
        for (char c : lines[i].substr(7)) EXPECT_TRUE(c >= 'a' && c <= 'z') << lines[i];
    }
    for (std::size_t i = 6; i < 11; ++i) EXPECT_NE(lines[i].find(':'), std::string::npos);
}

struct RefusalCase {
    const char* name;
    pc::MachineSettings settings;
    std::string message;
    bool closing_text;
    bool any_xms_call;
};

std::vector<RefusalCase> refusal_cases() {
    auto with = [](auto change) {
        pc::MachineSettings s;
        change(s);
        return s;
    };
    using pc::VesaKind;
    return {
        {"protected_mode", with([](auto& s) { s.protected_mode = true; }),
         "Sorry! Please turn off protected mode of processor!", true, false},
        {"vesa_absent", with([](auto& s) { s.vesa = VesaKind::absent; }),
         "Fatal: Requested VESA Function not supported!\r\n", true, false},
        {"vesa_info_fails", with([](auto& s) { s.vesa = VesaKind::info_fails; }),
         "Fatal: Failed to get SuperVGA information!\r\n", true, false},
        {"vesa_no_signature", with([](auto& s) { s.vesa = VesaKind::no_signature; }),
         "Fatal: VESA signature not found!\r\n", true, false},
        {"vesa_no_mode", with([](auto& s) { s.vesa = VesaKind::no_mode; }),
         "Fatal: Requested VESA mode is not supported!\r\n", true, false},
        {"vesa_window_read_only", with([](auto& s) { s.vesa = VesaKind::window_read_only; }),
         "Fatal: Window A is not good enough!\r\n", true, false},
        {"no_xms_driver", with([](auto& s) { s.xms_present = false; }),
         "VESA Function supported!\r\nXMS driver not found!\r\n", false, false},
        {"too_little_xms", with([](auto& s) { s.xms_kb = 2663; }),
         "VESA Function supported!\r\nNot enough XMS memory! [min. 2MB XMS]\r\n", false, true},
    };
}

TEST(Driver, EveryRefusalPrintsItsMessageAndEndsWithTwo) {
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        const ShowRun run = run_show(c.settings);
        EXPECT_EQ(run.status, 2);
        const std::string expected = c.message + (c.closing_text ? without_dollar(closing_text()) : "");
        EXPECT_EQ(run.printed, expected);
        // A refused allocation is never released.
        const std::vector<uint8_t> calls = c.any_xms_call ? std::vector<uint8_t>{0x03, 0x09} : std::vector<uint8_t>{};
        EXPECT_EQ(run.xms_calls, calls);
    }
}

TEST(Driver, ProtectedModeRefusalLeavesOnlyTheClosingTextOnTheClearedScreen) {
    pc::MachineSettings s;
    s.protected_mode = true;
    const ShowRun run = run_show(s);
    // Text mode 3 was set again after the message, so the screen shows the
    // closing text from its first line.
    for (const std::string& row : run.screen) EXPECT_EQ(row.find("Sorry!"), std::string::npos);
    EXPECT_NE(run.screen[1].find("SANDGLASS"), std::string::npos);
}

std::filesystem::path temp_copy(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto dir = std::filesystem::temp_directory_path() / ("sg_driver_" + name);
    std::filesystem::create_directories(dir);
    const auto path = dir / "sandglass";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST(Driver, BrokenArchiveOrMissingPathEndsWithDosErrorAndOne) {
    std::vector<uint8_t> show = read_file(SHOW);
    ASSERT_GT(show.size(), 1000u);
    const auto layout = read_archive_layout(show);
    ASSERT_TRUE(layout);

    std::vector<uint8_t> garbled = show;  // entry 32's stream overwritten with codes past the dictionary
    for (uint32_t i = layout->offsets[32] + 2; i < layout->offsets[32] + 200; ++i) garbled[i] = 0xFF;
    std::vector<uint8_t> truncated(show.begin(), show.begin() + layout->offsets[33]);  // no offset table

    pc::MachineSettings old_dos;
    old_dos.environment = std::string("COMSPEC=C:\\COMMAND.COM\0\0", 25);  // no 0001h word after the double zero

    const struct {
        const char* name;
        pc::MachineSettings settings;
    } cases[] = {
        {"garbled_stream", [&] { pc::MachineSettings s; s.program_path = temp_copy("garbled", garbled); return s; }()},
        {"truncated_file", [&] { pc::MachineSettings s; s.program_path = temp_copy("truncated", truncated); return s; }()},
        {"old_dos_environment", old_dos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowRun run = run_show(c.settings);
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.printed.size(), 13u);
        EXPECT_EQ(run.printed.substr(run.printed.size() - 13), "DOS error !\r\n");
        EXPECT_EQ(run.printed.find(without_dollar(closing_text())), std::string::npos);
    }
}

// Takes the lens frame 29 from the locked frame store as the first part
// starts, then switches the machine off.
class LensFrameProbe : public TimelineObserver {
public:
    explicit LensFrameProbe(pc::Machine& m) : m_(m) {}
    std::vector<uint8_t> frame29;
    void step_started(int step, std::string_view, uint64_t, uint16_t) override {
        if (step != 2) return;
        const auto& block = m_.xms().blocks().at(0);
        EXPECT_TRUE(block.in_use);
        auto bytes = m_.ram(block.linear + lens_frame_offset(29), LENS_FRAME_BYTES);
        frame29.assign(bytes.begin(), bytes.end());
        m_.power_off();
    }
    void step_ended(int, uint64_t, uint16_t, uint32_t) override {}
    void cue_waited(uint16_t, uint64_t, uint64_t, uint16_t, bool) override {}
    void held(uint32_t, uint64_t, uint64_t) override {}

private:
    pc::Machine& m_;
};

TEST(Driver, FrameStoreHoldsTheLensFramesBeforeTheFirstPart) {
    pc::MachineSettings settings;
    settings.program_path = SHOW;
    pc::Machine m(settings);
    LensFrameProbe probe(m);
    EXPECT_THROW(run_demo(m, &probe), pc::PoweredOff);

    const std::vector<uint8_t> show = read_file(SHOW);
    const auto layout = read_archive_layout(show);
    ASSERT_TRUE(layout);
    const std::span<const uint8_t> stream(show.data() + layout->offsets[37], layout->entry_end(37) - layout->offsets[37]);
    const LzwDecoded entry37 = lzw_decode_bytes(stream, 400'000);
    ASSERT_EQ(entry37.bytes.size(), LENS_ENTRY_BYTES);
    // Lens frame 29 (offset 1,856,000) is the last 64,000 bytes of entry 37.
    ASSERT_EQ(probe.frame29.size(), LENS_FRAME_BYTES);
    EXPECT_TRUE(std::equal(probe.frame29.begin(), probe.frame29.end(), entry37.bytes.end() - LENS_FRAME_BYTES));
    EXPECT_GT(std::count_if(probe.frame29.begin(), probe.frame29.end(), [](uint8_t v) { return v != 0; }), 1000);
}

}  // namespace
}  // namespace sg
