// The XMS driver: installation check, entry point, A20, and the blocks it
// hands out of the machine's extended memory.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"

#include "support/flat_real_mode.h"

#include "pc/machine.h"
#include "pc/xms.h"

namespace sg::pc {
namespace {

struct Driver {
    Machine& m;
    FarPtr entry;
    explicit Driver(Machine& machine) : m(machine) {
        Regs r;
        r.set_ax(0x4310);
        m.int86(0x2F, r);
        entry = FarPtr{r.bx(), r.es};
    }
    Regs call(uint8_t function, uint16_t dx = 0) {
        Regs r;
        r.set_ah(function);
        r.set_dx(dx);
        m.far_call(entry, r);
        return r;
    }
};

TEST(Xms, InstallationCheck) {
    {
        MachineSettings s = test_support::quiet_machine();
        Machine m(s);
        Regs r;
        r.set_ax(0x4300);
        m.int86(0x2F, r);
        EXPECT_EQ(r.al(), 0x80);
        Driver d(m);
        EXPECT_EQ(d.entry, m.xms().entry());
        EXPECT_NE(m.native_at(d.entry), nullptr);
    }
    {
        MachineSettings s = test_support::quiet_machine();
        s.xms_present = false;
        Machine m(s);
        Regs r;
        r.set_ax(0x4300);
        m.int86(0x2F, r);
        EXPECT_EQ(r.ax(), 0x4300);  // nobody answers
        r.set_ax(0x4310);
        m.int86(0x2F, r);
        EXPECT_EQ(r.bx(), 0);
        EXPECT_EQ(r.es, 0);
    }
}

TEST(Xms, OtherMultiplexCallsPassThrough) {
    MachineSettings s = test_support::quiet_machine();
    Machine m(s);
    Regs r;
    r.set_ax(0x1600);
    r.set_bx(0x1234);
    m.int86(0x2F, r);
    EXPECT_EQ(r.ax(), 0x1600);
    EXPECT_EQ(r.bx(), 0x1234);
}

TEST(Xms, AllocateLockUnlockFree) {
    MachineSettings s = test_support::quiet_machine();
    s.xms_kb = 4096;
    Machine m(s);
    Driver d(m);
    EXPECT_EQ(d.call(0x03).ax(), 1);
    EXPECT_TRUE(m.xms().a20_enabled());

    Regs r = d.call(0x09, 2664);
    ASSERT_EQ(r.ax(), 1);
    const uint16_t handle = r.dx();
    EXPECT_NE(handle, 0);

    r = d.call(0x0C, handle);
    ASSERT_EQ(r.ax(), 1);
    const uint32_t linear = uint32_t(r.dx()) << 16 | r.bx();
    EXPECT_EQ(linear, EXTENDED_BASE);
    test_support::enter_flat_real_mode(m);
    // The whole block is plain RAM at that address, and no further.
    auto block = m.ram(linear, 2664 * 1024);
    ASSERT_EQ(block.size(), 2664u * 1024);
    m.write32(linear + 2664 * 1024 - 4, 0xDEADBEEF);
    EXPECT_EQ(m.read32(linear + 2664 * 1024 - 4), 0xDEADBEEFu);

    // More than is left fails; what is left succeeds, after the first block.
    r = d.call(0x09, 4096 - 2664 + 1);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), XMS_ERROR_OUT_OF_MEMORY);
    r = d.call(0x09, 4096 - 2664);
    ASSERT_EQ(r.ax(), 1);
    const uint16_t second = r.dx();
    r = d.call(0x0C, second);
    EXPECT_EQ(uint32_t(r.dx()) << 16 | r.bx(), EXTENDED_BASE + 2664 * 1024);

    // A locked block cannot be freed.
    r = d.call(0x0A, handle);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), XMS_ERROR_LOCKED);
    EXPECT_EQ(d.call(0x0D, handle).ax(), 1);
    r = d.call(0x0D, handle);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), XMS_ERROR_NOT_LOCKED);
    EXPECT_EQ(d.call(0x0A, handle).ax(), 1);
    r = d.call(0x0C, handle);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), XMS_ERROR_INVALID_HANDLE);

    // The freed space is handed out again.
    r = d.call(0x09, 1000);
    ASSERT_EQ(r.ax(), 1);
    r = d.call(0x0C, r.dx());
    EXPECT_EQ(uint32_t(r.dx()) << 16 | r.bx(), EXTENDED_BASE);

    EXPECT_EQ(d.call(0x04).ax(), 1);
    EXPECT_FALSE(m.xms().a20_enabled());
    const std::vector<uint8_t> expected = {0x03, 0x09, 0x0C, 0x09, 0x09, 0x0C, 0x0A, 0x0D,
                                           0x0D, 0x0A, 0x0C, 0x09, 0x0C, 0x04};
    EXPECT_EQ(m.xms().calls(), expected);
}

TEST(Xms, TooLittleMemoryAndUnknownFunctions) {
    MachineSettings s = test_support::quiet_machine();
    s.xms_kb = 2048;
    Machine m(s);
    Driver d(m);
    Regs r = d.call(0x09, 2664);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), XMS_ERROR_OUT_OF_MEMORY);
    for (int f : {0x00, 0x08, 0x0B, 0x0E, 0x88}) {
        r = d.call(uint8_t(f));
        EXPECT_EQ(r.ax(), 0) << int(f);
        EXPECT_EQ(r.bl(), XMS_ERROR_NOT_IMPLEMENTED) << int(f);
    }
}

TEST(Xms, RunsOutOfHandles) {
    MachineSettings s = test_support::quiet_machine();
    s.xms_kb = 1024;
    Machine m(s);
    Driver d(m);
    for (int i = 0; i < XMS_HANDLES; ++i) ASSERT_EQ(d.call(0x09, 1).ax(), 1) << i;
    const Regs r = d.call(0x09, 1);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), XMS_ERROR_OUT_OF_HANDLES);
}

}  // namespace
}  // namespace sg::pc
