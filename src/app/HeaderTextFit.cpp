#include "app/HeaderTextFit.h"

QString fitHeaderText(const QString& text, int width, const std::function<int(const QString&)>& measure)
{
    const int room = width - 5;
    if (measure(text) <= room)
        return text;
    const QString ellipsis = QStringLiteral("...");
    QString cut = text;
    while (cut.size() > 1 && measure(cut + ellipsis) > room)
        cut.chop(1);
    if (cut.size() <= 1)
        return {};
    return cut + ellipsis;
}
