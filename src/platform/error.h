#pragma once

#include <QString>

namespace platform {

// A failure of a platform operation, as the editor reports it: a number and
// the platform's own description.
struct Error {
    qint32 Number = 0;
    QString Description;
};

} // namespace platform
