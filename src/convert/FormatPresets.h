#pragma once

#include "convert/AVC.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One output format: the output's extension and the converter settings it stands for.
struct FormatPreset {
    QString name;
    QString extension;
    QList<QPair<AVCSetting, QString>> settings;

    // The value the preset gives a setting; empty when it names none.
    QString value(AVCSetting setting) const;
};

namespace FormatPresets {

// The 26 rows offered to the user, section headings included, in order.
const QStringList& FormatList();
// The four audio formats, for inputs that are audio only.
const QStringList& AudioFormatList();
// Every preset, in table order.
const QList<FormatPreset>& All();
// The preset of a format name matched whole and case-sensitively; null for a heading or
// any other text.
const FormatPreset* Find(const QString& formatName);

} // namespace FormatPresets
