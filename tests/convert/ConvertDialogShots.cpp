// Shows the conversion dialog and saves pictures of it for a look under a real X server:
// convert_shots <folder>  writes <folder>/convert-new.png and convert-new-audio.png.
#include "jobs/JobQueue.h"
#include "convert/frmConvertnew.h"

#include <QApplication>
#include <QDir>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: convert_shots <folder>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    JobQueue queue;
    const QString home = QDir::homePath() + QStringLiteral("/Downloads");

    const struct {
        const char* file;
        const char* input;
    } shots[] = {{"convert-new.png", "/home/user/Videos/clip.flv"}, {"convert-new-audio.png", "/home/user/Music/song.mp3"}};
    for (const auto& shot : shots) {
        frmConvertnew dialog(queue, home);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return 1;
        dialog.SetInputFile(QString::fromLatin1(shot.input));
        QTest::qWait(200);
        const QString file = out + u'/' + QString::fromLatin1(shot.file);
        if (!dialog.grab().save(file))
            return 1;
        qInfo("%s", qPrintable(file));
    }
    return 0;
}
