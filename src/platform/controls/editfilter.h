#pragma once

#include <QString>

class QInputMethodEvent;
class QKeyEvent;
class QPlainTextEdit;
class QTextDocument;

namespace platform {

// Where the user's edits enter a text area: every line break they carry is
// made the one paragraph break the document knows, and each edit (a key, a
// paste, a drop, a move of the selection, an input method's commit) is
// asked about before it is made, whether the text it leaves stays under
// the size limit as loading counts it once saved: every line with its
// CR LF. A refusal beeps.
class EditFilter {
public:
    explicit EditFilter(const QPlainTextEdit &Text) : Text(Text) {}

    // Limit 0 admits every edit.
    void SetLimit(qint32 Limit) { SizeLimit = Limit; }

    // Every line break the user can make as a plain paragraph break, so
    // that the document's blocks are exactly the text's lines and every
    // break is counted as the CR LF it is saved as.
    static QString ToParagraphs(const QString &Text);

    // Each takes the text the edit puts in as ToParagraphs gives it. An
    // insertion, as a paste makes it, takes the place of the selection.
    bool AdmitsKey(const QKeyEvent &Event) const;
    bool AdmitsInsertion(const QString &Lines) const;
    bool AdmitsDrop(int To, const QString &Lines) const;
    bool AdmitsMove(int To) const;
    bool AdmitsCommit(const QInputMethodEvent &Event, const QString &Lines) const;

private:
    QString KeyInsertion(const QKeyEvent &Event) const;
    qint64 SizeAfter(int From, int To, const QString &Inserted) const;
    qint64 SizeAfterMove(int To) const;
    qint64 SizeAfterCommit(int Start, int Length, const QString &Inserted) const;
    static qint64 SizeOf(const QTextDocument &Document);
    bool Admits(qint64 Size) const;

    const QPlainTextEdit &Text;
    qint32 SizeLimit = 0;
};

} // namespace platform
