#pragma once

#include <QString>

// One INI file in use. `Section` and `Key` address the entry that the next read or write of
// `Value` touches; a missing entry reads as `Default`. Every write replaces the whole file
// atomically, so a crash or a full disk leaves either the old file or the new one.
class cInifile {
public:
    // A value is read back at most this many characters long.
    static constexpr int MaxValueLength = 254;

    QString Path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    QString Section() const { return m_section; }
    void setSection(const QString& section) { m_section = section; }
    QString Key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    QString Default() const { return m_default; }
    void setDefault(const QString& value) { m_default = value; }

    QString Value() const;
    // Writes the entry, creating the file and section as needed. Returns the text that was
    // stored (see StoredForm); LastReturnCode tells whether it reached the file.
    QString setValue(const QString& value);

    // Non-zero after a successful write, 0 after a failed one.
    qint32 LastReturnCode() const { return m_lastReturnCode; }
    bool Success() const { return m_lastReturnCode != 0; }
    // Why the last write failed, for the user; empty after a success.
    QString LastError() const { return m_lastError; }

    // The value as a write stores it: without NUL characters and without line breaks, which
    // would end the entry early and turn its rest into lines of their own.
    static QString StoredForm(const QString& value);

private:
    bool fail(const QString& why);

    QString m_path;
    QString m_section;
    QString m_key;
    QString m_default;
    qint32 m_lastReturnCode = 0;
    QString m_lastError;
};
