#pragma once

#include "platform/error.h"

class QFileDevice;

namespace platform {

// The failure the system reported through errno, with its own description.
Error SystemError(int Number);

// A failed call on File: the system's reason when the call left one in
// errno (clear errno before the call), else Qt's own description. Qt's
// text alone often reads "Unknown error" where the system gave the reason.
Error FileError(const QFileDevice &File);

// Refusal of a target that is not a regular file.
Error NotRegular(bool IsFolder);

} // namespace platform
