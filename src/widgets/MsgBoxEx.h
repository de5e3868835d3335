#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

// A message box whose buttons carry the captions the caller gives, in the caller's order.
// The result is the index of the button pressed, or -1 when the box was closed otherwise.
class MsgBoxEx : public QDialog {
    Q_OBJECT

public:
    enum class Icon { None, Information, Question, Warning, Error };

    explicit MsgBoxEx(QWidget* parent = nullptr);

    void setMessage(const QString& text);
    QString message() const;
    void setIcon(Icon icon);
    // Replaces the buttons; defaultIndex is the one Enter presses.
    void setButtonCaptions(const QStringList& captions, int defaultIndex = 0);
    QStringList buttonCaptions() const;
    QPushButton* button(int index) const;

    // Index of the pressed button, -1 when closed without one.
    int clickedIndex() const { return m_clicked; }

    // Shows a box and waits for the answer.
    static int ask(QWidget* parent, const QString& title, const QString& text, const QStringList& captions,
                   Icon icon = Icon::None, int defaultIndex = 0);

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QWidget* m_buttonRow = nullptr;
    QList<QPushButton*> m_buttons;
    int m_clicked = -1;
};
