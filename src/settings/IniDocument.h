#pragma once

#include <QByteArray>
#include <QString>
#include <QList>

#include <optional>

// The text of one INI file as lines, so that a write changes one entry and keeps every
// other line (comments, unknown entries, garbage, bytes that are not UTF-8) as it was.
// Sections and keys are matched without regard to case; the first section of a name and
// the first key in it win.
class IniDocument {
public:
    static IniDocument parse(const QByteArray& bytes);

    // The entry's value with surrounding blanks trimmed; nothing when the entry is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the entry's value, or adds the entry (and its section) when missing.
    void setValue(const QString& section, const QString& key, const QString& value);

    QByteArray serialize() const;

private:
    struct SectionSpan {
        int header = -1; // line of "[name]"
        int end = 0;     // one past the section's last line
    };
    std::optional<SectionSpan> findSection(const QString& section) const;
    std::optional<int> findKey(const SectionSpan& span, const QString& key) const;

    QList<QByteArray> m_lines;
    bool m_bom = false;
    QByteArray m_lineEnd = "\n";
};
