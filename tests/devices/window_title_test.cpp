// What the desktop window's title says of the devices in use, and the trace's record of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/wave/wave_service.h"
#include "simulator/desktop_window.h"
#include "simulator/real_devices.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

// The test body is the controller; each case starts the phone afresh on its clock.
test::PhoneStart Controller(host::ClockMode clock) {
    return {clock, host::IdlePolicy::ReturnToController, nullptr};
}

class WindowTitle : public test::SimulatedPlatform {
protected:
    WindowTitle() : SimulatedPlatform(Controller(host::ClockMode::Simulated)) {}
    void TearDown() override {
        SimulatedPlatform::TearDown();
        // The environment belongs to the whole process, so without this a later test in it would
        // still see the path of this test's configuration file.
        unsetenv("ALSA_CONFIG_PATH");
    }
    std::string Path(const std::string& name) const { return folder_.Path(name); }

    test::ScratchDirectory folder_;
};

TEST_F(WindowTitle, NamesTheDevicesInUse) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any case connects. The PCM defined in it is ALSA's file type over a null slave
    // with /dev/null at both ends, so the real-audio case needs no sound card.
    std::ofstream(Path("asound.conf"))
        << "</usr/share/alsa/alsa.conf>\n"
           "pcm.quorvix_test { type file slave.pcm { type null } file \"/dev/null\" "
           "infile \"/dev/null\" format raw }\n";
    setenv("ALSA_CONFIG_PATH", Path("asound.conf").c_str(), 1);
    struct Case {
        std::string camera;
        std::string audio;
        host::ClockMode clock;
        std::string title;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"pattern", "sim", host::ClockMode::Simulated, "simulated camera, simulated audio", {}},
        {"lavfi:color=c=red:size=64x48",
         "sim",
         host::ClockMode::Simulated,
         "camera lavfi:color=c=red:size=64x48, simulated audio",
         {"camera source lavfi:color=c=red:size=64x48"}},
        {"pattern",
         "alsa:quorvix_test",
         host::ClockMode::Real,
         "simulated camera, audio on ALSA quorvix_test",
         {"wave devices on alsa:quorvix_test"}},
    };
    for (const Case& c : cases) {
        Restart(Controller(c.clock));
        sim::Options options;
        options.camera = c.camera;
        options.audio = c.audio;
        std::string error;
        ASSERT_TRUE(sim::ConnectRealDevices(options, c.clock, error)) << error;
        EXPECT_EQ(sim::BackendsInUse(), c.title);
        // The whole trace is compared: the all-simulated case must leave no record, and a real
        // camera or audio device leaves one.
        EXPECT_EQ(test::TraceBodies(), c.trace) << c.title;
        // The backend name keeps the alsa: prefix that the title spells as ALSA. The literal
        // matches the single case that is not sim, so a case with another device needs its own
        // name here.
        EXPECT_EQ(host::WaveService::Instance().BackendName(),
                  c.audio == "sim" ? "sim" : "alsa:quorvix_test");
    }
}

} // namespace
