#pragma once

// What the text path's fuzz targets share: the check that stops a run on a
// failed condition, and the bytes a load and a save should give back.
#include <QByteArray>
#include <cstdio>
#include <cstdlib>

inline void Check(bool Condition, const char *What) {
    if (!Condition) {
        std::fprintf(stderr, "text path check failed: %s\n", What);
        std::abort();
    }
}

// The fuzzer's coverage and comparison tracing belong to the program's code:
// the oracle's own loops, run over every byte of every input, would only
// slow each execution and guide the fuzzer by the checks instead.
#if defined(__clang__)
#define SCRIVLO_ORACLE __attribute__((no_sanitize("coverage")))
#else
#define SCRIVLO_ORACLE
#endif

// Each line, ended by CR LF, by a lone CR or by a lone LF, or unended at the
// end, written with CR LF.
SCRIVLO_ORACLE inline QByteArray Expected(const QByteArray &In) {
    QByteArray Out;
    Out.reserve(2 * In.size() + 2);
    qsizetype LineStart = 0;
    for (qsizetype i = 0; i < In.size(); ++i) {
        if (In[i] != '\r' && In[i] != '\n')
            continue;
        Out.append(In.constData() + LineStart, i - LineStart).append("\r\n");
        if (In[i] == '\r' && i + 1 < In.size() && In[i + 1] == '\n')
            ++i;
        LineStart = i + 1;
    }
    if (LineStart < In.size())
        Out.append(In.constData() + LineStart, In.size() - LineStart).append("\r\n");
    return Out;
}

// A file whose text, every line counted with its CR LF, reaches this many
// characters is refused.
constexpr qsizetype TextLimit = 30000;
