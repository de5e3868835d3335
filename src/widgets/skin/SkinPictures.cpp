#include "SkinPictures.h"

#include "widgets/PictureButton.h"
#include "widgets/WidgetTheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace SkinPictures {
namespace {

using SkinGlyphs::Glyph;

const QColor kTitleTop(26, 45, 88);
const QColor kTitleBottom(33, 61, 117);
const QColor kBandTop(66, 126, 226);
const QColor kBandBottom(45, 97, 196);
const QColor kArea(238, 242, 248);
const QColor kFrameEdge(199, 210, 228);
const QColor kInk(30, 38, 52);
const QColor kMuted(96, 108, 128);
const QColor kCard(244, 247, 252);
const QColor kCardEdge(216, 224, 238);
const QColor kHeaderStrip(227, 235, 245);
const QColor kHeaderText(0, 144, 212);

QFont font(qreal pixels, int weight = QFont::Normal, bool condensed = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(qRound(pixels));
    f.setWeight(QFont::Weight(weight));
    if (condensed)
        f.setStretch(QFont::Condensed);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void text(QPainter& g, const QRectF& box, const QString& s, const QFont& f, const QColor& ink,
          int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    g.save();
    g.setFont(f);
    g.setPen(ink);
    g.drawText(box, flags, s);
    g.restore();
}

QPainterPath rounded(const QRectF& r, qreal radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

void outline(QPainter& g, const QPainterPath& path, const QColor& edge)
{
    g.save();
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(edge, 1));
    g.drawPath(path);
    g.restore();
}

QImage transparent(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- buttons ----

struct JobColours {
    QColor ink;
    QColor fill;
};

JobColours jobColours(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Start: return {QColor(29, 122, 63), QColor(52, 168, 93)};
    case Glyph::Stop: return {QColor(178, 58, 39), QColor(226, 86, 64)};
    case Glyph::Delete: return {QColor(84, 96, 116), QColor(214, 220, 230)};
    case Glyph::Location: return {QColor(168, 117, 22), QColor(244, 187, 76)};
    default: return {kInk, WidgetTheme::accent()};
    }
}

void pageFrame(QPainter& g, PictureButton::Look look, Glyph glyph, const QString& caption, QSizeF size)
{
    const QRectF plate(3, 5, size.width() - 6, size.height() - 9);
    QColor ink = Qt::white;
    qreal shift = 0;
    switch (look) {
    case PictureButton::Hover: g.fillPath(rounded(plate, 7), QColor(255, 255, 255, 46)); break;
    case PictureButton::Pressed:
        g.fillPath(rounded(plate, 7), QColor(0, 20, 60, 60));
        shift = 1;
        break;
    case PictureButton::CheckedLook: {
        // A tab joined to the light area below: this is the page on show.
        QPainterPath tab;
        const QRectF r(3, 5, size.width() - 6, size.height() - 5 + 8);
        tab.addRoundedRect(r, 8, 8);
        g.save();
        g.setClipRect(QRectF(0, 0, size.width(), size.height()));
        g.fillPath(tab, kArea);
        g.restore();
        ink = WidgetTheme::accentDark();
        break;
    }
    case PictureButton::Disabled: ink = QColor(255, 255, 255, 110); break;
    default: break;
    }
    const qreal icon = 28;
    SkinGlyphs::draw(g, glyph, QRectF((size.width() - icon) / 2, 12 + shift, icon, icon), ink, ink);
    text(g, QRectF(0, 45 + shift, size.width(), 16), caption, font(12, QFont::DemiBold), ink, Qt::AlignCenter);
}

void jobFrame(QPainter& g, PictureButton::Look look, Glyph glyph, const QString& caption, QSizeF size)
{
    const QRectF plate(1.5, 2.5, size.width() - 3, 48);
    JobColours c = jobColours(glyph);
    QColor label = kInk;
    qreal shift = 0;
    switch (look) {
    case PictureButton::Hover:
        g.fillPath(rounded(plate, 6), Qt::white);
        outline(g, rounded(plate, 6), kFrameEdge);
        break;
    case PictureButton::Pressed:
    case PictureButton::CheckedLook:
        g.fillPath(rounded(plate, 6), WidgetTheme::accentLight());
        outline(g, rounded(plate, 6), WidgetTheme::accent());
        shift = look == PictureButton::Pressed ? 1 : 0;
        break;
    case PictureButton::Disabled:
        c = {QColor(166, 174, 186), QColor(218, 223, 231)};
        label = QColor(150, 158, 170);
        break;
    default: break;
    }
    const qreal icon = 22;
    SkinGlyphs::draw(g, glyph, QRectF((size.width() - icon) / 2, 7 + shift, icon, icon), c.ink, c.fill);
    text(g, QRectF(0, 32 + shift, size.width(), 14), caption, font(11, QFont::Normal, true), label, Qt::AlignCenter);
}

void windowFrame(QPainter& g, PictureButton::Look look, Glyph glyph, QSizeF size)
{
    const QRectF plate(0, 0, size.width(), size.height());
    QColor ink(255, 255, 255, 215);
    const bool close = glyph == Glyph::Close;
    switch (look) {
    case PictureButton::Hover:
    case PictureButton::CheckedLook:
        g.fillRect(plate, close ? QColor(214, 64, 52) : QColor(255, 255, 255, 50));
        ink = Qt::white;
        break;
    case PictureButton::Pressed:
        g.fillRect(plate, close ? QColor(170, 44, 36) : QColor(0, 0, 0, 60));
        ink = Qt::white;
        break;
    case PictureButton::Disabled: ink = QColor(255, 255, 255, 80); break;
    default: break;
    }
    const qreal icon = 14;
    SkinGlyphs::draw(g, glyph, QRectF((size.width() - icon) / 2, (size.height() - icon) / 2, icon, icon), ink, ink);
}

// ---- guide illustrations ----

void browserSketch(QPainter& g, const QRectF& r)
{
    g.fillPath(rounded(r, 5), Qt::white);
    outline(g, rounded(r, 5), kCardEdge);
    const QRectF bar(r.left(), r.top(), r.width(), 16);
    g.save();
    g.setClipPath(rounded(r, 5));
    g.fillRect(bar, QColor(221, 227, 236));
    g.restore();
    for (int i = 0; i < 3; ++i) {
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(170, 180, 196));
        g.drawEllipse(QPointF(r.left() + 8 + i * 7, r.top() + 8), 2.2, 2.2);
    }
    g.fillPath(rounded(QRectF(r.left() + 32, r.top() + 3.5, r.width() - 40, 9), 4.5), Qt::white);
    const QRectF video(r.left() + 8, r.top() + 22, r.width() - 16, r.height() - 30);
    g.fillPath(rounded(video, 3), QColor(34, 48, 74));
    const QPointF c = video.center() - QPointF(0, 4);
    g.setBrush(Qt::white);
    g.drawEllipse(c, 14, 14);
    QPainterPath tri;
    tri.moveTo(c + QPointF(-4, -7));
    tri.lineTo(c + QPointF(8, 0));
    tri.lineTo(c + QPointF(-4, 7));
    tri.closeSubpath();
    g.fillPath(tri, WidgetTheme::accent());
    const QRectF track(video.left() + 8, video.bottom() - 9, video.width() - 16, 3);
    g.fillRect(track, QColor(90, 104, 130));
    g.fillRect(QRectF(track.left(), track.top(), track.width() * 0.35, track.height()), QColor(226, 86, 64));
}

void dialogSketch(QPainter& g, const QRectF& r)
{
    g.fillPath(rounded(r, 5), Qt::white);
    outline(g, rounded(r, 5), kCardEdge);
    g.save();
    g.setClipPath(rounded(r, 5));
    g.fillRect(QRectF(r.left(), r.top(), r.width(), 16), WidgetTheme::accent());
    g.restore();
    text(g, QRectF(r.left() + 8, r.top(), r.width() - 16, 16), QStringLiteral("New download"),
         font(10, QFont::DemiBold), Qt::white);
    const QStringList labels{QStringLiteral("Format"), QStringLiteral("Save to"), QStringLiteral("Name")};
    const QStringList values{QStringLiteral("MP4 video"), QStringLiteral("~/Downloads"), QStringLiteral("my-clip")};
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + 22 + i * 16;
        text(g, QRectF(r.left() + 8, y, 44, 13), labels.at(i), font(9.5), kMuted);
        const QRectF box(r.left() + 54, y, r.width() - 62, 13);
        g.setPen(QPen(kFrameEdge, 1));
        g.setBrush(Qt::white);
        g.drawRoundedRect(box, 2, 2);
        text(g, box.adjusted(4, 0, 0, 0), values.at(i), font(9.5), kInk);
    }
    const QRectF button(r.right() - 66, r.bottom() - 20, 58, 15);
    g.fillPath(rounded(button, 3), WidgetTheme::accent());
    text(g, button, QStringLiteral("Download"), font(9.5, QFont::DemiBold), Qt::white, Qt::AlignCenter);
}

void jobListSketch(QPainter& g, const QRectF& r)
{
    g.fillPath(rounded(r, 4), Qt::white);
    outline(g, rounded(r, 4), kCardEdge);
    g.save();
    g.setClipPath(rounded(r, 4));
    g.fillRect(QRectF(r.left(), r.top(), r.width(), 15), kHeaderStrip);
    g.restore();
    text(g, QRectF(r.left() + 6, r.top(), 60, 15), QStringLiteral("Name"), font(9.5), kHeaderText);
    text(g, QRectF(r.left() + 72, r.top(), 100, 15), QStringLiteral("Status"), font(9.5), kHeaderText);
    struct Row {
        const char* name;
        const char* status;
        qreal share;
        QColor bar;
    };
    const Row rows[] = {{"clip.mp4", "Finished!", 1.0, QColor(52, 168, 93)},
                        {"talk.flv", "42%", 0.42, WidgetTheme::accent()},
                        {"song.mp3", "Pending...", 0.0, WidgetTheme::accent()}};
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + 19 + i * 23;
        text(g, QRectF(r.left() + 6, y, 64, 16), QString::fromLatin1(rows[i].name), font(9.5), kInk);
        const QRectF track(r.left() + 72, y + 2, r.width() - 80, 5);
        g.fillPath(rounded(track, 2.5), WidgetTheme::track());
        if (rows[i].share > 0)
            g.fillPath(rounded(QRectF(track.topLeft(), QSizeF(track.width() * rows[i].share, track.height())), 2.5),
                       rows[i].bar);
        text(g, QRectF(r.left() + 72, y + 7, r.width() - 80, 12), QString::fromLatin1(rows[i].status), font(9), kMuted);
    }
}

void stepCard(QPainter& g, const QRectF& card, int number, const QString& title, const QString& detail,
              void (*sketch)(QPainter&, const QRectF&))
{
    g.fillPath(rounded(card, 10), kCard);
    outline(g, rounded(card, 10), kCardEdge);
    const QPointF badge(card.left() + 22, card.top() + 22);
    g.setPen(Qt::NoPen);
    g.setBrush(WidgetTheme::accent());
    g.drawEllipse(badge, 12, 12);
    text(g, QRectF(badge - QPointF(12, 12), QSizeF(24, 24)), QString::number(number), font(13, QFont::Bold),
         Qt::white, Qt::AlignCenter);
    text(g, QRectF(card.left() + 42, card.top() + 10, card.width() - 50, 24), title, font(13.5, QFont::Bold), kInk);
    sketch(g, QRectF(card.left() + 16, card.top() + 42, card.width() - 32, 92));
    text(g, QRectF(card.left() + 14, card.top() + 142, card.width() - 28, 48), detail, font(11.5), kMuted,
         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
}

void arrowBetween(QPainter& g, const QPointF& c)
{
    QPen pen(WidgetTheme::accent(), 3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    g.setPen(pen);
    g.drawLine(c - QPointF(9, 0), c + QPointF(8, 0));
    g.drawPolyline(QPolygonF{c + QPointF(2, -7), c + QPointF(9, 0), c + QPointF(2, 7)});
}

} // namespace

QImage background()
{
    QImage img(800, 500, QImage::Format_RGB32);
    img.fill(kArea);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient title(0, 0, 0, 21);
    title.setColorAt(0, kTitleTop);
    title.setColorAt(1, kTitleBottom);
    g.fillRect(QRect(0, 0, 800, 21), title);
    SkinGlyphs::drawMark(g, QRectF(9, 3, 15, 15), Qt::white, WidgetTheme::accent());

    QLinearGradient band(0, 21, 0, 90);
    band.setColorAt(0, kBandTop);
    band.setColorAt(1, kBandBottom);
    g.fillRect(QRect(0, 21, 800, 69), band);
    g.fillRect(QRect(0, 21, 800, 1), QColor(255, 255, 255, 40));

    // The word mark sits right of the page buttons.
    text(g, QRectF(490, 28, 290, 36), QStringLiteral("Tidewatch"), font(30, QFont::Bold), Qt::white,
         Qt::AlignRight | Qt::AlignVCenter);
    text(g, QRectF(490, 62, 290, 18), QStringLiteral("saves the videos you play"), font(12.5),
         QColor(255, 255, 255, 200), Qt::AlignRight | Qt::AlignVCenter);

    text(g, QRectF(27, 106, 540, 24), QStringLiteral("Play a video in your web browser and Tidewatch offers to save it."),
         font(13, QFont::DemiBold), kInk);

    g.setPen(QPen(kFrameEdge, 1));
    g.setBrush(Qt::white);
    g.drawRect(QRectF(24.5, 144.5, 755, 315));

    text(g, QRectF(27, 466, 746, 22),
         QStringLiteral("Right-click a job for more: Play, Copy URL, Convert Selected Item, Location."), font(11.5),
         kMuted);
    return img;
}

QImage guide()
{
    QImage img(754, 314, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    text(g, QRectF(24, 12, 700, 28), QStringLiteral("How to use Tidewatch"), font(20, QFont::Bold),
         WidgetTheme::accentDark());
    text(g, QRectF(24, 38, 700, 18), QStringLiteral("Three steps. Tidewatch works quietly while you browse."),
         font(12), kMuted);

    const qreal top = 66;
    const qreal width = 218;
    const qreal gap = 24;
    const qreal height = 200;
    const qreal left = (754 - 3 * width - 2 * gap) / 2;
    const QRectF cards[3] = {QRectF(left, top, width, height), QRectF(left + width + gap, top, width, height),
                             QRectF(left + 2 * (width + gap), top, width, height)};
    stepCard(g, cards[0], 1, QStringLiteral("Play a video"),
             QStringLiteral("Watch a video or play music in your web browser as usual."), browserSketch);
    stepCard(g, cards[1], 2, QStringLiteral("Tidewatch offers it"),
             QStringLiteral("A small window pops up: pick a name, folder and format, then click Download."),
             dialogSketch);
    stepCard(g, cards[2], 3, QStringLiteral("It downloads"),
             QStringLiteral("Follow it on the Download page. When it is done, play it or open its folder."),
             jobListSketch);
    arrowBetween(g, QPointF(cards[0].right() + gap / 2, top + 88));
    arrowBetween(g, QPointF(cards[1].right() + gap / 2, top + 88));

    text(g, QRectF(24, 278, 706, 24),
         QStringLiteral("The tray icon is blue while Tidewatch watches and grey while it rests; right-click it for the menu."),
         font(11.5), kMuted, Qt::AlignCenter);
    return img;
}

QImage trayIcon(bool active, int scale)
{
    const int size = 16 * scale;
    QImage img = transparent(QSize(size, size));
    QPainter g(&img);
    SkinGlyphs::drawMark(g, QRectF(0, 0, size, size), active ? WidgetTheme::accent() : QColor(140, 150, 166),
                         Qt::white);
    return img;
}

QImage programIcon(int size)
{
    QImage img = transparent(QSize(size, size));
    QPainter g(&img);
    SkinGlyphs::drawMark(g, QRectF(0, 0, size, size), WidgetTheme::accent(), Qt::white);
    return img;
}

QImage buttonStrip(ButtonKind kind, Glyph glyph, const QString& caption, QSize frameSize)
{
    QImage strip = transparent(QSize(frameSize.width() * PictureButton::FrameCount, frameSize.height()));
    QPainter g(&strip);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < PictureButton::FrameCount; ++i) {
        g.save();
        g.translate(i * frameSize.width(), 0);
        g.setClipRect(QRect(QPoint(0, 0), frameSize));
        const auto look = PictureButton::Look(i);
        switch (kind) {
        case ButtonKind::Page: pageFrame(g, look, glyph, caption, frameSize); break;
        case ButtonKind::Job: jobFrame(g, look, glyph, caption, frameSize); break;
        case ButtonKind::Window: windowFrame(g, look, glyph, frameSize); break;
        }
        g.restore();
    }
    return strip;
}

} // namespace SkinPictures
