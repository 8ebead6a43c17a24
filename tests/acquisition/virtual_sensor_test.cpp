// The virtual sensor as a device: its answers to the vendor requests, its
// frames and the pacing and faults of its reads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquisition/virtual_sensor/sensor_model.h"
#include "acquisition/readout/transport_stream.h"
#include "acquisition/vendor_requests.h"
#include "acquisition/virtual_sensor/virtual_sensor.h"

namespace kordex {
namespace {

// Zero shot delay and a 1000 MB/s stream rate let frames arrive well inside the short polling
// deadlines the tests use.
VirtualSensorSettings Quick()
{
    VirtualSensorSettings s;
    s.shotDelayMs = 0;
    s.streamMBps = 1000.0;
    return s;
}

bool RunSetUp(VirtualSensor& sensor)
{
    // Each row is a request code and a step argument. The order matters: the sensor refuses a step
    // before a reset, a code before a step, and power before a latched code.
    const std::uint8_t sequence[][2] = {{0xB0, 0}, {0x80, 1}, {0xAB, 0}, {0xB0, 0}, {0x50, 0}, {0xAA, 0}};
    for (const auto& r : sequence) {
        // Only the step request 0x80 carries a value: its argument ORed with 0xE00, so 1 becomes
        // 0xE01. Every other request sends 0, and a step without 0xE00 (such as 0x102) is refused.
        const std::uint16_t value = r[0] == 0x80 ? static_cast<std::uint16_t>(0xE00 | r[1]) : 0;
        // Stops at the first refused request, so false means the set-up order was broken
        // somewhere.
        if (!sensor.VendorRequest(r[0], value, 0)) return false;
    }
    return true;
}

// Polls every page of a frame until each is complete or failed (bounded).
std::vector<ReadState> ReadAll(VirtualSensor& sensor, const std::shared_ptr<PageBlock>& block, int waitMs)
{
    // All pages are queued before any polling; the loop below only collects their outcomes.
    for (int p = 0; p < block->pageCount; ++p) sensor.QueueRead(block, p);
    // A page is polled only while it is Pending, so a Complete or failed state is kept and never
    // polled again.
    std::vector<ReadState> states(static_cast<std::size_t>(block->pageCount), ReadState::Pending);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // When the deadline passes, any page still unfinished comes back as Pending; the fault test
    // relies on this for its stalled page.
    while (std::chrono::steady_clock::now() < deadline) {
        bool pending = false;
        for (int p = 0; p < block->pageCount; ++p) {
            std::string why;
            if (states[static_cast<std::size_t>(p)] == ReadState::Pending)
                states[static_cast<std::size_t>(p)] = sensor.PollRead(p, &why);
            pending = pending || states[static_cast<std::size_t>(p)] == ReadState::Pending;
        }
        // Returns early once no page is pending, rather than waiting out the whole deadline.
        if (!pending) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return states;
}

TEST(VirtualSensorTest, ListsItselfAndOpensExclusively)
{
    VirtualSensorSettings s = Quick();
    // The two extra devices are listed before the sensor, so the sensor lands at index 2 and index
    // 0 is another device that must not open.
    s.otherDevices = 2;
    VirtualSensor sensor(s, 16, 8, nullptr);
    std::vector<DeviceInterface> list;
    ASSERT_TRUE(sensor.Enumerate(&list));
    // Two other devices plus the sensor itself.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].path, "usb#VID_1209&PID_2001#001-1");
    std::string why;
    EXPECT_FALSE(sensor.Open(0, &why));
    EXPECT_TRUE(sensor.Open(2, &why));
    EXPECT_TRUE(sensor.IsOpen());
}

TEST(VirtualSensorTest, ResetVoltageSequenceMustComeInOrder)
{
    // With no extra devices the sensor is the only entry, at index 0.
    VirtualSensor sensor(Quick(), 16, 8, nullptr);
    std::vector<DeviceInterface> list;
    sensor.Enumerate(&list);
    std::string why;
    ASSERT_TRUE(sensor.Open(0, &why));
    EXPECT_FALSE(sensor.VendorRequest(0x60, 0, 0)) << "no frame before the set-up";
    EXPECT_FALSE(sensor.VendorRequest(0x80, 0xE02, 0)) << "a step needs the reset first";
    EXPECT_TRUE(sensor.VendorRequest(0xB0, 0, 0));
    EXPECT_FALSE(sensor.VendorRequest(0xAB, 0, 0)) << "a code needs a step";
    // The refused code request leaves the sequence broken, so the next step starts again from a
    // reset.
    EXPECT_TRUE(sensor.VendorRequest(0xB0, 0, 0));
    EXPECT_FALSE(sensor.VendorRequest(0x80, 0x102, 0)) << "the step value carries 0xE00";
    EXPECT_FALSE(sensor.VendorRequest(0x50, 0, 0)) << "power needs a latched code";
    EXPECT_FALSE(sensor.VendorRequest(0x42, 0, 0)) << "unknown request";
    EXPECT_TRUE(RunSetUp(sensor));
    EXPECT_TRUE(sensor.VendorRequest(0x60, 0, 0));
    EXPECT_TRUE(sensor.VendorRequest(0x61, 0, 0));
    sensor.Close();
    // After Close every request is refused, including a reset that was accepted while open.
    EXPECT_FALSE(sensor.VendorRequest(0xB0, 0, 0)) << "closed";
}

TEST(VirtualSensorTest, DarkFrameStreamsACompleteFrameOfItsModel)
{
    const int W = 40, H = 20;
    VirtualSensorSettings s = Quick();
    // With no noise, each delivered pixel must match the model's dark level within rounding, hence
    // the 0.51 tolerance.
    s.noise = 0.0;
    VirtualSensor sensor(s, W, H, nullptr);
    std::vector<DeviceInterface> list;
    sensor.Enumerate(&list);
    std::string why;
    ASSERT_TRUE(sensor.Open(0, &why));
    ASSERT_TRUE(RunSetUp(sensor));
    ASSERT_TRUE(sensor.VendorRequest(0x60, 0, 0));
    auto block = std::make_shared<PageBlock>(PageCount(W, H));
    ReadAll(sensor, block, 200);
    // Prefilling with 0x8000 (−32768 as int16) makes any pixel the parser never writes fail the
    // comparison.
    std::vector<std::int16_t> frame(static_cast<std::size_t>(W) * H, static_cast<std::int16_t>(0x8000));
    TransportStreamParser parser({W, H, 1, true}, frame.data());
    // Byte counts become 16-bit word counts. Only page 0 is parsed, and the complete status shows
    // that this small frame's stream fits in that one page.
    parser.Parse(block->Page(0), static_cast<std::size_t>(block->byteCounts[0] / 2));
    EXPECT_EQ(parser.Tracking().status, kStreamComplete);
    // A model built from the same size and settings reproduces the expected level of every pixel.
    const SensorModel model(W, H, s);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_NEAR(frame[static_cast<std::size_t>(y) * W + x], model.ExpectedLevel(x, y, false), 0.51)
                << x << "," << y;
}

TEST(VirtualSensorTest, XRayFramesShowThePhantomAndTheFixedPattern)
{
    const int W = 910, H = 688;
    VirtualSensorSettings s = Quick();
    const SensorModel model(W, H, s);
    // Enamel absorbs more than open air: along the delivered image's middle
    // column the air at the incisal end reads far above the crown.
    const int y = H / 2;
    const double air = model.ExpectedLevel(20, y, true);       // delivered row near the bottom
    // x = 909 − int(0.70 × 909) = 909 − 636 = 273, a column across the crown.
    const double crown = model.ExpectedLevel(W - 1 - static_cast<int>(0.70 * (W - 1)), y, true);
    EXPECT_GT(air, 2500.0);
    EXPECT_LT(crown, air - 1500.0);
    // Even the absorbing crown reads above the dark level at the same place.
    EXPECT_GT(crown, model.ExpectedLevel(20, y, false));
    // The bad column reads weaker than its neighbours in the open field.
    EXPECT_LT(model.ExpectedLevel(s.badColumn, 40, true), model.ExpectedLevel(s.badColumn + 1, 40, true) - 500.0);
    // Two frames share the pattern but not the noise.
    const auto a = model.Frame(true, 1), b = model.Frame(true, 2);
    int differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_GT(differ, static_cast<int>(a.size() / 2));
}

TEST(VirtualSensorTest, FaultsBendTheReads)
{
    const int W = 910, H = 688;
    VirtualSensorSettings s = Quick();
    // Pages 0 to 2 are served and page 3 never finishes. Page 1 returns 65535 bytes, that is 2 ×
    // 32767 + 1.
    s.stallAfterPages = 3;
    s.oddBytesAtPage = 1;
    VirtualSensor sensor(s, W, H, nullptr);
    std::vector<DeviceInterface> list;
    sensor.Enumerate(&list);
    std::string why;
    // Reads are queued here without running the set-up sequence first.
    ASSERT_TRUE(sensor.Open(0, &why));
    auto block = std::make_shared<PageBlock>(PageCount(W, H));
    const std::vector<ReadState> states = ReadAll(sensor, block, 300);
    EXPECT_EQ(states[0], ReadState::Complete);
    EXPECT_EQ(block->byteCounts[1], 65535) << "one stray byte after 32,767 words";
    EXPECT_EQ(states[2], ReadState::Complete);
    EXPECT_EQ(states[3], ReadState::Pending) << "stalled";
    // Withdraws the stalled read that is still queued before the sensor goes out of scope.
    sensor.CancelReads();
}

TEST(VirtualSensorTest, EnumerationFaults)
{
    // A fresh sensor is built for each fault, and each fault shows up at a different stage:
    // enumeration fails, the list is empty, the entry is unreadable, or opening fails.
    for (const char* fault : {"no_driver", "missing", "unreadable", "busy"}) {
        VirtualSensorSettings s = Quick();
        s.fault = fault;
        VirtualSensor sensor(s, 16, 8, nullptr);
        std::vector<DeviceInterface> list;
        const bool listed = sensor.Enumerate(&list);
        std::string why;
        if (s.fault == "no_driver") {
            EXPECT_FALSE(listed);
        } else if (s.fault == "missing") {
            EXPECT_TRUE(list.empty());
        } else if (s.fault == "unreadable") {
            // at() throws on an empty list, so a missing entry fails the test instead of reading
            // out of range.
            EXPECT_FALSE(list.at(0).readable);
        } else {
            EXPECT_FALSE(sensor.Open(0, &why));
        }
    }
}

}  // namespace
}  // namespace kordex
