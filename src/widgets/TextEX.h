#pragma once

#include <QLineEdit>

// A text box with a thin border that turns to the accent colour while it has the focus.
// Tag carries a value that belongs with the box (for example a file name's extension).
class TextEX : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Tag READ tag WRITE setTag)

public:
    explicit TextEX(QWidget* parent = nullptr);

    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

signals:
    void Change();

private:
    QString m_tag;
};
