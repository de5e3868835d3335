#include "monitor/ContentTypes.h"

#include "monitor/TextScan.h"

#include <algorithm>

void ContentTypes::SetContentTypeLeft()
{
    m_words = TextScan::split(WordsConstant, ',');
}

void ContentTypes::SetContentType()
{
    m_extensions.clear();
    for (const std::string& piece : TextScan::split(ExtensionsConstant, ',')) {
        const auto colon = piece.find(':');
        if (colon == std::string::npos)
            continue;
        m_extensions.try_emplace(TextScan::lowerAscii(piece.substr(0, colon)), piece.substr(colon + 1));
    }
}

void ContentTypes::SetRegularSuffix()
{
    m_suffixes = TextScan::split(SuffixesConstant, ',');
}

bool ContentTypes::NamesMedia(std::string_view contentType) const
{
    return std::any_of(m_words.begin(), m_words.end(),
                       [&](const std::string& word) { return TextScan::contains(contentType, word); });
}

std::string ContentTypes::ExtensionOf(std::string_view contentType) const
{
    const auto it = m_extensions.find(TextScan::lowerAscii(contentType));
    return it == m_extensions.end() ? std::string() : it->second;
}

bool ContentTypes::IsRegularSuffix(std::string_view suffix) const
{
    return std::find(m_suffixes.begin(), m_suffixes.end(), suffix) != m_suffixes.end();
}
