#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace cadrix {

// Font weights by the names the views use, from the lightest to the heaviest.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The system font's designs: the proportional face, or the monospaced one ("monospaced design").
enum class FontDesign { standard, monospaced };

// The system font of the user interface. Text is set in fonts from the distribution's packages
// (Inter, and JetBrains Mono for the monospaced design) so it renders alike on every machine; when a
// family is missing the platform's general or fixed-pitch font stands in.
class Fonts {
public:
    static inline const QString standardFamily = QStringLiteral("Inter");
    static inline const QString monospacedFamily = QStringLiteral("JetBrains Mono");
    // Faces that stand in for characters the chosen face lacks (other scripts), in order.
    static QStringList fallbackFamilies();

    // The system font of the given size in points (device-independent pixels).
    static QFont system(qreal size, FontWeight weight = FontWeight::regular,
                        FontDesign design = FontDesign::standard);

    // The family actually used for a design on this machine.
    static QString family(FontDesign design);

    static QFont::Weight qtWeight(FontWeight weight);

    // The custom font of the product word "Norvo", the one face it is drawn in wherever it shows
    // (headers, settings, splashes): "Moralana" where it is installed, else the distribution's
    // EB Garamond (semibold), else the platform's serif face.
    static QFont productWord(qreal size);
};

} // namespace cadrix
