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

int cmd_render_module(const CommandArgs& args) {
    RenderOptions options;
    if (const auto seconds = args.value("seconds")) {
        char* end = nullptr;
        options.seconds = std::strtod(seconds->c_str(), &end);
        if (seconds->empty() || *end || !(options.seconds > 0 && options.seconds <= 3600))
            return usage_error("render-module", "--seconds: '" + *seconds + "' is not a time 0 < S <= 3600");
    }
    std::string error;
    const auto bytes = module_entry(args, error);
    if (!bytes) return fail(error);
    const RenderedAudio audio = render_module(*bytes, options);
    if (options.seconds == 0 && !audio.came_round)
        std::fprintf(stderr, "sandglass-archive: the song did not come round in %.0f s; stopped there\n",
                     options.limit_seconds);
    if (!write_file(args.positional[1], wav_file(audio.frames, audio.rate_hz ? audio.rate_hz : 44'100, 2), error))
        return fail(error);
    std::fprintf(stderr, "%.2f s, %u ticks, %u Hz\n", audio.seconds(), audio.ticks, audio.rate_hz);
    return 0;
}

}  // namespace sg::tools
