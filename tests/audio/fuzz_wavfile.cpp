// libFuzzer entry for the WAV reader: every input is written to a file and
// opened, and the reader's verdict is checked against the header layout.

#include "audio/wavfilecheck.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString fileName = dir.filePath(QStringLiteral("input.wav"));
    static WavFile file;

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString failure = checkWavFile(file, fileName, bytes);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "WavFile: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
