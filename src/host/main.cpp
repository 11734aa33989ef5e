// sandglass: plays the show. (Being written: the window, sound, recorder.)
#include <cstdio>
#include <filesystem>

#include "pc/machine.h"

int main(int, char** argv) {
    sg::pc::MachineSettings settings;
    settings.program_path = std::filesystem::absolute(argv[0]);
    sg::pc::Machine machine(settings);
    std::puts("sandglass: the show is being built");
    return 0;
}
