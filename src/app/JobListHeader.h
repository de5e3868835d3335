#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>

// The job list's header, painted by the program: a light strip, column texts in
// blue cut with "...", the column under the pointer in red and pushed one pixel
// while the left button holds it.
class JobListHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;
    static QColor stripColour() { return QColor(227, 235, 245); }
    static QColor textColour() { return QColor(0, 144, 212); }
    static QColor hotTextColour() { return QColor(255, 0, 0); }

    explicit JobListHeader(QWidget* parent = nullptr);

    // The text as drawn for a column at its current width.
    QString shownText(int logicalIndex) const;
    int hotSection() const { return hot_; }
    QColor colourOf(int logicalIndex) const;
    QFont textFont() const { return textFont_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHot(int section);

    QFont textFont_;
    int hot_ = -1;
    bool leftDown_ = false;
};
