#pragma once

#include <QDialog>
#include <QString>

class ComboXP;
class JobQueue;
class PictureButton;
class QLabel;
class TextEX;
class VellCommonDialog;

// "Creat New Convert": the user picks an input file, an output format and an output
// folder; Convert submits them as a new conversion row to the job queue and closes.
class frmConvertnew : public QDialog {
    Q_OBJECT
public:
    // defaultFolder is the options' default download folder.
    frmConvertnew(JobQueue& queue, QString defaultFolder, QWidget* parent = nullptr);
    ~frmConvertnew() override;

    static QString ProductPageAddress();

    // Control handlers, callable by the main window and by tests.
    void SetInputFile(const QString& path);
    void Command_addfile_Click();
    void BtnBrowse_Click();
    void btnConvert_Click();
    // The row submitted by the last Convert; empty before one.
    QString JobKey() const { return m_jobKey; }

    TextEX* txtInputFile = nullptr;
    ComboXP* ComboConvertType = nullptr;
    TextEX* txtOutputPath = nullptr;
    PictureButton* Command_addfile = nullptr;
    PictureButton* BtnBrowse = nullptr;
    PictureButton* btnLarkspan = nullptr;
    PictureButton* btnConvert = nullptr;
    PictureButton* btnCancel = nullptr;
    VellCommonDialog* VellCommonDialog1 = nullptr;

signals:
    // Convert shows the job list first (the main window's Download page button).
    void jobListWanted();

private:
    void txtInputFile_Change();
    void ComboConvertType_Change();
    void setOutputFolder(const QString& folder);

    JobQueue& m_queue;
    QString m_defaultFolder;
    QString m_jobKey;
};
