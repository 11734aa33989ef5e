// The program's entry: start-up, the run sequence, shutdown.
#include "driver/driver.h"

#include <memory>
#include <string_view>

#include "archive/archive.h"
#include "driver/closing_text.h"
#include "driver/machine_setup.h"
#include "program/memory_map.h"
#include "music/music.h"
#include "music/timer.h"
#include "parts/run_sequence.h"
#include "pc/cpu.h"
#include "pc/xms.h"
#include "program/exit_status.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "video/vesa_services.h"
#include "video/vga_services.h"

namespace sg {

namespace {


// The driver's messages, at fixed places in its data.
struct Message {
    uint32_t offset;
    std::string_view text;  // with its CR LF and '$'
};
constexpr Message MSG_PROTECTED_MODE{0x040, "Sorry! Please turn off protected mode of processor!$"};
constexpr Message MSG_NO_XMS{0x080, "XMS driver not found!\r\n$"};
constexpr Message MSG_NO_XMS_MEMORY{0x0A0, "Not enough XMS memory! [min. 2MB XMS]\r\n$"};
constexpr Message MSG_FILLING{0x0D0, "Filling XMS!\r\n$"};
constexpr Message MSG_LOADING_MODULE{0x0E0, "Loading Module -> Memory!\r\n$"};
constexpr Message MSG_LOADING_SAMPLES{0x100, "Loading Samples -> GUSmem!\r\n$"};
constexpr Message MESSAGES[] = {MSG_PROTECTED_MODE, MSG_NO_XMS,         MSG_NO_XMS_MEMORY,
                                MSG_FILLING,        MSG_LOADING_MODULE, MSG_LOADING_SAMPLES};

// The program's data as the DOS loader leaves it in memory: the messages and
// the closing text at their fixed places.
void place_driver_data(pc::Machine& m) {
    for (const Message& msg : MESSAGES)
        for (std::size_t i = 0; i < msg.text.size(); ++i)
            m.write8(driver_data_linear(msg.offset + uint32_t(i)), uint8_t(msg.text[i]));
    const std::string& text = closing_text();
    for (std::size_t i = 0; i < text.size(); ++i)
        m.write8(driver_data_linear(DRIVER_CLOSING_TEXT + uint32_t(i)), uint8_t(text[i]));
}

void dos_print(pc::Machine& m, uint32_t offset) {
    pc::Regs r;
    r.set_ah(0x09);
    r.ds = paragraph_segment(DRIVER_DATA_PARAGRAPH);
    r.set_dx(uint16_t(offset));
    m.int86(0x21, r);
}

[[noreturn]] void dos_exit(pc::Machine& m, uint8_t code) {
    pc::Regs r;
    r.set_ax(uint16_t(0x4C00 | code));
    m.int86(0x21, r);
    m.end_program(code);  // DOS does not return from 4Ch
}

void set_text_mode(pc::Machine& m) {
    pc::Regs r;
    r.set_ax(0x0003);
    m.int86(0x10, r);
}

// One function of the XMS driver through its far entry; gives the registers
// it returns.
pc::Regs xms_call(pc::Machine& m, const DriverState& d, uint8_t function, uint16_t dx = 0) {
    pc::Regs r;
    r.set_ah(function);
    r.set_dx(dx);
    m.far_call(d.xms.entry, r);
    return r;
}

// A refusal after which the program ends at once, without the closing text.
[[noreturn]] void refuse_and_end(Demo& demo, uint32_t message) {
    dos_print(demo.m, message);
    restore_irqs(demo.m, demo.driver);
    dos_exit(demo.m, EXIT_REFUSED);
}

// The end of every run that gets past the first checks: masks restored,
// text mode, closing text, end.
[[noreturn]] void restore_and_close(Demo& demo, uint8_t code) {
    pc::Machine& m = demo.m;
    restore_irqs(m, demo.driver);
    set_text_mode(m);
    dos_print(m, DRIVER_CLOSING_TEXT);
    dos_exit(m, code);
}

void release_frame_store(pc::Machine& m, const DriverState& d) {
    xms_call(m, d, pc::XMS_UNLOCK, d.xms.handle);
    xms_call(m, d, pc::XMS_FREE, d.xms.handle);
    xms_call(m, d, pc::XMS_GLOBAL_DISABLE_A20);
}

// The archive's error exit may come in any phase of the run: before it
// prints "DOS error !" the machine is put back as the program found it, as
// far as the run had changed it (the music stopped and the timer vector
// restored, the frame store released, A20 off, the interrupt masks restored),
// and text mode 3 is set so that the message is seen.
void undo_for_error_exit(pc::Machine& m, void* context) {
    Demo& demo = *static_cast<Demo*>(context);
    DriverState& d = demo.driver;
    if (d.music_loaded) music_stop(m, demo.music);
    if (d.frame_store_allocated) {
        xms_call(m, d, pc::XMS_UNLOCK, d.xms.handle);
        xms_call(m, d, pc::XMS_FREE, d.xms.handle);
    }
    if (d.a20_enabled) xms_call(m, d, pc::XMS_GLOBAL_DISABLE_A20);
    restore_irqs(m, d);
    set_text_mode(m);
}

// Leaves the timer vector off the player's handler when the run is left by
// anything but its own end (the machine switched off mid-run), since the
// player goes with the show's context while the machine may be kept.
struct TimerVectorGuard {
    pc::Machine& m;
    const Demo& demo;
    ~TimerVectorGuard() {
        const ModulePlayer& p = demo.music;
        if (demo.driver.music_loaded && p.interrupt_handler_registered &&
            m.read_vector(TIMER_VECTOR).linear() == p.interrupt_handler.linear())
            m.write_vector(TIMER_VECTOR, p.saved_timer_vector);
    }
};

void fill_frame_store(Demo& demo) {
    pc::Machine& m = demo.m;
    const uint32_t staging = pc::Machine::paragraph_linear(WORK_BUFFER_0);
    for (int i = 0; i < LENS_ENTRY_COUNT; ++i) {
        load_entry(m, demo.archive, entry_after(Entry::lens_frames_0, i), paragraph_segment(WORK_BUFFER_0), 0);
        // One run of 16,000 dwords a frame.
        for (uint32_t run = 0; run < uint32_t(LENS_FRAMES_PER_ENTRY); ++run) {
            const uint32_t at = run * LENS_FRAME_BYTES;
            m.flat_copy(demo.driver.xms.linear_base + uint32_t(i) * LENS_ENTRY_BYTES + at, staging + at,
                        LENS_FRAME_BYTES);
        }
    }
}

// Runs the steps of the run sequence in order, each reported to the timeline
// observer, with the overlay sprite prepared before the steps that ask for it
// (its time counted in the step's, so that nothing lies between two steps).
void run_sequence_steps(Demo& demo) {
    pc::Machine& m = demo.m;
    for (const RunStep& step : run_sequence()) {
        demo.step_frames = 0;
        // The observer is told the song position as it stands: asking the
        // player would cost time, and a run must not change with its observers.
        if (demo.timeline) demo.timeline->step_started(step.step, step.name, m.now(), song_position(demo.music));
        if (step.sprite)
            prepare_overlay_sprite(m, demo.sprite, demo.archive, step.sprite->first, step.sprite->second,
                                   step.sprite->third, demo.driver.xms.linear_base);
        step.run(demo);
        if (demo.timeline) demo.timeline->step_ended(step.step, m.now(), song_position(demo.music), demo.step_frames);
    }
}

void start_demo(Demo& demo) {
    pc::Machine& m = demo.m;
    DriverState& d = demo.driver;
    place_driver_data(m);

    mask_irqs(m, d);
    demo.archive.before_error_exit = {undo_for_error_exit, &demo};
    if (m.cpu().read_cr0() & 1u) {
        dos_print(m, MSG_PROTECTED_MODE.offset);
        restore_and_close(demo, EXIT_REFUSED);
    }
    enter_flat_real_mode(m);
    find_own_path(m, demo.archive);

    const VesaStatus status = vesa_set_mode(m, demo.video, VESA_MODE_101);
    set_text_mode(m);
    vesa_report_status(m, status);
    if (status != VesaStatus::supported) restore_and_close(demo, EXIT_REFUSED);

    pc::Regs r;
    r.set_ax(pc::XMS_INSTALLATION_CHECK);
    m.int86(0x2F, r);
    if (r.al() != pc::XMS_INSTALLED) refuse_and_end(demo, MSG_NO_XMS.offset);
    r = {};
    r.set_ax(pc::XMS_GET_ENTRY);
    m.int86(0x2F, r);
    d.xms.entry = pc::FarPtr{r.bx(), r.es};

    xms_call(m, d, pc::XMS_GLOBAL_ENABLE_A20);  // the result is not looked at
    d.a20_enabled = true;
    r = xms_call(m, d, pc::XMS_ALLOCATE, FRAME_STORE_KB);
    d.xms.handle = r.dx();
    if (r.ax() != 1) refuse_and_end(demo, MSG_NO_XMS_MEMORY.offset);
    d.frame_store_allocated = true;

    r = xms_call(m, d, pc::XMS_LOCK, d.xms.handle);
    d.xms.linear_base = (uint32_t(r.dx()) << 16) | r.bx();

    dos_print(m, MSG_FILLING.offset);
    fill_frame_store(demo);

    dos_print(m, MSG_LOADING_MODULE.offset);
    load_entry(m, demo.archive, Entry::first_song, MODULE_AREA_SEGMENT, 0);

    dos_print(m, MSG_LOADING_SAMPLES.offset);
    d.music_loaded = true;
    music_command(m, demo.music, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
    music_start(m, demo.music);
}

}  // namespace

void run_demo(pc::Machine& m, TimelineObserver* timeline, PartLog* part_log) {
    auto demo = std::make_unique<Demo>(m, timeline, part_log);
    const TimerVectorGuard guard{m, *demo};
    start_demo(*demo);
    run_sequence_steps(*demo);

    pc::Machine& mm = demo->m;
    release_frame_store(mm, demo->driver);
    music_stop(mm, demo->music);
    wait_retrace(mm);
    music_stop(mm, demo->music);
    restore_and_close(*demo, EXIT_NORMAL);
}

}  // namespace sg
