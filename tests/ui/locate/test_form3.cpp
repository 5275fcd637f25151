/*
 * Tests the Form3 dialog that picks a .wav file for a pad, on real files in a fresh temporary tree
 * for every test row. init creates fx and fx/deeper and clears the volume override and the
 * remembered folders; cleanup restores the process's current folder. The Dialog wrapper finds the
 * drive, folder and file lists and the two buttons by object name, waits for the lists to finish
 * loading with settle(), and drives them with real mouse and key events. Each result is read from
 * Module1's padPaths and lastWavFolder and from the FakeMainWindow's labels and buttons, main.idx
 * choosing the pad. File names are written as raw bytes so names that are not UTF-8 can be tested,
 * and DAC capabilities are dropped so a folder with no permissions stays unreadable even to root.
 */
#include "platform/pathcodec.h"
#include "platform/volumes.h"
#include "support/fakemainwindow.h"
#include "support/messages.h"
#include "ui/locate/dirlistbox.h"
#include "ui/locate/drivelistbox.h"
#include "ui/locate/filelistbox.h"
#include "ui/locate/form3.h"
#include "widgets/picturebutton.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

using namespace bellboard;

namespace {

// Creates a file whose name is given as raw bytes, so names that are not UTF-8 can be made.
void touch(const QByteArray &path)
{
    // O_TRUNC empties a file that already exists instead of failing; the new file gets mode 0644.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    // QVERIFY records the failure and returns from this helper only, not from the calling test.
    QVERIFY2(fd >= 0, path.constData());
    ::close(fd);
}

void touch(const QString &path)
{
    // The path goes through platform::encodePath, so the bytes on disk are the ones the dialog
    // decodes back.
    touch(platform::encodePath(path));
}

// Takes the capabilities that let root read any folder out of this thread's effective set,
// so that chmod 000 stops root too; threads started afterwards inherit the reduced set.
class DacCapabilitiesDropped final
{
public:
    DacCapabilitiesDropped()
    {
        // Version 3 takes two data words: capabilities 0 to 31 in the first, 32 to 63 in the
        // second; pid 0 means the calling thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        // If capget fails, m_dropped stays false and the destructor restores nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities lie in the first word; only the effective set loses them, and the
        // permitted set still holds them, so the destructor can raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // m_dropped records success, so the destructor restores only what was changed.
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~DacCapabilitiesDropped()
    {
        // Puts back the saved sets, effective capabilities included.
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the saved sets a second time.
    Q_DISABLE_COPY_MOVE(DacCapabilitiesDropped)

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

struct Dialog
{
    explicit Dialog(Module1 &module, test::FakeMainWindow &main)
        : form(std::make_unique<Form3>(module, main))
    {
        // The caption is set here, as the main window sets it before showing the dialog.
        form->setWindowTitle(QStringLiteral("Locate .wav Files"));
        drive1 = form->findChild<DriveListBox *>(QStringLiteral("Drive1"));
        dir1 = form->findChild<DirListBox *>(QStringLiteral("Dir1"));
        file1 = form->findChild<FileListBox *>(QStringLiteral("File1"));
        select = form->findChild<PictureButton *>(QStringLiteral("Command2"));
        cancel = form->findChild<PictureButton *>(QStringLiteral("Command1"));
    }

    bool open()
    {
        form->show();
        // Showing starts the lists loading; open() reports whether they finished in time.
        return settle();
    }

    // Waits until both lists hold everything of the folder they show.
    bool settle()
    {
        // Both lists load asynchronously; qWaitFor gives up after 5000 ms and returns false, which
        // callers pass to QVERIFY.
        return QTest::qWaitFor([this] { return !file1->loading() && !dir1->loading(); }, 5000);
    }

    bool selectFile(const QString &name)
    {
        // indexOf gives -1 when the name is not listed; the view is then left untouched.
        const int row = int(file1->names().indexOf(name));
        if (row < 0)
            return false;
        file1->setCurrentIndex(file1->model()->index(row, 0));
        // True only when the list reports the chosen row's name back as its file name.
        return file1->fileName() == name;
    }

    void doubleClickFile(const QString &name)
    {
        // The name must be listed; this helper does not check the row.
        const int row = int(file1->names().indexOf(name));
        const QModelIndex index = file1->model()->index(row, 0);
        // Scrolled into view first, so the click point lies inside the viewport.
        file1->scrollTo(index);
        const QPoint at = file1->visualRect(index).center();
        QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, at);
        // A single click comes first, so the row is current when the double-click arrives.
        QTest::mouseDClick(file1->viewport(), Qt::LeftButton, {}, at);
    }

    // Double-clicks the folder list's row for `path`, as the user opens a folder.
    bool openFolder(const QString &path)
    {
        QTreeWidgetItem *found = nullptr;
        // Every item is visited; when two rows carry the path, the last one wins.
        for (QTreeWidgetItemIterator it(dir1); *it; ++it) {
            if ((*it)->data(0, DirListBox::PathRole).toString() == path)
                found = *it;
        }
        if (!found)
            return false;
        // visualItemRect of a row outside the viewport would aim the clicks outside it, so the row
        // is scrolled into view first.
        dir1->scrollToItem(found);
        const QPoint at = dir1->visualItemRect(found).center();
        QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {}, at);
        // Opening a folder reloads both lists, so success means they settled.
        return settle();
    }

    std::unique_ptr<Form3> form;
    DriveListBox *drive1 = nullptr;
    DirListBox *dir1 = nullptr;
    FileListBox *file1 = nullptr;
    PictureButton *select = nullptr;
    PictureButton *cancel = nullptr;
};

bool allPadsUnassigned(const Module1 &module, const test::FakeMainWindow &main)
{
    for (int i = 0; i < kPadCount; ++i) {
        // An unassigned pad has no path, an empty label and "..." on its button.
        if (!module.padPaths[i].isEmpty() || !main.labels[i]->text().isEmpty()
            || main.buttons[i]->text() != QStringLiteral("..."))
            return false;
    }
    return true;
}

} // namespace

class TestForm3 final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Volume override and remembered per-volume folders are global; driveChange sets both, so
        // each test starts without them.
        platform::setVolumesOverride({});
        platform::forgetCurrentFolders();
        m_tree = std::make_unique<QTemporaryDir>(); // a fresh tree for every test row
        QVERIFY(m_tree->isValid());
        m_folder = platform::normalFolder(m_tree->path());
        // Every test has fx and fx/deeper to browse.
        QVERIFY(QDir(m_folder).mkpath(QStringLiteral("fx/deeper")));
        m_fx = m_folder + QStringLiteral("/fx");
    }

    void cleanup()
    {
        platform::setVolumesOverride({});
        // driveListShowsCurrentVolume and driveChange move the current folder into the tree; it is
        // moved out before the tree is deleted.
        QDir::setCurrent(m_startDir);
        m_tree.reset();
    }

    void layout_data();
    void layout();
    void lookAndFocus();
    void assign_data();
    void assign();
    void assignInsideExec();
    void listing();
    void namesArriveInBatches();
    void nothingSelected_data();
    void nothingSelected();
    void closeChangesNothing_data();
    void closeChangesNothing();
    void idxReadAtAssignment_data();
    void idxReadAtAssignment();
    void rootGetsTwoSeparators();
    void driveListShowsCurrentVolume();
    void driveChange();
    void missingRememberedFolder_data();
    void missingRememberedFolder();
    void unreadableFolder();
    void deepWalk();

private:
    std::unique_ptr<QTemporaryDir> m_tree;
    QString m_folder;
    QString m_fx;
    // Captured at construction, before any test changes the current folder.
    QString m_startDir = QDir::currentPath();
};

void TestForm3::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Twips over 15, from the design table.
    QTest::newRow("Label2") << "Label2" << QRect(9, 16, 105, 17);
    QTest::newRow("Drive1") << "Drive1" << QRect(9, 32, 105, 21);
    QTest::newRow("Label3") << "Label3" << QRect(9, 58, 113, 17);
    QTest::newRow("Dir1") << "Dir1" << QRect(9, 74, 113, 126);
    QTest::newRow("Label1") << "Label1" << QRect(126, 58, 121, 17);
    QTest::newRow("File1") << "File1" << QRect(126, 74, 121, 123);
    // Select and Cancel have the same size and sit side by side on one row.
    QTest::newRow("Command2") << "Command2" << QRect(56, 217, 65, 19);
    QTest::newRow("Command1") << "Command1" << QRect(126, 217, 65, 19);
}

void TestForm3::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Module1 module;
    test::FakeMainWindow main;
    Form3 form(module, main);
    auto *w = form.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(form.size(), QSize(251, 251));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    // A fixed position, not one relative to the main window.
    QCOMPARE(form.pos(), QPoint(228, 135));
}

void TestForm3::lookAndFocus()
{
    Module1 module;
    test::FakeMainWindow main;
    Dialog d(module, main);
    QCOMPARE(d.form->windowTitle(), QStringLiteral("Locate .wav Files"));
    const Qt::WindowFlags flags = d.form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    // The look comes from the main window at load.
    QCOMPARE(d.form->palette().brush(QPalette::Window).texture().cacheKey(),
             main.background.cacheKey());
    QCOMPARE(d.select->picture().cacheKey(), main.face.cacheKey());
    QCOMPARE(d.cancel->picture().cacheKey(), main.face.cacheKey());
    QCOMPARE(d.select->text(), QStringLiteral("&Select"));
    QCOMPARE(d.cancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(!d.select->autoDefault() && !d.select->isDefault());
    QVERIFY(!d.cancel->autoDefault() && !d.cancel->isDefault());
    for (const auto &[name, text] :
         {std::pair{"Label1", "Filename:"}, std::pair{"Label2", "Drive:"},
          std::pair{"Label3", "Directory:"}}) {
        auto *label = d.form->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(label);
        QCOMPARE(label->text(), QString::fromLatin1(text));
        QCOMPARE(label->frameShape(), QFrame::Box);
    }

    QVERIFY(d.open());
    QVERIFY(QTest::qWaitForWindowActive(d.form.get()));
    // The file list takes the focus when the dialog opens.
    QCOMPARE(QApplication::focusWidget(), d.file1);

    // Tab order: File1, Drive1, Command1, Dir1, Command2, and round again.
    const QList<QWidget *> order = {d.drive1, d.cancel, d.dir1, d.select, d.file1};
    for (QWidget *expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // No cancel button: Esc leaves the dialog open.
    QTest::keyClick(d.file1, Qt::Key_Escape);
    QVERIFY(d.form->isVisible());
    // Rejected is the result a dialog holds before anything accepts it, so this shows Escape
    // changed nothing.
    QCOMPARE(d.form->result(), int(QDialog::Rejected));
}

void TestForm3::assign_data()
{
    QTest::addColumn<QByteArray>("name"); // raw bytes, as on disk
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("pad");
    QTest::addColumn<bool>("doubleClick");

    QTest::newRow("kick.wav by Select") << QByteArray("kick.wav") << "kick" << 7 << false;
    QTest::newRow("sound.WAV by double-click") << QByteArray("sound.WAV") << "sound" << 7 << true;
    // The extension goes whatever its case: "door bell.Wav" gives the label "door bell".
    QTest::newRow("blanks, mixed case") << QByteArray("door bell.Wav") << "door bell" << 0 << false;
    // By the preset rule: the label is what follows the last "\", in a file name too.
    QTest::newRow("a name holding a backslash")
        << QByteArray("crowd\\cheer.wav") << "cheer" << 9 << false;
    // The byte 0xE9 is not valid UTF-8; the test expects decodePath to give it as the character
    // U+DCE9 in the label.
    QTest::newRow("name not UTF-8")
        << QByteArray("caf\xe9.wav") << QStringLiteral("caf") + QChar(0xDCE9) << 12 << true;
}

void TestForm3::assign()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, label);
    QFETCH(int, pad);
    QFETCH(bool, doubleClick);

    // Built from the raw name, so the file on disk carries exactly those bytes.
    const QByteArray onDisk = platform::encodePath(m_fx) + '/' + name;
    touch(onDisk);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeFile = qScopeGuard([&] { ::unlink(onDisk.constData()); });
    // A second file, so the chosen one is not the only row.
    touch(m_fx + QStringLiteral("/other.wav"));
    Module1 module;
    module.lastWavFolder = m_fx;
    // A neighbouring pad, pad 1 when the target is pad 0 and pad 0 otherwise, holds a path that
    // must survive the assignment.
    module.padPaths[pad == 0 ? 1 : 0] = QStringLiteral("/kept.wav");
    test::FakeMainWindow main;
    // main.idx chooses the pad that the selected file fills.
    main.idx = qint16(pad);
    Dialog d(module, main);
    QVERIFY(d.open());
    // With lastWavFolder set, the folder list opens there.
    QCOMPARE(d.dir1->path(), m_fx);

    const QString decoded = platform::decodePath(name);
    QVERIFY(d.selectFile(decoded));
    if (doubleClick)
        d.doubleClickFile(decoded);
    else
        QTest::mouseClick(d.select, Qt::LeftButton);

    QCOMPARE(d.form->result(), int(QDialog::Accepted));
    QVERIFY(!d.form->isVisible());
    QCOMPARE(module.padPaths[pad], m_fx + QLatin1Char('/') + decoded);
    // Encoding the stored path gives back the exact bytes on disk, for the non-UTF-8 row too.
    QCOMPARE(platform::encodePath(module.padPaths[pad]), platform::encodePath(m_fx) + '/' + name);
    QCOMPARE(main.labels[pad]->text(), label);
    QCOMPARE(main.buttons[pad]->text(), QStringLiteral(">"));
    QCOMPARE(module.lastWavFolder, m_fx);
    // The same label as a preset load would give for this path.
    QCOMPARE(main.labels[pad]->text(), padLabel(module.padPaths[pad]));
    QCOMPARE(module.padPaths[pad == 0 ? 1 : 0], QStringLiteral("/kept.wav"));
    for (int i = 0; i < kPadCount; ++i) {
        if (i != pad)
            QCOMPARE(main.buttons[i]->text(), QStringLiteral("..."));
    }
}

void TestForm3::assignInsideExec()
{
    // As the main window does it: caption, then a modal exec that the dialog ends itself.
    touch(m_fx + QStringLiteral("/kick.wav"));
    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    main.idx = 4;
    Dialog d(module, main);
    // A zero timer runs once exec() has started its loop; on any failure the dialog is rejected,
    // so exec() returns instead of blocking.
    QTimer::singleShot(0, d.form.get(), [&] {
        if (d.settle() && d.selectFile(QStringLiteral("kick.wav")))
            d.select->click();
        else
            d.form->reject();
    });
    QCOMPARE(d.form->exec(), int(QDialog::Accepted));
    QCOMPARE(module.padPaths[4], m_fx + QStringLiteral("/kick.wav"));
}

void TestForm3::listing()
{
    // Of these, only names ending in .wav in any case and not hidden should be listed; d.wave,
    // e.wav.txt, wav and f.mp3 should not.
    for (const char *n :
         {"b.wav", "A.WAV", "c.Wav", ".hidden.wav", "d.wave", "e.wav.txt", "wav", "f.mp3"})
        touch(m_fx + QLatin1Char('/') + QLatin1String(n));
    // A folder named like a wave file belongs among the subfolders, not the files.
    QVERIFY(QDir(m_fx).mkdir(QStringLiteral("Sub.wav")));
    QVERIFY(QDir(m_fx).mkdir(QStringLiteral("alpha")));
    QVERIFY(QDir(m_fx).mkdir(QStringLiteral(".hidden")));
    // A link to a file is listed; a link to a folder counts as a subfolder; a dangling link
    // appears in neither list.
    QVERIFY(QFile::link(m_fx + QStringLiteral("/b.wav"), m_fx + QStringLiteral("/link.wav")));
    QVERIFY(QFile::link(m_fx + QStringLiteral("/alpha"), m_fx + QStringLiteral("/beta")));
    QVERIFY(QFile::link(m_fx + QStringLiteral("/missing"), m_fx + QStringLiteral("/dangling.wav")));

    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    Dialog d(module, main);
    QVERIFY(d.open());

    // Hidden names are left out, as in the desktop's file choosers.
    QCOMPARE(d.file1->names(), QStringList({"A.WAV", "b.wav", "c.Wav", "link.wav"}));
    QVERIFY(d.file1->message().isEmpty());

    // The folder list: root first, each ancestor one level in, then the open folder's
    // subfolders (links to folders included), sorted.
    QTreeWidgetItem *top = d.dir1->topLevelItem(0);
    // The folder tree has one top row, the root.
    QCOMPARE(d.dir1->topLevelItemCount(), 1);
    QCOMPARE(top->text(0), QStringLiteral("/"));
    QTreeWidgetItem *open = top;
    QStringList chain;
    // Each ancestor has a single child on the way down, so following child 0 reaches fx.
    while (open->childCount() > 0 && open->data(0, DirListBox::PathRole).toString() != m_fx) {
        open = open->child(0);
        chain << open->text(0);
    }
    // The names joined equal fx's path without its leading slash: for /tmp/t/fx, "tmp/t/fx".
    QCOMPARE(chain.join(QLatin1Char('/')), m_fx.mid(1));
    QCOMPARE(d.dir1->currentItem(), open);
    QStringList subfolders;
    for (int i = 0; i < open->childCount(); ++i)
        subfolders << open->child(i)->text(0);
    // The hidden folder and the dangling link are left out; sorting ignores case, so Sub.wav comes
    // last.
    QCOMPARE(subfolders, QStringList({"alpha", "beta", "deeper", "Sub.wav"}));

    // Opening a subfolder moves both lists, and the file list follows every change.
    QSignalSpy changed(d.dir1, &DirListBox::changed);
    QVERIFY(d.openFolder(m_fx + QStringLiteral("/deeper")));
    // One changed signal per folder opened.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(d.dir1->path(), m_fx + QStringLiteral("/deeper"));
    QCOMPARE(d.file1->path(), d.dir1->path());
    QVERIFY(d.file1->names().isEmpty());
    QVERIFY(d.openFolder(m_fx));
    QCOMPARE(changed.count(), 2);
    // Back in fx, its four files are listed again.
    QCOMPARE(d.file1->names().size(), 4);
    // Opening the folder already open raises nothing.
    QVERIFY(d.openFolder(m_fx));
    QCOMPARE(changed.count(), 2);
}

void TestForm3::namesArriveInBatches()
{
    // Two full batches and 17 more, so the names need three batches.
    const int count = 2 * platform::FolderLister::kBatchSize + 17;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QString name
            = QStringLiteral("%1%2.wav").arg(i % 2 ? "S" : "s").arg(i, 5, 10, QLatin1Char('0'));
        touch(m_fx + QLatin1Char('/') + name);
        expected << name;
    }
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    Dialog d(module, main);
    QSignalSpy inserted(d.file1->model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(d.open());
    // Each batch arrives as one rowsInserted: three in all.
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(d.file1->names(), expected);
}

void TestForm3::nothingSelected_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("Select, files listed, none selected") << true << false;
    // No rows, so a double-click lands on empty space.
    QTest::newRow("double-click in an empty list") << false << true;
    QTest::newRow("Select in an empty list") << false << false;
}

void TestForm3::nothingSelected()
{
    QFETCH(bool, withFiles);
    QFETCH(bool, doubleClick);
    if (withFiles)
        touch(m_fx + QStringLiteral("/kick.wav"));
    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    main.idx = 3;
    Dialog d(module, main);
    QVERIFY(d.open());
    QCOMPARE(d.file1->names().size(), withFiles ? 1 : 0);
    QVERIFY(d.file1->fileName().isEmpty());
    if (doubleClick)
        QTest::mouseDClick(d.file1->viewport(), Qt::LeftButton, {}, QPoint(20, 60));
    else
        QTest::mouseClick(d.select, Qt::LeftButton);
    // With no file chosen the dialog stays open and nothing is assigned.
    QVERIFY(d.form->isVisible());
    QVERIFY(allPadsUnassigned(module, main));
    QCOMPARE(module.lastWavFolder, m_fx);
}

void TestForm3::closeChangesNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestForm3::closeChangesNothing()
{
    QFETCH(bool, closeBox);
    // The file sits in deeper, so the dialog browses away from the remembered folder before
    // closing.
    touch(m_fx + QStringLiteral("/deeper/x.wav"));
    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    main.idx = 9;
    {
        Dialog d(module, main);
        QVERIFY(d.open());
        QVERIFY(d.openFolder(m_fx + QStringLiteral("/deeper")));
        QVERIFY(d.selectFile(QStringLiteral("x.wav")));
        if (closeBox)
            QVERIFY(d.form->close());
        else
            QTest::mouseClick(d.cancel, Qt::LeftButton);
        QVERIFY(!d.form->isVisible());
        // Both the Cancel button and the close box leave the result Rejected.
        QCOMPARE(d.form->result(), int(QDialog::Rejected));
    }
    QVERIFY(allPadsUnassigned(module, main));
    QCOMPARE(module.lastWavFolder, m_fx);

    // The next opening starts in the remembered folder, not the one browsed to.
    Dialog again(module, main);
    QVERIFY(again.open());
    QCOMPARE(again.dir1->path(), m_fx);
    QCOMPARE(again.file1->path(), m_fx);
}

void TestForm3::idxReadAtAssignment_data()
{
    QTest::addColumn<int>("atOpen");
    QTest::addColumn<int>("atSelect");
    QTest::newRow("unchanged") << 5 << 5;
    // 40 lies inside the pad range, past the pad chosen at opening.
    QTest::newRow("changed while open") << 5 << 40;
    QTest::newRow("past the last pad") << 5 << kPadCount;
    QTest::newRow("negative") << 5 << -1;
}

void TestForm3::idxReadAtAssignment()
{
    QFETCH(int, atOpen);
    QFETCH(int, atSelect);
    touch(m_fx + QStringLiteral("/kick.wav"));
    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    main.idx = qint16(atOpen);
    Dialog d(module, main);
    QVERIFY(d.open());
    // Changed after the dialog opened; the assignment must use this value.
    main.idx = qint16(atSelect);
    QVERIFY(d.selectFile(QStringLiteral("kick.wav")));
    QTest::mouseClick(d.select, Qt::LeftButton);
    for (int i = 0; i < kPadCount; ++i) {
        // Only the pad named at Select is filled; out of range, none is.
        const bool filled = i == atSelect;
        QCOMPARE(module.padPaths[i].isEmpty(), !filled);
        QCOMPARE(main.labels[i]->text(), filled ? QStringLiteral("kick") : QString());
    }
    // With no pad to fill, the remembered folder is not moved either.
    if (atSelect < 0 || atSelect >= kPadCount)
        QCOMPARE(module.lastWavFolder, m_fx); // no pad to fill: nothing was assigned
}

void TestForm3::rootGetsTwoSeparators()
{
    // The process id keeps the name unique to this run.
    const QString name
        = QStringLiteral("bellboard-locate-%1.wav").arg(QCoreApplication::applicationPid());
    const QString atRoot = QStringLiteral("/") + name;
    // O_EXCL fails on an existing file, so nothing at the root is overwritten; any failure skips
    // the test.
    const int fd = ::open(atRoot.toUtf8().constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    if (fd < 0)
        QSKIP("the root folder is not writable here");
    ::close(fd);
    const auto removeFile = qScopeGuard([&] { QFile::remove(atRoot); });

    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    main.idx = 2;
    Dialog d(module, main);
    QVERIFY(d.open());
    QVERIFY(d.openFolder(QStringLiteral("/"))); // the root row at the top of the folder list
    QCOMPARE(d.dir1->path(), QStringLiteral("/"));
    QVERIFY(d.selectFile(name));
    QTest::mouseClick(d.select, Qt::LeftButton);
    // The path is built as folder, "/" and name even when the folder is "/", giving "//" before
    // the name.
    QCOMPARE(module.padPaths[2], QStringLiteral("//") + name);
    QCOMPARE(module.lastWavFolder, QStringLiteral("/"));
    // chopped(4) strips ".wav" from the name to get the label.
    QCOMPARE(main.labels[2]->text(), name.chopped(4));
}

void TestForm3::driveListShowsCurrentVolume()
{
    // The machine's own volumes: the drive list shows the one holding the current folder.
    QVERIFY(QDir::setCurrent(m_fx));
    Module1 module;
    test::FakeMainWindow main;
    Dialog d(module, main);
    QVERIFY(d.open());
    QCOMPARE(d.drive1->drive(), platform::volumeRootOf(m_fx));
    QCOMPARE(d.dir1->path(), m_fx); // nothing remembered: the process's current folder
    QVERIFY(d.drive1->count() >= 1);
}

void TestForm3::driveChange()
{
    // Three made-up volumes in the temporary tree; B has no medium.
    QDir root(m_folder);
    // Volume A holds start, B stays empty, C holds sub and old.
    for (const char *p : {"A/start", "B", "C/sub", "C/old"})
        QVERIFY(root.mkpath(QLatin1String(p)));
    touch(m_folder + QStringLiteral("/A/start/a.wav"));
    touch(m_folder + QStringLiteral("/C/c.wav"));
    touch(m_folder + QStringLiteral("/C/sub/s.wav"));
    const QString a = m_folder + QStringLiteral("/A/");
    const QString b = m_folder + QStringLiteral("/B/");
    const QString c = m_folder + QStringLiteral("/C/");
    // B alone is given false, the volume the dialog then refuses to read.
    platform::setVolumesOverride(
        {{a, QStringLiteral("ALPHA"), true}, {b, {}, false}, {c, {}, true}});
    QVERIFY(QDir::setCurrent(a + QStringLiteral("start")));

    Module1 module;
    // The remembered folder lies on C while the current folder is on A.
    module.lastWavFolder = c + QStringLiteral("old"); // on another volume than the current folder
    test::FakeMainWindow main;
    Dialog d(module, main);
    QVERIFY(d.open());
    // The load step moves the folder list, but leaves the drive list on the current volume.
    QCOMPARE(d.drive1->drive(), a);
    // The volume's label follows its root in brackets.
    QCOMPARE(d.drive1->currentText(), a + QStringLiteral(" [ALPHA]"));
    QCOMPARE(d.dir1->path(), c + QStringLiteral("old"));

    test::MessageCatcher messages;
    // A volume that cannot be read: one message, and the lists keep what they showed.
    d.drive1->setCurrentIndex(d.drive1->findData(b));
    // Exactly one message, and none badly formed.
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Drive not operaitonal")});
    QCOMPARE(messages.malformed, QStringList());
    // The drive list stays on B even though the folder and file lists keep C's folder.
    QCOMPARE(d.drive1->drive(), b);
    QCOMPARE(d.dir1->path(), c + QStringLiteral("old"));
    QCOMPARE(d.file1->path(), c + QStringLiteral("old"));
    QVERIFY(d.form->isVisible());

    // Choosing it again is no change at all.
    d.drive1->setCurrentIndex(d.drive1->findData(b));
    // A short wait lets any queued message arrive before counting.
    QTest::qWait(50);
    QCOMPARE(messages.texts.size(), 1);

    // A volume shown before in this run opens where it was last shown...
    d.drive1->setCurrentIndex(d.drive1->findData(a));
    QVERIFY(d.settle());
    QCOMPARE(d.dir1->path(), a + QStringLiteral("start"));
    QCOMPARE(d.file1->names(), QStringList{QStringLiteral("a.wav")});
    d.drive1->setCurrentIndex(d.drive1->findData(c));
    QVERIFY(d.settle());
    QCOMPARE(d.dir1->path(), c + QStringLiteral("old"));
    // c.chopped(1) is C's root without the trailing slash, as the folder list stores it.
    QVERIFY(d.openFolder(c.chopped(1)));
    QVERIFY(d.openFolder(c + QStringLiteral("sub")));
    // Switching to A and back makes C reopen where it was last shown, now sub.
    d.drive1->setCurrentIndex(d.drive1->findData(a));
    d.drive1->setCurrentIndex(d.drive1->findData(c));
    QVERIFY(d.settle());
    QCOMPARE(d.dir1->path(), c + QStringLiteral("sub"));
    QCOMPARE(d.file1->names(), QStringList{QStringLiteral("s.wav")});
    // Still only the message from B.
    QCOMPARE(messages.texts.size(), 1);

    // ...and one not shown yet opens at its root.
    platform::forgetCurrentFolders();
    // With remembered folders forgotten, switching back to C opens its root.
    d.drive1->setCurrentIndex(d.drive1->findData(a));
    d.drive1->setCurrentIndex(d.drive1->findData(c));
    QVERIFY(d.settle());
    QCOMPARE(d.dir1->path(), c.chopped(1));
    QCOMPARE(d.file1->names(), QStringList{QStringLiteral("c.wav")});
}

void TestForm3::missingRememberedFolder_data()
{
    QTest::addColumn<QString>("remembered"); // under the tree
    QTest::addColumn<QString>("opens");
    // Each row expects the dialog to open the nearest existing folder along the remembered path; a
    // remembered file opens its folder.
    QTest::newRow("deleted folder") << "fx/gone"
                                    << "fx";
    QTest::newRow("deleted two levels") << "fx/gone/deeper"
                                        << "fx";
    QTest::newRow("a file, not a folder") << "fx/kick.wav"
                                          << "fx";
    QTest::newRow("still there") << "fx/deeper"
                                 << "fx/deeper";
}

void TestForm3::missingRememberedFolder()
{
    QFETCH(QString, remembered);
    QFETCH(QString, opens);
    touch(m_fx + QStringLiteral("/kick.wav"));
    Module1 module;
    module.lastWavFolder = m_folder + QLatin1Char('/') + remembered;
    test::FakeMainWindow main;
    Dialog d(module, main);
    QVERIFY(d.open());
    QCOMPARE(d.dir1->path(), m_folder + QLatin1Char('/') + opens);
    QCOMPARE(d.file1->path(), d.dir1->path());
    // The remembered folder stays as it was even when it could not be opened.
    QCOMPARE(module.lastWavFolder, m_folder + QLatin1Char('/') + remembered); // not rewritten
}

void TestForm3::unreadableFolder()
{
    const QString locked = m_fx + QStringLiteral("/locked");
    QVERIFY(QDir(m_fx).mkdir(QStringLiteral("locked")));
    touch(locked + QStringLiteral("/inside.wav"));
    touch(m_fx + QStringLiteral("/kick.wav"));
    // Mode 0 denies everything; the guard gives the folder 0755 again so the tree can be deleted.
    QVERIFY(::chmod(platform::encodePath(locked).constData(), 0) == 0);
    const auto unlock
        = qScopeGuard([&] { ::chmod(platform::encodePath(locked).constData(), 0755); });
    // Root reads any folder; without these capabilities chmod 000 binds it as well.
    DacCapabilitiesDropped dropped;
    // If the folder still opens, the capabilities could not be dropped and the test skips.
    if (DIR *probe = ::opendir(platform::encodePath(locked).constData())) {
        ::closedir(probe);
        QSKIP("this process can read a folder with no permissions at all");
    }

    Module1 module;
    module.lastWavFolder = m_fx;
    test::FakeMainWindow main;
    main.idx = 1;
    Dialog d(module, main);
    QVERIFY(d.open());
    // The folder list still moves into a folder it cannot read.
    QVERIFY(d.openFolder(locked));
    QCOMPARE(d.dir1->path(), locked);
    QVERIFY(d.file1->names().isEmpty());
    QVERIFY2(d.file1->message().startsWith(QStringLiteral("This folder cannot be read")),
             qPrintable(d.file1->message()));
    // Select with nothing listed leaves the dialog open and every pad unassigned.
    QTest::mouseClick(d.select, Qt::LeftButton);
    QVERIFY(d.form->isVisible());
    QVERIFY(allPadsUnassigned(module, main));

    // Still usable: back up one level and assign from there.
    QVERIFY(d.openFolder(m_fx));
    QVERIFY(d.file1->message().isEmpty());
    QVERIFY(d.selectFile(QStringLiteral("kick.wav")));
    QTest::mouseClick(d.select, Qt::LeftButton);
    QCOMPARE(module.padPaths[1], m_fx + QStringLiteral("/kick.wav"));
}

void TestForm3::deepWalk()
{
    // Deep enough that the rows are indented far past the list's width.
    QStringList chain{m_fx};
    // Fifteen levels below fx: chain holds 16 paths.
    for (int i = 0; i < 15; ++i)
        chain << chain.last() + QStringLiteral("/level%1").arg(i);
    QVERIFY(QDir().mkpath(chain.last()));
    Module1 module;
    // Opens at level0, one below fx.
    module.lastWavFolder = chain[1];
    test::FakeMainWindow main;
    Dialog d(module, main);
    QVERIFY(d.open());
    // Down to the deepest folder, then back up to fx.
    const QStringList walk = chain.mid(2) + QStringList(chain.crbegin() + 1, chain.crend());
    for (int step = 0; step < walk.size(); ++step) {
        // The only subfolder sits just below the open folder, so Down reaches it; Up reaches the
        // parent row.
        QTest::keyClick(d.dir1, step < chain.size() - 2 ? Qt::Key_Down : Qt::Key_Up);
        // Enter opens the current row, as a double-click does.
        QTest::keyClick(d.dir1, Qt::Key_Enter);
        QVERIFY(d.settle());
        QCOMPARE(d.dir1->path(), walk[step]);
        // The open folder keeps the highlight, in sight.
        QTreeWidgetItem *current = d.dir1->currentItem();
        QVERIFY(current && current->isSelected());
        QCOMPARE(current->data(0, DirListBox::PathRole).toString(), walk[step]);
        // Its top-left corner lies inside the viewport, so the row is scrolled into sight despite
        // its indent.
        QVERIFY(d.dir1->viewport()->rect().contains(d.dir1->visualItemRect(current).topLeft()));
    }
}

QTEST_MAIN(TestForm3)
#include "test_form3.moc"
