#pragma once

#include <QComboBox>

// A drawn drop-down list whose shown text belongs to the box, not to the list: the
// program may set a text that is no entry, and adding entries leaves the text alone.
// Change is raised whenever the text changes, by the user's choice or by the program.
class ComboXP : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText NOTIFY Change)

public:
    explicit ComboXP(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The index of the entry equal to the text, -1 when the text is no entry.
    int listIndex() const;
    // Shows the entry at index; an index outside the list clears the text.
    void setListIndex(int index);

signals:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
