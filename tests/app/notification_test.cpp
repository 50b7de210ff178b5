// The batch-end notice reaches the desktop's notification service: here a
// stand-in on a private session bus that the test starts.
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QProcess>
#include <QVariantMap>

#include "app/button_images.h"
#include "app/commands.h"
#include "app/desktop_notifier.h"
#include "app/look.h"
#include "tests/app/live_input.h"
#include "tests/app/window_fixture.h"

namespace app_test {
namespace {

// Answers Notify calls for the standard notification interface name and keeps every call it
// receives, so the test can read back exactly what the notifier sent over the bus.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One received call, cut down to the fields the test checks; imageWidth stays 0 when no
    // image-data hint came.
    struct Notice {
        QString appName, icon, summary, desktopEntry;
        int imageWidth = 0;
    };
    std::vector<Notice> notices;

public slots:
    // The unnamed parameters are the replaced id, body, actions and timeout, which the test
    // ignores. The returned id is the count after the push, so the first notice gets 1, the second
    // 2, and none gets 0.
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString&, const QStringList&, const QVariantMap& hints, int) {
        Notice n{appName, icon, summary, hints.value(QStringLiteral("desktop-entry")).toString(), 0};
        // image-data: (iiibiiay), the width first.
        const auto image = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        // Without an image-data hint, value() yields an argument that is not a structure, so the
        // width keeps its 0.
        if (image.currentType() == QDBusArgument::StructureType) {
            image.beginStructure();
            image >> n.imageWidth;
            image.endStructure();
        }
        notices.push_back(n);
        return static_cast<uint>(notices.size());
    }
};

// Collects what the program would print while it runs.
std::vector<std::string>* printed = nullptr;
// Installed as the Qt message handler; it drops every message while printed is null, so only the
// watched stretch is collected.
void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (printed) printed->push_back(text.toStdString());
}

TEST_F(WindowTest, TheBatchEndNoticeReachesTheNotificationService) {
    // A private session bus keeps the test away from the desktop's own notification service. With
    // --print-address the daemon writes its address as its first output line, which is read below.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon (package dbus) is missing";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Two named connections to one bus: one owns the service name, the other goes to the
        // notifier, so each call passes through the daemon.
        QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("notify-server"));
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("notify-client"));
        ASSERT_TRUE(server.isConnected() && client.isConnected());
        StandInNotifications service;
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
        const app::Look& look = app::LookOf(settings::IpodProfile());
        // The title becomes the app name, the icon name and desktop entry come from the second
        // string, and the 48-pixel image gives the width checked below.
        app::DesktopNotifier desktop(client, look.productTitle, QStringLiteral("pelicast"),
                                     app::ProgramIconImage(look.colourA, 48));
        // notifier is the fixture's hook; it points at a local here, which is why the window is
        // reset before this scope ends.
        notifier = &desktop;
        Make();
        AddRows({"a.avi", "unopenable.avi", "c.avi"});

        window->Execute(app::ID_CONVERT_START);
        engine.Report(100);
        Settle();
        engine.Report(100);
        ASSERT_TRUE(RunEventsUntil([&] { return service.notices.size() == 1; }));
        const StandInNotifications::Notice& done = service.notices[0];
        EXPECT_EQ(done.summary, "Conversion finished: 2 converted, 1 failed");
        EXPECT_EQ(done.appName, look.productTitle);
        EXPECT_EQ(done.icon, "pelicast");
        EXPECT_EQ(done.desktopEntry, "pelicast");
        EXPECT_EQ(done.imageWidth, 48);

        // Canceling straight after starting ends the batch as stopped, which gives a second notice
        // with its own summary.
        window->Execute(app::ID_CONVERT_START);
        window->Execute(app::ID_CONVERT_CANCEL);
        engine.Report(5);
        ASSERT_TRUE(RunEventsUntil([&] { return service.notices.size() == 2; }));
        EXPECT_EQ(service.notices[1].summary, "Conversion stopped");

        // Without the service, and without a bus: nothing, and nothing said.
        server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        ASSERT_TRUE(server.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
        // From here nothing owns the notification name, and this notifier's connection name was
        // never connected to any bus.
        app::DesktopNotifier nowhere(QDBusConnection(QStringLiteral("no such bus")), look.productTitle,
                                     QStringLiteral("pelicast"), QImage());
        std::vector<std::string> said;
        printed = &said;
        // Any warning either notifier prints from here on lands in said; the previous handler is
        // put back afterwards.
        const QtMessageHandler before = qInstallMessageHandler(Collect);
        window->Execute(app::ID_CONVERT_START);
        engine.Report(100);
        Settle();
        engine.Report(100);
        Settle();
        nowhere.Notify(QStringLiteral("Conversion stopped"));
        // The bus's answer to the call has time to come back.
        const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        // The condition depends only on time, so this simply keeps the event loop running for 300
        // ms.
        RunEventsUntil([&] { return std::chrono::steady_clock::now() >= later; });
        qInstallMessageHandler(before);
        printed = nullptr;
        // Still two: the third batch's notice had no service to reach.
        EXPECT_EQ(service.notices.size(), 2u);
        EXPECT_EQ(said, std::vector<std::string>{});
        EXPECT_FALSE(window->Batch().busy());
        // Destroys the window while desktop, which the fixture's notifier still points at, exists.
        window.reset();
    }
    // Named connections outlive their QDBusConnection handles, so they are closed by name once the
    // handles are out of scope.
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-client"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

}  // namespace
}  // namespace app_test

#include "notification_test.moc"
