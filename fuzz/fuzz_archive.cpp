// A whole damaged archive as the show meets it: the input is the program
// file (streams, then the offset table). The PC finds its own path, decodes
// the song into the module area, takes it into use (code 20h) and starts it;
// then, while the song plays, it decodes the entries the parts load next
// into the work buffers. A damaged entry takes the error exit.
//
// What the show owes the PC on that exit, and what this target holds it to:
// the music is stopped (timer, vector 08h and the mask as code 20h found
// them) before the player's record goes away with the rest of the run's
// state, and the PC keeps running afterwards, as the host's end hold lets
// it. A timer still pointing at the freed record is a heap-use-after-free
// for AddressSanitizer; a vector or mask left changed, or an exit other than
// "DOS error !" with code 1, traps.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "music/music.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

// What the parts load while the song plays (the picture, the three objects,
// a sprite), each into a work buffer of its own (paragraphs of the image).
struct Load {
    sg::Entry entry;
    uint16_t paragraph;
};
constexpr Load LOADS_WHILE_PLAYING[] = {{sg::Entry::ripple_picture, 0x46BF},      {sg::Entry::interlaced_object_0, 0x56BF},
                                        {sg::Entry::interlaced_object_1, 0x66BF}, {sg::Entry::interlaced_object_2, 0x76BF},
                                        {sg::Entry::sprite_0, 0x86BF}};
constexpr uint64_t CYCLES_BETWEEN_LOADS = 2'000'000;  // 20 ms of a part's frames
constexpr uint64_t END_HOLD_CYCLES = 10'000'000;      // 100 ms

constexpr uint8_t TIMER_VECTOR = 0x08;
constexpr uint16_t PIC_MASK_PORT = 0x21;

uint16_t segment_of(uint16_t paragraph) { return uint16_t(sg::pc::LOAD_SEGMENT + paragraph); }

const std::filesystem::path& program_file() {
    static const std::filesystem::path path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "sg-fuzz-archive-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        return std::filesystem::path(dir) / "sandglass";
    }();
    return path;
}

// The run, as far as the archive and the music go. Its state lives here and
// goes away when it returns or unwinds.
void run(sg::pc::Machine& m) {
    auto archive = std::make_unique<sg::Archive>();
    auto player = std::make_unique<sg::ModulePlayer>();
    bool music_loaded = false;
    try {
        sg::find_own_path(m, *archive);
        sg::load_entry(m, *archive, sg::Entry::first_song, sg::MODULE_AREA_SEGMENT, 0);
        sg::music_command(m, *player, sg::MUSIC_LOAD_MODULE, sg::MODULE_AREA_SEGMENT);
        music_loaded = true;
        sg::music_start(m, *player);
        for (const Load& load : LOADS_WHILE_PLAYING) {
            sg::load_entry(m, *archive, load.entry, segment_of(load.paragraph), 0);
            m.cpu_spend(CYCLES_BETWEEN_LOADS);
        }
    } catch (const sg::pc::ProgramEnded&) {
        // The error exit undoes what the run has done so far.
        if (music_loaded) sg::music_stop(m, *player);
        throw;
    }
    sg::music_stop(m, *player);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream f(program_file(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    sg::pc::MachineSettings settings;
    settings.gus_present = false;  // the player runs its timer all the same
    settings.xms_present = false;
    settings.program_path = program_file();
    sg::pc::Machine m(settings);
    const sg::pc::FarPtr bios_timer = m.read_vector(TIMER_VECTOR);
    const uint8_t mask = m.in8(PIC_MASK_PORT);

    try {
        run(m);
    } catch (const sg::pc::ProgramEnded& e) {
        if (e.code != 1 || m.dos().printed() != "DOS error !\r\n") __builtin_trap();
    }
    // The end hold: the PC runs on with whatever still has the timer.
    m.cpu_spend(END_HOLD_CYCLES);
    if (m.read_vector(TIMER_VECTOR) != bios_timer || m.in8(PIC_MASK_PORT) != mask) __builtin_trap();
    return 0;
}
