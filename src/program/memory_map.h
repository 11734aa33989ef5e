// The program's conventional memory, paragraph by paragraph: every fixed place
// of the load image and every area after it. Paragraph numbers are relative to
// the load image (pc::LOAD_SEGMENT); a buffer is named by its paragraph.
//
//   0x0000..0x003F  the stack
//   0x0040..0x26BE  code and each module's own data, 4 KB (256 paragraphs) a
//                   module: the driver, the archive, the video services, the 3D
//                   engine, then the parts' parameter blocks
//   0x26BF..0x46BE  the module area: the playing song
//   0x46BF..0x96BE  five 64 KB work buffers, also one 327,680-byte staging area
//
// Every subsystem of the show places its data by this map, so it sits below
// all of them and includes nothing of theirs.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace sg {

constexpr uint32_t PARAGRAPH_BYTES = 16;
constexpr uint16_t MODULE_DATA_PARAGRAPHS = 0x0100;  // 4 KB: each module's data block

// ---- the load image ----------------------------------------------------------
constexpr uint16_t STACK_PARAGRAPH = 0x0000;
constexpr uint16_t DRIVER_DATA_PARAGRAPH = 0x0040;    // XmsBlock, descriptor table, messages, closing text
constexpr uint16_t ARCHIVE_PARAGRAPH = 0x0140;        // own path, name table, LZW blocks
constexpr uint16_t VIDEO_DATA_PARAGRAPH = 0x0240;     // the video services' block:
constexpr uint16_t VESA_INFO_PARAGRAPH = 0x0240;      //   the VESA information buffer (256 bytes)
constexpr uint16_t VIDEO_MESSAGE_PARAGRAPH = 0x0250;  //   the message DOS function 09h prints
constexpr uint16_t ENGINE3D_DATA_PARAGRAPH = 0x0440;  // the 3D engine's (its tables are constant)
constexpr uint16_t PARTS_DATA_PARAGRAPH = 0x0540;     // the parts' parameter blocks, in run order:
constexpr uint16_t INTERLACE_PARAMS_PARAGRAPH = 0x0540;  //   the interlaced objects' TransformParams
constexpr uint16_t LENS_PARAMS_PARAGRAPH = 0x0544;       //   the trail and lens part's TransformParams
constexpr uint16_t REFLECTION_PARAMS_PARAGRAPH = 0x0548; //   the reflecting object's TransformParams
constexpr uint16_t ROCK_BAND_PARAMS_PARAGRAPH = 0x054C;  //   the rock-band flight's TransformParams
constexpr uint16_t SLIDING_PICTURE_PARAMS_PARAGRAPH = 0x0550; //   the sliding picture's TransformParams
constexpr uint16_t BLENDED_PARAMS_PARAGRAPH = 0x0554;    //   the blended object's TransformParams
constexpr uint16_t IMAGE_END_PARAGRAPH = 0x26BF;      // the image ends just below

// ---- after the image -----------------------------------------------------------
constexpr uint16_t MODULE_AREA_PARAGRAPH = 0x26BF;
constexpr uint32_t MODULE_AREA_BYTES = 131'072;
constexpr uint16_t WORK_BUFFER_0 = 0x46BF;
constexpr uint16_t WORK_BUFFER_1 = 0x56BF;
constexpr uint16_t WORK_BUFFER_2 = 0x66BF;
constexpr uint16_t WORK_BUFFER_3 = 0x76BF;
constexpr uint16_t WORK_BUFFER_4 = 0x86BF;
constexpr uint32_t WORK_BUFFER_BYTES = 65'536;
constexpr uint16_t WORK_BUFFER_COUNT = 5;
constexpr uint32_t STAGING_AREA_BYTES = WORK_BUFFER_COUNT * WORK_BUFFER_BYTES;  // the five as one, from 0x46BF
constexpr uint16_t STAGING_AREA_PARAGRAPH = WORK_BUFFER_0;
// show_picture_640 reads its 307,200-byte picture from the staging area.
constexpr uint16_t PICTURE_640_PARAGRAPH = STAGING_AREA_PARAGRAPH;

// The real-mode segment of a paragraph of the image.
constexpr uint16_t paragraph_segment(uint16_t paragraph) { return uint16_t(pc::LOAD_SEGMENT + paragraph); }

constexpr uint16_t MODULE_AREA_SEGMENT = paragraph_segment(MODULE_AREA_PARAGRAPH);
constexpr uint16_t ARCHIVE_SEGMENT = paragraph_segment(ARCHIVE_PARAGRAPH);

constexpr uint16_t paragraphs_of(uint32_t bytes) { return uint16_t(bytes / PARAGRAPH_BYTES); }

// Each module's block follows the one before it, and the image's data stays
// below the module area.
static_assert(DRIVER_DATA_PARAGRAPH == STACK_PARAGRAPH + paragraphs_of(1024));
static_assert(ARCHIVE_PARAGRAPH == DRIVER_DATA_PARAGRAPH + MODULE_DATA_PARAGRAPHS);
static_assert(VIDEO_DATA_PARAGRAPH == ARCHIVE_PARAGRAPH + MODULE_DATA_PARAGRAPHS);
static_assert(VESA_INFO_PARAGRAPH == VIDEO_DATA_PARAGRAPH && VIDEO_MESSAGE_PARAGRAPH == VESA_INFO_PARAGRAPH + paragraphs_of(256));
static_assert(ENGINE3D_DATA_PARAGRAPH >= VIDEO_DATA_PARAGRAPH + MODULE_DATA_PARAGRAPHS);
static_assert(PARTS_DATA_PARAGRAPH == ENGINE3D_DATA_PARAGRAPH + MODULE_DATA_PARAGRAPHS);
static_assert(INTERLACE_PARAMS_PARAGRAPH >= PARTS_DATA_PARAGRAPH);
// A part's block is a TransformParams (33 bytes) with its RenderParams (23
// bytes) behind it: 56 bytes, four paragraphs.
static_assert(LENS_PARAMS_PARAGRAPH == INTERLACE_PARAMS_PARAGRAPH + paragraphs_of(64));
static_assert(REFLECTION_PARAMS_PARAGRAPH == LENS_PARAMS_PARAGRAPH + paragraphs_of(64));
static_assert(ROCK_BAND_PARAMS_PARAGRAPH == REFLECTION_PARAMS_PARAGRAPH + paragraphs_of(64));
static_assert(SLIDING_PICTURE_PARAMS_PARAGRAPH == ROCK_BAND_PARAMS_PARAGRAPH + paragraphs_of(64));
static_assert(BLENDED_PARAMS_PARAGRAPH == SLIDING_PICTURE_PARAMS_PARAGRAPH + paragraphs_of(64));
static_assert(BLENDED_PARAMS_PARAGRAPH + paragraphs_of(64) <= PARTS_DATA_PARAGRAPH + MODULE_DATA_PARAGRAPHS);
static_assert(PARTS_DATA_PARAGRAPH < IMAGE_END_PARAGRAPH);
static_assert(MODULE_AREA_PARAGRAPH == IMAGE_END_PARAGRAPH);
// The areas after the image are contiguous and end where the program's memory does.
static_assert(WORK_BUFFER_0 == MODULE_AREA_PARAGRAPH + paragraphs_of(MODULE_AREA_BYTES));
static_assert(WORK_BUFFER_1 == WORK_BUFFER_0 + paragraphs_of(WORK_BUFFER_BYTES));
static_assert(WORK_BUFFER_2 == WORK_BUFFER_1 + paragraphs_of(WORK_BUFFER_BYTES));
static_assert(WORK_BUFFER_3 == WORK_BUFFER_2 + paragraphs_of(WORK_BUFFER_BYTES));
static_assert(WORK_BUFFER_4 == WORK_BUFFER_3 + paragraphs_of(WORK_BUFFER_BYTES));
static_assert(WORK_BUFFER_4 + paragraphs_of(WORK_BUFFER_BYTES) == pc::PROGRAM_END_PARAGRAPH);
static_assert((uint32_t(pc::LOAD_SEGMENT) + pc::PROGRAM_END_PARAGRAPH) * PARAGRAPH_BYTES <= pc::VIDEO_FIRST);

}  // namespace sg
