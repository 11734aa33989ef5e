// lzw-encode: standard input encoded as one raw LZW stream on standard output.
#include <cstdio>

#include "archive_io.h"

namespace sg::tools {

int cmd_lzw_encode(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: sandglass-archive lzw-encode < BYTES > STREAM\n");
        return 2;
    }
    std::string error;
    const auto bytes = read_file("-", error);
    if (!bytes) return fail(error);
    if (!write_file("-", lzw_encode(*bytes), error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
