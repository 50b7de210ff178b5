// What the window says when a batch has ended: the status line's text, and
// one notice through the desktop's notification service.
#pragma once

#include <QString>

#include "batch/batch_runner.h"

namespace app {

// "Stopped." or "2 converted, 1 failed."
QString BatchEndStatusText(const engine::BatchEnd& end);
// "Conversion stopped" or "Conversion finished: 2 converted, 1 failed"
QString BatchEndNoticeText(const engine::BatchEnd& end);

// Start with every file of the list Completed and its output still there:
// the status line says so instead of converting them again.
QString AllConvertedText();

// Where the notice goes. A missing service is no error: nothing happens.
class BatchNotifier {
public:
    virtual ~BatchNotifier() = default;
    virtual void Notify(const QString& text) = 0;
};

}  // namespace app
