// A Module as a FastTracker 2 module (XM), the second choice: the rates
// become a relative note and a finetune, and the initial pans go into the
// first row's volume column (XM has no per-channel pan).
#pragma once

#include <string>

#include "music/tracker_song.h"

namespace sg::tools {

ExportedSong export_xm(const ModuleImage& module, const std::string& title);

}  // namespace sg::tools
