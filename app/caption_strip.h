// The window's own caption: gradient, icon, title, Minimise and Close.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QMenu;

namespace app {

class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    // The strip's height: the system caption height, at least 26.
    static int HeightFor(int systemCaptionHeight);

    CaptionStrip(const QString& title, const QImage& smallIcon, const QColor& colourA,
                 const QColor& colourB, QWidget* parent = nullptr);

    QRect CloseRect() const;
    QRect MinimiseRect() const;
    // True for points that open the small menu (left of the title).
    bool IsMenuArea(QPoint pos) const;
    QMenu* SystemMenu() const { return menu_; }

signals:
    // SC_CLOSE or SC_MINIMIZE.
    void commandPosted(int command);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* e) override;

private:
    enum Part { kNone, kClose, kMinimise };
    Part PartAt(QPoint pos) const;
    void BuildBackground();
    void DrawGlyph(QPainter& p, Part part, const QRect& r) const;

    QString title_;
    QImage icon_;
    QColor colourA_;
    QColor colourB_;
    QPixmap background_;
    QMenu* menu_;
    Part hot_ = kNone;
    Part pressed_ = kNone;
};

}  // namespace app
