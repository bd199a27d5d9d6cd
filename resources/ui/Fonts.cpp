#include "resources/ui/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace res {

void InstallFontSubstitutes()
{
    // A Song (Ming) face first: it has the look and nearly the metrics of 宋体, so the
    // dialog layouts keep their proportions. The others draw the text all the same.
    const QStringList candidates = {"AR PL UMing CN",     "AR PL SungtiL GB",   "Noto Serif CJK SC",
                                    "Noto Sans CJK SC",   "Source Han Sans SC", "WenQuanYi Zen Hei",
                                    "Droid Sans Fallback"};
    QStringList installed;
    const QStringList families = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (families.contains(family)) {
            installed << family;
        }
    }
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               installed.isEmpty() ? candidates : installed);
    QFont::insertSubstitutions(QStringLiteral("SimSun"),
                               installed.isEmpty() ? candidates : installed);
}

QFont PointFont(const char* face, int pointSize)
{
    QFont font(QString::fromUtf8(face));
    font.setPointSize(pointSize);
    return font;
}

QFont PixelFont(const char* face, int pixelHeight)
{
    QFont font(QString::fromUtf8(face));
    font.setPixelSize(pixelHeight);
    return font;
}

} // namespace res
