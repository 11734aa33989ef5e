// The LZW decoder on a 320,000-byte entry (the size of a lens entry): from
// host memory, and through DOS into the PC's memory as load_entry does it;
// and giflib's decoder on the same pixels as a GIF, for comparison.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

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

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 500;  // 640 x 500 = 320,000 bytes

// Smooth shading in bands, with a sprinkle of hashed grain: ordered-dithered
// (kind 0, about the make-up of the pre-rendered frames the archive carries)
// or flat (kind 1, like a drawn picture with large even areas).
std::vector<uint8_t> entry_bytes(int kind) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> out(size_t(WIDTH) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const int dx = x - 320, dy = y - 250;
            uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
            h ^= h >> 13;
            const int shade = (dx * dx + 3 * dy * dy) / 797 + ((x / 40 + y / 25) & 7) * 3;
            const int dither = kind == 0 ? bayer[y & 3][x & 3] * 12 : 0;
            const int v = (shade * 16 + dither + ((h & 31) == 0 ? 16 : 0)) / 16;
            out[size_t(y) * WIDTH + size_t(x)] = uint8_t(16 + v % 224);
        }
    }
    return out;
}

void BM_LzwDecodeFromMemory(benchmark::State& state) {
    const std::vector<uint8_t> data = entry_bytes(int(state.range(0)));
    const std::vector<uint8_t> stream = sg::lzw_encode(data);
    auto decoder = std::make_unique<sg::LzwDecoder>();
    std::vector<uint8_t> out;
    out.reserve(data.size());
    for (auto _ : state) {
        const sg::LzwStatus status = sg::lzw_decode_bytes(*decoder, stream, out, data.size());
        if (status != sg::LzwStatus::ok || out.size() != data.size()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["stream_bytes"] = double(stream.size());
}
BENCHMARK(BM_LzwDecodeFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LzwLoadEntryThroughDos(benchmark::State& state) {
    const std::vector<uint8_t> data = entry_bytes(int(state.range(0)));
    std::vector<std::vector<uint8_t>> entries(sg::ARCHIVE_ENTRY_COUNT, sg::lzw_encode({}));
    entries[32] = sg::lzw_encode(data);
    const std::vector<uint8_t> program = {'M', 'Z'};
    const auto file = sg::pack_archive(program, entries);
    std::string dir = (std::filesystem::temp_directory_path() / "sg-bench-XXXXXX").string();
    if (!file || !mkdtemp(dir.data())) {
        state.SkipWithError("no scratch file");
        return;
    }
    const std::filesystem::path path = std::filesystem::path(dir) / "sandglass";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file->data()), std::streamsize(file->size()));

    sg::pc::MachineSettings settings;
    settings.gus_present = false;
    settings.xms_kb = 1024;
    settings.program_path = path;
    sg::pc::Machine m(settings);
    auto archive = std::make_unique<sg::Archive>();
    sg::find_own_path(m, *archive);
    const uint16_t segment = sg::pc::LOAD_SEGMENT + 0x46BF;
    const uint64_t start = m.now();
    for (auto _ : state) sg::load_entry(m, *archive, sg::Entry::lens_frames_0, segment, 0);
    const auto loaded = m.ram(uint32_t(segment) * 16, uint32_t(data.size()));
    if (std::memcmp(loaded.data(), data.data(), data.size()) != 0) state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    // What one load costs the emulated 486 in its own time.
    state.counters["virtual_ms"] = double(m.now() - start) / double(state.iterations()) * 1000.0 /
                                   double(sg::pc::PIT_INPUT_HZ);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LzwLoadEntryThroughDos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LzwEncode(benchmark::State& state) {
    const std::vector<uint8_t> data = entry_bytes(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sg::lzw_encode(data).data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_LzwEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- giflib on the same pixels -------------------------------------------------

struct GifBuffer {
    std::vector<uint8_t> bytes;
    size_t read_at = 0;
};

int gif_write(GifFileType* gif, const GifByteType* data, int n) {
    auto* b = static_cast<GifBuffer*>(gif->UserData);
    b->bytes.insert(b->bytes.end(), data, data + n);
    return n;
}

int gif_read(GifFileType* gif, GifByteType* data, int n) {
    auto* b = static_cast<GifBuffer*>(gif->UserData);
    const size_t got = std::min(size_t(n), b->bytes.size() - b->read_at);
    std::memcpy(data, b->bytes.data() + b->read_at, got);
    b->read_at += got;
    return int(got);
}

// The pixels as an 8-bit GIF made by giflib's own encoder.
std::vector<uint8_t> encode_gif(const std::vector<uint8_t>& pixels) {
    GifBuffer out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    if (!gif) return {};
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = GifColorType{GifByteType(i), GifByteType(i), GifByteType(i)};
    bool ok = EGifPutScreenDesc(gif, WIDTH, HEIGHT, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, WIDTH, HEIGHT, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(WIDTH);
    for (int y = 0; ok && y < HEIGHT; ++y) {
        std::memcpy(row.data(), pixels.data() + size_t(y) * WIDTH, WIDTH);
        ok = EGifPutLine(gif, row.data(), WIDTH) == GIF_OK;
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ok ? out.bytes : std::vector<uint8_t>{};
}

void BM_GiflibDecode(benchmark::State& state) {
    const std::vector<uint8_t> data = entry_bytes(int(state.range(0)));
    GifBuffer in{encode_gif(data), 0};
    if (in.bytes.empty()) {
        state.SkipWithError("giflib could not encode");
        return;
    }
    for (auto _ : state) {
        in.read_at = 0;
        int error = 0;
        GifFileType* gif = DGifOpen(&in, gif_read, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1 ||
            std::memcmp(gif->SavedImages[0].RasterBits, data.data(), data.size()) != 0)
            state.SkipWithError("giflib could not decode");
        benchmark::DoNotOptimize(gif);
        DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["stream_bytes"] = double(in.bytes.size());
}
BENCHMARK(BM_GiflibDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
