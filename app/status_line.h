// One line of status text on the window's colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace app {

class StatusLine : public QWidget {
    Q_OBJECT
public:
    StatusLine(const QColor& background, QWidget* parent = nullptr);
    // Replaces the whole line and repaints it at once. Window thread only.
    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    // A second text at the line's right end (the batch's time left); the
    // line's own text stays as it is.
    void SetRightText(const QString& text);
    const QString& RightText() const { return right_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor background_;
    QString text_;
    QString right_;
};

}  // namespace app
