// The WAV file: its header and the sizes filled in at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/outputs/wav_writer.h"
#include "support/file_bytes.h"

namespace sg::host {
namespace {

using ::sg::test_support::read_file_bytes;

uint32_t u32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t u16(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

TEST(WavHeader, PcmStereo16BitAtTheGivenRate) {
    const std::string h = wav_header(44'100, 1000);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(h, 4), 36u + 4000u);
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(h, 16), 16u);         // format chunk size
    EXPECT_EQ(u16(h, 20), 1u);          // PCM
    EXPECT_EQ(u16(h, 22), 2u);          // channels
    EXPECT_EQ(u32(h, 24), 44'100u);     // frames per second
    EXPECT_EQ(u32(h, 28), 176'400u);    // bytes per second
    EXPECT_EQ(u16(h, 32), 4u);          // bytes per frame
    EXPECT_EQ(u16(h, 34), 16u);         // bits per sample
    EXPECT_EQ(h.substr(36, 4), "data");
    EXPECT_EQ(u32(h, 40), 4000u);
}

TEST(WavHeader, SizesSaturateAtTheFormatsLimit) {
    const std::string h = wav_header(44'100, uint64_t(1) << 31);  // 8 GB of frames
    EXPECT_EQ(u32(h, 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32(h, 40), 0xFFFFFFFFu - 36u);
}

TEST(WavWriter, HeaderTellsTheFramesWrittenAndDataIsLittleEndian) {
    const auto path = std::filesystem::temp_directory_path() / "sg_host_test.wav";
    WavWriter w;
    ASSERT_EQ(w.open(path.string(), 44'100), "");
    const int16_t a[] = {1, -1, 0x1234, -32768};
    w.write(a, 2);
    w.write(a, 1);
    EXPECT_EQ(w.close(), "");
    EXPECT_FALSE(std::filesystem::exists(path)) << "in place only once committed";
    EXPECT_EQ(w.commit(), "");
    const std::string f = read_file_bytes(path);
    ASSERT_EQ(f.size(), 44u + 12u);
    EXPECT_EQ(f.substr(0, 44), wav_header(44'100, 3));
    const std::string data = f.substr(44);
    EXPECT_EQ(data, std::string("\x01\x00\xFF\xFF\x34\x12\x00\x80\x01\x00\xFF\xFF", 12));
    std::filesystem::remove(path);
}

TEST(WavWriter, UnwritablePathIsReported) {
    WavWriter w;
    EXPECT_NE(w.open("/nonexistent-dir/x.wav", 44'100), "");
}

}  // namespace
}  // namespace sg::host
