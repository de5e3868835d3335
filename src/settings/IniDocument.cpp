#include "settings/IniDocument.h"

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// "[name]" gives name; a line that is not a header gives nothing.
std::optional<QString> sectionName(const QString& line)
{
    const QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    return text.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

struct Entry {
    QString key;
    QString value;
};

std::optional<Entry> entryOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument IniDocument::parse(const QByteArray& bytes)
{
    IniDocument doc;
    QByteArray body = bytes;
    if (body.startsWith(Utf8Bom)) {
        doc.m_bom = true;
        body.remove(0, Utf8Bom.size());
    }
    const qsizetype firstBreak = body.indexOf('\n');
    if (firstBreak > 0 && body.at(firstBreak - 1) == '\r')
        doc.m_lineEnd = QStringLiteral("\r\n");

    const QString text = QString::fromUtf8(body);
    if (text.isEmpty())
        return doc;
    doc.m_lines = text.split(QLatin1Char('\n'));
    // The break after the last line does not start another line.
    if (doc.m_lines.last().isEmpty())
        doc.m_lines.removeLast();
    for (QString& line : doc.m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return doc;
}

std::optional<IniDocument::SectionSpan> IniDocument::findSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines.at(i));
        if (!name || !sameName(*name, section))
            continue;
        SectionSpan span{i, int(m_lines.size())};
        for (int j = i + 1; j < m_lines.size(); ++j) {
            if (sectionName(m_lines.at(j))) {
                span.end = j;
                break;
            }
        }
        return span;
    }
    return std::nullopt;
}

std::optional<int> IniDocument::findKey(const SectionSpan& span, const QString& key) const
{
    for (int i = span.header + 1; i < span.end; ++i) {
        const auto entry = entryOf(m_lines.at(i));
        if (entry && sameName(entry->key, key))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const auto span = findSection(section);
    if (!span)
        return std::nullopt;
    const auto line = findKey(*span, key);
    if (!line)
        return std::nullopt;
    return entryOf(m_lines.at(*line))->value;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const auto span = findSection(section);
    if (!span) {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(key + QLatin1Char('=') + value);
        return;
    }
    if (const auto line = findKey(*span, key)) {
        // Keep the key as the file spells it.
        m_lines[*line] = entryOf(m_lines.at(*line))->key + QLatin1Char('=') + value;
        return;
    }
    // New keys go after the section's last non-blank line, before the gap to the next one.
    int at = span->end;
    while (at > span->header + 1 && m_lines.at(at - 1).trimmed().isEmpty())
        --at;
    m_lines.insert(at, key + QLatin1Char('=') + value);
}

QByteArray IniDocument::serialize() const
{
    QByteArray out;
    if (m_bom)
        out += Utf8Bom;
    const QByteArray end = m_lineEnd.toUtf8();
    for (const QString& line : m_lines) {
        out += line.toUtf8();
        out += end;
    }
    return out;
}
