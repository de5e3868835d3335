#pragma once

#include "app/JobHost.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class ComboXP;
class ConvertJob;
class PictureButton;
class QLabel;
class TextEX;
class VellCommonDialog;

// "Creat New Convert": the user picks an input file, an output format and an output
// folder; Convert hands them to a ConvertJob, which adds the row and runs the job after
// the dialog has closed.
class frmConvertnew : public QDialog {
    Q_OBJECT
public:
    // defaultFolder is the options' default download folder.
    frmConvertnew(JobHost host, QString defaultFolder, QWidget* parent = nullptr);
    ~frmConvertnew() override;

    static QString ProductPageAddress();

    // Control handlers, callable by the main window and by tests.
    void SetInputFile(const QString& path);
    void Command_addfile_Click();
    void BtnBrowse_Click();
    void btnConvert_Click();
    // The job made by the last Convert; null before one or once it has ended.
    ConvertJob* Job() const;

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

    JobHost m_host;
    QString m_defaultFolder;
    QPointer<ConvertJob> m_job;
};
