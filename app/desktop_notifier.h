// The batch-end notice through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with the program's
// name and icon. The call is sent without waiting for an answer: a missing
// service or bus costs nothing and shows nothing.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

#include "app/batch_notice.h"

namespace app {

class DesktopNotifier : public BatchNotifier {
public:
    // `appName`: the product title; `iconName`: the icon installed under
    // the program's name; `icon`: the same picture, sent along for copies
    // that are not installed.
    DesktopNotifier(QDBusConnection bus, QString appName, QString iconName, QImage icon);
    void Notify(const QString& text) override;

private:
    QDBusConnection bus_;
    QString appName_;
    QString iconName_;
    QImage icon_;
};

}  // namespace app
