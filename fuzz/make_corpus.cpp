// Writes the fuzz targets' seed corpora: a few small, well-formed inputs per
// target, made with the project's own encoder and layouts so that they stay
// valid as the formats they start from. The files in fuzz/corpus/ are this
// program's output:
//
//     sandglass-fuzz-corpus DIR     (writes DIR/<target>/<seed>)
//
// The inputs are deterministic; CI checks the committed corpus against them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/lzw.h"
#include "content/entries.h"
#include "engine3d/engine3d.h"
#include "music/module_builder.h"
#include "music/sequencer.h"
#include "engine3d/meshes.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void write(const fs::path& dir, std::string_view target, std::string_view name, const Bytes& bytes) {
    const fs::path folder = dir / target;
    fs::create_directories(folder);
    std::ofstream f(folder / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + (folder / name).string());
}

// A small fixed pseudo-random sequence (xorshift32), for sample and noise bytes.
Bytes noise(size_t n, uint32_t seed, uint32_t alphabet = 256) {
    Bytes out(n);
    uint32_t x = seed;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x % alphabet);
    }
    return out;
}

// ---- LZW streams ------------------------------------------------------------

void lzw_seeds(const fs::path& dir) {
    const std::string_view text = "Warm desert gold and lapis blue against deep night; sand, stone, glass and stars. ";
    Bytes words;
    for (int i = 0; i < 12; ++i) words.insert(words.end(), text.begin(), text.end());
    write(dir, "fuzz_lzw", "empty", sg::lzw_encode({}));
    write(dir, "fuzz_lzw", "text", sg::lzw_encode(words));
    write(dir, "fuzz_lzw", "run", sg::lzw_encode(Bytes(6000, 0x41)));
    // Long enough to fill the dictionary and clear it midway.
    write(dir, "fuzz_lzw", "noise", sg::lzw_encode(noise(9000, 7, 16)));
}

// ---- modules ----------------------------------------------------------------

Bytes sample(size_t n, uint32_t seed) { return noise(n, seed); }

// Notes on four channels with the pitch and volume effects, at speed 2.
sg::test::ModuleBuilder notes_module() {
    using namespace sg;
    test::ModuleBuilder b(4, 1);
    const int looped = b.add_sample(sample(48, 1), 48, VOICE_MODE_LOOP, 8, 40);
    const int once = b.add_sample(sample(32, 2), 40);
    b.effect(0, 0, 0, FX_SPEED_TEMPO, 2);
    b.put(0, 0, 1, 25, uint8_t(looped));
    b.put(0, 0, 2, 37, uint8_t(once), FX_ARPEGGIO, 0x37);
    b.put(0, 1, 1, 30, 0, FX_TONE_PORTAMENTO, 0x20);
    b.put(0, 2, 3, 20, uint8_t(looped), FX_VIBRATO, 0x46);
    b.put(0, 3, 2, 0, 0, FX_VOLUME_SLIDE, 0x0F);
    b.put(0, 4, 0, 49, uint8_t(once), FX_PORTAMENTO_UP, 0x08);
    b.put(0, 5, 0, 0, 0, FX_PORTAMENTO_DOWN, 0x04);
    b.put(0, 6, 1, 0, 0, FX_SET_VOLUME, 0x20);
    b.put(0, 7, 3, 13, uint8_t(looped), FX_VIBRATO_VOLUME_SLIDE, 0x20);
    b.put(0, 8, 2, 0, 0, FX_TONE_PORTAMENTO_VOLUME_SLIDE, 0x02);
    b.effect_a(0, 8, 1, FX_TREMOLO, 0x84);
    return b;
}

// Two patterns that jump, break, loop and delay, at speed 1.
sg::test::ModuleBuilder jumps_module() {
    using namespace sg;
    test::ModuleBuilder b(2, 2);
    b.orders = {0, 1, 0, 1};
    const int s = b.add_sample(sample(40, 3), 64, VOICE_MODE_LOOP, 0, 40);
    b.effect(0, 0, 0, FX_SPEED_TEMPO, 1);
    b.put(0, 0, 1, 25, uint8_t(s));
    b.put(0, 1, 0, 0, 0, FX_EXTENDED, uint8_t(FX_E_PATTERN_LOOP << 4));
    b.put(0, 2, 1, 28, uint8_t(s));
    b.put(0, 3, 0, 0, 0, FX_EXTENDED, uint8_t(FX_E_PATTERN_LOOP << 4 | 2));
    b.put(0, 4, 0, 0, 0, FX_EXTENDED, uint8_t(FX_E_PATTERN_DELAY << 4 | 1));
    b.put(0, 5, 1, 0, 0, FX_PATTERN_BREAK, 0x02);
    b.put(1, 2, 1, 32, uint8_t(s), FX_EXTENDED, uint8_t(FX_E_NOTE_DELAY << 4 | 1));
    b.put(1, 3, 1, 0, 0, FX_EXTENDED, uint8_t(FX_E_NOTE_CUT << 4 | 1));
    b.put(1, 4, 0, 0, 0, FX_POSITION_JUMP, 0x02);
    return b;
}

// The rate-offset variant: tempo, pan, offsets, retriggers and fine slides.
sg::test::ModuleBuilder variant_module() {
    using namespace sg;
    test::ModuleBuilder b(3, 1);
    b.variant = VARIANT_RATE_OFFSET;
    b.pans = {0, 7, 15};
    const int s = b.add_sample(sample(200, 4), 50, VOICE_MODE_BIDIRECTIONAL, 16, 180, 0x0100);
    const int t = b.add_sample(sample(64, 5), 30, VOICE_MODE_LOOP, 0, 64, 0xFF00);
    b.effect(0, 0, 0, FX_SPEED_TEMPO, 0x80);
    b.effect_a(0, 0, 0, FX_SPEED_TEMPO, 3);
    b.put(0, 0, 1, 25, uint8_t(s), FX_SAMPLE_OFFSET, 0x01);
    b.put(0, 0, 2, 40, uint8_t(t), FX_RETRIGGER, 0x32);
    b.put(0, 1, 1, 0, 0, FX_SET_PAN, 0x03);
    b.put(0, 2, 2, 0, 0, FX_EXTENDED, uint8_t(FX_E_RETRIGGER_VOLUME << 4 | 2));
    b.put(0, 3, 1, 0, 0, FX_EXTENDED, uint8_t(FX_E_FINE_PORTAMENTO_UP << 4 | 3));
    b.put(0, 4, 1, 0, 0, FX_EXTENDED, uint8_t(FX_E_FINE_VOLUME_DOWN << 4 | 4));
    b.put(0, 5, 2, 0, 0, FX_EXTENDED, uint8_t(FX_E_VIBRATO_WAVEFORM << 4 | 1));
    b.put(0, 6, 2, 27, uint8_t(t), FX_VIBRATO, 0x88);
    b.put(0, 7, 0, 0, 0, FX_EXTENDED, uint8_t(FX_E_SET_RATE << 4 | 2));
    return b;
}

// Sixteen channels striking at once.
sg::test::ModuleBuilder wide_module() {
    using namespace sg;
    test::ModuleBuilder b(16, 1);
    const int s = b.add_sample(sample(24, 6), 63);
    b.effect(0, 0, 0, FX_SPEED_TEMPO, 1);
    for (int ch = 0; ch < 16; ++ch) b.put(0, 0, ch, uint8_t(10 + 4 * ch), uint8_t(s));
    b.put(0, 1, 15, 0, 0, FX_PATTERN_BREAK, 0);
    return b;
}

void module_seeds(const fs::path& dir) {
    write(dir, "fuzz_module", "notes", notes_module().bytes());
    write(dir, "fuzz_module", "jumps", jumps_module().bytes());
    write(dir, "fuzz_module", "variant", variant_module().bytes());
    write(dir, "fuzz_module", "wide", wide_module().bytes());
}

// ---- 3D objects -------------------------------------------------------------

// The fuzz target's input: the parameter blocks, the object, then the byte
// that picks the buffers (55: source, copy and frame in three different work
// buffers).
Bytes object_input(const sg::engine3d::test::Mesh& mesh, uint8_t tf_flags, uint8_t rf_flags) {
    using namespace sg;
    using namespace sg::engine3d;
    pc::MachineSettings settings;
    settings.gus_present = false;
    pc::Machine m(settings);
    const uint32_t block = pc::Machine::paragraph_linear(0x0540);
    TransformParams tp(m, block);
    RenderParams rp(m, tp.render_params_linear());
    tp.set_flags(tf_flags);
    tp.set_rot_y(0x1800);
    tp.set_rot_x(0x0C00);
    tp.set_light(0, 10, -40);
    tp.set_centre_x(160);
    tp.set_centre_y(100);
    tp.set_scale(350);
    tp.set_view_distance(500);
    rp.set_flags(rf_flags);
    rp.set_shade_range(64);
    rp.set_map_div(2);
    rp.set_map_mul(1);
    rp.set_colour_base(16);
    rp.set_shade_shift(2);
    rp.set_depth_range(200);
    rp.set_frame_width(20);
    rp.set_frame_height(200);
    for (int i = 0; i < 6; ++i) rp.set_fixed_uv(i, uint8_t(40 * i));

    Bytes out;
    for (uint32_t i = 0; i < TRANSFORM_PARAMS_BYTES + RENDER_PARAMS_FIXED_UV_BYTES; ++i)
        out.push_back(m.read8(block + i));
    std::vector<uint8_t> buffer(65536);
    mesh.write(std::span<uint8_t, 65536>(buffer.data(), 65536));
    const uint32_t n = object_bytes(uint32_t(mesh.faces.size()), uint32_t(mesh.vertices.size()));
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    out.push_back(55);
    return out;
}

void object_seeds(const fs::path& dir) {
    using namespace sg::engine3d;
    const uint8_t tf = TF_SHADE_FACES | TF_SORT_FACES | TF_CULL_BACKFACES;
    write(dir, "fuzz_object", "cube-flat", object_input(test::cube(60), tf, RF_DEPTH_SHADE));
    write(dir, "fuzz_object", "cube-texture", object_input(test::cube(80), TF_SORT_FACES | TF_CULL_BACKFACES, RF_FIXED_UV));
    write(dir, "fuzz_object", "hourglass-env", object_input(test::hourglass(8), tf, RF_ENV_UV | RF_LIGHT_SHADE));
    write(dir, "fuzz_object", "hourglass-planar", object_input(test::hourglass(6), TF_CULL_BACKFACES, RF_PLANAR_UV | RF_NEAR_REJECT));
}

// ---- GF1 port traffic -------------------------------------------------------

// The fuzz target reads triples (op | port index << 2, a, b): op 0 out8,
// 1 out16, 2 in8, 3 lets a x b x 4 PIT clocks pass. Port indices: 0 mix
// control, 1 IRQ status, 2 voice select, 3 register select, 4 data low,
// 5 data high, 6 DRAM data, 7 register control.
struct PortScript {
    Bytes bytes;
    void op(uint8_t op, uint8_t port, uint8_t a, uint8_t b = 0) {
        bytes.insert(bytes.end(), {uint8_t(op | port << 2), a, b});
    }
    void reg8(uint8_t reg, uint8_t value) {
        op(0, 3, reg);
        op(0, 5, value);
    }
    void reg16(uint8_t reg, uint16_t value) {
        op(0, 3, reg);
        op(1, 4, uint8_t(value), uint8_t(value >> 8));
    }
    // A 20-bit DRAM address with a 9-bit fraction as the high/low pair.
    void address(uint8_t high_reg, uint32_t address) {
        reg16(high_reg, uint16_t(address >> 7 & 0x1FFF));
        reg16(uint8_t(high_reg + 1), uint16_t((address & 0x7F) << 9));
    }
    void dram(uint32_t at, const Bytes& data) {
        for (size_t i = 0; i < data.size(); ++i) {
            reg16(0x43, uint16_t(at + i));
            reg8(0x44, uint8_t((at + i) >> 16));
            op(0, 6, data[i]);
        }
    }
    void voice(uint8_t v, uint32_t start, uint32_t end, uint16_t frequency, uint8_t control) {
        op(0, 2, v);
        reg16(0x01, frequency);
        address(0x02, start);
        address(0x04, end);
        address(0x0A, start);
        reg16(0x09, 0xE000);
        reg8(0x0C, uint8_t(v % 16));
        reg8(0x00, control);
    }
    void wait(uint8_t a, uint8_t b) { op(3, 0, a, b); }
};

void gf1_seeds(const fs::path& dir) {
    {
        PortScript s;
        s.dram(0x100, noise(24, 11));
        s.voice(0, 0x100, 0x118, 0x0400, 0x08);  // a forward loop
        s.voice(1, 0x100, 0x118, 0x0C00, 0x00);  // once, then stopped
        s.wait(200, 200);
        s.op(2, 3, 0x80);  // read back voice 1's control
        s.op(2, 5, 0);
        s.wait(200, 200);
        write(dir, "fuzz_gf1", "loops", s.bytes);
    }
    {
        PortScript s;
        s.reg8(0x0E, 0xDF);  // 32 active voices
        s.dram(0xFFFF0, noise(16, 12));
        s.voice(31, 0xFFFF0, 0xFFFFF, 0x7FFF, 0x18);  // bidirectional, at the top of DRAM
        s.reg8(0x06, 0x3F);                          // fast volume ramp, looping
        s.reg8(0x07, 0x10);
        s.reg8(0x08, 0xF0);
        s.reg8(0x0D, 0x18);
        s.wait(255, 255);
        s.reg8(0x0E, 0xCD);  // back to 14 voices mid-note
        s.wait(255, 100);
        write(dir, "fuzz_gf1", "ramps", s.bytes);
    }
    {
        PortScript s;
        s.voice(2, 0x2000, 0x1000, 0x0200, 0x48);  // inverted loop, moving down
        s.op(0, 0, 0x02);                          // line out off
        s.wait(100, 50);
        s.reg8(0x4C, 0x00);  // reset held
        s.wait(100, 50);
        s.reg8(0x4C, 0x07);
        s.op(0, 0, 0x00);
        s.wait(100, 50);
        write(dir, "fuzz_gf1", "reset", s.bytes);
    }
}

// ---- whole archives ---------------------------------------------------------

// The program file as the show finds it, without the program: every entry's
// stream (or raw bytes) at its decoded size, then the offset table, the last
// word being entry 0's. `fill` gives an entry's decoded bytes.
template <class Fill>
Bytes archive(Fill fill) {
    Bytes file;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < sg::content::ENTRY_COUNT; ++i) {
        const auto& info = sg::content::entry_info(sg::Entry(i));
        Bytes decoded(info.decoded_bytes, 0);
        fill(i, decoded);
        offsets.push_back(uint32_t(file.size()));
        const Bytes stored = info.raw ? decoded : sg::lzw_encode(decoded);
        file.insert(file.end(), stored.begin(), stored.end());
    }
    for (int i = sg::content::ENTRY_COUNT - 1; i >= 0; --i)
        for (int b = 0; b < 4; ++b) file.push_back(uint8_t(offsets[size_t(i)] >> (8 * b)));
    return file;
}

constexpr int SONG_ENTRY = 3;
constexpr int PICTURE_ENTRY = 4;

void put_offset(Bytes& file, int entry, uint32_t offset) {
    const size_t at = file.size() - 4 * size_t(entry + 1);
    for (int b = 0; b < 4; ++b) file[at + size_t(b)] = uint8_t(offset >> (8 * b));
}

void archive_seeds(const fs::path& dir) {
    const Bytes song = notes_module().bytes();
    auto with_song = [&](int i, Bytes& decoded) {
        if (i == SONG_ENTRY) std::copy(song.begin(), song.begin() + std::ptrdiff_t(std::min(song.size(), decoded.size())), decoded.begin());
    };
    write(dir, "fuzz_archive", "song", archive(with_song));
    // A picture and objects with bytes in them, so the loads that follow the
    // song decode real strings.
    auto with_content = [&](int i, Bytes& decoded) {
        with_song(i, decoded);
        if (i == PICTURE_ENTRY)
            for (size_t k = 0; k < decoded.size(); ++k) decoded[k] = uint8_t((k % 320) / 8 + (k / 320) / 10);
        if (i < SONG_ENTRY) {
            const Bytes n = noise(decoded.size(), uint32_t(20 + i), 8);
            std::copy(n.begin(), n.end(), decoded.begin());
        }
    };
    write(dir, "fuzz_archive", "pictures", archive(with_content));
    // The picture's offset word pointing far past the end of the file: the
    // error exit while the song plays.
    Bytes damaged = archive(with_song);
    put_offset(damaged, PICTURE_ENTRY, 0xFFFFFF00u);
    write(dir, "fuzz_archive", "picture-offset-past-end", damaged);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 64;
    }
    try {
        const fs::path dir = argv[1];
        lzw_seeds(dir);
        module_seeds(dir);
        object_seeds(dir);
        gf1_seeds(dir);
        archive_seeds(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sandglass-fuzz-corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
