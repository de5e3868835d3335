#include "app/JobListHeader.h"

#include "app/HeaderTextFit.h"

#include <QMouseEvent>
#include <QPainter>

JobListHeader::JobListHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    textFont_.setFamily(QStringLiteral("Arial"));
    textFont_.setPixelSize(14);
    textFont_.setWeight(QFont::Normal);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString JobListHeader::shownText(int logicalIndex) const
{
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QFontMetrics metrics(textFont_);
    return fitHeaderText(text, sectionSize(logicalIndex),
                         [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}

QColor JobListHeader::colourOf(int logicalIndex) const
{
    return logicalIndex == hot_ ? hotTextColour() : textColour();
}

void JobListHeader::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), stripColour());
    }
    QHeaderView::paintEvent(event);
}

void JobListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, stripColour());
    painter->setPen(stripColour().darker(115));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    const QString text = shownText(logicalIndex);
    if (!text.isEmpty()) {
        QRect textRect = rect.adjusted(5, 0, 0, 0);
        if (logicalIndex == hot_ && leftDown_)
            textRect.translate(1, 1);
        painter->setFont(textFont_);
        painter->setPen(colourOf(logicalIndex));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

void JobListHeader::setHot(int section)
{
    if (section == hot_)
        return;
    hot_ = section;
    viewport()->update();
}

void JobListHeader::mouseMoveEvent(QMouseEvent* event)
{
    setHot(logicalIndexAt(event->position().toPoint()));
    QHeaderView::mouseMoveEvent(event);
}

void JobListHeader::mousePressEvent(QMouseEvent* event)
{
    leftDown_ = event->button() == Qt::LeftButton;
    viewport()->update();
    QHeaderView::mousePressEvent(event);
}

void JobListHeader::mouseReleaseEvent(QMouseEvent* event)
{
    leftDown_ = false;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

void JobListHeader::leaveEvent(QEvent* event)
{
    setHot(-1);
    QHeaderView::leaveEvent(event);
}
