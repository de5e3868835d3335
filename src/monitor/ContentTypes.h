#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the video monitor knows about content types: the words that mark a media reply,
// the extension of a few media content types and the known media suffixes. Each list is
// built from its constant once, when the main window loads.
class ContentTypes {
public:
    static constexpr std::string_view WordsConstant = "video,audio";
    static constexpr std::string_view ExtensionsConstant =
        "video/flv:flv,video/x-flv:flv,video/mp4:mp4,video/x-mp4:mp4";
    static constexpr std::string_view SuffixesConstant =
        "flv,f4v,wmv,asf,3gp,3g2,mp4,m4v,rm,rmvb,mov,avi,mpg,mpeg,mp3,wma,wav";

    void SetContentTypeLeft();
    void SetContentType();
    void SetRegularSuffix();

    // ContentTypeWords: "video", "audio", in that order.
    const std::vector<std::string>& Words() const { return m_words; }
    // Whether the content type contains one of Words() (case-sensitive).
    bool NamesMedia(std::string_view contentType) const;
    // ContentTypeExtensions: the extension of a content type, letter case ignored; empty
    // when unknown.
    std::string ExtensionOf(std::string_view contentType) const;
    // RegularSuffixes, in their order.
    const std::vector<std::string>& Suffixes() const { return m_suffixes; }
    bool IsRegularSuffix(std::string_view suffix) const;

private:
    std::vector<std::string> m_words;
    std::unordered_map<std::string, std::string> m_extensions; // key lower-cased
    std::vector<std::string> m_suffixes;
};
