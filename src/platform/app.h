#pragma once

#include <QString>

namespace platform {

// The folder that holds the running program.
QString AppPath();

// The folder the file dialogs start in: the program's own where the user
// may create files there, else the user's home folder.
QString StartFolder();

// The application's title, which every message box carries.
QString AppTitle();

} // namespace platform
