// The whole emulated PC: memory map, ports, interrupt controller and timer,
// BIOS, DOS, XMS driver, VGA and GF1 card, all on one virtual clock.
//
// Time moves only by cost and by waiting. Every call into the Machine (a port
// access, a software interrupt, a far call, a block transfer, cpu_spend) is a
// safe point: it charges its cost and then runs, in time order, every event
// that has fallen due (timer interrupts, vertical retraces, the host's pacing
// and sound). A hardware interrupt runs with the clock set to the time at
// which it fell due; what its handler costs is added to the interrupted
// program's time, as on the PC. Plain byte reads and writes of memory are not
// safe points and cost nothing: the routine that does them charges its work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/costs.h"
#include "pc/host_hooks.h"
#include "pc/port_map.h"
#include "pc/regs.h"
#include "pc/settings.h"
#include "pc/zeroed_bytes.h"

namespace sg::pc {

class Pic;
class Pit;
class Cpu;
class Bios;
class Dos;
class Xms;
class Vga;
class Gf1;

// Where DOS puts the program: the environment block, then the program segment
// prefix (256 bytes), then the load image. Paragraph numbers of the show
// (work buffer 0x46BF and so on) are relative to LOAD_SEGMENT; the last work
// buffer ends at paragraph 0x96BF, below the VGA window at A000h.
constexpr uint16_t ENVIRONMENT_SEGMENT = 0x07E0;
constexpr uint16_t PSP_SEGMENT = 0x0800;
constexpr uint16_t LOAD_SEGMENT = 0x0810;
constexpr uint16_t PROGRAM_END_PARAGRAPH = 0x96BF;  // relative to LOAD_SEGMENT

// Linear address map.
constexpr uint32_t CONVENTIONAL_BYTES = 0x110000;  // 1 MiB plus the high memory area
constexpr uint32_t VIDEO_FIRST = 0xA0000;          // A0000h..BFFFFh belong to the VGA
constexpr uint32_t VIDEO_LAST = 0xBFFFF;
constexpr uint32_t EXTENDED_BASE = 0x110000;       // XMS blocks live from here up
constexpr uint16_t BIOS_STUB_SEGMENT = 0xF000;     // native routines' far addresses

// Thrown by DOS function 4Ch (from wherever it is called) and caught by the
// host's main, which reports the exit status.
struct ProgramEnded {
    uint8_t code;
};
// Thrown when the machine is switched off (window closed, recording done).
struct PoweredOff {};
// Thrown where the processor faults, as a real one would stop the program
// there: a 32-bit offset past a data segment's 64 KB limit (flat real mode
// not entered). The host reports it and ends the run.
struct ProcessorFault {
    std::string message;
};

// The highest linear address that segment:offset reaches in real mode
// (FFFF:FFFF); anything above needs 32-bit offsets, so flat real mode.
constexpr uint32_t REAL_MODE_LAST = 0x10FFEF;
// Address line 20: while the gate is closed, bit 20 of every address is 0,
// so the megabyte above 1 MB wraps onto the first.
constexpr uint32_t A20_BIT = 0x100000;

class Machine {
public:
    explicit Machine(MachineSettings settings, HostHooks hooks = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineSettings& settings() const { return settings_; }
    const CostTable& costs() const { return costs_; }
    CostTable& costs() { return costs_; }
    HostHooks& hooks() { return hooks_; }

    // ---- memory: linear addresses ------------------------------------------
    // Conventional memory and the HMA are 0..10FFFFh with A0000h..BFFFFh going
    // to the VGA; extended memory follows at EXTENDED_BASE. An address beyond
    // the installed memory reads FFh and ignores writes. With the A20 gate
    // closed, bit 20 of an address is 0. An address above REAL_MODE_LAST
    // faults unless the data segments have 4 GB limits (flat real mode), and
    // flat_copy, the 32-bit move with segments of 0, always needs them.
    uint8_t read8(uint32_t linear);
    void write8(uint32_t linear, uint8_t value);
    uint16_t read16(uint32_t linear);
    void write16(uint32_t linear, uint16_t value);
    uint32_t read32(uint32_t linear);
    void write32(uint32_t linear, uint32_t value);

    static constexpr uint32_t seg_linear(uint16_t segment, uint16_t offset) {
        return uint32_t(segment) * 16u + offset;
    }
    // A show paragraph (relative to the load image) as a linear address.
    static constexpr uint32_t paragraph_linear(uint16_t paragraph) {
        return (uint32_t(LOAD_SEGMENT) + paragraph) * 16u;
    }
    // The 64 KB that start at a show paragraph, as plain RAM. Every paragraph
    // of the load image up to PROGRAM_END_PARAGRAPH - 0x1000 qualifies.
    std::span<uint8_t, 65536> buffer(uint16_t paragraph);
    // A run of plain RAM (conventional or extended, not video), or an empty
    // span when any byte of it is not plain RAM.
    std::span<uint8_t> ram(uint32_t linear, uint32_t bytes);

    // Block transfers between linear addresses; safe points that charge the
    // bus time of the accesses made. flat_copy is the 32-bit rep movsd of the
    // frame store; it runs from the lowest address upwards, so an overlapping
    // move to a lower address is safe. write_block and read_block move bytes
    // between the caller and memory in accesses of `width`: a move within
    // RAM, or writes or reads of video memory.
    void flat_copy(uint32_t dst, uint32_t src, uint32_t bytes);
    void write_block(uint32_t linear, std::span<const uint8_t> bytes, Access width = Access::dword32);
    void read_block(uint32_t linear, std::span<uint8_t> bytes, Access width = Access::dword32);

    // Extended memory as the XMS driver hands it out.
    uint32_t extended_bytes() const { return uint32_t(extended_.size()); }
    // The A20 gate (closed at power-on; the XMS driver opens and closes it).
    void set_a20(bool open) { a20_open_ = open; }
    bool a20_open() const { return a20_open_; }

    // ---- ports ---------------------------------------------------------------
    // Devices map their own ports when they are made; see PortMap::map for
    // what it refuses.
    void map_ports(const PortRange& range) { ports_->map(range); }
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint16_t in16(uint16_t port);
    void out16(uint16_t port, uint16_t value);
    // `count` in8 calls at `port` whose answers are not used (a delay loop),
    // with the same charges and safe points.
    void read_port_discarding(uint16_t port, uint64_t count);
    // rep outsb: out8 of each byte to `port` in turn, with the same accesses,
    // costs and safe points; the port is looked up once.
    void outsb(uint16_t port, std::span<const uint8_t> bytes);

    // One port access as an observer sees it: writes before they reach the
    // device, 8-bit reads with the value the device answered. in16 shows as
    // its two 8-bit reads; an out16 shows once, as 16 bits.
    struct PortAccess {
        uint16_t port;
        uint16_t value;
        uint8_t width_bits;  // 8 or 16
        bool write;
    };
    // For tests that check the exact order and values of register writes;
    // an empty function removes it.
    void set_port_observer(std::function<void(const PortAccess&)> observer) {
        port_observer_ = std::move(observer);
    }

    // ---- interrupts, far calls and native routines --------------------------
    using NativeRoutine = std::function<void(Machine&, Regs&)>;
    // Gives a native routine a far address in the BIOS segment, so that a
    // vector or far pointer can stand for it. Throws std::length_error when
    // the stub area is full.
    FarPtr register_native(std::string name, NativeRoutine routine);
    FarPtr read_vector(uint8_t vector);  // from 0000:vector*4
    void write_vector(uint8_t vector, FarPtr target);
    // INT n through the vector table; a safe point.
    void int86(uint8_t vector, Regs& regs);
    // CALL FAR through a pointer (for example the XMS entry); a safe point.
    void far_call(FarPtr target, Regs& regs);
    // A routine registered under a far address, or nullptr.
    const NativeRoutine* native_at(FarPtr target) const;

    // The interrupt flag. sti is a safe point: a pending IRQ is taken at once.
    void cli() { interrupt_flag_ = false; }
    void sti();
    bool interrupt_flag() const { return interrupt_flag_; }
    // The PIC calls this when a line is raised; the interrupt is delivered at
    // the next safe point where the flag and the controller allow it.
    void irq_raised() { irq_check_ = true; }

    // ---- time ----------------------------------------------------------------
    uint64_t now() const { return clock_.now(); }
    // Charge CPU work at the machine's speed (cycles of the default machine
    // scaled by the CPU speed setting); a safe point.
    void cpu_spend(uint64_t cycles) {
        clock_.charge_cpu_cycles(cycles);
        run_what_fell_due();
    }
    // Charge bus work that the CPU speed does not change; a safe point.
    void bus_spend_ns(uint64_t ns) {
        clock_.charge_bus_ns(ns);
        run_what_fell_due();
    }
    // Charge `count` bus accesses of one kind and width from the cost table;
    // a safe point.
    void charge_bus(BusWork work, Access width, uint64_t count);
    using Spent = Clock::Spent;
    const Spent& spent() const { return clock_.spent(); }
    // Run what has fallen due without charging anything.
    void safe_point();

    // ---- repeated work -------------------------------------------------------
    // A program that repeats the same charged work while nothing it reads can
    // change (a poll of the music's tick counter or of the retrace bit, a
    // sample upload through the same card registers) may take the repeats
    // that end before the next event, and before `until`, in one go: these
    // count them and charge them exactly as the repeats one by one would
    // (the same clock, remainders and totals). They count none while an
    // interrupt is pending or while a port observer watches (it must see
    // every access); inside an interrupt handler, where nothing falls due,
    // only `until` bounds them.
    // Repeats of cpu_spend(cycles), at most `max`.
    uint64_t cpu_repeats_before(uint64_t cycles, uint64_t until, uint64_t max) const;
    void cpu_spend_repeated(uint64_t cycles, uint64_t count);
    // Back-to-back accesses to `port`, each charged what one access there
    // costs (an out16 to a port whose device takes words at once is one),
    // at most `max`.
    uint64_t port_accesses_before(uint16_t port, uint64_t until, uint64_t max) const;
    void charge_port_accesses(uint16_t port, uint64_t count);
    // Devices call this when their next event time may have changed.
    void reschedule();

    // ---- ending ----------------------------------------------------------------
    [[noreturn]] void end_program(uint8_t code);
    [[noreturn]] void power_off();

    // ---- devices -------------------------------------------------------------
    Pic& pic() { return *pic_; }
    Pit& pit() { return *pit_; }
    Cpu& cpu() { return *cpu_; }
    Bios& bios() { return *bios_; }
    Dos& dos() { return *dos_; }
    Xms& xms() { return *xms_; }
    Vga& vga() { return *vga_; }
    Gf1* gf1() { return gf1_.get(); }  // nullptr when no card is installed

private:
    // The safe point after a charge: runs what has fallen due, unless an
    // interrupt handler is running (its charges only add time).
    void run_what_fell_due() {
        if (!servicing_ && (clock_.now() >= next_event_ || irq_check_)) run_due_events();
    }
    // The clock that repeats may run up to before `until`: 0 (none may be
    // taken) unless the machine is quiet.
    uint64_t quiet_until(uint64_t until) const;
    // The address the memory sees for `linear`, after the A20 gate; faults
    // on an address past real mode's reach without flat real mode.
    uint32_t bus_address(uint32_t linear);
    [[noreturn]] void fault_past_segment_limit(uint32_t linear);
    void run_due_events();
    void deliver_interrupts();
    void call_native(FarPtr target, Regs& regs);
    void host_tick(uint64_t t);

    void dispatch_out8(const PortRange& r, uint16_t port, uint8_t value);

    MachineSettings settings_;
    HostHooks hooks_;
    CostTable costs_;

    // Conventional memory is nearly all used by the show, so it is cleared
    // at once: from cleared pages it measured no faster.
    std::vector<uint8_t> conventional_;
    ZeroedBytes extended_;

    Clock clock_;
    uint64_t next_event_ = 0;       // earliest time anything falls due
    uint64_t irq_due_ = 0;          // when the interrupt being delivered fell due
    uint64_t next_host_tick_ = 0;
    bool servicing_ = false;
    bool a20_open_ = false;
    bool interrupt_flag_ = true;
    bool irq_check_ = false;

    // On the heap: its 80 KB would otherwise sit between the clock and the devices.
    std::unique_ptr<PortMap> ports_ = std::make_unique<PortMap>();
    std::vector<std::pair<std::string, NativeRoutine>> natives_;
    std::function<void(const PortAccess&)> port_observer_;

    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<Cpu> cpu_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Xms> xms_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<Gf1> gf1_;
};

// How often the host is paced and the sound card drained, in PIT clocks (5 ms).
constexpr uint64_t HOST_TICK_PIT_CLOCKS = PIT_INPUT_HZ / 200;

}  // namespace sg::pc
