/*
 * Styles a line edit through a style sheet filled from WidgetTheme colours for the border,
 * surface, text, focus accent and disabled look. Every textChanged is passed on as Change, whether
 * the user typed or the program set the text.
 */
#include "widgets/TextEX.h"

#include "widgets/WidgetTheme.h"

TextEX::TextEX(QWidget* parent)
    : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral("TextEX { border: 1px solid %1; border-radius: 3px; padding: 2px 5px;"
                                 " background: %2; color: %3; }"
                                 "TextEX:focus { border-color: %4; }"
                                 "TextEX:disabled { background: %5; color: %6; }")
                      .arg(WidgetTheme::border().name(), WidgetTheme::surface().name(), WidgetTheme::text().name(),
                           WidgetTheme::accent().name(), WidgetTheme::track().name(),
                           WidgetTheme::mutedText().name()));
    connect(this, &QLineEdit::textChanged, this, &TextEX::Change);
}
