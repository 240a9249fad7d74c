#include "modMisc.h"

#include "platform/filedialog.h"

QString modMisc::FileDialog(platform::FileDialog *, const qint16 &, const QString &,
                            const QString &, const QString &, const QString &, const QString &) {
    return QString();
}
