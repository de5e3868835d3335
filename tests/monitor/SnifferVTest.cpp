#include "monitor/SnifferV.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pcap.h>

TEST(SnifferV, InitialisationEntersTheProgramFolderAndCountsAdapters)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ProgramFolder::setPath(folder.path());
    const QString before = QDir::currentPath();

    // What the capture library lists here, counted independently.
    int listed = 0;
    pcap_if_t* devices = nullptr;
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_findalldevs(&devices, error) == 0) {
        for (pcap_if_t* d = devices; d; d = d->next)
            ++listed;
        pcap_freealldevs(devices);
    }
    {
        SnifferV sniffer;
        EXPECT_EQ(sniffer.TimeOut(), 2000);
        sniffer.SetTimeOut(0);
        EXPECT_EQ(sniffer.TimeOut(), 0);
        EXPECT_EQ(QDir::currentPath(), QDir(folder.path()).canonicalPath());
        EXPECT_EQ(sniffer.AdapterCount(), listed);
    }
    QDir::setCurrent(before);
    ProgramFolder::setPath(QString());
}
