// Dialogs open centred on the window they belong to.
#pragma once

#include <QShowEvent>
#include <QWidget>

namespace app {

// Moves `dialog` so that its area is centred on its parent's window. A
// dialog without a parent stays where it is.
void CentreOnParent(QWidget& dialog);

// A dialog class that centres itself on its parent each time it is shown.
// The toolkit's own placement guesses the size of the window frame, and a
// frameless main window makes it guess wrong.
template <typename Dialog>
class Centred : public Dialog {
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent* e) override {
        Dialog::showEvent(e);  // may still settle the size
        CentreOnParent(*this);
    }
};

}  // namespace app
