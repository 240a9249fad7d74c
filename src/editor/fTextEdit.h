#pragma once

#include "platform/controls/commondialog.h"
#include "platform/controls/form.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/picturebox.h"
#include "platform/controls/statusbar.h"
#include "platform/controls/textbox.h"
#include "platform/controls/toolbar.h"
#include "platform/files/identity.h"
#include "platform/files/inplace.h"
#include "platform/files/recovery.h"

class QTimer;

// The editor's one window: its components, the document state and every
// handler, grouped by the file that holds them.
class fTextEdit : public platform::Form {
    Q_OBJECT

public:
    // fTextEdit.cpp: the components and their design settings.
    fTextEdit();

    platform::ToolBar *Toolbar;
    platform::CommonDialog *CMD;
    platform::StatusBar *Status;
    platform::PictureBox *picRuler;
    platform::TextBox *txtText;
    platform::ImageList *Images;

    // Read-only views of the document state.
    const QString &FileName() const { return sFileName; }
    bool IsChanged() const { return bChanged; }
    qint32 CharWidth() const { return lCharWidth; }
    qint32 HScrollPos() const { return lHScrollPos; }

    // fTextEdit.cpp: document name and caption.
    void Form_Load();
    void ShowCaption();

    // status_caret.cpp: the changed flag and the caret's row and column.
    void SetChanged(const bool &Changed);
    void txtText_Change();
    void txtText_KeyDown(int KeyCode, int Shift);
    void txtText_KeyUp(int KeyCode, int Shift);
    void txtText_MouseUp(int Button, int Shift, float X, float Y);
    void txtText_Scroll();
    void ShowCaretPos();

    // layout_ruler.cpp: sizing the text area and drawing the column ruler.
    void Form_Resize() override;
    void picRuler_Paint();
    void ScrollRuler(qint32 &Pos);
    void DrawRuler(const qint32 &Width);

    // commands.cpp: the tool bar's commands.
    void Toolbar_ButtonClick(const platform::Button &Button);
    void NewFile();
    void OpenFile();
    void SaveFile(const bool &SaveAs);
    void PrintFile();
    // A file dropped on the window opens as Open opens it.
    void OpenDroppedFile(const QString &FileName);

    // textfiles.cpp: moving the document between a file and the text area.
    // A text that reaches this many characters, every line counted with its
    // CR LF, is refused as a whole: loading refuses such a file, and the
    // text area such an edit, so that every saved text opens again.
    static constexpr qint32 MaxText = 30000;
    bool LoadText(const QString &FileName);
    bool SaveText(const QString &FileName);

    // recovery.cpp: a copy of the text while it is not saved, so that a
    // stop of the program loses none of it. At start, before the window is
    // shown, a copy left by a run that stopped is offered back; from then
    // on a changed text keeps its copy up to date, and a stop that can be
    // caught brings it up to date first.
    void OfferUnsavedText();
    void KeepUnsavedText();
    // textfiles.cpp: at start, before the window is shown, the copies of
    // old bytes that saves cut short left are told of; each is offered
    // when its file is opened, and none is removed here.
    void TellLeftCopies();
    // Stopping: the program ends next, so the copy is made durable and
    // nothing is asked.
    void UpdateUnsavedCopy(bool Stopping);
    // The text is saved or given up: its copy goes.
    void DropUnsavedCopy();
    // Where the copy is kept, once it is written.
    QByteArray UnsavedCopyPath() const { return Unsaved.Where(); }

protected:
    // commands.cpp: closing asks to save a changed text first.
    void Form_QueryUnload(bool &Cancel) override;
    // recovery.cpp: the window closes with its text saved or given up.
    void Form_Unload() override;

private:
    // The document name while the document has no file.
    static const QString NoFile;

    void CreateToolbar();
    void CreateStatus();
    void CreateImages();
    // commands.cpp: whether the text may be discarded, asking to save it
    // first when it was changed; with Cancellable the prompt also offers
    // Cancel, which keeps the text and answers false.
    bool MayDiscardText(bool Cancellable = false);
    QString SavePrompt() const;
    // commands.cpp: after a New, Open or Save that was done, the document
    // is the file FileName, unchanged since, and the caption names it.
    void SetDocument(const QString &FileName);
    // commands.cpp: Open's work once a file was chosen.
    void OpenDocument(const QString &FileName);
    // textfiles.cpp: whether the text may be written to FileName, asking
    // first where that is the document's file and another program changed
    // it since it was loaded or saved.
    bool MayWriteOver(const QString &FileName);
    // textfiles.cpp: Open's load, which first tells of a copy of the file's
    // old bytes that a save cut short left, and loads the copy's text where
    // the user chooses it (FromCopy). False where nothing was loaded.
    bool LoadFileOrLeftCopy(const QString &FileName, bool &FromCopy);

    // recovery.cpp
    void UnsavedText_Change();
    void RestoreLeftUnsaved(platform::LeftUnsaved &Left);

    QString sFileName;
    bool bChanged = false;
    qint32 lCharWidth = 0;
    qint32 lHScrollPos = 0;
    // The document's file as it was last loaded or saved.
    platform::FileIdentity DiskIdentity;
    // recovery.cpp: the copy of the unsaved text; a timer that writes it
    // a moment after the first change since it was last written, another
    // that makes the last version durable some time after it was written.
    platform::UnsavedCopy Unsaved;
    QTimer *tmrUnsaved = nullptr;
    QTimer *tmrDurable = nullptr;
    bool bUnsavedToldLost = false;
    // The left copy whose text the user chose for the document's file: it
    // goes once that text is saved there.
    platform::LeftCopy ChosenCopy;
    QString ChosenCopyFor;
};
