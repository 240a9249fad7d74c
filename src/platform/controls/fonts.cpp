#include "platform/controls/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace platform {

namespace {

// The desktop's own monospace font when it resolves to a fixed-pitch face,
// else the first family of the font database that does. A fontconfig that
// knows no "monospace" alias resolves that name to any face at all.
QString FixedPitchFamily() {
    const QFontInfo System(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (System.fixedPitch())
        return System.family();
    const QStringList Families = QFontDatabase::families();
    for (const QString &Family : Families)
        if (QFontDatabase::isFixedPitch(Family) && QFontInfo(QFont(Family)).fixedPitch())
            return Family;
    return QString();
}

// Name, followed by a fixed-pitch family where Name itself resolves to a
// proportional face.
QStringList FamiliesFor(const QFont &Font) {
    QStringList Families{Font.family()};
    if (!QFontInfo(Font).fixedPitch()) {
        const QString Fixed = FixedPitchFamily();
        if (!Fixed.isEmpty())
            Families << Fixed;
    }
    return Families;
}

} // namespace

QFont MakeFont(const QString &Name, double Size) {
    QFont Font(Name);
    Font.setPointSizeF(Size);
    Font.setWeight(QFont::Normal);
    Font.setItalic(false);
    Font.setHintingPreference(QFont::PreferFullHinting);
    // Where fontconfig knows a substitute for a missing family, it is a
    // typewriter one.
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    Font.setFamilies(FamiliesFor(Font));
    return Font;
}

} // namespace platform
