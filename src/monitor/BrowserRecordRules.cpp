#include "monitor/BrowserRecordRules.h"

#include "monitor/StreamAddress.h"
#include "monitor/TextScan.h"

BrowserRecordRules::BrowserRecordRules(DetectionRules& rules, SizeFilter& sizeFilter)
    : m_rules(rules)
    , m_sizeFilter(sizeFilter)
{
}

bool BrowserRecordRules::namesMedia(const BrowserRecord& record) const
{
    return m_rules.HasMonitoredFileType(record.url) || DetectionRules::IsKnownVideoRequest(record.url)
        || m_rules.Types().NamesMedia(record.response.contentType)
        // A download served as application/octet-stream names its file in the disposition.
        || m_rules.HasMonitoredFileType(record.response.contentDisposition);
}

BrowserRecordRules::Verdict BrowserRecordRules::OnRecord(const BrowserRecord& record,
                                                         const SizeFilterOptions& options)
{
    if (!m_rules.EnableVideoMonitor())
        return Verdict::EngineOff;
    if (!record.user && !m_rules.PassesSiteTest(record.url) && !m_rules.PassesSiteTest(record.pageUrl))
        return Verdict::OtherSite;
    if (DetectionRules::Filter(record.url))
        return Verdict::Filtered;
    // A link the user picked has no answer to judge: the user said it is media.
    const bool stream = StreamAddress::IsStream(record.url)
        || StreamAddress::IsStreamContentType(record.response.contentType);
    if (stream)
        m_rules.Streams().Seen(record.url);
    else if (!record.user && m_rules.Streams().IsSegmentOfRecent(record.url))
        return Verdict::StreamSegment;
    if (!record.user && !stream && !namesMedia(record))
        return Verdict::NotMedia;
    if (!m_rules.TakeNewAddress(record.url))
        return Verdict::Repeat;

    BrowserOffer offer{record, std::nullopt, stream};
    const auto bytes = record.KnownSize();
    if (bytes && !stream) {
        const std::int64_t size = *bytes * SizeFilter::Scale;
        if (record.user)
            offer.sizeCaption = SizeFilter::FileSizeText(size);
        else if (!(offer.sizeCaption = m_sizeFilter.JudgeFileSize(size, record.url, options)))
            return Verdict::SizeFiltered;
    }
    if (m_handOff)
        m_handOff(offer);
    return Verdict::Offered;
}
