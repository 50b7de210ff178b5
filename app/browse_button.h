// The "Browse..." button of the output folder row, drawn on the window's
// colour with a raised frame while the mouse is over it and a sunken one
// while pressed.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace app {

class BrowseButton : public QAbstractButton {
    Q_OBJECT
public:
    BrowseButton(const QColor& background, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QColor background_;
    bool hot_ = false;
};

}  // namespace app
