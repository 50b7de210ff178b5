/*
 * Provides the live inputs and window used by the window tests: a six-second test recording made
 * from lavfi video and sine sources encoded as MPEG-2 in a transport stream, and an iPod window
 * that converts for real into a fresh out folder. Tests build the recording first, then add it to
 * the window's list and start converting.
 */
#include "tests/app/live_input.h"
#include "tests/support/engine_ref.h"

#include "tests/support/test_support.h"

namespace app_test {

bool MakeRecording(const std::filesystem::path& file) {
    return testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "mpeg2video", "-q:v", "4", "-c:a",
         "mp2", "-f", "mpegts"},
        file);
}

// The engine takes the iPod profile's device kind, so it matches the profile the window is built
// with.
ConvertingWindow::ConvertingWindow(const std::filesystem::path& folder)
    : out(folder / "out"), engine(settings::IpodProfile().kind) {
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(settings::IpodProfile());
    // The trailing slash is added because the output folder setting is a prefix.
    parts.settings.outputFolder = out.string() + "/";
    // Created before the window exists, because conversions write into it.
    std::filesystem::create_directories(out);
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    window = std::make_unique<app::MainWindow>(settings::IpodProfile(), std::move(parts));
    window->show();
}

}  // namespace app_test
