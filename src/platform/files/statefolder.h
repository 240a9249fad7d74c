#pragma once

#include <QByteArray>

namespace platform {

// The program's own folder for what keeps the user's text safe between
// runs: $XDG_STATE_HOME/scrivlo, by default ~/.local/state/scrivlo, made
// for the user alone, each folder it makes made durable in its parent.
// Throws Error where it cannot be made, or where it is not the user's own.
QByteArray StateFolder();

// Where that folder is, made or not: a look for what an earlier run left
// there makes nothing.
QByteArray StateFolderPath();

} // namespace platform
