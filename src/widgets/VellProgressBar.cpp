/*
 * Keeps an integer value held between m_min and m_max and paints a rounded track filled to
 * fraction() of its width, with the value and suffix drawn in the centre. Changing either bound
 * runs the value through setValue again, so it never lies outside the current range.
 */
#include "widgets/VellProgressBar.h"

#include "widgets/WidgetTheme.h"

#include <QPainter>
#include <QPainterPath>

VellProgressBar::VellProgressBar(QWidget* parent)
    : QWidget(parent)
{
}

void VellProgressBar::setValue(int value)
{
    // qMax guards an inverted range: with Min 10 and Max 5, the range becomes 10 to 10 and any
    // value becomes 10.
    const int held = qBound(m_min, value, qMax(m_min, m_max));
    if (held == m_value)
        return;
    m_value = held;
    update();
}

void VellProgressBar::setMinimum(int minimum)
{
    m_min = minimum;
    // A changed bound can change the fill without changing the value, and setValue skips the
    // repaint in that case.
    setValue(m_value);
    update();
}

void VellProgressBar::setMaximum(int maximum)
{
    m_max = maximum;
    setValue(m_value);
    update();
}

void VellProgressBar::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    update();
}

QString VellProgressBar::text() const
{
    return QString::number(m_value) + m_suffix;
}

double VellProgressBar::fraction() const
{
    // An empty or inverted range gives 0, which avoids a division by zero.
    if (m_max <= m_min)
        return 0.0;
    return double(m_value - m_min) / double(m_max - m_min);
}

QSize VellProgressBar::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 8);
}

void VellProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius is capped at half the height, so a thin bar still gets round ends.
    const qreal radius = qMin<qreal>(4, box.height() / 2);
    QPainterPath track;
    track.addRoundedRect(box, radius, radius);
    painter.fillPath(track, WidgetTheme::track());

    const double share = fraction();
    if (share > 0) {
        painter.save();
        // Clipping the rounded track keeps the rounded ends on the fill; a share of 0.42 in a
        // 200-pixel box fills about 84 pixels.
        painter.setClipRect(QRectF(box.left(), box.top(), box.width() * share, box.height()));
        painter.fillPath(track, WidgetTheme::accent());
        painter.restore();
    }
    painter.setPen(WidgetTheme::border());
    painter.drawPath(track);

    // The text is dark over the track and white over the filled part.
    const QString label = text();
    const QRectF filled(box.left(), box.top(), box.width() * share, box.height());
    painter.setPen(WidgetTheme::text());
    painter.drawText(box, Qt::AlignCenter, label);
    // The label is drawn twice: dark over the whole bar, then white clipped to the filled part.
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, label);
}
