#pragma once

#include "startup.h"
#include "testfiles.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN, with the process set up as the program sets it up: the
// windows a test builds then behave as the program's do, for a screen
// reader too. A save keeps notes in the state folder: every test has one
// of its own, not the home of the user who runs it.
#define SCRIVLO_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[]) {                                                             \
        QApplication App(argc, argv);                                                              \
        App.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        StartUp();                                                                                 \
        const StateHome State;                                                                     \
        TestObject Test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&Test, argc, argv);                                                    \
    }
