#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace platform {

// The file dialog component: settings first, then an action shows the
// dialog and waits until the user closes it.
class FileDialog : public QObject {
    Q_OBJECT

public:
    explicit FileDialog(QWidget *Owner);

private:
    QWidget *Owner;
};

} // namespace platform
