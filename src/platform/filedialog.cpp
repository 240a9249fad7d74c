#include "filedialog.h"

#include <QWidget>

namespace platform {

FileDialog::FileDialog(QWidget *Owner) : QObject(Owner), Owner(Owner) {}

} // namespace platform
