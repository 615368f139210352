#ifndef WAVFILE_H
#define WAVFILE_H

#include <QAudioFormat>
#include <QFile>

// A WAV file whose header has been parsed into a format and the offset of the
// first sample byte. Its owner reads the samples through the QFile itself.
// Once a header is taken, the file's reads and its size end at the last whole
// frame: an audio output cannot play a partial one, and one offered again and
// again would never end.
class WavFile : public QFile
{
public:
    explicit WavFile(QObject *parent = nullptr);
    ~WavFile() override;

    // Closes whatever was open, opens fileName read-only and parses its
    // header. False when the file cannot be opened or its header is refused;
    // a refused file stays open until the next open or the destructor.
    bool open(const QString &fileName);
    using QFile::open;

    const QAudioFormat &fileFormat() const;
    // Offset of the first sample byte; meaningful after open returned true.
    qint64 headerLength() const;

    qint64 size() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    bool readHeader();

    QAudioFormat m_fileFormat;
    qint64 m_headerLength = 0;
};

#endif // WAVFILE_H
