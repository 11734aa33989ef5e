// lzw-encode: standard input encoded as one raw LZW stream on standard output.
#include <cstdio>

#include "archive_io.h"
#include "commands.h"

namespace sg::tools {

int cmd_lzw_encode(const CommandArgs&) {
    std::string error;
    const auto bytes = read_file("-", error);
    if (!bytes) return fail(error);
    if (!write_file("-", lzw_encode(*bytes), error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
