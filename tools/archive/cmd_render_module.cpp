// render-module N FILE.wav [--seconds S] [--from ARCHIVE_EXE]: plays entry N
// alone through the player and the GF1 card stand-in, offline, from its first
// entry: once round its order list, or for S seconds. Writes a 16-bit stereo
// WAV at the card's rate.
#include <cstdio>
#include <cstdlib>

#include "module_args.h"
#include "music/module_render.h"
#include "wav_file.h"

namespace sg::tools {

int cmd_render_module(const std::vector<std::string>& args) {
    const auto a = parse_module_args(args, 1, {"--seconds"});
    RenderOptions options;
    bool usage = !a;
    if (a && !a->options.empty()) {
        char* end = nullptr;
        options.seconds = std::strtod(a->options[1].c_str(), &end);
        usage = *end || !(options.seconds > 0 && options.seconds <= 3600);
    }
    if (usage) {
        std::fprintf(stderr, "usage: sandglass-archive render-module N FILE.wav [--seconds S] [--from ARCHIVE_EXE]"
                             "  (0 < S <= 3600)\n");
        return 2;
    }
    std::string error;
    const auto bytes = module_entry(*a, error);
    if (!bytes) return fail(error);
    const RenderedAudio audio = render_module(*bytes, options);
    if (options.seconds == 0 && !audio.came_round)
        std::fprintf(stderr, "sandglass-archive: the song did not come round in %.0f s; stopped there\n",
                     options.limit_seconds);
    if (!write_file(a->rest[0], wav_file(audio.frames, audio.rate_hz ? audio.rate_hz : 44'100, 2), error))
        return fail(error);
    std::fprintf(stderr, "%.2f s, %u ticks, %u Hz\n", audio.seconds(), audio.ticks, audio.rate_hz);
    return 0;
}

}  // namespace sg::tools
