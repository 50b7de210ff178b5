/*
 * Turns the end of a batch into short texts. A cancelled batch reads as stopped, and any other end
 * reads as its converted and failed counts. The status line adds a full stop; the notice puts
 * "Conversion finished: " in front.
 */
#include "app/batch_notice.h"

namespace app {

namespace {
// Every end kind other than Canceled counts as finished and shows the counts.
bool Stopped(const engine::BatchEnd& end) { return end.kind == engine::BatchEnd::Kind::Canceled; }

QString Counts(const engine::BatchEnd& end) {
    return QStringLiteral("%1 converted, %2 failed").arg(end.converted).arg(end.failed);
}
}  // namespace

QString BatchEndStatusText(const engine::BatchEnd& end) {
    return Stopped(end) ? QStringLiteral("Stopped.") : Counts(end) + QLatin1Char('.');
}

QString BatchEndNoticeText(const engine::BatchEnd& end) {
    return Stopped(end) ? QStringLiteral("Conversion stopped")
                        : QStringLiteral("Conversion finished: ") + Counts(end);
}

QString AllConvertedText() {
    return QStringLiteral("Every file in the list has been converted. To convert one again, right-click it and "
                          "choose Convert Again.");
}

}  // namespace app
