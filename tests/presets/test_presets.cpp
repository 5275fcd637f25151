// savePreset, loadPreset and refreshPads against the pad controls of a main window.
#include "programfolder.h"
#include "support/fakemainwindow.h"
#include "support/files.h"
#include "support/messages.h"

#include "platform/programinfo.h"
#include "presets/presetfile.h"
#include "presets/presets.h"

#include <QFile>
#include <QTest>
#include <QTimer>

using namespace bellboard;
using namespace bellboard::test;
using bellboard::test::FakeMainWindow;
using bellboard::test::MessageCatcher;

namespace {

// Every pad obeys the display rule: label from the path, caption ">" or "...".
QString ruleBroken(const Module1 &m, const FakeMainWindow &w)
{
    // Each pad's expected caption comes only from whether its path is empty, and its expected
    // label from padLabel of that path. The first pad that differs is described, so a failing
    // QCOMPARE against an empty string shows the pad, its texts and its path.
    for (int i = 0; i < kPadCount; ++i) {
        const QString &p = m.padPaths[i];
        const QString caption = p.isEmpty() ? QStringLiteral("...") : QStringLiteral(">");
        if (w.Label1(i)->text() != padLabel(p) || w.wave(i)->text() != caption)
            return QStringLiteral("pad %1: label '%2', caption '%3', path '%4'")
                .arg(i)
                .arg(w.Label1(i)->text(), w.wave(i)->text(), p);
    }
    // An empty string means that every pad kept the rule; callers compare against QString().
    return QString();
}

} // namespace

// Qt Test runs init before and cleanup after every test function, so each test starts with a new
// ProgramFolder, an empty Module1 and a new FakeMainWindow.
class TestPresets final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test reads and writes its .pst files through this folder's filePath, so savePreset
        // and loadPreset are expected to resolve preset names inside it.
        m_dir = std::make_unique<ProgramFolder>();
        QVERIFY(m_dir->isValid());
        // Pad paths must not carry over from the previous test, because tests such as emptyName
        // expect only the pads they set themselves.
        m_module = Module1{};
        // A new window per test gives blank labels, which refreshYields counts on when it checks
        // what a pad showed before it was set.
        m_main.reset(new FakeMainWindow);
    }
    // Only the folder is dropped here; the module and window live until the next init replaces
    // them.
    void cleanup() { m_dir.reset(); }

    // The rows expect the label to be the last path component after either separator, minus its
    // last four characters, and the caption to be ">" for any non-empty path, even one whose label
    // comes out empty.
    void labels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("unassigned") << ""
                                    << ""
                                    << "...";
        QTest::newRow("Door Bell") << "C:\\Sounds\\Door Bell.wav"
                                   << "Door Bell"
                                   << ">";
        QTest::newRow("Ring") << "D:\\Ring.WAV"
                              << "Ring"
                              << ">";
        // The empty component between the two backslashes does not matter, because only the last
        // component is used.
        QTest::newRow("double separator") << "C:\\\\door.wav"
                                          << "door"
                                          << ">";
        // ".wav" is exactly four characters long, so nothing is left for the label, yet the pad
        // still counts as assigned.
        QTest::newRow("four-character component") << "C:\\Sounds\\.wav"
                                                  << ""
                                                  << ">";
        QTest::newRow("no separator") << "Chime.wav"
                                      << "Chime"
                                      << ">";
        QTest::newRow("component shorter than four") << "C:\\Sounds\\ab"
                                                     << ""
                                                     << ">";
        // A trailing separator leaves an empty last component, so the label is empty.
        QTest::newRow("ends with separator") << "C:\\Sounds\\"
                                             << ""
                                             << ">";
        QTest::newRow("Linux path") << "/home/sam/snd/gong.wav"
                                    << "gong"
                                    << ">";
        QTest::newRow("mixed separators") << "C:\\a/b\\Horn.wav"
                                          << "Horn"
                                          << ">";
        // The last four characters go whatever they are, so "Buzzer.mp3" gives "Buzzer".
        QTest::newRow("extension not checked") << "/x/Buzzer.mp3"
                                               << "Buzzer"
                                               << ">";
        // As the locate dialog labels it too.
        QTest::newRow("file name holding a backslash") << "/snd/crowd\\cheer.wav"
                                                       << "cheer"
                                                       << ">";
    }
    void labels()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        // On every pad at once, so a path that yields no label cannot stop the refresh.
        m_module.padPaths.fill(path);
        // Junk text in every label and caption makes the test see refreshPads overwrite them;
        // otherwise the blank defaults would pass the rows that expect an empty label.
        for (int i = 0; i < kPadCount; ++i) {
            m_main->labels[i]->setText(QStringLiteral("stale"));
            m_main->buttons[i]->setText(QStringLiteral("?"));
        }
        refreshPads(m_module, *m_main);
        // These are spot checks of the first two pads, one in the middle and pad 53; ruleBroken
        // then checks every pad.
        for (int i : {0, 1, 26, 53}) {
            QCOMPARE(m_main->Label1(i)->text(), label);
            QCOMPARE(m_main->wave(i)->text(), caption);
        }
        QCOMPARE(ruleBroken(m_module, *m_main), QString());
    }

    void saveThenLoad()
    {
        // Pad 1 is left empty between the two assigned pads, so the file must keep an empty line
        // for it.
        m_module.padPaths[0] = QStringLiteral("C:\\Sounds\\Door Bell.wav");
        m_module.padPaths[2] = QStringLiteral("/snd/a, \"b\".wav");
        MessageCatcher messages;
        savePreset(m_module, *m_main, QStringLiteral("Party"));
        // Each pad gives one CRLF-ended line, with an empty pad as a bare CRLF, so three lines
        // plus 51 empty ones make 54 lines. The comma and quotes are written as they stand, with
        // no quoting.
        QCOMPARE(readBytes(m_dir->filePath("Party.pst")),
                 QByteArray("C:\\Sounds\\Door Bell.wav\r\n\r\n/snd/a, \"b\".wav\r\n") + crlfs(51));
        // A save that succeeds touches no control.
        QCOMPARE(m_main->Label1(0)->text(), QString());

        // Every pad is overwritten with another path, so a load that skipped any pad would fail
        // the compare against the snapshot.
        const Module1 saved = m_module;
        m_module.padPaths.fill(QStringLiteral("/other.wav"));
        loadPreset(m_module, *m_main, QStringLiteral("Party"));
        // The load must restore pad 1 as empty from its blank line, not keep "/other.wav".
        QCOMPARE(m_module.padPaths, saved.padPaths);
        // Unlike the save, the load refreshes the controls.
        QCOMPARE(m_main->Label1(0)->text(), QStringLiteral("Door Bell"));
        QCOMPARE(ruleBroken(m_module, *m_main), QString());
        // The catcher has been collecting since before the save, so this checks both operations.
        QCOMPARE(messages.texts, QStringList());
    }

    void emptyName()
    {
        m_module.padPaths[5] = QStringLiteral("/five.wav");
        MessageCatcher messages;
        // The empty name is used as it stands, with the extension added, so the file is named
        // ".pst".
        savePreset(m_module, *m_main, QString());
        QVERIFY(QFile::exists(m_dir->filePath(".pst")));
        m_module.padPaths[5].clear();
        // Loading with the same empty name reads that file back, and no message is shown for
        // either operation.
        loadPreset(m_module, *m_main, QString());
        QCOMPARE(m_module.padPaths[5], QStringLiteral("/five.wav"));
        QCOMPARE(messages.texts, QStringList());
    }

    // A load: the message if it fails, then the board as far as it was read, or the board
    // as it was when there was no file to read.
    void load_data()
    {
        // A null array writes no file; QByteArray("") is empty but not null, so the "empty file"
        // row creates a file of zero length.
        QTest::addColumn<QByteArray>("bytes"); // null: no file at all
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("assigned"); // pads 0..assigned-1 hold /p<i>.wav; -1: kept
        QByteArray sixty;
        for (int i = 0; i < 60; ++i)
            sixty += "/p" + QByteArray::number(i) + ".wav\r\n";
        // This cuts the text before "/p10", which leaves the ten lines /p0.wav to /p9.wav.
        const QByteArray ten = sixty.left(sixty.indexOf("/p10"));
        // Lines beyond the pads are ignored without a message: only pads 0 to 53 are filled.
        QTest::newRow("60 lines: no message") << sixty << QStringList() << 54;
        QTest::newRow("no such name: board kept")
            << QByteArray() << QStringList{"File Error#53"} << -1;
        // The file was opened, so the board is cleared even though nothing could be read.
        QTest::newRow("empty file: board emptied")
            << QByteArray("") << QStringList{"File Error#62"} << 0;
        QTest::newRow("10 lines") << ten << QStringList{"File Error#62"} << 10;
        // The explicit length keeps the bytes after the NUL that a char-pointer constructor would
        // stop at: 27 bytes of lines, 4 of "RIFF" and one NUL.
        QTest::newRow("binary after line 3")
            << QByteArray("/p0.wav\r\n/p1.wav\r\n/p2.wav\r\nRIFF\0\0", 32)
            << QStringList{"File Error#54"} << 3;
    }
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, messages);
        QFETCH(int, assigned);
        // The file is written only for non-null data, so the "no such name" row finds no file at
        // all.
        if (!bytes.isNull())
            QVERIFY(writeBytes(m_dir->filePath("Gig.pst"), bytes));
        // A full board beforehand: none of it may survive a file that was opened.
        m_module.padPaths.fill(QStringLiteral("/before.wav"));
        // The refresh makes the controls show the earlier board, so the final ruleBroken check
        // catches a load that changes paths without refreshing.
        refreshPads(m_module, *m_main);

        MessageCatcher catcher;
        loadPreset(m_module, *m_main, QStringLiteral("Gig"));
        QCOMPARE(catcher.texts, messages);
        QCOMPARE(catcher.malformed, QStringList());
        for (int i = 0; i < kPadCount; ++i) {
            // -1 expects the board as it was. Otherwise pads 0 to assigned-1 hold /p<i>.wav and
            // the rest are empty; for example, with 10, pad 9 is /p9.wav and pad 10 is empty.
            const QString expected = assigned < 0   ? QStringLiteral("/before.wav")
                                     : i < assigned ? QStringLiteral("/p%1.wav").arg(i)
                                                    : QString();
            QCOMPARE(m_module.padPaths[i], expected);
        }
        QCOMPARE(ruleBroken(m_module, *m_main), QString());
    }

    // A failed save reports, refreshes the pads over the unchanged board, and keeps the file.
    void failedSave()
    {
        // One assigned path followed by 53 empty lines, in the same layout that a save writes.
        const QByteArray old = "/old.wav\r\n" + crlfs(53);
        QVERIFY(writeBytes(m_dir->filePath("Old.pst"), old));
        // With no write permission the save cannot open the file for writing.
        QVERIFY(
            QFile::setPermissions(m_dir->filePath("Old.pst"), QFile::ReadOwner | QFile::ReadOther));
        m_module.padPaths[3] = QStringLiteral("/three.wav");
        // The stale label on pad 7, whose path is empty, shows whether the failed save refreshed
        // the pads.
        m_main->labels[7]->setText(QStringLiteral("stale"));

        MessageCatcher messages;
        savePreset(m_module, *m_main, QStringLiteral("Old"));
        QCOMPARE(messages.texts, QStringList{"File Error#75"});
        QCOMPARE(messages.malformed, QStringList());
        QCOMPARE(m_module.padPaths[3], QStringLiteral("/three.wav"));
        QCOMPARE(ruleBroken(m_module, *m_main), QString());
        // The bytes are unchanged, so the failed save did not empty or partly rewrite the file.
        QCOMPARE(readBytes(m_dir->filePath("Old.pst")), old);
    }

    // The refresh lets timers run, only before assigned pads and before setting them.
    void refreshYields_data()
    {
        QTest::addColumn<QList<int>>("assigned");
        QTest::newRow("empty board: no yield") << QList<int>();
        QTest::newRow("pads 0 and 2") << QList<int>{0, 2};
        QTest::newRow("pad 53") << QList<int>{53};
    }
    void refreshYields()
    {
        QFETCH(QList<int>, assigned);
        for (int i : assigned)
            m_module.padPaths[i] = QStringLiteral("/p%1.wav").arg(i);
        // A zero-interval timer fires each time refreshPads lets events run, and each tick records
        // the first assigned pad's label at that moment.
        QStringList seen; // what the first assigned pad showed at each tick
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&] {
            seen << (assigned.isEmpty() ? QString() : m_main->Label1(assigned.first())->text());
        });
        tick.start();
        refreshPads(m_module, *m_main);
        tick.stop();
        if (assigned.isEmpty()) {
            // With no assigned pad, refreshPads never lets events run.
            QCOMPARE(seen.size(), 0);
        } else {
            QVERIFY(seen.size() >= 1);
            // There may be at most one yield for each assigned pad.
            QVERIFY(seen.size() <= assigned.size());
            // The first tick must still see the label blank from init, so the yield happens before
            // that pad is set.
            QCOMPARE(seen.first(), QString()); // the yield comes before the pad is set
        }
        QCOMPARE(ruleBroken(m_module, *m_main), QString());
    }

private:
    // The folder is reset in cleanup, and the module and window are replaced in init.
    std::unique_ptr<ProgramFolder> m_dir;
    Module1 m_module;
    std::unique_ptr<FakeMainWindow> m_main;
};

// QTEST_MAIN makes the QApplication and runs every private slot of TestPresets.
QTEST_MAIN(TestPresets)
#include "test_presets.moc"
