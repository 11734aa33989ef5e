// The machine settings: what kind of PC the show finds when it starts. The
// host fills them from its command line; the show itself reads none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sg::pc {

// How the VESA BIOS answers, so that every result of the show's probe can be
// reached through the BIOS's own answers.
enum class VesaKind {
    normal,            // mode 0x101 with a readable and writable window A
    absent,            // no VESA BIOS: 4Fxxh calls come back with AL unchanged
    info_fails,        // 4F00h answers AL = 4Fh, AH = 01h
    no_signature,      // 4F00h succeeds but the block does not start "VESA"
    no_mode,           // 4F01h reports mode 0x101 as not supported in hardware
    window_read_only,  // window A exists and is readable but not writable
};

enum class CpuModel { i8086, i286, i386, i486 };

struct MachineSettings {
    // CPU
    CpuModel cpu = CpuModel::i486;
    bool protected_mode = false;  // a memory manager runs DOS in virtual-8086 mode
    double cpu_speed = 1.0;       // multiplies the default machine's clock rate

    // Memory
    bool xms_present = true;
    uint32_t xms_kb = 15'360;  // free extended memory the XMS driver hands out

    // Video
    VesaKind vesa = VesaKind::normal;
    uint16_t vesa_granularity_kb = 64;
    bool multisync_monitor = false;  // ignore the sync polarity (no letterbox)

    // Sound
    bool gus_present = true;
    uint16_t gus_base = 0x240;

    // Time of day at power-on, in hundredths of a second since midnight. The
    // host sets it from its own clock or from --clock.
    uint32_t power_on_hundredths = 0;

    // DOS: the host file shown as C:\SANDGLAS.EXE; drive C: is its folder.
    std::filesystem::path program_path;
    // Raw bytes of the DOS environment block, replacing the one DOS builds
    // (which holds COMSPEC and PATH, a double zero, the word 0001h and the
    // program's path). Lets tests present an older DOS.
    std::optional<std::string> environment;
};

}  // namespace sg::pc
