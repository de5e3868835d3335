/*
 * Keeps the shown text in m_text apart from the list's current index. setText stores the text,
 * moves the list's highlight to a matching entry while the combo box's own signals are blocked,
 * repaints and raises Change; a user's pick comes back into setText through the activated
 * connection. paintEvent draws the box itself from m_text, so a text that is no entry still shows.
 */
#include "widgets/ComboXP.h"

#include "widgets/WidgetTheme.h"

#include <QPainter>
#include <QPainterPath>

ComboXP::ComboXP(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
    // Only activated, which follows a user's choice, feeds setText here; the program's own index
    // changes are blocked below and never loop back.
    connect(this, &QComboBox::activated, this, [this](int index) { setText(itemText(index)); });
}

void ComboXP::setText(const QString& text)
{
    // An unchanged text returns early, so Change fires only on a real change.
    if (m_text == text)
        return;
    m_text = text;
    {
        // Only the list's highlight follows the text; its own signals stay quiet.
        const QSignalBlocker quiet(this);
        // findText gives -1 for a text that is no entry, which leaves the list with no highlighted
        // entry.
        setCurrentIndex(findText(text));
    }
    update();
    emit Change();
}

int ComboXP::listIndex() const
{
    return findText(m_text);
}

void ComboXP::setListIndex(int index)
{
    // For example, index 5 in a list of 3 entries, or -1, gives an empty text.
    setText(index >= 0 && index < count() ? itemText(index) : QString());
}

void ComboXP::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 3, 3);
    painter.fillPath(path, isEnabled() ? WidgetTheme::surface() : WidgetTheme::track());
    painter.setPen(hasFocus() || underMouse() ? WidgetTheme::accent() : WidgetTheme::border());
    painter.drawPath(path);

    // The arrow area is as wide as the box is high, capped at 22 pixels; the text is elided before
    // it.
    const int arrowWidth = qMin(height(), 22);
    const QRect textRect = rect().adjusted(6, 0, -arrowWidth, 0);
    painter.setPen(isEnabled() ? WidgetTheme::text() : WidgetTheme::mutedText());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));

    // Chevron of the drop-down.
    const QPointF c(width() - arrowWidth / 2.0 - 2, height() / 2.0);
    QPen pen(isEnabled() ? WidgetTheme::accent() : WidgetTheme::mutedText(), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
}
