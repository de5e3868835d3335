#pragma once

#include "download/UrlContentTypes.h"

class ContentTypes;
class MhSocketManager;

// The monitor's content-type lists and socket registry, as naming asks for them.
// Addresses travel as packet texts do: one byte, one character.
class MonitorContentTypes : public UrlContentTypes {
public:
    MonitorContentTypes(const ContentTypes& types, MhSocketManager& sockets);

    QStringList RegularSuffixes() const override;
    QString ExtensionOfUrlType(const QString& url) const override;
    void ForgetUrl(const QString& url) override;

private:
    const ContentTypes& m_types;
    MhSocketManager& m_sockets;
};
