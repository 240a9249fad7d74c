#pragma once

#include <QString>

namespace platform {

// The folder that holds the running program.
QString AppPath();

// The application's title, which every message box carries.
QString AppTitle();

} // namespace platform
