// Powering off through the login manager (logind) on the system bus. No
// program is started; the manager decides whether this user may do it.
#pragma once

#include <QDBusConnection>
#include <QString>

#include "app/power_service.h"

namespace app {

class LogindPowerService : public engine::PowerService {
public:
    // The system bus unless told otherwise (tests use a bus of their own).
    explicit LogindPowerService(QDBusConnection bus = QDBusConnection::systemBus(),
                                QString service = QStringLiteral("org.freedesktop.login1"));
    // org.freedesktop.login1.Manager.PowerOff(interactive = false): no
    // password prompt; a refusal comes back as the manager's error text.
    engine::PowerOffAnswer PowerOff() override;

private:
    QDBusConnection bus_;
    QString service_;
};

}  // namespace app
