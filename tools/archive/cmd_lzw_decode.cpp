// lzw-decode: one raw LZW stream from standard input, decoded to standard output.
#include <cstdio>

#include "archive_io.h"
#include "commands.h"

namespace sg::tools {

int cmd_lzw_decode(const CommandArgs&) {
    constexpr size_t OUTPUT_LIMIT = size_t(1) << 30;
    std::string error;
    const auto stream = read_file("-", error);
    if (!stream) return fail(error);
    const LzwDecoded d = lzw_decode_bytes(*stream, OUTPUT_LIMIT);
    if (d.status != LzwStatus::ok) return fail(std::string("damaged stream: ") + lzw_status_text(d.status));
    if (!write_file("-", d.bytes, error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
