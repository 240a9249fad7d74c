/*
 * Answers a drag by its kind of data alone, and reads the addresses only at the drop.
 */
#include "platform/controls/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace platform {

namespace {

QString DraggedFile(const QDropEvent *Event) {
    const QMimeData *Data = Event->mimeData();
    if (Data == nullptr || !Data->hasUrls())
        return QString();
    const QList<QUrl> Urls = Data->urls();
    // A web address ahead of a local file still gives the empty text.
    if (Urls.isEmpty() || !Urls.front().isLocalFile())
        return QString();
    return Urls.front().toLocalFile();
}

} // namespace

bool TakeFileDrag(QDropEvent *Event) {
    const QMimeData *Data = Event->mimeData();
    if (Data == nullptr || !Data->hasUrls())
        return false;
    // accept() keeps this action; acceptProposedAction() would put back the proposed one, perhaps
    // a move.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return true;
}

QString TakeFileDrop(QDropEvent *Event) {
    const QString File = DraggedFile(Event);
    // Without a file the event stays as it came.
    if (!File.isEmpty()) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    }
    return File;
}

} // namespace platform
