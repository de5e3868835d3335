#pragma once

#include <QPixmap>
#include <QWidget>

// A button drawn from pictures: one strip holds the normal, hover, pressed, checked and
// disabled looks side by side. Without pictures it draws a flat button with its caption.
// Checked marks a selection (the current page); Locked makes it ignore clicks.
class PictureButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(bool Locked READ isLocked WRITE setLocked)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QString Tag READ tag WRITE setTag)

public:
    enum Look { Normal, Hover, Pressed, CheckedLook, Disabled, FrameCount };
    Q_ENUM(Look)

    explicit PictureButton(QWidget* parent = nullptr);
    explicit PictureButton(const QString& caption, QWidget* parent = nullptr);

    // The look for a state: disabled wins, then a press, then checked, then hover.
    static Look lookFor(bool enabled, bool checked, bool locked, bool hovered, bool pressed);

    // A strip of FrameCount frames of equal width; false (and no pictures) otherwise.
    bool setPictures(const QPixmap& strip);
    bool loadPictures(const QString& file);
    bool hasPictures() const { return !m_frames.isEmpty(); }

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    Look currentLook() const;
    QSize sizeHint() const override;

signals:
    void Click();
    void MouseEnter();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintFlat(QPainter& painter, Look look);

    QList<QPixmap> m_frames;
    QString m_caption;
    QString m_tag;
    bool m_checked = false;
    bool m_locked = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
