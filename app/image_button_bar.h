// A row of 32 x 32 image buttons that post their command when clicked.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

namespace app {

class ImageButtonBar : public QWidget {
    Q_OBJECT
public:
    ImageButtonBar(const QColor& background, QWidget* parent = nullptr);

    // Appends a button; `image` is 32 x 32 with the key colour transparent.
    void AddButton(int command, const QImage& image, const QString& tooltip);
    // Repaints the button only when its flag changes.
    void SetButtonEnabled(int command, bool enabled);
    bool IsButtonEnabled(int command) const;
    QRect ButtonRect(int command) const;
    QString ToolTipOf(int command) const;

signals:
    // A click (press and release over the same enabled button).
    void commandPosted(int command);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* e) override;

private:
    struct Button {
        int command;
        QImage image;
        QImage disabledImage;
        QString tooltip;
        bool enabled = true;
    };
    int IndexAt(QPoint pos) const;
    int IndexOf(int command) const;
    QRect RectOf(int index) const;
    void SetHot(int index);

    QColor background_;
    std::vector<Button> buttons_;
    int hot_ = -1;
    int pressed_ = -1;
};

}  // namespace app
