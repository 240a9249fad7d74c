#pragma once

#include "platform/controls/commondialog.h"
#include "platform/controls/form.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/picturebox.h"
#include "platform/controls/statusbar.h"
#include "platform/controls/textbox.h"
#include "platform/controls/toolbar.h"
#include "platform/files/identity.h"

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

protected:
    // commands.cpp: closing asks to save a changed text first.
    void Form_QueryUnload(bool &Cancel) override;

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

    QString sFileName;
    bool bChanged = false;
    qint32 lCharWidth = 0;
    qint32 lHScrollPos = 0;
    // The document's file as it was last loaded or saved.
    platform::FileIdentity DiskIdentity;
};
