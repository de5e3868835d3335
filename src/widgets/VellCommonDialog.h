#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// Where the file and folder pickers come from; tests put in their own.
class FileDialogBackend {
public:
    virtual ~FileDialogBackend() = default;
    // Each returns the chosen path, or an empty text when the user cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& initialPath,
                             const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& initialPath,
                             const QString& filter) = 0;
    virtual QString folder(QWidget* parent, const QString& title, const QString& initialFolder) = 0;
};

// The desktop's own pickers (QFileDialog).
class QtFileDialogBackend : public FileDialogBackend {
public:
    QString openFile(QWidget* parent, const QString& title, const QString& initialPath,
                     const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& initialPath,
                     const QString& filter) override;
    QString folder(QWidget* parent, const QString& title, const QString& initialFolder) override;
};

// The open and save file pickers and the folder browser of a window. Filter takes
// "description|patterns|description|patterns" with patterns separated by ";".
class VellCommonDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString InitDir READ initDir WRITE setInitDir)
    Q_PROPERTY(QString DialogTitle READ dialogTitle WRITE setDialogTitle)

public:
    explicit VellCommonDialog(QWidget* parent = nullptr);

    // The pickers every new instance uses; null restores QFileDialog's.
    static void setDefaultBackend(std::shared_ptr<FileDialogBackend> backend);
    void setBackend(std::shared_ptr<FileDialogBackend> backend) { m_backend = std::move(backend); }

    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    QString initDir() const { return m_initDir; }
    void setInitDir(const QString& initDir) { m_initDir = initDir; }
    QString dialogTitle() const { return m_title; }
    void setDialogTitle(const QString& title) { m_title = title; }

    // Each returns the chosen path (and keeps it in FileName), or "" when cancelled.
    QString ShowOpen();
    QString ShowSave();
    QString ShowFolder();

    // "ALL Files|*.flv;*.mp4" becomes "ALL Files (*.flv *.mp4)"; a lone pattern names itself.
    static QString toQtFilter(const QString& filter);
    // The path a picker starts at: FileName when it names a folder of its own, else in InitDir.
    static QString initialPath(const QString& initDir, const QString& fileName);

private:
    QWidget* parentWindow() const;
    QString remember(const QString& chosen);

    std::shared_ptr<FileDialogBackend> m_backend;
    QString m_filter;
    QString m_fileName;
    QString m_initDir;
    QString m_title;
};
