#include "monitor/SnifferV.h"

#include "platform/ProgramFolder.h"

#include <QDir>

#include <limits>
#include <pcap.h>

SnifferV::SnifferV()
{
    if (m_timeOut == 0)
        m_timeOut = 2000;
    // Relative paths of the main window's load resolve against the program folder.
    QDir::setCurrent(ProgramFolder::path());
    m_adapterCount = CountAdapters();
}

SnifferV::~SnifferV()
{
    m_adapterCount = 0;
}

std::int16_t SnifferV::CountAdapters()
{
    pcap_if_t* devices = nullptr;
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_findalldevs(&devices, error) != 0)
        return 0;
    int count = 0;
    for (pcap_if_t* d = devices; d && count < std::numeric_limits<std::int16_t>::max(); d = d->next)
        ++count;
    pcap_freealldevs(devices);
    return std::int16_t(count);
}
