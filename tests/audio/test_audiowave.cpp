// The wave header check, what the reader takes and refuses, and the stereo mixdown, without
// a sound server.
#include "audio/wave.h"

#include "support/audiotone.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bellboard::platform::audio;
using bellboard::test::pcmToneFile;
using bellboard::test::ToneSpec;

// Each test slot pairs with its `_data` slot, whose rows run it once each: header bytes against
// `isWaveHeader`, whole files against what `WaveReader::open` accepts, and speaker layouts against
// `stereoMixdown`.
class TestAudioWave final : public QObject
{
    Q_OBJECT

private slots:
    void header_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wave");
        // The same four size bytes serve every RIFF-style row, so only the tags around them decide
        // the outcome.
        const QByteArray size("\x24\x00\x00\x00", 4);
        QTest::newRow("riff") << QByteArray("RIFF" + size + "WAVEfmt ") << true;
        QTest::newRow("rifx") << QByteArray("RIFX" + size + "WAVEfmt ") << true;
        QTest::newRow("rf64") << QByteArray("RF64" + size + "WAVEds64") << true;
        const QByteArray w64riff("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
        const QByteArray w64wave("wave\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16);
        QTest::newRow("wave64") << QByteArray(w64riff + QByteArray(8, '\0') + w64wave) << true;
        // The second 16-byte block repeats the first, so this row shows that the check reads both
        // blocks and not just the leading one.
        QTest::newRow("wave64, wrong second guid")
            << QByteArray(w64riff + QByteArray(8, '\0') + w64riff) << false;
        QTest::newRow("riff avi") << QByteArray("RIFF" + size + "AVI LIST") << false;
        QTest::newRow("aiff") << QByteArray("FORM" + size + "AIFFCOMM") << false;
        // Eleven bytes end inside the "WAVE" tag; a header shorter than the tags it needs is
        // refused, as is no input at all.
        QTest::newRow("riff, cut short") << QByteArray("RIFF" + size + "WAV") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void header()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wave);
        QCOMPARE(isWaveHeader(reinterpret_cast<const unsigned char *>(bytes.constData()),
                              std::size_t(bytes.size())),
                 wave);
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        // The fields of a 44-byte header.
        auto with = [](QByteArray f, int at, quint32 value, int size) {
            for (int i = 0; i < size; ++i)
                f[at + i] = char((value >> (8 * i)) & 0xff);
            return f;
        };
        const ToneSpec tone{.rate = 1000, .frequency = 100.0, .seconds = 0.01};
        const QByteArray pcm16 = pcmToneFile(tone, 16, 2); // libsndfile reads it
        const QByteArray pcm36 = pcmToneFile(tone, 36, 5); // we do
        const QByteArray pcm12 = pcmToneFile(tone, 12, 4); // so do we: the container is wide
        // The 768000, 999 and 768001 rows bracket the accepted sample rate from both sides.
        QTest::newRow("16-bit, 768 kHz") << with(pcm16, 24, 768000, 4) << true;
        QTest::newRow("16-bit, 999 Hz") << with(pcm16, 24, 999, 4) << false;
        QTest::newRow("12 bits in 4 bytes") << pcm12 << true;
        QTest::newRow("36-bit, 768,001 Hz") << with(pcm36, 24, 768001, 4) << false;
        const QByteArray stereo36 = pcmToneFile(
            {.channels = 2, .rate = 1000, .frequency = 100.0, .seconds = 0.01}, 36, 5);
        // Two channels in 5-byte containers need 10 bytes a frame, so a frame size of 9 is
        // refused.
        QTest::newRow("36-bit, frames not whole")
            << with(stereo36, 32, 9, 2) << false; // 9 bytes cannot hold two channels
        QTest::newRow("41 bits in 5 bytes") << with(pcm36, 34, 41, 2) << false;
        // Mono 36-bit frames take 5 bytes, so a header plus 4 data bytes holds no whole frame.
        QTest::newRow("36-bit, less than a frame") << pcm36.left(44 + 4) << false;
        QTest::newRow("36-bit, cut in the format") << pcm36.left(30) << false;
        QTest::newRow("64-bit, 33 channels")
            << pcmToneFile({.channels = 33, .rate = 48000, .seconds = 0.001}, 64, 8, 0x3FFFF)
            << false;
    }

    void limits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        // Each row writes into its own temporary folder, which is removed when `dir` goes out of
        // scope.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("limits.wav"));
        QVERIFY(bellboard::test::writeBytes(path, bytes));
        // The reader takes the path in its OS byte form, not as Qt text.
        auto reader = WaveReader::open(QFile::encodeName(path).toStdString());
        QCOMPARE(reader != nullptr, opens);
        if (!opens)
            return;
        // The tone's first frames: 0, then rising.
        float frames[4];
        // The buffer holds two stereo frames interleaved: [0] and [1] are the first frame's sides,
        // [2] and [3] the second's.
        QCOMPARE(reader->readStereo(frames, 2), std::size_t(2));
        QCOMPARE(frames[0], 0.f);
        // The file is mono, so its second, rising sample must reach both sides at the same level.
        QVERIFY(frames[2] > 0.f && frames[2] == frames[3]);
    }

    void mixdown_data()
    {
        QTest::addColumn<int>("channels");
        for (int c = 1; c <= 8; ++c)
            QTest::addRow("%d", c) << c;
    }

    // A signal in every channel comes out at its own level on both sides; a signal in a
    // left speaker never reaches the right side.
    void mixdown()
    {
        QFETCH(int, channels);
        Speaker speakers[8];
        // The eight-entry array fits the largest row, and `defaultSpeakers` fills only the first
        // `channels` entries.
        defaultSpeakers(channels, speakers);
        const Mixdown m = stereoMixdown(speakers, channels);
        float left = 0.f;
        float right = 0.f;
        // Each side's gains are summed over all channels, and each total must come to 1.
        for (int c = 0; c < channels; ++c) {
            left += m.left[c];
            right += m.right[c];
            if (speakers[c] == Speaker::FrontLeft || speakers[c] == Speaker::BackLeft
                || speakers[c] == Speaker::SideLeft)
                QCOMPARE(m.right[c], 0.f);
            if (speakers[c] == Speaker::FrontRight || speakers[c] == Speaker::BackRight
                || speakers[c] == Speaker::SideRight)
                QCOMPARE(m.left[c], 0.f);
        }
        QVERIFY(qFuzzyCompare(left, 1.f));
        QVERIFY(qFuzzyCompare(right, 1.f));
    }

    // A lone low-frequency channel must not vanish: it goes to both sides at full level.
    void onlyLfeStillHeard()
    {
        const Speaker lfe = Speaker::Lfe;
        const Mixdown m = stereoMixdown(&lfe, 1);
        QCOMPARE(m.left[0], 1.f);
        QCOMPARE(m.right[0], 1.f);
    }
};

// The tests run without a GUI application, so they need no display.
QTEST_GUILESS_MAIN(TestAudioWave)

#include "test_audiowave.moc"
