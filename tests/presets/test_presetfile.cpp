// The preset file at the byte level, without any window.
#include "platform/pathcodec.h"
#include "platform/programinfo.h"
#include "presets/presetfile.h"
#include "programfolder.h"
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bellboard;
using namespace bellboard::test;

namespace {

// The first entries of a board; the rest are empty.
PadPaths board(const QStringList &first)
{
    // Pads 0 to first.size() - 1 take the given strings and every later pad stays
    // default-constructed, so {"a", "", "b"} fills pads 0 to 2 and leaves pad 1 and pads 3 onward
    // empty.
    PadPaths paths;
    for (int i = 0; i < first.size(); ++i)
        paths[i] = first[i];
    return paths;
}

// Turning a board into a QStringList lets QCOMPARE print both sides on a mismatch, and it compares
// every pad, trailing empty ones included.
QStringList asList(const PadPaths &paths)
{
    return QStringList(paths.begin(), paths.end());
}

// Builds the QString that the platform path codec gives for raw bytes, so a row can use a path
// that is not valid UTF-8 and expect those same bytes on disk.
QString nonUtf8(const char *bytes)
{
    return platform::decodePath(QByteArray(bytes));
}

} // namespace

// Each slot runs against a fresh ProgramFolder created in init, and presetPath resolves names
// inside it, as pathJoin checks.
class TestPresetFile final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before every test function and every data row, so each row starts from a new
        // folder; the entries() comparisons depend on that.
        m_dir = std::make_unique<ProgramFolder>();
        QVERIFY(m_dir->isValid());
    }
    // Releases the folder after each row so the next init starts from a new one.
    void cleanup() { m_dir.reset(); }

    // The name is used verbatim: no trimming, no check for an existing extension, and a slash
    // stays a subfolder separator.
    void pathJoin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Party"
                               << "Party.pst";
        QTest::newRow("empty name") << ""
                                    << ".pst";
        QTest::newRow("blanks kept") << " Jazz  "
                                     << " Jazz  .pst";
        QTest::newRow("extension appended anyway") << "Rock.PST"
                                                   << "Rock.PST.pst";
        QTest::newRow("subfolder") << "sub/Gig"
                                   << "sub/Gig.pst";
    }
    void pathJoin()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        // Expected path is folder + '/' + name + ".pst", for example "Rock.PST" gives
        // ".../Rock.PST.pst" and "" gives ".../.pst".
        QCOMPARE(presetPath(name), m_dir->path() + QLatin1Char('/') + file);
    }

    // Each pad is one line ended by CR LF and a board has 54 pads, so an empty board is 54 × 2 =
    // 108 bytes, as the first row name states.
    void layout_data()
    {
        QTest::addColumn<QStringList>("pads");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty board: 108 bytes") << QStringList() << crlfs(54);
        // Pad 1 is written as a bare CR LF, and the three written lines plus 51 empty ones make up
        // 54.
        QTest::newRow("pads 0 and 2")
            << QStringList{"C:\\Sounds\\Door Bell.wav", "", "D:\\Ring.WAV"}
            << QByteArray("C:\\Sounds\\Door Bell.wav\r\n\r\nD:\\Ring.WAV\r\n") + crlfs(51);
        // 53 empty strings put "/z.wav" at index 53, the last pad, so the file has 53 empty lines
        // before it.
        QTest::newRow("pad 53 only") << (QStringList() << QStringList(53, QString()) << "/z.wav")
                                     << crlfs(53) + "/z.wav\r\n";
        QTest::newRow("UTF-8 name") << QStringList{QStringLiteral("/snd/Glöckchen.wav")}
                                    << QByteArray("/snd/Gl\xc3\xb6"
                                                  "ckchen.wav\r\n")
                                           + crlfs(53);
        // A path decoded from the byte 0xE9 must be written back as that single byte, not as the
        // UTF-8 form of é.
        QTest::newRow("non-UTF-8 bytes kept") << QStringList{nonUtf8("/snd/caf\xe9.wav")}
                                              << QByteArray("/snd/caf\xe9.wav\r\n") + crlfs(53);
    }
    void layout()
    {
        QFETCH(QStringList, pads);
        QFETCH(QByteArray, bytes);
        // writePresetFile returns an int error code, and NoError marks success.
        QCOMPARE(writePresetFile(presetPath("Party"), board(pads)), int(NoError));
        QCOMPARE(readBytes(m_dir->filePath("Party.pst")), bytes);
        QCOMPARE(entries(m_dir->path()), QStringList{"Party.pst"}); // no temporary file left
    }

    // Blanks, commas and quotes must come back unchanged, which rules out trimming or quoting. A
    // line of exactly kMaxLineBytes is still accepted; read_data shows that one byte more is
    // refused.
    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("pads");
        QTest::newRow("blanks") << QStringList{"C:\\My Sounds\\door bell .wav", " lead.wav"};
        QTest::newRow("commas") << QStringList{"/a,b/c,d.wav", ",", "x,,y.wav"};
        QTest::newRow("quotes") << QStringList{"\"/q\".wav", "it's.wav", "\"\""};
        QTest::newRow("non-UTF-8 bytes")
            << QStringList{nonUtf8("/x/\xff\xfe.wav"), nonUtf8("/x/\xe9t\xe9.wav")};
        QTest::newRow("every pad") << QStringList(54, QStringLiteral("/snd/all.wav"));
        QTest::newRow("longest line") << QStringList{QString(kMaxLineBytes, QLatin1Char('p'))};
    }
    void roundTrip()
    {
        QFETCH(QStringList, pads);
        QCOMPARE(writePresetFile(presetPath("Trip"), board(pads)), int(NoError));
        PadPaths back;
        QCOMPARE(readPresetFile(presetPath("Trip"), back), int(NoError));
        // Compares all 54 pads, so pads beyond the written ones must read back empty.
        QCOMPARE(asList(back), asList(board(pads)));
    }

    // Files not written by the program: what is read and what is refused.
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("pads");

        // Sixty lines are written but only the first 54 are expected, so a reader must stop after
        // pad 53 and ignore the rest.
        QByteArray lines60;
        QStringList first54;
        for (int i = 0; i < 60; ++i) {
            lines60 += "/s/" + QByteArray::number(i) + ".wav\r\n";
            if (i < 54)
                first54 << QStringLiteral("/s/%1.wav").arg(i);
        }
        // Ten lines are fewer than a board, which gives InputPastEnd, yet the ten pads already
        // read stay in the result.
        QByteArray lines10;
        QStringList first10;
        for (int i = 0; i < 10; ++i) {
            lines10 += "/t/" + QByteArray::number(i) + ".wav\r\n";
            first10 << QStringLiteral("/t/%1.wav").arg(i);
        }
        // LF alone ends a line here: three lines plus 51 bare LFs make 54.
        QByteArray lf54 = "/a.wav\n\n/c.wav\n" + QByteArray(51, '\n');

        QTest::newRow("60 lines: first 54") << lines60 << int(NoError) << first54;
        QTest::newRow("10 lines: 62") << lines10 << int(InputPastEnd) << first10;
        QTest::newRow("empty file: 62") << QByteArray() << int(InputPastEnd) << QStringList();
        QTest::newRow("LF only") << lf54 << int(NoError) << QStringList{"/a.wav", "", "/c.wav"};
        // One LF-ended line, one CR LF line and 52 empty CR LF lines make 54.
        QTest::newRow("CR LF and LF mixed") << QByteArray("/a.wav\n/b.wav\r\n") + crlfs(52)
                                            << int(NoError) << QStringList{"/a.wav", "/b.wav"};
        // The last line may lack a line end, because the end of the file closes it.
        QTest::newRow("54th line without line end") << crlfs(53) + "/last.wav" << int(NoError)
                                                    << (QStringList(53, QString()) << "/last.wav");
        // chopped(2) drops only the final CR LF, so the file still holds just ten lines and still
        // gives InputPastEnd.
        QTest::newRow("10th line without line end: still 62")
            << lines10.chopped(2) << int(InputPastEnd) << first10;
        // A lone CR ends a line: two paths plus 52 CRs make 54 lines.
        QTest::newRow("CR alone ends a line")
            << QByteArray("/a.wav\r/b.wav\r") + QByteArray(52, '\r') << int(NoError)
            << QStringList{"/a.wav", "/b.wav"};
        QTest::newRow("CR alone, short: 62") << QByteArray("/a.wav\r/b.wav\r") << int(InputPastEnd)
                                             << QStringList{"/a.wav", "/b.wav"};
        // Trace: "/a.wav\r" ends at the CR, and the following "\r\n" is one empty line. "/c.wav\n"
        // ends at the LF, and the "\r" after it is a separate empty line, since only LF after CR
        // joins. "/e.wav\r\n" is line five, and 49 more make 54.
        QTest::newRow("CR, LF and CR LF mixed, an LF right after a CR is one line end")
            << QByteArray("/a.wav\r\r\n/c.wav\n\r/e.wav\r\n") + crlfs(49) << int(NoError)
            << QStringList{"/a.wav", "", "/c.wav", "", "/e.wav"};
        // A line longer than kMaxLineBytes gives BadRecordLength at pad 2, and pads 0 and 1, read
        // before it, are kept.
        QTest::newRow("line over 64 KiB: 59, earlier lines kept")
            << QByteArray("/a.wav\r\n/b.wav\r\n") + QByteArray(kMaxLineBytes + 1, 'x') + "\r\n"
                   + crlfs(51)
            << int(BadRecordLength) << QStringList{"/a.wav", "/b.wav"};
        // A file with no line end at all, four times the limit long, still fails with
        // BadRecordLength and fills no pad.
        QTest::newRow("endless line: 59")
            << QByteArray(4 * kMaxLineBytes, 'x') << int(BadRecordLength) << QStringList();
        // The explicit length 20 keeps the embedded NUL bytes in the array, and these header bytes
        // are refused with BadFileMode.
        QTest::newRow("binary: 54") << QByteArray("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0", 20)
                                    << int(BadFileMode) << QStringList();
        // Once 54 lines are read nothing after them is examined, so the NUL bytes that follow
        // cause no error.
        QTest::newRow("long garbage after line 54 is not read")
            << crlfs(54) + QByteArray(4 * kMaxLineBytes, '\0') << int(NoError) << QStringList();
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QStringList, pads);
        // Writes the bytes directly, without writePresetFile, so the reader sees files the program
        // never produced.
        QVERIFY(writeBytes(m_dir->filePath("Hand.pst"), bytes));
        PadPaths back;
        // back starts empty in every row, so any pad left filled after an error came from this
        // read.
        QCOMPARE(readPresetFile(presetPath("Hand"), back), error);
        QCOMPARE(asList(back), asList(board(pads)));
    }

    // What the file system refuses, and the number each refusal gives.
    void refused_data()
    {
        // Each name is both loaded and saved, and each gives its own error. "no such preset" fails
        // to load with FileNotFound but saves fine, creating Nope.pst.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("loadError");
        QTest::addColumn<int>("saveError");
        QTest::newRow("no such preset") << "Nope" << int(FileNotFound) << int(NoError);
        // Neither reading nor writing creates a missing subfolder.
        QTest::newRow("missing subfolder")
            << "nosuch/Gig" << int(PathNotFound) << int(PathNotFound);
        // A regular file used as a folder in the path gives PathNotFound, the same as a missing
        // folder.
        QTest::newRow("a file on the path")
            << "plain.txt/Gig" << int(PathNotFound) << int(PathNotFound);
        // Folder.pst is a directory and Pipe.pst is a FIFO; both read and write refuse them with
        // PathFileAccess.
        QTest::newRow("a folder") << "Folder" << int(PathFileAccess) << int(PathFileAccess);
        QTest::newRow("a FIFO") << "Pipe" << int(PathFileAccess) << int(PathFileAccess);
        // A NUL character inside the name and a 300-character name both give BadFileName, on load
        // and on save.
        QTest::newRow("embedded NUL")
            << QString("Bad") + QChar(0) + "name" << int(BadFileName) << int(BadFileName);
        QTest::newRow("name too long")
            << QString(300, QLatin1Char('n')) << int(BadFileName) << int(BadFileName);
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(int, loadError);
        QFETCH(int, saveError);
        // The refusal targets are rebuilt for every row, because init gives each row an empty
        // folder.
        QVERIFY(writeBytes(m_dir->filePath("plain.txt"), "x"));
        QVERIFY(QDir(m_dir->path()).mkdir("Folder.pst"));
        // mkfifo returns 0 on success, and encodeName gives the local byte form of the path.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("Pipe.pst")).constData(), 0644), 0);
        // Snapshot taken before the calls, so that a refused save can be shown to leave no new
        // entry behind.
        const QStringList before = entries(m_dir->path());

        PadPaths back;
        QCOMPARE(readPresetFile(presetPath(name), back), loadError);
        QCOMPARE(writePresetFile(presetPath(name), board({"/a.wav"})), saveError);
        // Only checked on failure, because the "no such preset" save succeeds and adds a file.
        if (saveError != NoError)
            QCOMPARE(entries(m_dir->path()), before);
    }

    // As in a fresh install, before the first save has made the preset folder: no preset is
    // there yet (53), while a save cannot go anywhere (76).
    void missingPresetFolder()
    {
        // Points the program folder at a "gone" subfolder that init never created, so every preset
        // path leads into a missing directory; the save does not create it.
        platform::setProgramFolderOverride(m_dir->filePath("gone"));
        PadPaths back;
        QCOMPARE(readPresetFile(presetPath("Party"), back), int(FileNotFound));
        QCOMPARE(readPresetFile(presetPath("sub/Party"), back), int(PathNotFound));
        QCOMPARE(writePresetFile(presetPath("Party"), back), int(PathNotFound));
    }

    // Each path here could not be read back as the same single line: a line end would split it,
    // NUL is refused, and over kMaxLineBytes the reader gives BadRecordLength.
    void pathsThatCannotBeOneLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("line feed") << "/a\nb.wav";
        QTest::newRow("carriage return") << "/a\rb.wav";
        QTest::newRow("NUL") << QString("/a") + QChar(0) + "b.wav";
        QTest::newRow("over 64 KiB") << QString(kMaxLineBytes + 1, QLatin1Char('p'));
    }
    void pathsThatCannotBeOneLine()
    {
        QFETCH(QString, path);
        // A valid 54-line preset is put in place first, and after the refused save it must match
        // byte for byte. The bad path sits in pad 1, after a good pad 0, so no pad is written.
        const QByteArray old = "/old.wav\r\n" + crlfs(53);
        QVERIFY(writeBytes(m_dir->filePath("Keep.pst"), old));
        QCOMPARE(writePresetFile(presetPath("Keep"), board({"/fine.wav", path})),
                 int(BadRecordLength));
        QCOMPARE(readBytes(m_dir->filePath("Keep.pst")), old);
        QCOMPARE(entries(m_dir->path()), QStringList{"Keep.pst"});
    }

    // Saving through the symlink Link.pst replaces the content of its target, Gig.pst. The link
    // stays a link, the target keeps its permissions, and no other file appears.
    void replaceKeepsModeAndLinks()
    {
        QVERIFY(writeBytes(m_dir->filePath("Gig.pst"), "old"));
        QVERIFY(QFile::setPermissions(m_dir->filePath("Gig.pst"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(m_dir->filePath("Gig.pst"), m_dir->filePath("Link.pst")));

        QCOMPARE(writePresetFile(presetPath("Link"), board({"/new.wav"})), int(NoError));
        QVERIFY(QFileInfo(m_dir->filePath("Link.pst")).isSymLink());
        QCOMPARE(readBytes(m_dir->filePath("Gig.pst")), "/new.wav\r\n" + crlfs(53));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(m_dir->filePath("Gig.pst")).constData(), &st), 0);
        // Masking with 07777 drops the file-type bits. ReadOwner | WriteOwner | ReadGroup is 0600
        // | 0040 = 0640.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(entries(m_dir->path()), (QStringList{"Gig.pst", "Link.pst"}));
    }

    // A preset without write bits is read-only, for root as well: not replaced, not deleted.
    void readOnlyPreset()
    {
        // The preset is set to 0444 while its folder stays writable, yet both replacing and
        // deleting give PathFileAccess.
        const QByteArray old = "/keep.wav\r\n" + crlfs(53);
        const QString file = m_dir->filePath("Old.pst");
        QVERIFY(writeBytes(file, old));
        QVERIFY(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        QCOMPARE(writePresetFile(presetPath("Old"), board({"/new.wav"})), int(PathFileAccess));
        QCOMPARE(deletePresetFile(presetPath("Old")), int(PathFileAccess));
        QCOMPARE(readBytes(file), old);
        QCOMPARE(entries(m_dir->path()), QStringList{"Old.pst"});
        PadPaths back;
        QCOMPARE(readPresetFile(presetPath("Old"), back), int(NoError)); // still loads
        QCOMPARE(back[0], QStringLiteral("/keep.wav"));
    }

    // A save that runs out of space half-way leaves the old preset whole and no stray file.
    // "tmpfs" is a real 64 KiB file system (needs the right to mount); "size limit" makes the
    // kernel refuse the write through RLIMIT_FSIZE, which works for any user.
    void diskFull_data()
    {
        QTest::addColumn<bool>("mountTmpfs");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("tmpfs, replacing a preset") << true << true;
        QTest::newRow("tmpfs, new preset") << true << false;
        QTest::newRow("size limit, replacing a preset") << false << true;
        QTest::newRow("size limit, new preset") << false << false;
    }
    void diskFull()
    {
        QFETCH(bool, mountTmpfs);
        QFETCH(bool, replacing);

        QString folder = m_dir->path();
        const QByteArray mountPoint = QFile::encodeName(m_dir->filePath("small"));
        if (mountTmpfs) {
            QVERIFY(QDir(m_dir->path()).mkdir("small"));
            // The tmpfs is capped at 64 KiB, and a failed mount skips only the tmpfs rows.
            if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
                QSKIP("cannot mount a tmpfs here; the size-limit rows cover the same path");
            folder = QFile::decodeName(mountPoint);
            // Redirects presetPath into the mounted tmpfs, so the save fills that small file
            // system.
            platform::setProgramFolderOverride(folder);
        }
        // The guard also unmounts when a QVERIFY or QCOMPARE returns early, and MNT_DETACH
        // detaches the mount even if something still holds it open.
        const auto unmount = qScopeGuard([&] {
            if (mountTmpfs)
                ::umount2(mountPoint.constData(), MNT_DETACH);
        });

        // 10 bytes of "/old.wav\r\n" plus 53 × 2 = 116 bytes, well under both limits.
        const QByteArray old = "/old.wav\r\n" + crlfs(53);
        if (replacing)
            QVERIFY(writeBytes(folder + "/Full.pst", old));
        const QStringList before = entries(folder);

        // 54 lines of 2000 bytes: more than either limit allows.
        const PadPaths big = board(QStringList(54, QString(2000, QLatin1Char('w'))));
        // The board is 54 × 2002 = 108108 bytes once line ends are added, more than 64 KiB or 16
        // KiB.
        int error = 0;
        if (mountTmpfs) {
            error = writePresetFile(presetPath("Full"), big);
        } else {
            rlimit saved{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing
            // the test process.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            // Only the soft limit is lowered, to 16 KiB. The hard limit stays, so restoring the
            // saved limits afterwards is allowed.
            small.rlim_cur = 16 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            error = writePresetFile(presetPath("Full"), big);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }
        // Both kinds of refusal map to DiskFull, the directory listing is unchanged and any old
        // preset is intact.
        QCOMPARE(error, int(DiskFull));
        QCOMPARE(entries(folder), before);
        if (replacing)
            QCOMPARE(readBytes(folder + "/Full.pst"), old);
    }

    // Only the exact lower-case suffix ".pst" counts, and only the last one is stripped. ".pst"
    // lists as the empty name, "x.pst.pst" as "x.pst", and "pst" without a dot is not listed.
    void list_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("listed"); // in any order
        QTest::newRow("no presets") << QStringList{"notes.txt"} << QStringList();
        QTest::newRow("suffix exact, case included")
            << QStringList{"Jazz.pst", "Rock.pst",  "notes.txt", "Loud.PST",
                           "Soft.Pst", "a.pst.bak", "pst"}
            << QStringList{"Jazz", "Rock"};
        QTest::newRow("the empty name and blanks")
            << QStringList{".pst", " Spaced .pst", "x.pst.pst"}
            << QStringList{"", " Spaced ", "x.pst"};
        // A trailing slash in this table makes list() create a folder instead of a file.
        QTest::newRow("folders are not files")
            << QStringList{"Folder.pst/", "Gig.pst"} << QStringList{"Gig"};
    }
    void list()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        // Every preset file holds 54 empty lines.
        for (const QString &f : files) {
            if (f.endsWith('/'))
                QVERIFY(QDir(m_dir->path()).mkdir(f.chopped(1)));
            else
                QVERIFY(writeBytes(m_dir->filePath(f), crlfs(54)));
        }
        const QStringList names = listPresets(m_dir->path());
        // The listing's own order: the order the directory stream gives.
        QStringList order;
        // QDir::Hidden is needed so that ".pst", a hidden name on Unix, is also iterated.
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            // section('/', -1) keeps the text after the last slash, the bare file name.
            const QString n = it.next().section('/', -1);
            if (n.endsWith(".pst") && listed.contains(n.chopped(4)))
                order << n.chopped(4);
        }
        QCOMPARE(names, order);
        // The first comparison checks order and this sorted one checks content, so an extra,
        // missing or duplicate name fails.
        QStringList sorted = names;
        sorted.sort();
        listed.sort();
        QCOMPARE(sorted, listed);
    }

    void listNonUtf8Name()
    {
        // The name holds byte 0xE9, which is not valid UTF-8. POSIX open creates it from the raw
        // bytes, with no Qt encoding involved.
        const QByteArray name = QFile::encodeName(m_dir->path()) + "/caf\xe9.pst";
        {
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            // 108 is the size of crlfs(54), 54 CR LF pairs.
            QCOMPARE(::write(fd, crlfs(54).constData(), 108), ssize_t(108));
            ::close(fd);
        }
        const QStringList names = listPresets(m_dir->path());
        // The listed name must equal what the path codec makes of the same bytes.
        QCOMPARE(names, QStringList{nonUtf8("caf\xe9")});
        // The listed text names the file again, byte for byte.
        PadPaths back;
        QCOMPARE(readPresetFile(presetPath(names[0]), back), int(NoError));
        QCOMPARE(deletePresetFile(presetPath(names[0])), int(NoError));
        // access returning -1 shows the file is gone under its raw byte name, so the delete
        // reached the same file.
        QCOMPARE(::access(name.constData(), F_OK), -1);
    }

    void listUnlistable()
    {
        // A missing folder and a regular file both list as empty, not as an error.
        QVERIFY(listPresets(m_dir->filePath("gone")).isEmpty());
        QVERIFY(writeBytes(m_dir->filePath("file.pst"), "x"));
        QVERIFY(listPresets(m_dir->filePath("file.pst")).isEmpty());
    }

    // Each row starts with Jazz.pst, Rock.pst and a Folder.pst directory, and "left" is the
    // expected listing after the delete.
    void remove_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("left");
        // Only the named preset is removed; the folder-named entry is never deleted, giving
        // PathFileAccess in the "a folder" row.
        QTest::newRow("deleted") << "Jazz" << int(NoError) << QStringList{"Folder.pst", "Rock.pst"};
        QTest::newRow("already gone")
            << "Blues" << int(FileNotFound) << QStringList{"Folder.pst", "Jazz.pst", "Rock.pst"};
        QTest::newRow("a folder") << "Folder" << int(PathFileAccess)
                                  << QStringList{"Folder.pst", "Jazz.pst", "Rock.pst"};
        QTest::newRow("missing subfolder")
            << "no/Jazz" << int(PathNotFound) << QStringList{"Folder.pst", "Jazz.pst", "Rock.pst"};
    }
    void remove()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QFETCH(QStringList, left);
        QVERIFY(writeBytes(m_dir->filePath("Jazz.pst"), crlfs(54)));
        QVERIFY(writeBytes(m_dir->filePath("Rock.pst"), crlfs(54)));
        QVERIFY(QDir(m_dir->path()).mkdir("Folder.pst"));
        QCOMPARE(deletePresetFile(presetPath(name)), error);
        QCOMPARE(entries(m_dir->path()), left);
    }

private:
    // Owned per test and replaced in every init.
    std::unique_ptr<ProgramFolder> m_dir;
};

// Creates a core application without a GUI and runs every private slot of TestPresetFile as a
// test.
QTEST_GUILESS_MAIN(TestPresetFile)
#include "test_presetfile.moc"
