#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "pads.h"

namespace {

uint32_t bit(int button) { return 1u << button; }

// A system for the list builder: which XInput slots answer, the raw-input ids of XInput pads, and
// the joysticks with their models and registry names.
struct FakeJoy {
    unsigned mid, pid;
    const char* oem;  // null: no registry name
};
struct FakeSystem {
    std::vector<int> xinput;
    std::vector<uint32_t> pad_ids;
    unsigned joy_count = 0;
    std::map<int, FakeJoy> joys;
    int highest_asked = -1;
} sys;

int fake_xinput(int slot) {
    for (int s : sys.xinput)
        if (s == slot) return 1;
    return 0;
}
int fake_pad_ids(uint32_t* ids) {
    int n = 0;
    for (uint32_t id : sys.pad_ids) ids[n++] = id;
    return n;
}
unsigned fake_joy_count(void) { return sys.joy_count; }
int fake_joy_present(int id, unsigned* mid, unsigned* pid) {
    if (id > sys.highest_asked) sys.highest_asked = id;
    auto it = sys.joys.find(id);
    if (it == sys.joys.end()) return 0;
    *mid = it->second.mid;
    *pid = it->second.pid;
    return 1;
}
int fake_model_name(unsigned mid, unsigned pid, char* name, int size) {
    for (auto& j : sys.joys)
        if (j.second.mid == mid && j.second.pid == pid && j.second.oem) {
            snprintf(name, static_cast<size_t>(size), "%s", j.second.oem);
            return 1;
        }
    return 0;
}

std::vector<std::string> build(bool with_xinput = true) {
    ScanProbe probe = {with_xinput ? fake_xinput : nullptr, fake_pad_ids, fake_joy_count, fake_joy_present,
                       fake_model_name};
    HostDevice list[kMaxDevices];
    int n = host_devices_build(&probe, list);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(list[i].name);
    return names;
}

TEST(DeviceList, NamesSkipsAndLimits) {
    using V = std::vector<std::string>;
    // Two XInput pads, also seen as joysticks whose raw-input names carry "IG_", list once each.
    sys = FakeSystem{{0, 1}, {0x045E028Eu}, 16, {{0, {0x045E, 0x028E, "Pad"}}, {1, {0x045E, 0x028E, "Pad"}}}};
    EXPECT_EQ(build(), (V{"XBOX CONTROLLER 1", "XBOX CONTROLLER 2"}));
    // Two joysticks of one model behind one XInput pad: the suffix is the list position.
    sys = FakeSystem{{2}, {}, 16, {{0, {0x1234, 0x0001, "Wheel"}}, {3, {0x1234, 0x0001, "Wheel"}}}};
    EXPECT_EQ(build(), (V{"XBOX CONTROLLER 3", "Wheel", "Wheel (3)"}));
    // Without a registry name, the generic one by id; without XInput, no XInput entries.
    sys = FakeSystem{{0}, {}, 2, {{0, {1, 2, nullptr}}, {1, {1, 3, nullptr}}}};
    EXPECT_EQ(build(false), (V{"GAME CONTROLLER 1", "GAME CONTROLLER 2"}));
    // A failed raw-input query lists an XInput pad twice; generic names clash with nothing.
    sys = FakeSystem{{0}, {}, 1, {{0, {0x045E, 0x028E, "XBOX CONTROLLER 1"}}}};
    EXPECT_EQ(build(), (V{"XBOX CONTROLLER 1", "XBOX CONTROLLER 1 (2)"}));
    // No joystick count: no joystick is asked.
    sys = FakeSystem{{}, {}, 0, {{0, {1, 2, nullptr}}}};
    EXPECT_EQ(build(), V{});
    EXPECT_EQ(sys.highest_asked, -1);
}

TEST(DeviceList, TwelveAtMostAndIdsUpTo15) {
    sys = FakeSystem{{0, 1, 2, 3}, {}, 40, {}};
    for (int id = 0; id < 40; ++id) sys.joys[id] = FakeJoy{0x100, static_cast<unsigned>(id), nullptr};
    auto names = build();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[11], "GAME CONTROLLER 8");
    sys.xinput.clear();
    names = build();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(sys.highest_asked, 11);
    sys.joys.erase(5);
    sys.joys.erase(6);
    sys.joys.erase(7);
    sys.joys.erase(8);
    sys.joys.erase(9);
    sys.highest_asked = -1;
    names = build();
    EXPECT_EQ(names.size(), 11u);  // ids 0..4 and 10..15: nothing above 15 is asked
    EXPECT_EQ(sys.highest_asked, 15);
    EXPECT_EQ(names.back(), "GAME CONTROLLER 16");
}

TEST(DeviceList, NameByIndex) {
    HostDevice list[2] = {{kDevXinput, 0, "XBOX CONTROLLER 1"}, {kDevJoystick, 3, "GAME CONTROLLER 4"}};
    EXPECT_STREQ(host_device_name(list, 2, 1), "GAME CONTROLLER 4");
    for (int i : {-1, 2, 12}) EXPECT_STREQ(host_device_name(list, 2, i), "");
}

// XInput slots answer from this table; a missing slot reports "not connected".
std::map<uint32_t, XPad> xpads;
int xasks;
uint32_t fake_get(uint32_t slot, XPad* pad) {
    ++xasks;
    auto it = xpads.find(slot);
    if (it == xpads.end()) return 1167;
    *pad = it->second;
    return 0;
}

TEST(XinputRead, ButtonsAxesAndTriggers) {
    const struct {
        uint16_t mask;
        int button;
    } buttons[] = {{0x1000, kPadA},         {0x2000, kPadB},          {0x4000, kPadX},    {0x8000, kPadY},
                   {0x0100, kPadLeftBumper}, {0x0200, kPadRightBumper}, {0x0020, kPadBack}, {0x0010, kPadStart},
                   {0x0040, kPadLeftStick}, {0x0080, kPadRightStick},  {0x0001, kPadUp},   {0x0002, kPadDown},
                   {0x0004, kPadLeft},      {0x0008, kPadRight},       {0x0400, -1},       {0x0800, -1}};
    for (auto& b : buttons) {
        XPad x = {};
        x.buttons = b.mask;
        PadState p;
        host_pad_from_xinput(&x, &p);
        EXPECT_EQ(p.buttons, b.button < 0 ? 0u : bit(b.button)) << b.mask;
    }
    XPad x = {0, 128, 127, -32768, 32767, 32767, -32768};
    PadState p;
    host_pad_from_xinput(&x, &p);
    EXPECT_EQ(p.buttons, bit(kPadLeftTrigger));  // 128/255 sets its bit, 127/255 does not
    EXPECT_FLOAT_EQ(p.lt, 128 / 255.0f);
    EXPECT_FLOAT_EQ(p.rt, 127 / 255.0f);
    EXPECT_LT(p.x, -1.0f);  // not clamped
    EXPECT_FLOAT_EQ(p.y, 1.0f);
}

TEST(XinputRead, SilentSlotAskedAgainAfter120Reads) {
    xpads.clear();
    xasks = 0;
    PadState p;
    EXPECT_EQ(host_read_xinput(2, &p, fake_get), 0);
    EXPECT_EQ(xasks, 1);
    xpads[2] = XPad{0x1000, 0, 255, 100, 0, 0, 0};
    for (int i = 0; i < 120; ++i) {
        p.buttons = 99;
        EXPECT_EQ(host_read_xinput(2, &p, fake_get), 0);
        EXPECT_EQ(p.buttons, 0u);
    }
    EXPECT_EQ(xasks, 1);
    EXPECT_EQ(host_read_xinput(2, &p, fake_get), 1);  // the 121st asks and reads
    EXPECT_EQ(xasks, 2);
    EXPECT_EQ(p.buttons, bit(kPadA) | bit(kPadRightTrigger));
    EXPECT_EQ(host_read_xinput(2, &p, fake_get), 1);
    // No library, or a slot outside 0..3: nothing is asked.
    EXPECT_EQ(host_read_xinput(2, &p, nullptr), 0);
    for (int slot : {-1, 4, 1000}) EXPECT_EQ(host_read_xinput(slot, &p, fake_get), 0);
    EXPECT_EQ(xasks, 3);
}

TEST(JoystickRead, AxesLatchButtonsAndHat) {
    JoyRange caps = {0, 65535, 0, 65535, 1, 0x1234};
    uint8_t centred = 0;
    PadState p;
    JoyPos held = {65535, 32767, 0, 0xFFFF};
    host_pad_from_joystick(&caps, &held, &centred, &p);
    EXPECT_EQ(p.x, 0.0f);  // held to one side before it was ever centred
    JoyPos rest = {32767, 32767, 0, 0xFFFF};
    host_pad_from_joystick(&caps, &rest, &centred, &p);
    EXPECT_EQ(centred, 1);
    host_pad_from_joystick(&caps, &held, &centred, &p);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    JoyPos up_left = {0, 0, 0, 0xFFFF};
    host_pad_from_joystick(&caps, &up_left, &centred, &p);
    EXPECT_FLOAT_EQ(p.x, -1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);  // up is positive
    // An empty range leaves its axis at 0; a position below the range's minimum reads beyond full
    // travel rather than wrapping round.
    JoyRange flat = {100, 100, 100, 300, 0, 0};
    JoyPos low = {5, 50, 0, 0};
    host_pad_from_joystick(&flat, &low, &centred, &p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 1.5f);

    // Buttons 7 and 8 are the triggers, reported at 1.0; the 0x054C maker's face buttons are remapped.
    const struct {
        uint32_t mid, joy_buttons, pad_buttons;
        float lt, rt;
    } buttons[] = {
        {0x1234, 0x001, bit(kPadA), 0, 0},
        {0x1234, 0x00F, bit(kPadA) | bit(kPadB) | bit(kPadX) | bit(kPadY), 0, 0},
        {0x054C, 0x001, bit(kPadX), 0, 0},
        {0x054C, 0x002, bit(kPadA), 0, 0},
        {0x054C, 0x004, bit(kPadB), 0, 0},
        {0x054C, 0x008, bit(kPadY), 0, 0},
        {0x1234, 0x040, bit(kPadLeftTrigger), 1, 0},
        {0x054C, 0x080, bit(kPadRightTrigger), 0, 1},
        {0x1234, 0xF30, bit(kPadLeftBumper) | bit(kPadRightBumper) | 0xF00u, 0, 0},
        {0x1234, 0xF000, 0, 0, 0},  // buttons 13 and up have no pad button
    };
    for (auto& b : buttons) {
        JoyRange c = {0, 65535, 0, 65535, 0, b.mid};
        JoyPos pos = {32767, 32767, b.joy_buttons, 0};
        host_pad_from_joystick(&c, &pos, &centred, &p);
        EXPECT_EQ(p.buttons, b.pad_buttons) << std::hex << b.mid << " " << b.joy_buttons;
        EXPECT_EQ(p.lt, b.lt);
        EXPECT_EQ(p.rt, b.rt);
    }
    // The hat counts only with JOYCAPS_HASPOV.
    JoyRange no_pov = caps;
    no_pov.has_pov = 0;
    JoyPos hat = {32767, 32767, 0, 9000};
    host_pad_from_joystick(&no_pov, &hat, &centred, &p);
    EXPECT_EQ(p.buttons, 0u);
    host_pad_from_joystick(&caps, &hat, &centred, &p);
    EXPECT_EQ(p.buttons, bit(kPadRight));
}

TEST(JoystickRead, HatSectors) {
    const uint32_t U = bit(kPadUp), D = bit(kPadDown), L = bit(kPadLeft), R = bit(kPadRight);
    const struct {
        uint32_t angle, bits;
    } cases[] = {
        {0, U},          {4500, U | R},   {9000, R},      {13500, R | D},  {18000, D},      {22500, D | L},
        {27000, L},      {31500, L | U},  {36000, U},     {2250, U | R},   {2249, U},       {6750, U | R},
        {6751, R},       {15750, R | D},  {15751, D},     {33750, L | U},  {33751, U},      {29249, L},
        {0xFFFF, 0},     {0x1FFFF, 0},
    };
    for (auto& c : cases) EXPECT_EQ(host_pov_bits(c.angle), c.bits) << c.angle;
}

TEST(PadMerge, StrongestAxisLargestTriggerAllButtons) {
    PadState out = {};
    PadState a = {-0.4f, 0.2f, 0.3f, 0.0f, bit(kPadA)};
    PadState b = {0.7f, -0.2f, 0.1f, 1.0f, bit(kPadB)};
    PadState c = {-0.7f, 0.1f, 0.0f, 0.5f, 0};
    host_pad_merge(&out, &a);
    host_pad_merge(&out, &b);
    host_pad_merge(&out, &c);
    EXPECT_FLOAT_EQ(out.x, 0.7f);  // a tie keeps the earlier reading
    EXPECT_FLOAT_EQ(out.y, 0.2f);
    EXPECT_FLOAT_EQ(out.lt, 0.3f);
    EXPECT_FLOAT_EQ(out.rt, 1.0f);
    EXPECT_EQ(out.buttons, bit(kPadA) | bit(kPadB));
}

// A controller layer for the per-frame step: readings by XInput slot and by list entry.
struct FakePads {
    std::vector<HostDevice> list;      // what the next scan lists
    std::vector<HostDevice> listed;    // what is listed now
    std::map<int, PadState> xinput;    // by slot
    std::map<int, PadState> joys;      // by id
    std::vector<int> scans;            // the frame numbers of forced scans
    int frame = 0;
    std::vector<std::string> reads;
} fake;

void fake_scan(int force) {
    if (force) fake.scans.push_back(fake.frame);
    fake.listed = fake.list;
}
int fake_count(void) { return static_cast<int>(fake.listed.size()); }
const HostDevice* fake_device(int i) { return &fake.listed[static_cast<size_t>(i)]; }
int fake_read_xinput(int slot, PadState* out) {
    memset(out, 0, sizeof *out);
    fake.reads.push_back("x" + std::to_string(slot));
    auto it = fake.xinput.find(slot);
    if (it == fake.xinput.end()) return 0;
    *out = it->second;
    return 1;
}
int fake_read_dev(const HostDevice* d, PadState* out) {
    if (d->kind == kDevXinput) return fake_read_xinput(d->index, out);
    memset(out, 0, sizeof *out);
    fake.reads.push_back("j" + std::to_string(d->index));
    auto it = fake.joys.find(d->index);
    if (it == fake.joys.end()) return 0;
    *out = it->second;
    return 1;
}
const PadSource kFakeSource = {fake_scan, fake_count, fake_device, fake_read_xinput, fake_read_dev};

class PadFrame : public testing::Test {
protected:
    void SetUp() override {
        fake = FakePads{};
        fake.list = {{kDevXinput, 1, "XBOX CONTROLLER 2"}, {kDevJoystick, 5, "Wheel"}, {kDevJoystick, 6, "Stick"}};
        fake_scan(0);
        vrc_controls_pad_defaults(0);
        vrc_ctl.deadzone = 0.15f;
        vrc_ctl.steer_curve = 1.0f;
    }
    PadPick pick{};
    GameInput in{};
    float steer = 0, accel = 0, brake = 0;
    void frame(const char* device) {
        ++fake.frame;
        fake.reads.clear();
        in = GameInput{};
        steer = accel = brake = 0;
        host_pads_frame(&kFakeSource, &pick, device, 0, &in, &steer, &accel, &brake);
    }
};

TEST_F(PadFrame, EveryPadWithoutAChoice) {
    fake.xinput[1] = PadState{-0.49f, 0, 0, 0.3f, 0};  // steers -0.4
    fake.joys[5] = PadState{0.7f, 0, 0, 1.0f, 0};
    fake.joys[6] = PadState{0, 0, 0, 0, bit(kPadY)};
    frame("");
    EXPECT_EQ(fake.reads, (std::vector<std::string>{"x0", "x1", "x2", "x3", "j5", "j6"}));
    EXPECT_NEAR(steer, (0.7f - 0.15f) / 0.85f, 1e-6);
    EXPECT_FLOAT_EQ(accel, 1.0f);
    EXPECT_EQ(in.turbo, 1);
    EXPECT_TRUE(fake.scans.empty());
    PadState merged;
    EXPECT_EQ(host_pads_read_all(&kFakeSource, &merged), 1);
    EXPECT_EQ(merged.buttons, bit(kPadY));
    EXPECT_FLOAT_EQ(merged.x, 0.7f);
    fake.xinput.clear();
    fake.joys.clear();
    merged.x = 5;
    EXPECT_EQ(host_pads_read_all(&kFakeSource, &merged), 0);
    EXPECT_EQ(merged.x, 0.0f);
}

TEST_F(PadFrame, ChosenDeviceAloneWhileItAnswers) {
    fake.xinput[1] = PadState{0, 0, 0, 0, bit(kPadA)};
    fake.joys[5] = PadState{0, 0, 0, 0, bit(kPadY)};
    frame("Wheel");
    EXPECT_EQ(fake.reads, std::vector<std::string>{"j5"});
    EXPECT_EQ(in.turbo, 1);
    EXPECT_EQ(accel, 0.0f);
    // The wheel unplugged: 31 failed reads apply nothing, then every pad plays, with a rescan at the
    // 1st, 181st, 361st such frame; a rescan that finds the wheel again reads it alone.
    const HostDevice wheel = fake.list[1];
    fake.joys.erase(5);
    fake.list.erase(fake.list.begin() + 1);
    for (int i = 0; i < 31; ++i) {
        frame("Wheel");
        EXPECT_EQ(fake.reads, std::vector<std::string>{"j5"});
        EXPECT_EQ(accel, 0.0f);
    }
    EXPECT_EQ(pick.misses, 31);
    const int first = fake.frame + 1;
    for (int i = 0; i < 361; ++i) {
        frame("Wheel");
        EXPECT_FLOAT_EQ(accel, 1.0f);  // the XInput pad plays meanwhile
    }
    EXPECT_EQ(fake.scans, (std::vector<int>{first, first + 180, first + 360}));
    fake.joys[5] = PadState{0, 0, 0, 0, bit(kPadY)};
    fake.list.push_back(wheel);
    for (int i = 0; i < 179; ++i) frame("Wheel");
    EXPECT_EQ(in.select, 1);
    frame("Wheel");
    EXPECT_EQ(fake.scans.back(), fake.frame);
    EXPECT_EQ(fake.reads, (std::vector<std::string>{"j5"}));
    EXPECT_EQ(in.turbo, 1);
    EXPECT_EQ(in.select, 0);
    EXPECT_EQ(pick.misses, 0);
}

TEST_F(PadFrame, ChosenNameMatchingNothing) {
    fake.xinput[1] = PadState{0, 0, 0, 0, bit(kPadA)};
    for (int i = 0; i < 400; ++i) {
        frame("XBOX CONTROLLER 1");
        EXPECT_EQ(in.select, 1);
    }
    EXPECT_EQ(fake.scans, (std::vector<int>{1, 181, 361}));
    // Names are compared exactly.
    frame("xbox controller 2");
    EXPECT_EQ(fake.reads.size(), 6u);
    frame("XBOX CONTROLLER 2");
    EXPECT_EQ(fake.reads, std::vector<std::string>{"x1"});
}

int system_names(int vk, char* out, int size) {
    if (vk != 0xBA) return 0;
    return snprintf(out, static_cast<size_t>(size), ";");
}

TEST(KeyNames, FixedLettersNumpadSystemAndCode) {
    const struct {
        int vk;
        const char* name;
    } cases[] = {
        {37, "LEFT"}, {20, "CAPS LOCK"}, {34, "PAGE DOWN"}, {0x41, "A"}, {0x5A, "Z"}, {0x30, "0"},
        {0x61, "NUMPAD 1"}, {0x69, "NUMPAD 9"}, {0xBA, ";"}, {0x7C, "KEY 124"}, {-5, "KEY -5"},
    };
    for (auto& c : cases) {
        char buf[32];
        EXPECT_STREQ(host_key_name_text(c.vk, buf, sizeof buf, system_names), c.name) << c.vk;
    }
}

TEST(RegistryName, BoundedAndTerminated) {
    char full[95];
    memset(full, 'N', sizeof full);
    char name[96];
    memset(name, 'x', sizeof name);
    // A value that fills the whole buffer without a terminator: 90 characters, nothing read beyond.
    EXPECT_EQ(host_joy_oem_name(full, 95, 95, 1, name, sizeof name), 1);
    EXPECT_EQ(strlen(name), 90u);
    EXPECT_EQ(host_joy_oem_name(full, 400, 95, 1, name, sizeof name), 1);  // a size beyond the buffer
    EXPECT_EQ(strlen(name), 90u);
    EXPECT_EQ(host_joy_oem_name("Wheel\0junk", 11, 95, 1, name, sizeof name), 1);
    EXPECT_STREQ(name, "Wheel");
    EXPECT_EQ(host_joy_oem_name("Pad", 3, 95, 1, name, sizeof name), 1);  // not terminated
    EXPECT_STREQ(name, "Pad");
    strcpy(name, "kept");
    EXPECT_EQ(host_joy_oem_name("P", 1, 95, 1, name, sizeof name), 0);  // shorter than 2
    EXPECT_EQ(host_joy_oem_name("Pad", 4, 95, 0, name, sizeof name), 0);  // not a string
    EXPECT_EQ(host_joy_oem_name("\0\0", 2, 95, 1, name, sizeof name), 0);  // empty
    EXPECT_STREQ(name, "kept");
}

}  // namespace
