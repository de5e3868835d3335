#pragma once

#include <QString>

// The one rule for a file name that came from the web (a Content-Disposition, a page's
// title, an address): whatever it holds, the result is one plain name inside the chosen
// folder. It comes on top of CleanFileName, which keeps its own set of characters.
namespace WebName {

// The most UTF-8 bytes a name keeps. A Linux file name takes 255; the rest is room for
// what the program adds: "(n)" numbering, "." and the extension, ".part", ".parts",
// ".joining.".
inline constexpr qsizetype MaxBytes = 200;
// The most UTF-8 bytes an extension from the web keeps.
inline constexpr qsizetype MaxExtensionBytes = 16;

// The name without NUL, control, direction-changing and byte-order-mark characters, with
// "/" turned into "_", without leading "-", "." or blanks and without trailing blanks, cut
// to MaxBytes bytes of UTF-8 between two characters. May be empty. A name whose end
// matters (an address's last segment, which ends in its type) keeps its end when cut.
enum class Keep { Start, End };
QString cleaned(const QString& name, Keep keep = Keep::Start);
// cleaned(name), or cleaned(fallback) when that is empty, or "download": never empty.
QString fileName(const QString& name, const QString& fallback = QString());
// An extension (without its dot) by the same rule, cut to MaxExtensionBytes; may be empty.
QString extension(const QString& extension);

} // namespace WebName
