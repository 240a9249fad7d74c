/*
 * Tests a path by opening it for reading, so a file the user may not read counts as absent.
 */
#include "modMisc.h"

#include "platform/files/seqfile.h"

bool modMisc::FileExists(QString FileName) {
    bool Result = false;
    if (FileName.endsWith(u'/'))
        FileName.chop(1);
    platform::SeqFile File;
    try {
        File.OpenInput(FileName);
        Result = true;
    } catch (const platform::Error &) {
    }
    return Result;
}
