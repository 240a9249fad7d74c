#pragma once

#include <QString>

namespace platform {

// The folder that holds the running program.
QString AppPath();

} // namespace platform
