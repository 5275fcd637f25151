// The presets dialog: its look, its list, its name field and its three buttons.
#include "programfolder.h"
#include "support/fakemainwindow.h"
#include "support/files.h"
#include "support/messages.h"

#include "platform/programinfo.h"
#include "presets/form4.h"
#include "presets/presetfile.h"
#include "widgets/picturebutton.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace bellboard;
using namespace bellboard::test;
using bellboard::test::FakeMainWindow;
using bellboard::test::MessageCatcher;

namespace {

// Collects the entries' texts in row order, so a test can compare the list as a whole or look for
// a name; an empty list widget gives an empty list.
QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Gives the centre of the first entry whose text matches exactly, in the list's viewport
// coordinates, which is where the clicks below are sent; with no such entry it gives (-1, -1),
// which lies outside every entry.
QPoint centreOf(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? QPoint(-1, -1) : list->visualItemRect(found.first()).center();
}

} // namespace

// Each test builds its own Form4 over m_module and m_main and then checks the dialog's widgets,
// the module, the fake main window and the preset files on disk.
class TestForm4 final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function, so each one starts with a new program folder,
    // a fresh module and a new fake main window.
    void init()
    {
        // Creating the ProgramFolder points the program folder override at a new temporary
        // directory; it has to exist before any Form4 is built, since the dialog lists the folder
        // when it is made.
        m_dir = std::make_unique<ProgramFolder>();
        QVERIFY(m_dir->isValid());
        // The module is reset first and then named "Untitled", which list() expects to find in the
        // name field.
        m_module = Module1{};
        m_module.presetName = QStringLiteral("Untitled");
        m_main.reset(new FakeMainWindow);
        // Three presets, each with its own first pad, and things that are not presets.
        for (const char *name : {"Jazz", "Rock", "Soul"})
            QVERIFY(writeBytes(m_dir->filePath(QString::fromLatin1(name) + ".pst"),
                               "/" + QByteArray(name).toLower() + ".wav\r\n" + crlfs(53)));
        // notes.txt and Loud.PST are the things that are not presets: list() expects only Jazz,
        // Rock and Soul, so neither another extension nor the upper-case .PST may be listed.
        QVERIFY(writeBytes(m_dir->filePath("notes.txt"), "x"));
        QVERIFY(writeBytes(m_dir->filePath("Loud.PST"), crlfs(54)));
    }
    // Destroying the ProgramFolder clears the override and removes the directory, which also
    // undoes the override that unlistableFolder points at a missing path.
    void cleanup() { m_dir.reset(); }

    // One row per child widget: its object name, its geometry in the dialog, and the text expected
    // on a label or button; the text is not checked for the field or the list.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << "Label1" << QRect(35, 7, 127, 22) << "Action";
        QTest::newRow("Text1") << "Text1" << QRect(35, 35, 127, 19) << QString();
        QTest::newRow("List1") << "List1" << QRect(14, 63, 162, 225) << QString();
        QTest::newRow("Command1") << "Command1" << QRect(14, 301, 50, 22) << "Action";
        // findChild matches object names exactly, so this lower-case name has to be the delete
        // button's name as it stands.
        QTest::newRow("command3") << "command3" << QRect(70, 301, 50, 22) << "Delete";
        QTest::newRow("Command2") << "Command2" << QRect(126, 301, 50, 22) << "&Cancel";
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Form4 dlg(m_module, *m_main);
        QCOMPARE(dlg.size(), QSize(193, 335));
        QVERIFY(
            !(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The qobject_cast calls choose which text check applies; for Text1 and List1 neither cast
        // succeeds, so only their geometry is checked.
        auto *w = dlg.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
        if (auto *label = qobject_cast<QLabel *>(w))
            QCOMPARE(label->text(), text);
        if (auto *b = qobject_cast<QPushButton *>(w)) {
            QCOMPARE(b->text(), text);
            // No button is default or auto-default, which is why keys() finds that Enter works
            // only on the focused button.
            QVERIFY(!b->autoDefault() && !b->isDefault()); // no default button
        }
    }

    // The look is the main window's, taken when the dialog is made.
    void look()
    {
        // A solid red icon lets a single pixel, (5, 5), show that the dialog took the main
        // window's icon.
        QPixmap iconPicture(32, 32);
        iconPicture.fill(Qt::red);
        m_main->host.setWindowIcon(QIcon(iconPicture));
        m_main->host.setWindowTitle(QStringLiteral("Bellboard 9.8.7"));
        Form4 dlg(m_module, *m_main);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Bellboard 9.8.7"));
        QCOMPARE(dlg.windowIcon().pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
        // Equal cache keys mean the dialog uses the main window's own background and button
        // pixmaps, not copies drawn again.
        QCOMPARE(dlg.palette().brush(QPalette::Window).texture().cacheKey(),
                 m_main->background.cacheKey());
        for (PictureButton *b : {dlg.actionButton, dlg.deleteButton, dlg.cancelButton})
            QCOMPARE(b->picture().cacheKey(), m_main->face.cacheKey());
        QCOMPARE(dlg.modeLabel->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(dlg.modeLabel->font().pointSize(), 12);
        QVERIFY(dlg.modeLabel->font().bold());
        QVERIFY(dlg.modeLabel->alignment() & Qt::AlignHCenter);
        QVERIFY(!dlg.modeLabel->autoFillBackground());
    }

    void focusAndTabOrder()
    {
        Form4 dlg(m_module, *m_main);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The action button has focus first; after five Tabs it has focus again, which shows that
        // the order wraps around.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.actionButton));
        const QList<QWidget *> order{dlg.deleteButton, dlg.cancelButton, dlg.nameField,
                                     dlg.presetList, dlg.actionButton};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void list()
    {
        Form4 dlg(m_module, *m_main);
        // The list keeps the listing's own order; the sorted copy checks the names separately, so
        // the test does not depend on the order the file system returns.
        QCOMPARE(items(dlg.presetList), listPresets(m_dir->path())); // the listing's own order
        QStringList sorted = items(dlg.presetList);
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"Jazz", "Rock", "Soul"}));
        QVERIFY(dlg.presetList->selectedItems().isEmpty());
        QCOMPARE(dlg.nameField->text(), QStringLiteral("Untitled"));
    }

    // A folder that cannot be listed: an empty list, and the dialog still works.
    void unlistableFolder()
    {
        // Points the folder at a path that does not exist; the ProgramFolder's destructor resets
        // the override in cleanup.
        platform::setProgramFolderOverride(m_dir->filePath("gone"));
        Form4 dlg(m_module, *m_main);
        QCOMPARE(dlg.presetList->count(), 0);
        dlg.setMode(Form4::Mode::Save);
        dlg.show();
        // With nothing listed, Delete leaves the dialog open; a save into the missing folder then
        // shows "File Error#76" and closes it.
        QTest::mouseClick(dlg.deleteButton, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        MessageCatcher messages;
        QTest::mouseClick(dlg.actionButton, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList{"File Error#76"});
        QVERIFY(!dlg.isVisible());
    }

    // Each row changes the field in a different way; expected is what both the field and
    // m_module.presetName must hold afterwards, so a change made by code empties the name just as
    // typing changes it.
    void nameFollowsField_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("load step") << "open"
                                   << "Funk";
        QTest::newRow("caller") << "caller"
                                << "";
        QTest::newRow("typing") << "type"
                                << "FunkX";
        QTest::newRow("list click") << "click"
                                    << "Rock";
        QTest::newRow("keyboard selection") << "keys" << QString(); // the first entry, read below
    }
    void nameFollowsField()
    {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        m_module.presetName = QStringLiteral("Funk");
        Form4 dlg(m_module, *m_main);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        if (how == "caller") {
            dlg.nameField->setText(QString());
        } else if (how == "type") {
            dlg.nameField->setFocus();
            // end(false) moves the cursor to the end without selecting anything, so the typed X is
            // appended: "Funk" + "X" gives "FunkX".
            dlg.nameField->end(false);
            QTest::keyClicks(dlg.nameField, QStringLiteral("X"));
        } else if (how == "click") {
            QTest::mouseClick(dlg.presetList->viewport(), Qt::LeftButton, {},
                              centreOf(dlg.presetList, "Rock"));
        } else if (how == "keys") {
            dlg.presetList->setFocus();
            // Which entry comes first depends on the listing's order, so expected is read from the
            // selection rather than fixed in the data.
            QTest::keyClick(dlg.presetList, Qt::Key_Down); // from no entry to the first
            QVERIFY(dlg.presetList->count() > 0);
            // If nothing was selected, expected stays empty and the check below fails.
            if (!dlg.presetList->selectedItems().isEmpty())
                expected = dlg.presetList->selectedItems().first()->text();
            QVERIFY(!expected.isEmpty());
        }
        QCOMPARE(dlg.nameField->text(), expected);
        QCOMPARE(m_module.presetName, expected);
    }

    void action_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::newRow("load") << true;
        QTest::newRow("save") << false;
    }
    void action()
    {
        QFETCH(bool, loads);
        // This path is what a save writes into Rock.pst; a load replaces it with the preset's
        // first line, "/rock.wav".
        m_module.padPaths[0] = QStringLiteral("/board.wav");
        Form4 dlg(m_module, *m_main);
        dlg.setMode(loads ? Form4::Mode::Load : Form4::Mode::Save);
        dlg.nameField->setText(QStringLiteral("Rock"));
        dlg.show();
        MessageCatcher messages;
        QTest::mouseClick(dlg.actionButton, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        if (loads) {
            QCOMPARE(m_module.padPaths[0], QStringLiteral("/rock.wav"));
            // After a load the main window shows the sound's name, "rock", and ">" in pad 0's wave
            // widget.
            QCOMPARE(m_main->Label1(0)->text(), QStringLiteral("rock"));
            QCOMPARE(m_main->wave(0)->text(), QStringLiteral(">"));
        } else {
            // The saved file has pad 0's path on its first line, followed by the same run of CRLFs
            // as the presets written in init.
            QCOMPARE(readBytes(m_dir->filePath("Rock.pst")), "/board.wav\r\n" + crlfs(53));
        }
    }

    // A load that keeps the board keeps its name; one that reads a file takes the file's.
    void failedLoad_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept");
        QTest::newRow("missing preset") << "Nosuch"
                                        << "File Error#53" << true;
        QTest::newRow("short preset") << "Short"
                                      << "File Error#62" << false;
    }
    // A missing file (#53) leaves the board and its name untouched; a file that is read but too
    // short (#62) takes the typed name and clears pad 2's path and label; the dialog closes in
    // both cases.
    void failedLoad()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        // Short.pst has only one line, which is what makes its load fail with #62.
        QVERIFY(writeBytes(m_dir->filePath("Short.pst"), "/short.wav\r\n"));
        m_module.presetName = QStringLiteral("Zebra Night");
        // assignPad sets pad 2 in the module and on the main window, so the label check shows
        // whether the board was changed.
        assignPad(m_module, *m_main, 2, QStringLiteral("/kept.wav"));
        Form4 dlg(m_module, *m_main);
        dlg.setMode(Form4::Mode::Load);
        dlg.nameField->setText(QString());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The click gives the field focus so the typed keys reach it; the field was emptied first,
        // so they make up the whole name.
        QTest::mouseClick(dlg.nameField, Qt::LeftButton);
        QTest::keyClicks(dlg.nameField, typed);
        MessageCatcher messages;
        QTest::mouseClick(dlg.actionButton, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList{message});
        QVERIFY(!dlg.isVisible());
        QCOMPARE(m_module.presetName, kept ? QStringLiteral("Zebra Night") : typed);
        QCOMPARE(m_module.padPaths[2], kept ? QStringLiteral("/kept.wav") : QString());
        QCOMPARE(m_main->Label1(2)->text(), kept ? QStringLiteral("kept") : QString());
    }

    void doubleClick_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("load mode loads the entry") << "&Load";
        QTest::newRow("save mode overwrites the entry") << "&Save";
    }
    void doubleClick()
    {
        QFETCH(QString, caption);
        m_module.padPaths[4] = QStringLiteral("/four.wav");
        Form4 dlg(m_module, *m_main);
        dlg.setMode(caption == "&Load" ? Form4::Mode::Load : Form4::Mode::Save);
        dlg.nameField->setText(QString());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QPoint at = centreOf(dlg.presetList, "Soul");
        // The single click selects Soul and fills the field emptied above; the double click then
        // loads or saves that entry and closes the dialog.
        QTest::mouseClick(dlg.presetList->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dlg.presetList->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(m_module.presetName, QStringLiteral("Soul"));
        if (caption == "&Load") {
            QCOMPARE(m_module.padPaths[0], QStringLiteral("/soul.wav"));
            // Soul.pst sets only its first pad, so a load clears pad 4's path.
            QCOMPARE(m_module.padPaths[4], QString());
        } else {
            // The overwrite puts pad 4's path after crlfs(4) and before crlfs(49), so a pad's
            // place in the file follows its index.
            QCOMPARE(readBytes(m_dir->filePath("Soul.pst")),
                     crlfs(4) + "/four.wav\r\n" + crlfs(49));
        }
    }

    // The list only fills the field: an edited field loads by its text, Delete by the entry.
    void editedAfterSelecting()
    {
        Form4 dlg(m_module, *m_main);
        dlg.setMode(Form4::Mode::Load);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.presetList->viewport(), Qt::LeftButton, {},
                          centreOf(dlg.presetList, "Jazz"));
        // The selection stays on Jazz while the field now says Rock: Delete removes the selected
        // entry's file, and the action button loads the name in the field.
        dlg.nameField->setText(QStringLiteral("Rock"));
        QTest::mouseClick(dlg.deleteButton, Qt::LeftButton);
        QVERIFY(!QFile::exists(m_dir->filePath("Jazz.pst")));
        QVERIFY(QFile::exists(m_dir->filePath("Rock.pst")));
        QTest::mouseClick(dlg.actionButton, Qt::LeftButton);
        QCOMPARE(m_module.padPaths[0], QStringLiteral("/rock.wav"));
    }

    void deleteEntry()
    {
        Form4 dlg(m_module, *m_main);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.presetList->viewport(), Qt::LeftButton, {},
                          centreOf(dlg.presetList, "Rock"));
        // Setting the field after selecting Rock shows that Delete changes neither the field nor
        // the module's name, which follows the field.
        dlg.nameField->setText(QStringLiteral("Kept"));
        MessageCatcher messages;
        QTest::mouseClick(dlg.deleteButton, Qt::LeftButton);
        QVERIFY(!QFile::exists(m_dir->filePath("Rock.pst")));
        QVERIFY(!items(dlg.presetList).contains("Rock"));
        QCOMPARE(dlg.presetList->count(), 2);
        QVERIFY(dlg.presetList->selectedItems().isEmpty());
        QCOMPARE(dlg.nameField->text(), QStringLiteral("Kept"));
        QCOMPARE(m_module.presetName, QStringLiteral("Kept"));
        QVERIFY(dlg.isVisible());

        // Nothing is selected now, so a second Delete does nothing.
        QTest::mouseClick(dlg.deleteButton, Qt::LeftButton);
        // Delete cleared the selection, so this second press removes nothing and shows no message.
        QCOMPARE(dlg.presetList->count(), 2);
        QVERIFY(QFile::exists(m_dir->filePath("Jazz.pst"))
                && QFile::exists(m_dir->filePath("Soul.pst")));
        QCOMPARE(messages.texts, QStringList());
    }

    void deleteWithNothingSelected()
    {
        Form4 dlg(m_module, *m_main);
        dlg.show();
        // Nothing is selected when the dialog opens, so Delete must leave both the list and the
        // files alone.
        const QStringList before = items(dlg.presetList);
        MessageCatcher messages;
        QTest::mouseClick(dlg.deleteButton, Qt::LeftButton);
        QCOMPARE(items(dlg.presetList), before);
        // Entry names map back to files by adding ".pst", which fits the three presets written in
        // init.
        for (const QString &name : before)
            QVERIFY(QFile::exists(m_dir->filePath(name + ".pst")));
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(dlg.isVisible());
    }

    void deleteRefused_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only") << "readonly"
                                   << "File Error#75";
        QTest::newRow("already gone") << "gone"
                                      << "File Error#53";
    }
    void deleteRefused()
    {
        QFETCH(QString, why);
        QFETCH(QString, message);
        Form4 dlg(m_module, *m_main);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QString file = m_dir->filePath("Soul.pst");
        // The file changes after the dialog is built, so Soul is still listed when it is selected
        // and deleted.
        if (why == "readonly")
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther));
        else
            QVERIFY(QFile::remove(file));
        QTest::mouseClick(dlg.presetList->viewport(), Qt::LeftButton, {},
                          centreOf(dlg.presetList, "Soul"));
        MessageCatcher messages;
        QTest::mouseClick(dlg.deleteButton, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList{message});
        QCOMPARE(messages.malformed, QStringList());
        QVERIFY(items(dlg.presetList).contains("Soul"));
        // The file survives only when it was made read-only; in the other row it was already
        // removed.
        QCOMPARE(QFile::exists(file), why == "readonly");
        QVERIFY(dlg.isVisible());
    }

    // Opened and cancelled as the main window's buttons open it.
    void cancel_data()
    {
        QTest::addColumn<bool>("loadMode");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("load mode empties presetName") << true << "Jazz"
                                                      << "";
        QTest::newRow("save mode keeps the name") << false << "Jazz"
                                                  << "Jazz";
        QTest::newRow("save mode fills an empty name") << false << ""
                                                       << "Untitled";
    }
    void cancel()
    {
        QFETCH(bool, loadMode);
        QFETCH(QString, before);
        QFETCH(QString, after);
        m_module.presetName = before;
        m_module.padPaths[1] = QStringLiteral("/one.wav");
        Form4 dlg(m_module, *m_main);
        dlg.setMode(loadMode ? Form4::Mode::Load : Form4::Mode::Save);
        // Sets the field as the main window's buttons do when they open the dialog: load mode
        // empties it, save mode shows the name or "Untitled"; since the module's name follows the
        // field, this gives each row's after.
        if (loadMode)
            dlg.nameField->setText(QString());
        else
            dlg.nameField->setText(m_module.presetName.isEmpty() ? QStringLiteral("Untitled")
                                                                 : m_module.presetName);
        // exec() runs its own event loop and blocks, so the click is queued to run once that loop
        // starts; the cancel button is the context object, so the lambda is dropped if the button
        // goes first.
        QTimer::singleShot(0, dlg.cancelButton,
                           [&dlg] { QTest::mouseClick(dlg.cancelButton, Qt::LeftButton); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(m_module.presetName, after);
        QCOMPARE(m_module.padPaths[1], QStringLiteral("/one.wav"));
        // Cancel changes neither the module's pads nor any preset file.
        QCOMPARE(readBytes(m_dir->filePath("Jazz.pst")), "/jazz.wav\r\n" + crlfs(53));
    }

    // No default and no cancel button: only the focused button answers Enter.
    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Enter on the action button saves")
            << "Command1" << int(Qt::Key_Return) << true;
        QTest::newRow("Enter in the name field does nothing")
            << "Text1" << int(Qt::Key_Return) << false;
        QTest::newRow("Escape does nothing") << "Command1" << int(Qt::Key_Escape) << false;
    }
    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, closes);
        Form4 dlg(m_module, *m_main);
        // In save mode a close writes Keyed.pst, so whether that file exists tells whether the key
        // acted, matching closes.
        dlg.setMode(Form4::Mode::Save);
        dlg.nameField->setText(QStringLiteral("Keyed"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The focus name comes from keys_data; Command1 is the action button and Text1 the name
        // field, as in layout_data.
        auto *target = dlg.findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(!dlg.isVisible(), closes);
        QCOMPARE(QFile::exists(m_dir->filePath("Keyed.pst")), closes);
    }

private:
    // Held by pointer so that init can make a new folder and cleanup can destroy it, which also
    // clears the program folder override.
    std::unique_ptr<ProgramFolder> m_dir;
    // Passed by reference to each Form4, so the tests read back what the dialog did to its name
    // and pad paths.
    Module1 m_module;
    // Gives the dialog its look (icon, title, background, button face) and the pad widgets that a
    // load updates.
    std::unique_ptr<FakeMainWindow> m_main;
};

// Builds the application and runs every private slot in declaration order, with init and cleanup
// wrapped around each test function and each data row.
QTEST_MAIN(TestForm4)
#include "test_form4.moc"
