// render-module N FILE.wav [--seconds S] [--from ARCHIVE_EXE]: plays entry N
// alone through the player and the GF1 card stand-in, offline, from its first
// entry: once round its order list, or for S seconds. Writes a 16-bit stereo
// WAV at the card's rate as the card makes it ("-" for standard output).
#include <cstdio>

#include "cli/option_parser.h"
#include "module_args.h"
#include "wav_file.h"

namespace sg::tools {

namespace {
constexpr double MOST_SECONDS = 3600;
constexpr uint32_t RATE_WITHOUT_FRAMES_HZ = 44'100;
}  // namespace

int cmd_render_module(const CommandArgs& args) {
    RenderOptions options;
    if (const auto seconds = args.value("seconds")) {
        const auto s = cli::parse_decimal(*seconds);
        // At least a millisecond: less would round to no frame at all.
        if (!s || *s < 0.001 || *s > MOST_SECONDS)
            return usage_error("render-module", "--seconds: '" + *seconds + "' is not a time 0.001 <= S <= 3600");
        options.seconds = *s;
    }
    const std::string& path = args.positional[1];
    if (!cli::output_name_fits(path, ".wav"))
        return usage_error("render-module", "'" + path + "': the file name must end in .wav (or be - for standard output)");
    std::string error;
    const auto bytes = module_entry(args, error);
    if (!bytes) return fail(error);
    const auto out = cli::OutputFile::open(path, error);
    if (!out) return fail(error);
    WavFileWriter wav(*out, 2);
    const RenderedAudio audio = render_module(*bytes, options, &wav);
    if (!wav.finish(audio.rate_hz ? audio.rate_hz : RATE_WITHOUT_FRAMES_HZ) || !out->commit()) return fail(out->error());
    if (options.seconds == 0 && !audio.came_round)
        std::fprintf(stderr, "sandglass-archive: the song did not come round in %.0f s; stopped there\n",
                     options.limit_seconds);
    std::fprintf(stderr, "%.2f s, %u ticks, %u Hz\n", audio.seconds(), audio.ticks, audio.rate_hz);
    return 0;
}

}  // namespace sg::tools
