/*
 * Asks the login manager to power off over the given bus and service name, and turns the reply
 * into an answer: success, or refusal with a reason.
 */
#include "app/logind_power.h"

#include <QDBusMessage>

namespace app {

LogindPowerService::LogindPowerService(QDBusConnection bus, QString service)
    : bus_(std::move(bus)), service_(std::move(service)) {}

engine::PowerOffAnswer LogindPowerService::PowerOff() {
    if (!bus_.isConnected())
        return {false, "the system bus cannot be reached"};
    QDBusMessage call = QDBusMessage::createMethodCall(
        service_, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << false;
    // Blocks the caller for up to 10000 ms while waiting for the reply.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        QString reason = reply.errorMessage();
        // Some errors carry only a name; that name then serves as the reason.
        if (reason.isEmpty()) reason = reply.errorName();
        return {false, reason.toStdString()};
    }
    return {true, {}};
}

}  // namespace app
