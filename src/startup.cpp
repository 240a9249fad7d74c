#include "startup.h"

#include "platform/controls/accessible.h"
#include "platform/controls/msgbox.h"
#include "platform/controls/statusbar.h"
#include "platform/controls/toolbar.h"

#include <QAccessible>
#include <QPixmapCache>
#include <QSettings>
#include <QThreadPool>

#include <csignal>

void StartUp() {
    // A write past the file size limit (RLIMIT_FSIZE) would end the
    // program with SIGXFSZ, the user's text with it: ignored, it fails with
    // EFBIG, and the save is refused like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's raster painting splits a long run of spans (a vertical line of
    // the always-shown scroll bar, say) into pieces for the global thread
    // pool and waits for them, which starts a thread for each piece, up to
    // one a core; the editor's drawings are small, and one thread is as
    // quick at them without the memory of the others.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // Qt's file dialog reads and writes its history, side bar and view in
    // the user's settings. The editor reads no settings and stores nothing
    // between runs, so Qt's user settings point, for the whole process,
    // where no file can be, before any dialog is shown.
    for (const QSettings::Format Format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(Format, QSettings::UserScope, QStringLiteral("/dev/null"));
    // Qt compiles every regular expression to machine code before its first
    // match; the program's only ones are the file dialog's filters, matched
    // against the names of one folder. Matched without, the first Open
    // reads some 230 KiB less of the expression library in and keeps no
    // page of code of its own.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    // Qt keeps what it draws of each file dialog's icons in its pixmap
    // cache, 10 MiB by default, and never draws them again: over Open, edit
    // and Save cycles the heap grew some 20 KiB a cycle until the cache was
    // full. Bounded to 256 KiB, the most the window's own pixmaps take; the
    // names it keeps of pictures gone are another matter, which the file
    // dialog keeps small by showing the same button icons every time.
    QPixmapCache::setCacheLimit(256);
    platform::KeepDescriptorsForBoxes();
    // Each factory answers for its own class alone, so their order does
    // not matter.
    QAccessible::installFactory(platform::RoleFactory);
    QAccessible::installFactory(platform::PanelFactory);
    QAccessible::installFactory(platform::ToolBarFactory);
    QAccessible::installFactory(platform::BoxFactory);
}
