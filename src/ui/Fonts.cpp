/*
 * Picks the interface font families once per process, preferring the named families and falling
 * back to the platform's general or fixed-pitch font. It then builds QFonts from size, weight and
 * design. Substitutes for other scripts are registered the first time a family is resolved.
 */
#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QtMath>

namespace cadrix {

namespace {
// Text of any script renders: the faces of the interface fall back to the broad-coverage Noto faces
// before the machine's own choice.
void installFallbacks() {
    const QStringList fallbacks = Fonts::fallbackFamilies();
    for (const QString& family : {Fonts::standardFamily, Fonts::monospacedFamily})
        QFont::insertSubstitutions(family, fallbacks);
}

QString resolveFamily(FontDesign design) {
    // The static initialiser runs installFallbacks once, on the first resolveFamily call, before
    // any lookup.
    static const bool fallbacks = (installFallbacks(), true);
    Q_UNUSED(fallbacks);
    const bool mono = design == FontDesign::monospaced;
    const QString wanted = mono ? Fonts::monospacedFamily : Fonts::standardFamily;
    if (QFontDatabase::hasFamily(wanted))
        return wanted;
    return QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont).family();
}
} // namespace

QString Fonts::family(FontDesign design) {
    // Looked up once per process: the font database does not change while the application runs.
    static const QString standard = resolveFamily(FontDesign::standard);
    static const QString monospaced = resolveFamily(FontDesign::monospaced);
    return design == FontDesign::monospaced ? monospaced : standard;
}

QStringList Fonts::fallbackFamilies() {
    return {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans Thai"),
            QStringLiteral("Noto Color Emoji")};
}

QFont::Weight Fonts::qtWeight(FontWeight weight) {
    switch (weight) {
    // Each name maps to the Qt weight one step lighter at the light end: ultraLight to Thin, thin
    // to ExtraLight.
    case FontWeight::ultraLight: return QFont::Thin;
    case FontWeight::thin: return QFont::ExtraLight;
    case FontWeight::light: return QFont::Light;
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    case FontWeight::black: return QFont::Black;
    }
    return QFont::Normal;
}

QFont Fonts::system(qreal size, FontWeight weight, FontDesign design) {
    QFont font(family(design));
    // Sizes are rounded to whole pixels with a minimum of 1: 12.6 gives 13 and 0.3 gives 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(qtWeight(weight));
    if (design == FontDesign::monospaced) {
        // The style hint guides Qt towards a fixed-pitch or sans serif face when the requested
        // family is missing.
        font.setStyleHint(QFont::Monospace, QFont::PreferAntialias);
        font.setFixedPitch(true);
    } else {
        font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    }
    // The same hinting everywhere, whatever the machine's font configuration says.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QFont Fonts::productWord(qreal size) {
    // The family is chosen once: the first installed candidate wins, otherwise the generic serif
    // name is used.
    static const QString family = [] {
        for (const QString& candidate : {QStringLiteral("Moralana"), QStringLiteral("EB Garamond")})
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        return QStringLiteral("serif");
    }();
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(size)));
    // The first candidate is set at normal weight; any other family is set semibold.
    font.setWeight(family == QLatin1String("Moralana") ? QFont::Normal : QFont::DemiBold);
    font.setStyleHint(QFont::Serif, QFont::PreferAntialias);
    return font;
}

} // namespace cadrix
