// Offline runs of small stand-in programs through the host's runner: the
// screenshots they leave, the WAV file, --until, exit statuses and the
// console.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/outputs/png_writer.h"
#include "host/record/recorder.h"
#include "host/session.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t HZ = pc::PIT_INPUT_HZ;

fs::path temp_dir(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("sg_session_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

Png read_png(const fs::path& path) {
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
    out.width = int(image.width);
    out.height = int(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return out;
}

void set_colour(pc::Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    m.out8(0x3C8, index);
    m.out8(0x3C9, r);
    m.out8(0x3C9, g);
    m.out8(0x3C9, b);
}

void fill_screen(pc::Machine& m, uint8_t colour) {
    const std::vector<uint8_t> row(320, colour);
    for (int y = 0; y < 200; ++y) m.write_block(0xA0000 + uint32_t(y) * 320, row);
}

void wait_until(pc::Machine& m, uint64_t t) {
    while (m.now() < t) m.cpu_spend(20'000);
}

void end_program(pc::Machine& m, uint8_t code) {
    pc::Regs r;
    r.set_ax(uint16_t(0x4C00 | code));
    m.int86(0x21, r);
}

void print(pc::Machine& m, const std::string& text_with_dollar) {
    const uint32_t at = pc::Machine::paragraph_linear(0x0040);
    for (size_t i = 0; i < text_with_dollar.size(); ++i)
        m.write8(at + uint32_t(i), uint8_t(text_with_dollar[i]));
    pc::Regs r;
    r.ds = uint16_t(pc::LOAD_SEGMENT + 0x0040);
    r.set_dx(0);
    r.set_ah(0x09);
    m.int86(0x21, r);
}

// Mode 13h, red for 0.4 s, then a green bar on blue until 1 s, then the end
// with code 5.
void stand_in(pc::Machine& m) {
    pc::Regs r;
    r.set_ax(0x0013);
    m.int86(0x10, r);
    set_colour(m, 1, 63, 0, 0);
    set_colour(m, 2, 0, 63, 0);
    set_colour(m, 3, 0, 0, 63);
    fill_screen(m, 1);
    wait_until(m, HZ * 4 / 10);
    fill_screen(m, 3);
    const std::vector<uint8_t> bar(320, 2);
    for (int y = 90; y < 110; ++y) m.write_block(0xA0000 + uint32_t(y) * 320, bar);
    wait_until(m, HZ);
    end_program(m, 5);
}

Options headless_options() {
    Options o;
    o.headless = true;
    o.machine.gus_present = false;
    return o;
}

TEST(OfflineRun, ScreenshotsShowThePictureOfTheirMoment) {
    const fs::path dir = temp_dir("shots");
    Options o = headless_options();
    o.screenshots = {{HZ / 5, (dir / "red.png").string()},
                     {HZ * 7 / 10, (dir / "bar.png").string()},
                     {HZ * 30, (dir / "after-end.png").string()}};
    EXPECT_EQ(run_offline(o, o.machine, stand_in), 5);

    const Png red = read_png(dir / "red.png");
    ASSERT_EQ(red.width, RECORD_WIDTH);
    ASSERT_EQ(red.height, RECORD_HEIGHT);
    EXPECT_EQ(red.at(640, 480), 0xFF0000u);
    EXPECT_EQ(red.at(0, 0), 0xFF0000u);  // mode 13h fills the 4:3 screen
    const Png bar = read_png(dir / "bar.png");
    ASSERT_EQ(bar.width, RECORD_WIDTH);
    EXPECT_EQ(bar.at(640, 480), 0x00FF00u);  // rows 90..109 of 200: 432..523 of 960
    EXPECT_EQ(bar.at(640, 300), 0x0000FFu);
    // After the end the screen keeps its last picture.
    EXPECT_EQ(read_png(dir / "after-end.png").pixels, bar.pixels);
    fs::remove_all(dir);
}

TEST(OfflineRun, UntilSwitchesOffWithStatusZeroAndTheWavLastsUntilThen) {
    const fs::path dir = temp_dir("until");
    Options o = headless_options();
    o.machine.gus_present = true;  // the card plays silence; the track is the card's
    o.until_pit_clocks = HZ * 3 / 10;
    o.wav_path = (dir / "s.wav").string();
    o.screenshots = {{HZ / 10, (dir / "early.png").string()}, {HZ / 2, (dir / "late.png").string()}};
    EXPECT_EQ(run_offline(o, o.machine, stand_in), EXIT_HOST_ERROR);  // "late" was never taken
    EXPECT_TRUE(fs::exists(dir / "early.png"));
    EXPECT_FALSE(fs::exists(dir / "late.png"));
    EXPECT_EQ(fs::file_size(dir / "s.wav"), 44u + 13'230u * 4);  // 0.3 s at 44,100 Hz
    fs::remove_all(dir);

    Options plain = headless_options();
    plain.until_pit_clocks = HZ / 2;
    EXPECT_EQ(run_offline(plain, plain.machine, stand_in), 0);
}

TEST(OfflineRun, WithoutACardTheWavIsSilenceForTheWholeRun) {
    const fs::path dir = temp_dir("silent");
    Options o = headless_options();
    o.wav_path = (dir / "s.wav").string();
    EXPECT_EQ(run_offline(o, o.machine, stand_in), 5);
    // The program's second and the 0.1 s the machine runs on to scan out the end.
    const auto bytes = fs::file_size(dir / "s.wav");
    EXPECT_NEAR(double(bytes - 44) / 4.0, 1.1 * 44'100, 441);
    std::ifstream in(dir / "s.wav", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(all.find_first_not_of('\0', 44), std::string::npos);
    fs::remove_all(dir);
}

TEST(OfflineRun, AProgramThatReturnsEndsWithZeroAndOneThatFailsWithItsCode) {
    Options o = headless_options();
    EXPECT_EQ(run_offline(o, o.machine, [](pc::Machine& m) { wait_until(m, HZ / 10); }), 0);
    EXPECT_EQ(run_offline(o, o.machine, [](pc::Machine& m) { end_program(m, 1); }), 1);
    EXPECT_EQ(run_offline(o, o.machine, [](pc::Machine& m) { end_program(m, 2); }), 2);
}

// A program that moves bytes with 32-bit offsets without first giving its
// segments 4 GB limits faults, as on the PC: the run ends with a message.
TEST(OfflineRun, AProgramThatSkipsFlatRealModeFaultsAndEndsWithFour) {
    Options o = headless_options();
    testing::internal::CaptureStderr();
    const int status = run_offline(o, o.machine, [](pc::Machine& m) {
        m.flat_copy(pc::EXTENDED_BASE, pc::Machine::paragraph_linear(0x46BF), 16);
    });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, EXIT_PROCESSOR_FAULT);
    EXPECT_NE(said.find("the PC stopped: general protection fault"), std::string::npos) << said;
}

TEST(OfflineRun, UnwritableOutputsAreHostErrors) {
    Options o = headless_options();
    o.wav_path = "/nonexistent-dir/s.wav";
    EXPECT_EQ(run_offline(o, o.machine, stand_in), EXIT_HOST_ERROR);
    Options r = headless_options();
    r.headless = false;
    r.record_path = "/nonexistent-dir/s.mp4";
    EXPECT_EQ(run_offline(r, r.machine, stand_in), EXIT_HOST_ERROR);
    Options s = headless_options();
    s.screenshots = {{HZ / 10, "/nonexistent-dir/a.png"}};
    EXPECT_EQ(run_offline(s, s.machine, stand_in), EXIT_HOST_ERROR);
}

TEST(OfflineRun, TheConsoleGetsThePrintedText) {
    Options o = headless_options();
    testing::internal::CaptureStdout();
    const int status = run_offline(o, o.machine, [](pc::Machine& m) {
        print(m, "Loading Samples -> GUSmem!\r\n$");
        end_program(m, 0);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Loading Samples -> GUSmem!\r\n");
}

TEST(OfflineRun, CtrlCFinishesTheOutputsThereAndEndsWith130) {
    const fs::path dir = temp_dir("interrupt");
    Options o = headless_options();
    o.wav_path = (dir / "s.wav").string();
    const int status = run_offline(o, o.machine, [](pc::Machine& m) {
        wait_until(m, HZ / 2);
        raise(SIGINT);
        wait_until(m, HZ * 5);
    });
    EXPECT_EQ(status, EXIT_INTERRUPTED);
    // Switched off at the next safe point after 0.5 s: a WAV of about that length.
    EXPECT_NEAR(double(fs::file_size(dir / "s.wav") - 44) / 4.0, 0.5 * 44'100, 441);
    fs::remove_all(dir);
    // The handler is gone with the run.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(ShowLengthProbe, FindsWhereTheProgramEndsUnlessTheLimitComesFirst) {
    const Options o = headless_options();
    std::atomic<uint64_t> found{0};
    {
        ShowLengthProbe probe(o.machine, stand_in, UINT64_MAX, [&](uint64_t end) { found = end; });
        // Dropping the probe stops it; it runs far faster than this.
        for (int i = 0; i < 1000 && found.load() == 0; ++i) usleep(10'000);
    }
    // The stand-in ends at 1 s, give or take the safe point.
    EXPECT_NEAR(double(found.load()) / double(HZ), 1.0, 0.01);
    found = 0;
    {
        ShowLengthProbe probe(o.machine, stand_in, HZ / 2, [&](uint64_t end) { found = end; });
    }
    EXPECT_EQ(found.load(), 0u);
}

TEST(PngWriter, RoundTrip) {
    const fs::path dir = temp_dir("png");
    const std::vector<uint32_t> px = {0x000000, 0xFFFFFF, 0x123456, 0xABCDEF, 0xFF0000, 0x00FF00};
    ASSERT_EQ(write_png((dir / "t.png").string(), 3, 2, px), "");
    const Png back = read_png(dir / "t.png");
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, px);
    EXPECT_NE(write_png((dir / "nodir" / "t.png").string(), 3, 2, px), "");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace sg::host
