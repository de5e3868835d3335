/*
 * Draws a button either from one of five frames cut from a picture strip or, without pictures, as
 * a flat rounded button with its caption; lookFor picks the frame from the enabled, checked,
 * locked, hover and press state. Mouse press, move and release keep m_pressed and m_hovered up to
 * date, and Click is raised on a left release inside the button while it is unlocked and enabled,
 * or on Space, Return or Enter. Locking or disabling the button drops a press in progress.
 */
#include "widgets/PictureButton.h"

#include "widgets/WidgetTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

PictureButton::PictureButton(QWidget* parent)
    : PictureButton(QString(), parent)
{
}

PictureButton::PictureButton(const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setCaption(caption);
}

// For example, a checked, hovered, pressed and unlocked button shows Pressed; the same button
// locked shows CheckedLook, because locking hides both the press and the hover.
PictureButton::Look PictureButton::lookFor(bool enabled, bool checked, bool locked, bool hovered, bool pressed)
{
    if (!enabled)
        return Disabled;
    if (pressed && !locked)
        return Pressed;
    if (checked)
        return CheckedLook;
    if (hovered && !locked)
        return Hover;
    return Normal;
}

bool PictureButton::setPictures(const QPixmap& strip)
{
    m_frames.clear();
    // FrameCount is 5, so a strip 500 wide gives five frames 100 wide, while one 502 wide fails.
    // The frames are cleared first, so a failed call falls back to the flat drawing.
    if (strip.isNull() || strip.width() % FrameCount != 0) {
        update();
        return false;
    }
    const int w = strip.width() / FrameCount;
    for (int i = 0; i < FrameCount; ++i)
        m_frames.append(strip.copy(i * w, 0, w, strip.height()));
    // The size hint now follows the frame size, so the layout is told to ask again.
    updateGeometry();
    update();
    return true;
}

bool PictureButton::loadPictures(const QString& file)
{
    return setPictures(QPixmap(file));
}

void PictureButton::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

void PictureButton::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    m_pressed = false;
    update();
}

void PictureButton::setCaption(const QString& caption)
{
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

PictureButton::Look PictureButton::currentLook() const
{
    // A press dragged off the button no longer shows as pressed: releasing there does not click.
    return lookFor(isEnabled(), m_checked, m_locked, m_hovered, m_pressed && m_hovered);
}

QSize PictureButton::sizeHint() const
{
    // All frames share one size, so the first one stands for them all.
    if (hasPictures())
        return m_frames.front().size();
    const QFontMetrics fm(font());
    // Without pictures, the caption's width plus 24 and the font's height plus 12 leave padding
    // around the text.
    return QSize(fm.horizontalAdvance(m_caption) + 24, fm.height() + 12);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Look look = currentLook();
    if (hasPictures()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The Look value indexes the frames in strip order, from Normal at 0 to Disabled at 4; the
        // frame is stretched to the widget's rectangle.
        painter.drawPixmap(rect(), m_frames.at(look));
        return;
    }
    paintFlat(painter, look);
}

void PictureButton::paintFlat(QPainter& painter, Look look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = WidgetTheme::surface();
    QColor ink = WidgetTheme::text();
    QColor edge = WidgetTheme::border();
    switch (look) {
    case Normal: break;
    case Hover: fill = WidgetTheme::accentLight(); edge = WidgetTheme::accent(); break;
    case Pressed: fill = WidgetTheme::accentDark(); ink = Qt::white; edge = fill; break;
    case CheckedLook: fill = WidgetTheme::accent(); ink = Qt::white; edge = fill; break;
    case Disabled: fill = WidgetTheme::track(); ink = WidgetTheme::mutedText(); break;
    // FrameCount is no look; the case is here only to cover every enum value.
    case FrameCount: break;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(path, fill);
    painter.setPen(edge);
    painter.drawPath(path);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_caption);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons and presses on a locked button are ignored, so they go on to the parent
    // widget.
    if (event->button() != Qt::LeftButton || m_locked) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Hover is taken from the press point itself, since no enter event may have set it.
    m_hovered = rect().contains(event->position().toPoint());
    update();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_hovered) {
        m_hovered = inside;
        update();
    }
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a recorded press, for example one whose press was ignored, does nothing.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // Lock and enabled state are checked again here, and the release must land inside the
    // rectangle; a press dragged off and released outside gives no Click.
    if (!m_locked && isEnabled() && rect().contains(event->position().toPoint()))
        emit Click();
}

void PictureButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
    emit MouseEnter();
}

void PictureButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    const bool activate = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (activate && !m_locked && isEnabled()) {
        emit Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A button disabled during a press forgets the press, so the later release cannot click
        // it.
        m_pressed = false;
        update();
    }
    QWidget::changeEvent(event);
}
