/*
 * Sends each notice as a Notify method call to the freedesktop notification service on the given
 * bus. The icon is converted to RGBA8888 once, in the constructor. For every notice it is copied
 * into an "image-data" hint, marshalled as a D-Bus structure by the operators here. The
 * constructor registers that structure's metatype so a QVariant can carry it.
 */
#include "app/desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

namespace app {

namespace {

// The "image-data" hint: width, height, bytes per row, alpha, bits per
// sample, channels, then the RGBA bytes.
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    // These defaults match the RGBA8888 icon: alpha present, 8 bits per sample, 4 channels.
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& out, const NotificationImage& i) {
    out.beginStructure();
    // This field order is the wire order, and operator>> must read it the same way.
    out << i.width << i.height << i.rowStride << i.hasAlpha << i.bitsPerSample << i.channels << i.data;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, NotificationImage& i) {
    in.beginStructure();
    in >> i.width >> i.height >> i.rowStride >> i.hasAlpha >> i.bitsPerSample >> i.channels >> i.data;
    in.endStructure();
    return in;
}

}  // namespace
}  // namespace app

Q_DECLARE_METATYPE(app::NotificationImage)

namespace app {

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString appName, QString iconName, QImage icon)
    : bus_(std::move(bus)),
      appName_(std::move(appName)),
      iconName_(std::move(iconName)),
      icon_(icon.convertToFormat(QImage::Format_RGBA8888)) {
    // The type must be registered with D-Bus before a QVariant holding it is marshalled in Notify.
    qDBusRegisterMetaType<NotificationImage>();
}

void DesktopNotifier::Notify(const QString& text) {
    // Without a connected bus, nothing is sent.
    if (!bus_.isConnected()) return;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), iconName_);
    if (!icon_.isNull()) {
        NotificationImage image;
        image.width = icon_.width();
        image.height = icon_.height();
        // The row stride comes from bytesPerLine, and the data is the whole buffer, padding
        // included.
        image.rowStride = static_cast<int>(icon_.bytesPerLine());
        image.data = QByteArray(reinterpret_cast<const char*>(icon_.constBits()),
                                static_cast<qsizetype>(icon_.sizeInBytes()));
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Arguments: app name, replace id 0 (a new notice), icon name, the text as summary, an empty
    // body, no actions, the hints, and timeout -1 (the server's default).
    call << appName_ << uint(0) << iconName_ << text << QString() << QStringList() << hints
         << int(-1);
    // send() does not wait for a reply, so a missing service fails silently.
    bus_.send(call);
}

}  // namespace app
