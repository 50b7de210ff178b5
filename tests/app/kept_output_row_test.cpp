// A row whose stopped or failed file kept the earlier output at its name
// says so in its tooltip, first; its Status column keeps its one word.
#include "app/commands.h"
#include "app/file_list_model.h"
#include "tests/app/window_fixture.h"

using namespace app;

namespace app_test {
namespace {

TEST_F(WindowTest, AStoppedRowThatKeptTheEarlierOutputSaysSo) {
    Make();
    AddRows({"a.avi", "b.avi"});
    auto shown = [&](int row, int role) {
        return window->Model()->data(window->Model()->index(row, 2), role).toString().toStdString();
    };
    window->Execute(ID_CONVERT_START);
    engine.Fail("cannot write /out/a.mp4: No space left on device");
    engine.earlierKept = true;
    Settle();
    EXPECT_EQ(shown(0, Qt::DisplayRole), "Failed");
    EXPECT_EQ(shown(0, Qt::ToolTipRole).rfind(
                  "cannot write /out/a.mp4: No space left on device\nFailed: the earlier output was kept", 0),
              0u)
        << shown(0, Qt::ToolTipRole);

    EXPECT_TRUE(engine.Report(40));
    window->Execute(ID_CONVERT_CANCEL);
    EXPECT_FALSE(engine.Report(41));
    Settle();
    EXPECT_EQ(shown(1, Qt::DisplayRole), "Canceled");
    EXPECT_EQ(shown(1, Qt::ToolTipRole).rfind("Canceled: the earlier output was kept", 0), 0u)
        << shown(1, Qt::ToolTipRole);
}

}  // namespace
}  // namespace app_test
