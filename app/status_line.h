// One line of status text on the window's colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QFontMetrics;

namespace app {

// `text` as it fits in `width` pixels: the `nameLength` characters at
// `nameFrom` (a file name) lose characters in their middle first, so that
// what stands around the name (the count, the percentage, "Opening...")
// stays whole; only when that alone does not fit is the text cut at its end.
// `nameFrom` -1: no name to shorten.
QString FitStatusText(const QString& text, qsizetype nameFrom, qsizetype nameLength,
                      const QFontMetrics& metrics, int width);

class StatusLine : public QWidget {
    Q_OBJECT
public:
    StatusLine(const QColor& background, QWidget* parent = nullptr);
    // Replaces the whole line and repaints it at once. Window thread only.
    // The `nameLength` characters at `nameFrom` are a file name, shortened
    // first when the line is too narrow.
    void SetText(const QString& text, qsizetype nameFrom = -1, qsizetype nameLength = 0);
    const QString& Text() const { return text_; }
    // The text as the line draws it at its present width.
    QString ShownText() const;
    // A second text at the line's right end (the batch's time left); the
    // line's own text stays as it is.
    void SetRightText(const QString& text);
    const QString& RightText() const { return right_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Where the line's own text goes, left of the right text.
    QRect LeftRect() const;

    QColor background_;
    QString text_;
    qsizetype nameFrom_ = -1;
    qsizetype nameLength_ = 0;
    QString right_;
};

}  // namespace app
