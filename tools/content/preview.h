// A software preview of an Object3D the way the show draws it: the engine's
// rotation order, perspective with the 1.2 vertical factor, back-face cull,
// far-to-near painting and the per-vertex light read from the stored
// normals. For looking at objects, not a model of the engine's integers.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"
#include "video/palette.h"

namespace sg::content {

struct PreviewView {
    double rot_z = 0, rot_y = 0, rot_x = 0;  // turns (1 = full turn)
    int centre_x = 160, centre_y = 100;
    int scale = 350;
    int view_distance = 500;
};

// Draws into a width x height frame of palette indices (background left as
// it is). With normals the corner shade is colour_base + 0..50 from the
// light; without, faces get a flat shade from their screen-space normal.
void draw_object_preview(const Object3DRecord& obj, const PreviewView& view, int colour_base,
                         std::vector<uint8_t>& frame, int width, int height);

}  // namespace sg::content
