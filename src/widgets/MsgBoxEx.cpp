/*
 * Builds a modal dialog from an icon label, a plain-text word-wrapped message and a row of push
 * buttons. setButtonCaptions replaces the row's buttons, and each button stores its own index in
 * m_clicked before closing the dialog as accepted. ask puts the pieces together on a fresh box,
 * runs it and returns that index, which stays -1 when the box is closed without a button, because
 * m_clicked starts at -1.
 */
#include "widgets/MsgBoxEx.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

MsgBoxEx::MsgBoxEx(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    m_icon->hide();
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Plain text shows the message literally, so markup in it is never interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(240);
    body->addWidget(m_icon);
    body->addWidget(m_text, 1);
    outer->addLayout(body);
    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 8, 0, 0);
    // The stretch goes in first, so the buttons added later sit at the right end of the row.
    row->addStretch(1);
    outer->addWidget(m_buttonRow);
}

void MsgBoxEx::setMessage(const QString& text)
{
    m_text->setText(text);
}

QString MsgBoxEx::message() const
{
    return m_text->text();
}

void MsgBoxEx::setIcon(Icon icon)
{
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    switch (icon) {
    // None hides the icon and returns before any pixmap is looked up.
    case Icon::None: m_icon->hide(); return;
    case Icon::Information: which = QStyle::SP_MessageBoxInformation; break;
    case Icon::Question: which = QStyle::SP_MessageBoxQuestion; break;
    case Icon::Warning: which = QStyle::SP_MessageBoxWarning; break;
    case Icon::Error: which = QStyle::SP_MessageBoxCritical; break;
    }
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(size, size));
    m_icon->show();
}

void MsgBoxEx::setButtonCaptions(const QStringList& captions, int defaultIndex)
{
    // Deleting the old buttons also takes them out of the row, so repeated calls do not pile up
    // buttons.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QPushButton(captions.at(i), m_buttonRow);
        // With auto-default off, a focused button does not take over Enter; only the one marked
        // default responds.
        b->setAutoDefault(false);
        b->setDefault(i == defaultIndex);
        // i is captured by value, so each button reports its own position in captions.
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_clicked = i;
            done(QDialog::Accepted);
        });
        row->addWidget(b);
        m_buttons.append(b);
    }
    // An out-of-range defaultIndex, such as -1, leaves no button default or focused.
    if (defaultIndex >= 0 && defaultIndex < m_buttons.size())
        m_buttons.at(defaultIndex)->setFocus();
}

QStringList MsgBoxEx::buttonCaptions() const
{
    QStringList captions;
    for (const QPushButton* b : m_buttons)
        captions.append(b->text());
    return captions;
}

QPushButton* MsgBoxEx::button(int index) const
{
    // Any index outside the current buttons gives null.
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

int MsgBoxEx::ask(QWidget* parent, const QString& title, const QString& text, const QStringList& captions,
                  Icon icon, int defaultIndex)
{
    MsgBoxEx box(parent);
    box.setWindowTitle(title);
    box.setMessage(text);
    box.setIcon(icon);
    box.setButtonCaptions(captions, defaultIndex);
    box.exec();
    return box.clickedIndex();
}
