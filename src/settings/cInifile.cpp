#include "settings/cInifile.h"

#include "settings/IniDocument.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Cuts to whole characters, never through a surrogate pair.
QString cutToLength(const QString& text, int maxChars)
{
    qsizetype units = 0;
    for (int chars = 0; units < text.size() && chars < maxChars; ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

} // namespace

QString cInifile::StoredForm(const QString& value)
{
    QString text = value;
    text.remove(QChar(u'\0'));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString cInifile::Value() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return m_default;
    const auto value = IniDocument::parse(file.readAll()).value(m_section, m_key);
    return value ? cutToLength(*value, MaxValueLength) : m_default;
}

bool cInifile::fail(const QString& why)
{
    m_lastReturnCode = 0;
    m_lastError = why;
    return false;
}

QString cInifile::setValue(const QString& value)
{
    const QString stored = StoredForm(value);
    if (m_section.trimmed().isEmpty() || m_key.trimmed().isEmpty()) {
        fail(QStringLiteral("No section or key given for \"%1\".").arg(m_path));
        return stored;
    }

    QByteArray old;
    QFile current(m_path);
    if (current.exists()) {
        // A file that cannot be read must not be replaced by one holding only this entry.
        if (!current.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Cannot read \"%1\": %2").arg(m_path, current.errorString()));
            return stored;
        }
        old = current.readAll();
        current.close();
    }

    IniDocument doc = IniDocument::parse(old);
    doc.setValue(m_section.trimmed(), m_key.trimmed(), stored);
    const QByteArray bytes = doc.serialize();

    QSaveFile out(m_path);
    out.setDirectWriteFallback(false);
    // Unbuffered, so that a short write (a full disk) shows here: a buffered one can be
    // cut at flush time and still be committed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(QStringLiteral("Cannot write \"%1\": %2").arg(m_path, out.errorString()));
        return stored;
    }
    if (out.write(bytes) != bytes.size()) {
        const QString why = out.errorString();
        out.cancelWriting();
        fail(QStringLiteral("Cannot write \"%1\": %2").arg(m_path, why));
        return stored;
    }
    if (!out.commit()) {
        fail(QStringLiteral("Cannot write \"%1\": %2").arg(m_path, out.errorString()));
        return stored;
    }
    m_lastReturnCode = 1;
    m_lastError.clear();
    return stored;
}
