// The file list: a report-style list with whole-row selection, its own
// header painting, and dropped files handed to the window.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

namespace app {

class FileListHeader : public QHeaderView {
    Q_OBJECT
public:
    FileListHeader(const QColor& background, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* p, const QRect& rect, int section) const override;

private:
    QColor background_;
};

class FileListView : public QTreeView {
    Q_OBJECT
public:
    // `background` fills the list; a running row's progress bar is filled
    // with `progress`.
    FileListView(const QColor& background, const QColor& progress, QWidget* parent = nullptr);

    // The focused row, -1 when none.
    int FocusedRow() const;
    // Sets the column widths for the list's width.
    void SizeColumns();

signals:
    void pathsDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

}  // namespace app
