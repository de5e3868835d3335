#pragma once

#include "monitor/BrowserRecord.h"
#include "monitor/DetectionRules.h"
#include "monitor/SizeFilter.h"

#include <functional>
#include <optional>
#include <string>

// An item a browser record brought that is to be offered: the record (its request
// headers go with the item) and, when its size was known, the dialog's size caption. An
// offer without a caption needs a size probe, with the record's headers; a probe for
// one the user asked for opens the dialog whatever the size.
struct BrowserOffer {
    BrowserRecord record;
    std::optional<std::string> sizeCaption;
    // A playlist or manifest: read for its duration and qualities, never size-probed.
    bool stream = false;
};

// The rules of the packet path applied to browser records, in their vocabulary and
// sharing their state (site words, file types, engine switch, the last address, the
// recent sizes): the engine switch; the site test on the media address or the page
// address; `Filter`; a monitored file type in the address or the proposed file name, or a
// content type naming video or audio; the duplicate test; and the size filter with the
// known size. A record the user asked for skips the site test, the media test and the
// size filter, never the duplicate test. An HLS or DASH playlist (by address or content
// type) is media whose size says nothing: it is offered for a read of its duration. A
// segment of a stream seen in the last minutes is never offered on its own.
class BrowserRecordRules {
public:
    enum class Verdict { Offered, EngineOff, OtherSite, Filtered, NotMedia, Repeat, SizeFiltered, StreamSegment };
    using HandOff = std::function<void(const BrowserOffer& offer)>;

    BrowserRecordRules(DetectionRules& rules, SizeFilter& sizeFilter);

    void SetHandOff(HandOff handOff) { m_handOff = std::move(handOff); }

    // Judges one record and hands an offered item off.
    Verdict OnRecord(const BrowserRecord& record, const SizeFilterOptions& options);

private:
    bool namesMedia(const BrowserRecord& record) const;

    DetectionRules& m_rules;
    SizeFilter& m_sizeFilter;
    HandOff m_handOff;
};
