// export-png N FILE [--from ARCHIVE_EXE | --generate]: entry N as a PNG in its
// own geometry and palette, for looking at content. Pictures, texture pages,
// mix tables, frames and sprites are written as indexed PNGs; objects as a
// sheet of eight lit views the way the engine draws them. Entries whose part
// has no palette yet are shown on a grey ramp (said on stderr). With
// --generate the entry is made by the content generator instead of read from
// the show's file.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "archive_io.h"
#include "commands.h"
#include "content/entries.h"
#include "content/mesh.h"
#include "content/png_out.h"
#include "content/preview.h"

namespace sg::tools {

namespace {

Palette grey_ramp() {
    Palette p{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p[static_cast<size_t>(i) * 3 + c] = static_cast<uint8_t>(i >> 2);
    return p;
}

// Sprites: transparent as a dark slate, then dark, body and highlight.
Palette sprite_preview_palette() {
    Palette p{};
    const uint8_t c[4][3] = {{10, 14, 24}, {8, 4, 1}, {50, 36, 10}, {63, 58, 40}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) p[static_cast<size_t>(i) * 3 + k] = c[i][k];
    for (int i = 4; i < 256; ++i) p[static_cast<size_t>(i) * 3] = 63;  // out-of-range values show red
    return p;
}

int write_object_sheet(const std::vector<uint8_t>& bytes, const content::EntryInfo& v, const Palette& pal,
                       const std::string& out) {
    content::Object3DRecord obj;
    if (!content::decode_object3d(bytes, obj)) return fail("entry is too short for an Object3D");
    const int W = 320, H = 200, cols = 4;
    std::vector<uint8_t> sheet(static_cast<size_t>(W * cols) * H * 2, 0);
    for (int k = 0; k < 8; ++k) {
        std::vector<uint8_t> frame(static_cast<size_t>(W) * H, 0);
        content::PreviewView pv;
        if (k < 7) {
            pv.rot_z = k * 0.13, pv.rot_y = k * 0.07, pv.rot_x = k * 0.11;
        } else {
            pv.rot_x = 0.25;  // a quarter turn about the horizontal axis
        }
        content::draw_object_preview(obj, pv, v.colour_base, frame, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                sheet[static_cast<size_t>((k / cols) * H + y) * (W * cols) + (k % cols) * W + x] =
                    frame[static_cast<size_t>(y) * W + x];
    }
    if (!content::write_png_indexed(out, W * cols, H * 2, sheet.data(), pal)) return fail("cannot write " + out);
    return 0;
}

}  // namespace

int cmd_export_png(const CommandArgs& args) {
    const bool generate = args.has("generate");
    if (generate && args.from_given)
        return usage_error("export-png", "--from and --generate exclude each other");
    const std::filesystem::path& from = args.from;
    const std::vector<std::string>& positional = args.positional;
    using content::EntryKind;
    const int index = static_cast<int>(args.entry);
    const content::EntryInfo& v = content::entry_info(Entry(index));
    if (v.kind != EntryKind::object && v.kind != EntryKind::picture && v.kind != EntryKind::planar_bits &&
        v.kind != EntryKind::sprite)
        return fail("entry " + std::to_string(index) + " is not a picture, frame, sprite or object");

    std::vector<uint8_t> bytes;
    std::string error;
    if (generate) {
        bytes = content::make_entry(Entry(index));
    } else {
        const auto archive = load_archive(from, error);
        if (!archive) return fail(error);
        const auto got = entry_bytes(*archive, ArchiveIndex(index), error);
        if (!got) return fail(error);
        bytes = *got;
    }

    Palette pal;
    if (v.kind == EntryKind::sprite) {
        pal = sprite_preview_palette();
    } else if (v.palette) {
        pal = *v.palette;
    } else {
        pal = grey_ramp();
        if (v.kind != EntryKind::planar_bits)
            std::fprintf(stderr, "sandglass-archive: entry %d has no palette yet; shown on a grey ramp\n", index);
    }
    const std::string& out = positional[1];
    if (v.kind == EntryKind::object) return write_object_sheet(bytes, v, pal, out);

    int width = v.width, height = v.height;
    std::vector<uint8_t> pixels = bytes;
    if (v.kind == EntryKind::planar_bits) {
        // One bit per pixel, most significant bit leftmost: shown as black and white.
        pixels.assign(static_cast<size_t>(width) * height, 0);
        for (size_t i = 0; i < pixels.size() && i / 8 < bytes.size(); ++i)
            pixels[i] = (bytes[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
    } else if (height == 0) {
        height = static_cast<int>(bytes.size() / static_cast<size_t>(width));
    }
    if (pixels.size() < static_cast<size_t>(width) * height)
        return fail("entry " + std::to_string(index) + " is shorter than a " + std::to_string(width) + "x" +
                    std::to_string(height) + " " + std::string(v.what));
    if (!content::write_png_indexed(out, width, height, pixels.data(), pal)) return fail("cannot write " + out);
    return 0;
}

}  // namespace sg::tools
