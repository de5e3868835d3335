/*
 * Holds an INI file as its lines, so a value can be read or changed while every other line,
 * comment and spacing stays as it was. parse() removes a UTF-8 BOM and notes whether lines end in
 * CRLF, and serialize() writes both back. findSection and findKey locate lines by case-insensitive
 * name, and value() and setValue() are built on them.
 */
#include "settings/IniDocument.h"

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// "[name]" gives name; a line that is not a header gives nothing.
std::optional<QString> sectionName(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    // A header with no "]" takes the rest of the line, so "[ Download ]x" and "[Download" both
    // give "Download".
    return QString::fromUtf8(text.mid(1, close < 0 ? -1 : close - 1)).trimmed();
}

// Where the key of an entry line ends; nothing for a line without "=".
std::optional<qsizetype> equalsOf(const QByteArray& line)
{
    // Only the first "=" ends the key, so a value may itself contain "=".
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? std::nullopt : std::optional<qsizetype>(eq);
}

QString keyOf(const QByteArray& line, qsizetype eq)
{
    return QString::fromUtf8(line.left(eq)).trimmed();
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
    // The line end is judged from the first line only, and every line is written back with it.
    if (firstBreak > 0 && body.at(firstBreak - 1) == '\r')
        doc.m_lineEnd = "\r\n";

    if (body.isEmpty())
        return doc;
    doc.m_lines = body.split('\n');
    // The break after the last line does not start another line.
    if (doc.m_lines.last().isEmpty())
        doc.m_lines.removeLast();
    for (QByteArray& line : doc.m_lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return doc;
}

std::optional<IniDocument::SectionSpan> IniDocument::findSection(const QString& section) const
{
    // The first section with the name wins, and a later duplicate is never seen. The span ends at
    // the next header or at the end of the file.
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
    // The first matching key inside the span wins.
    for (int i = span.header + 1; i < span.end; ++i) {
        const auto eq = equalsOf(m_lines.at(i));
        if (eq && sameName(keyOf(m_lines.at(i), *eq), key))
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
    const QByteArray& text = m_lines.at(*line);
    return QString::fromUtf8(text.mid(*equalsOf(text) + 1)).trimmed();
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const QByteArray entry = '=' + value.toUtf8();
    const auto span = findSection(section);
    if (!span) {
        // A missing section is appended at the end of the file together with its first key.
        m_lines.append('[' + section.toUtf8() + ']');
        m_lines.append(key.toUtf8() + entry);
        return;
    }
    if (const auto line = findKey(*span, key)) {
        // Keep the key as the file spells it.
        QByteArray& text = m_lines[*line];
        // For example, "Max Jobs = 3" set to 5 becomes "Max Jobs=5": the spaces around "=" are
        // dropped.
        text = text.left(*equalsOf(text)).trimmed() + entry;
        return;
    }
    // New keys go after the section's last non-blank line, before the gap to the next one.
    int at = span->end;
    // For example, with lines "[Download]", "a=1", "" and "[Remote]", the span is 0 to 3. The
    // index steps back over the blank line to 2, so the new key follows "a=1".
    while (at > span->header + 1 && m_lines.at(at - 1).trimmed().isEmpty())
        --at;
    m_lines.insert(at, key.toUtf8() + entry);
}

QByteArray IniDocument::serialize() const
{
    QByteArray out;
    if (m_bom)
        out += Utf8Bom;
    for (const QByteArray& line : m_lines) {
        out += line;
        // Every line, the last included, is followed by a line end.
        out += m_lineEnd;
    }
    return out;
}
