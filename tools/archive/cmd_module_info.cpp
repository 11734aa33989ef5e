// module-info N [--from ARCHIVE_EXE]: the counts of a song module (sizes,
// channels, patterns, orders, pans, records, notes, volumes, voice modes,
// effects, first row) and every limit of the format it breaks. Exit status
// 1 when a limit is broken.
#include <cstdio>
#include <string>

#include "module_args.h"
#include "music/module.h"
#include "program/exit_status.h"

namespace sg::tools {

namespace {

template <typename T>
std::string list(const std::vector<T>& v, const char* format = "%d") {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, format, int(v[i]));
        out += (i ? ", " : "") + std::string(text);
    }
    return out.empty() ? "none" : out;
}

// Record numbers as ranges: 1..23, 25.
std::string ranges(const std::vector<int>& v) {
    std::string out;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(v[i]) + (j > i ? ".." + std::to_string(v[j]) : "");
        i = j + 1;
    }
    return out.empty() ? "none" : out;
}

std::string effects(const ModuleSummary::Column& c) {
    std::string out;
    for (uint8_t cmd : c.commands) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", cmd);
        std::string item = text;
        if (cmd == 0x00) item += " (arpeggio " + list(c.arpeggios, "%02X") + ")";
        if (cmd == 0x0D && c.breaks_only_to_row_0) item += " (parameter 0)";
        if (cmd == 0x0E) item += " (" + list(c.extended, "%X") + " sub-commands)";
        out += (out.empty() ? "" : ", ") + item;
    }
    return out.empty() ? "none" : out;
}

std::string first_row(const ModuleSummary& s) {
    std::string out;
    for (auto [cmd, prm] : s.first_row) {
        char text[40];
        if (cmd == 0x0F && prm < 0x20) std::snprintf(text, sizeof text, "speed %d", prm);
        else if (cmd == 0x0F) std::snprintf(text, sizeof text, "tempo %d", prm);
        else if (cmd == 0x0E && prm == 0x60) std::snprintf(text, sizeof text, "pattern-loop start");
        else std::snprintf(text, sizeof text, "effect %X%02X", cmd, prm);
        out += (out.empty() ? "" : ", ") + std::string(text);
    }
    return out.empty() ? "no effect" : out;
}

}  // namespace

int cmd_module_info(const CommandArgs& args) {
    std::string error;
    const auto bytes = module_entry(args, error);
    if (!bytes) return fail(error);
    const ModuleImage module(*bytes);
    const ModuleSummary s = module_summary(module);
    const std::string name(archive_entry_name(args.entry));
    std::printf("entry %u \"%s\"\n", unsigned(args.entry), name.c_str());
    std::printf("  file size               %llu (layout %llu)\n", (unsigned long long)s.file_bytes,
                (unsigned long long)module.layout_bytes());
    std::printf("  variant                 %d\n", s.variant);
    std::printf("  channel_count           %d\n", s.channel_count);
    std::printf("  pattern_count           %d\n", s.pattern_count);
    std::printf("  order entries           %d\n", s.order_entries);
    std::printf("  initial_pan             %s\n", list(s.initial_pans).c_str());
    std::printf("  records with a sample   %s\n", ranges(s.records_with_sample).c_str());
    std::printf("  blank but c2_rate 8363  %s\n", ranges(s.records_blank_but_rate).c_str());
    std::printf("  header, orders, patterns %u bytes\n", s.header_bytes);
    std::printf("  sample data             %llu bytes\n", (unsigned long long)s.sample_bytes);
    std::printf("  longest sample          %u bytes\n", s.longest_sample);
    std::printf("  end of highest sample   0x%X\n", s.highest_sample_end);
    if (s.lowest_note) std::printf("  notes used              %d..%d\n", s.lowest_note, s.highest_note);
    else std::printf("  notes used              none\n");
    std::printf("  instrument volumes      %s\n", list(s.volumes).c_str());
    std::printf("  voice_mode values       %s\n", list(s.voice_modes, "%02X").c_str());
    std::printf("  effects, column A       %s\n", effects(s.columns[0]).c_str());
    std::printf("  effects, column B       %s\n", effects(s.columns[1]).c_str());
    std::printf("  first row               %s\n", first_row(s).c_str());
    const auto broken = module_limit_violations(module);
    if (broken.empty()) {
        std::printf("  limits                  all kept\n");
        return EXIT_NORMAL;
    }
    for (const std::string& b : broken) std::printf("  breaks a limit: %s\n", b.c_str());
    return EXIT_LIMIT_BROKEN;
}

}  // namespace sg::tools
