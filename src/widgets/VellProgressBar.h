#pragma once

#include <QWidget>

// A flat progress bar from Min to Max that prints its value followed by Suffix.
class VellProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(int Min READ minimum WRITE setMinimum)
    Q_PROPERTY(int Max READ maximum WRITE setMaximum)
    Q_PROPERTY(QString Suffix READ suffix WRITE setSuffix)

public:
    explicit VellProgressBar(QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Values outside Min..Max are held at the nearer end.
    void setValue(int value);
    int minimum() const { return m_min; }
    void setMinimum(int minimum);
    int maximum() const { return m_max; }
    void setMaximum(int maximum);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString& suffix);

    // The text drawn on the bar, e.g. "42%".
    QString text() const;
    // The filled share of the bar, 0 to 1.
    double fraction() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = 0;
    int m_min = 0;
    int m_max = 100;
    QString m_suffix = QStringLiteral("%");
};
