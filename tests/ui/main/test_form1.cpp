/*
 * Checks the main window of a sound pad board with Qt Test: the layout of the pads and the tool
 * row, the bitmap pictures, the marquee's tick cycle, what clicks and keys on pads and buttons do,
 * the dialogs they open, and the names a screen reader hears. Most slots build a fresh Board,
 * whose services record sounds and program starts, so assertions read those records rather than
 * real output. A dialog or menu is handled by a callback given to test::whenModal or
 * test::EachModal before the action that opens it. Held-key rows for X or Wayland rerun themselves
 * through passesOn as a child process inside a private desktop, and that child performs the real
 * key presses. cleanup clears the program folder override after every slot, because several slots
 * point it at temporary folders.
 */
#include "app/heldkeys.h"
#include "app/services.h"
#include "platform/pathcodec.h"
#include "platform/programinfo.h"
#include "platform/sound.h"
#include "presets/form4.h"
#include "presets/presets.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/modal.h"
#include "support/xsession.h"
#include "ui/locate/filelistbox.h"
#include "ui/main/form1.h"
#include "widgets/pads.h"
#include "widgets/picturebutton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <array>
#include <csignal>

#include <sys/prctl.h>

using namespace bellboard;

namespace {

// One call to the sound service, kept with the name's raw bytes so a test can check that bytes
// which are not UTF-8 arrive unchanged.
struct PlayCall
{
    QByteArray name;
    void *module;
    quint32 flags;
};

// A board whose sound service and program starter only record what they are asked.
struct Board
{
    // The services are filled in before the form is built, because Form1 takes them in its
    // constructor. The lambdas capture this, so each test keeps its Board where it was made.
    Board()
    {
        // Keeps the exact bytes in plays, and a readable line in sounds decoded with the local
        // 8-bit codec. It returns 1 as the play result.
        services.PlaySoundA = [this](const char *name, void *mod, std::uint32_t flags) {
            plays.push_back({QByteArray(name), mod, flags});
            sounds << QStringLiteral("played ") + QString::fromLocal8Bit(name);
            return std::int32_t(1);
        };
        // Wake-ups go into the same list as plays, so a test can see that the press woke the
        // output before the release played.
        services.warmUpSound = [this] { sounds << QStringLiteral("woke"); };
        // Returns whatever startFailure holds when the call is made, so a test can set a failure
        // after the Board is built.
        services.startProgram = [this](const QString &name) {
            started << name;
            return startFailure;
        };
        pressHeldKeysOnce(); // as the program does at start-up
        form = std::make_unique<Form1>(module, services);
    }

    // Goes through assignPad with both the module and the form, so the stored path and the pad's
    // label change together. Tests later read both.
    void assign(int i, const QString &path) { assignPad(module, *form, i, path); }

    Module1 module;
    Services services;
    std::vector<PlayCall> plays;
    QStringList sounds; // plays and wake-ups, in order
    QStringList started;
    QString startFailure;
    // Declared last, so it is destroyed first, before the module and services it was built from.
    std::unique_ptr<Form1> form;
};

// Builds the runs of spaces that pad each marquee message.
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Selects `name` in an open locate dialog's file list once the list has read its folder.
bool pickFile(QWidget *locate, const QString &name)
{
    // Fails if the dialog has no list named File1, or if the list is still reading its folder
    // after 5 s.
    auto *files = locate->findChild<FileListBox *>(QStringLiteral("File1"));
    if (!files || !QTest::qWaitFor([&] { return !files->loading(); }, 5000))
        return false;
    // A name not in the list gives row -1 and so an invalid index. The comparison below is what
    // decides success.
    files->setCurrentIndex(files->model()->index(int(files->names().indexOf(name)), 0));
    return files->fileName() == name;
}

// What a screen reader calls a control.
QString spokenName(QWidget *w)
{
    // Returns a readable placeholder when the widget has no accessible interface, so a failed
    // comparison shows what went wrong.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Runs the current row again on `desktop`, a private window system, as a child told so by
// BELLBOARD_TEST_UNDER; under X beside two busy processes, as a desktop under load sends a
// held key. True when it passed; `output` is what it printed, or why the desktop did not
// start.
bool passesOn(test::Desktop &desktop, const char *under, QString &output)
{
    // If the desktop cannot start, output holds its reason. The caller compares output with why()
    // to tell this case from a failing row.
    if (!desktop.start()) {
        output = desktop.why();
        return false;
    }
    // The loop breaks on its first pass unless under is "X", so on Wayland neither busy process
    // starts.
    std::array<QProcess, 2> busy;
    for (QProcess &p : busy) {
        if (qstrcmp(under, "X") != 0)
            break;
        // In the child, PR_SET_PDEATHSIG makes the kernel send SIGKILL to each yes process if this
        // process dies before it kills them.
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }); // should we die
        // yes writes without end. Discarding its output keeps it busy on the CPU without filling a
        // pipe.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("yes"), {});
    }
    QProcessEnvironment env = desktop.environment();
    // The child finds the marker variable and takes the direct path in keysPressTheFocusedButton,
    // instead of starting another desktop.
    env.insert(QStringLiteral("BELLBOARD_TEST_UNDER"), QLatin1String(under));
    QProcess row;
    row.setProcessEnvironment(env);
    row.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same binary with one "function:tag" argument, which makes Qt Test run only that
    // data row.
    row.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag())});
    // Waits up to 60 s. After a timeout, finished is false and the row fails, but whatever the
    // child printed is still read.
    const bool finished = row.waitForFinished(60000);
    output = QString::fromLocal8Bit(row.readAll());
    // The busy processes are killed whatever the outcome, and each is waited for so that none is
    // left behind.
    for (QProcess &p : busy) {
        p.kill();
        p.waitForFinished();
    }
    // Passes only for a child that finished in time, exited normally and returned code 0.
    return finished && row.exitStatus() == QProcess::NormalExit && row.exitCode() == 0;
}

// Grabs `control` without and then with the keyboard focus, which it keeps, and names a side
// with no mark: along the middle line, within a quarter of the control from that edge, some
// pixel must change to one at 3:1 contrast or more. Empty when every side is marked.
QString unmarkedSide(QWidget *control)
{
    // Grabs the unfocused image first and the focused one second, so focus stays on the control
    // afterwards.
    control->clearFocus();
    const QImage off = control->grab().toImage();
    control->setFocus();
    const QImage on = control->grab().toImage();
    const int w = on.width();
    const int h = on.height();
    // Each side starts at the midpoint of its edge and walks inward by (dx, dy) for a quarter of
    // the control. For a 22×22 button, the left walk starts at (0, 11) and takes 22 / 4 = 5 steps,
    // over x = 0 to 4.
    const struct
    {
        const char *name;
        int x, y, dx, dy, steps;
    } sides[] = {{"left", 0, h / 2, 1, 0, w / 4},
                 {"right", w - 1, h / 2, -1, 0, w / 4},
                 {"top", w / 2, 0, 0, 1, h / 4},
                 {"bottom", w / 2, h - 1, 0, -1, h / 4}};
    for (const auto &side : sides) {
        bool marked = false;
        // Stops at the first point where the focused pixel reaches 3:1 contrast against the
        // unfocused pixel at the same place.
        for (int k = 0; k < side.steps && !marked; ++k) {
            const QPoint p(side.x + k * side.dx, side.y + k * side.dy);
            marked = contrastRatio(on.pixelColor(p), off.pixelColor(p)) >= 3;
        }
        // Sides are checked in the order left, right, top, bottom, and only the first unmarked one
        // is named.
        if (!marked)
            return QString::fromLatin1(side.name);
    }
    return QString();
}

} // namespace

class TestForm1 final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every slot. It resets the override to an empty string, so a temporary folder set
    // by one slot does not leak into the next.
    void cleanup() { platform::setProgramFolderOverride(QString()); }

    void startsWithAnEmptyBoard()
    {
        Board b;
        Form1 &f = *b.form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Bellboard 1.2.6"));
        QCOMPARE(f.Idx(), qint16(0));
        QCOMPARE(b.module.presetName, QStringLiteral("Untitled"));
        QCOMPARE(b.module.lastWavFolder, QString());
        // Before any tick, the stored text is the caption with 16 blanks, and the position and
        // stage are both 1.
        QCOMPARE(b.module.marqueeText, QStringLiteral("Bellboard 1.2.6") + blanks(16));
        QCOMPARE(b.module.marqueePos, qint16(1));
        QCOMPARE(b.module.marqueeStage, qint16(1));
        QCOMPARE(f.Display()->text(), QString());
        for (int i = 0; i < kPadCount; ++i) {
            QCOMPARE(f.wave(i)->text(), QStringLiteral("..."));
            QCOMPARE(f.Label1(i)->text(), QString());
            QCOMPARE(b.module.padPaths[i], QString());
        }
        // The marquee timer runs from construction, at 340 ms, about three ticks a second.
        QVERIFY(f.Timer1()->isActive());
        QCOMPARE(f.Timer1()->interval(), 340);
        // All pad buttons share the object name "wave" and all labels share "Label1", so tests
        // reach a single pad through wave(i) and Label1(i).
        QCOMPARE(f.findChildren<QPushButton *>(QStringLiteral("wave")).size(), kPadCount);
        QCOMPARE(f.findChildren<QLabel *>(QStringLiteral("Label1")).size(), kPadCount);
    }

    void windowIsFixedWithoutMaximise()
    {
        Board b;
        // Equal minimum and maximum sizes fix the window at 654×442.
        QCOMPARE(b.form->minimumSize(), QSize(654, 442));
        QCOMPARE(b.form->maximumSize(), QSize(654, 442));
        const Qt::WindowFlags flags = b.form->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    }

    // Pads sit in three columns of 18 at x 7, 224 and 441, with rows 21 px apart from y 14. The
    // left and middle columns count down, while the right column counts up from 36 at the bottom.
    // Pad 17 is at y 14 + 17 × 21 = 371, and pad 40 at y 371 − (40 − 36) × 21 = 287. Each label
    // starts 28 px right of its button.
    void padCells_data()
    {
        QTest::addColumn<int>("pad");
        QTest::addColumn<QRect>("button");
        QTest::addColumn<QRect>("label");
        QTest::newRow("pad 0, top left") << 0 << QRect(7, 14, 20, 18) << QRect(35, 14, 176, 18);
        QTest::newRow("pad 1") << 1 << QRect(7, 35, 20, 18) << QRect(35, 35, 176, 18);
        QTest::newRow("pad 17, bottom left")
            << 17 << QRect(7, 371, 20, 18) << QRect(35, 371, 176, 18);
        QTest::newRow("pad 18, top middle")
            << 18 << QRect(224, 14, 20, 18) << QRect(252, 14, 176, 18);
        QTest::newRow("pad 35, bottom middle")
            << 35 << QRect(224, 371, 20, 18) << QRect(252, 371, 176, 18);
        QTest::newRow("pad 36, bottom right")
            << 36 << QRect(441, 371, 20, 18) << QRect(469, 371, 176, 18);
        QTest::newRow("pad 40") << 40 << QRect(441, 287, 20, 18) << QRect(469, 287, 176, 18);
        QTest::newRow("pad 53, top right")
            << 53 << QRect(441, 14, 20, 18) << QRect(469, 14, 176, 18);
    }

    void padCells()
    {
        QFETCH(int, pad);
        QFETCH(QRect, button);
        QFETCH(QRect, label);
        Board b;
        QCOMPARE(b.form->wave(pad)->geometry(), button);
        QCOMPARE(b.form->Label1(pad)->geometry(), label);
        // The "index" property carries the pad's number, which is what the button's own geometry
        // test relies on to tell pads apart.
        QCOMPARE(b.form->wave(pad)->property("index").toInt(), pad);
        QCOMPARE(b.form->Label1(pad)->alignment(), Qt::AlignCenter);
        QCOMPARE(b.form->Label1(pad)->frameShape(), QFrame::Box);
        QCOMPARE(b.form->Label1(pad)->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(b.form->Label1(pad)->focusPolicy(), Qt::NoFocus);
    }

    void padsStayInsideTheWindowAndApart()
    {
        Board b;
        QRegion used;
        // used collects every button and label placed so far, so any overlap with an earlier
        // control fails, including a pad's button with its own label.
        for (int i = 0; i < kPadCount; ++i) {
            for (QWidget *w : {static_cast<QWidget *>(b.form->wave(i)),
                               static_cast<QWidget *>(b.form->Label1(i))}) {
                QVERIFY2(b.form->rect().contains(w->geometry()), qPrintable(QString::number(i)));
                QVERIFY2(!used.intersects(w->geometry()), qPrintable(QString::number(i)));
                // Keeps every pad above y 413, where the tool row starts.
                QVERIFY(w->geometry().bottom() < 413);
                used += w->geometry();
            }
        }
    }

    // The captioned buttons are 73 px wide and 84 px apart. The three picture buttons are 22×22
    // and 28 px apart. An & in a caption gives the matching Alt shortcut. Stop and Record are
    // known only by tool tip, while Volume has neither caption nor tool tip.
    void toolRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("Clear all") << "Command19" << QRect(7, 413, 73, 21) << "&Clear all"
                                   << "" << QKeySequence("Alt+C");
        QTest::newRow("Load preset") << "Command2" << QRect(91, 413, 73, 21) << "&Load preset"
                                     << "" << QKeySequence("Alt+L");
        QTest::newRow("Save preset") << "Command1" << QRect(175, 413, 73, 21) << "&Save preset"
                                     << "" << QKeySequence("Alt+S");
        QTest::newRow("About") << "Command21" << QRect(259, 413, 73, 21) << " &About "
                               << "" << QKeySequence("Alt+A");
        QTest::newRow("Stop") << "Command3" << QRect(567, 413, 22, 22) << ""
                              << "Stop" << QKeySequence();
        QTest::newRow("Record") << "Command4" << QRect(595, 413, 22, 22) << ""
                                << "Record" << QKeySequence();
        QTest::newRow("Volume") << "Command6" << QRect(623, 413, 22, 22) << ""
                                << "" << QKeySequence();
    }

    void toolRow()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(QKeySequence, shortcut);
        Board b;
        auto *button = b.form->findChild<PictureButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->geometry(), geometry);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), toolTip);
        QCOMPARE(button->shortcut(), shortcut);
        // Every tool button, captioned or not, carries a picture.
        QVERIFY(!button->picture().isNull());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("depth");
        QTest::newRow("background") << ":/pictures/background.bmp" << QSize(672, 462) << 8;
        QTest::newRow("button face") << ":/pictures/face.bmp" << QSize(137, 49) << 24;
        QTest::newRow("volume") << ":/pictures/volume.bmp" << QSize(24, 22) << 4;
    }

    // The bitmap header records the colour depth the picture was made with.
    void pictures()
    {
        QFETCH(QString, resource);
        QFETCH(QSize, size);
        QFETCH(int, depth);
        QFile file(resource);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Thirty bytes reach past offset 28, where the bit count ends, so they hold every field
        // checked below.
        const QByteArray header = file.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        const auto le32
            = [&](int at) { return qFromLittleEndian<qint32>(header.constData() + at); };
        // Width is at offset 18 and height at 22, both little-endian 32-bit. The height's sign
        // only gives the row order, so its absolute value is compared.
        QCOMPARE(QSize(le32(18), std::abs(le32(22))), size);
        // The bits per pixel sit in the 16-bit field at offset 28.
        QCOMPARE(int(qFromLittleEndian<quint16>(header.constData() + 28)), depth);
    }

    // Above 100 % the pictures drawn at twice the size take the same logical room, and the
    // Stop square's edges stay as narrow, in device pixels, as at 100 %.
    void picturesStaySharp_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("Stop at 200 %") << ":/pictures/stop.ico" << 2.0;
        QTest::newRow("background at 200 %") << ":/pictures/background.bmp" << 2.0;
        QTest::newRow("button face at 125 %") << ":/pictures/face.bmp" << 1.25;
    }

    void picturesStaySharp()
    {
        QFETCH(QString, resource);
        QFETCH(qreal, ratio);
        const QPixmap once = loadPicture(resource, 1);
        const QPixmap scaled = loadPicture(resource, ratio);
        // The 2× picture takes the same logical size as the 1× one has pixels. Even the 125 % row
        // gets a picture at ratio 2.
        QCOMPARE(scaled.deviceIndependentSize(), QSizeF(once.size()));
        QCOMPARE(scaled.devicePixelRatio(), 2.0);
        // Only the Stop icon goes on to the edge count.
        if (!resource.contains(QLatin1String("stop")))
            return;
        // Pixels across the middle row that are neither the face nor the white square.
        const auto edges = [](const QPixmap &picture, qreal r) {
            // Renders a 22×22 button into an image of 22 × r device pixels and counts grey levels
            // strictly between 140 and 220 across the middle half of the middle row. At r = 2 the
            // image is 44 px wide and x runs from 11 to 32.
            PictureButton b;
            b.resize(22, 22);
            b.setPicture(picture);
            QImage shot(QSize(22, 22) * r, QImage::Format_RGB32);
            shot.setDevicePixelRatio(r);
            b.render(&shot);
            int n = 0;
            for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
                const int grey = qGray(shot.pixel(x, shot.height() / 2));
                n += grey > 140 && grey < 220;
            }
            return n;
        };
        // On failure the message also gives the 1× picture drawn at the higher ratio, for
        // comparison.
        QVERIFY2(edges(scaled, ratio) <= edges(once, 1),
                 qPrintable(QStringLiteral("%1 edge pixels, %2 at 100 %, %3 from the 1x picture")
                                .arg(edges(scaled, ratio))
                                .arg(edges(once, 1))
                                .arg(edges(once, ratio))));
    }

    void display()
    {
        Board b;
        QLabel *d = b.form->Display();
        // The marquee sits between About, which ends at x 332, and Stop, which starts at 567. Its
        // text is bold 9.75 pt, yellow on black, and right-aligned.
        QCOMPARE(d->geometry(), QRect(350, 413, 197, 21));
        QCOMPARE(d->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(d->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QVERIFY(d->font().bold());
        QCOMPARE(d->font().pointSizeF(), 9.75);
        QVERIFY(d->alignment() & Qt::AlignRight);
        QCOMPARE(d->frameShape(), QFrame::Box);
    }

    // Tab runs down the left column, then down the middle, then up the right column from pad 53 to
    // pad 36. It then goes through the tool buttons from left to right, skipping the marquee.
    void tabOrder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("down the left column") << "wave 0"
                                              << "wave 1";
        QTest::newRow("left to middle") << "wave 17"
                                        << "wave 18";
        QTest::newRow("middle to the right column's top") << "wave 35"
                                                          << "wave 53";
        QTest::newRow("up the right column") << "wave 53"
                                             << "wave 52";
        QTest::newRow("right column's bottom to Clear all") << "wave 36"
                                                            << "Command19";
        QTest::newRow("Clear all to Load") << "Command19"
                                           << "Command2";
        QTest::newRow("Load to Save") << "Command2"
                                      << "Command1";
        QTest::newRow("Save to About") << "Command1"
                                       << "Command21";
        QTest::newRow("About to Stop, past the marquee") << "Command21"
                                                         << "Command3";
        QTest::newRow("Stop to Record") << "Command3"
                                        << "Command4";
        QTest::newRow("Record to volume") << "Command4"
                                          << "Command6";
    }

    void tabOrder()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        Board b;
        b.form->show();
        b.form->activateWindow();
        // Focus only moves by key once the window is active, so the test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
        // "wave N" names go through wave(N), because every pad has the same object name.
        auto widget = [&](const QString &n) -> QWidget * {
            if (n.startsWith(QLatin1String("wave ")))
                return b.form->wave(n.mid(5).toInt());
            return b.form->findChild<QWidget *>(n);
        };
        widget(from)->setFocus();
        QCOMPARE(QApplication::focusWidget(), widget(from));
        QTest::keyClick(widget(from), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget(to));
    }

    void focusStartsOnTheFirstPad()
    {
        Board b;
        b.form->show();
        b.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
        QCOMPARE(QApplication::focusWidget(), b.form->wave(0));
    }

    void altCClearsTheBoard()
    {
        Board b;
        b.assign(3, QStringLiteral("/snd/kick.wav"));
        b.form->show();
        b.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
        // The Alt+C click goes to the form itself, not to any one button.
        QTest::keyClick(b.form.get(), Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(b.module.padPaths[3], QString()); // an access key clicks a moment later
        QCOMPARE(b.form->Label1(3)->text(), QString());
    }

    // One whole cycle of the marquee, tick by tick.
    void marqueeCycle()
    {
        Board b;
        // With the timer stopped, only the manual ticks move the marquee.
        b.form->Timer1()->stop();
        QStringList shown;
        // 111 ticks cover the three messages (33 + 29 + 48 characters) and the first tick of the
        // next cycle. A message of L characters takes L ticks: its first tick shows 2 characters
        // and each later one adds a character until the whole text shows, then one tick is empty.
        for (int t = 0; t < 33 + 29 + 48 + 1; ++t) {
            b.form->marqueeTick();
            shown << b.form->Display()->text();
        }
        const QString caption = QStringLiteral("Bellboard 1.2.6") + blanks(18);
        const QString credit = QStringLiteral("By Corvilane") + blanks(17);
        const QString preset = QStringLiteral("Preset is: Untitled") + blanks(29);
        // The preset message's padding brings it to 48 characters, which is its tick count.
        QCOMPARE(preset.size(), 48);

        QCOMPARE(shown[0], QStringLiteral("Be"));
        QCOMPARE(shown[31], caption);   // whole on its last full tick
        QCOMPARE(shown[32], QString()); // the caption's 33 ticks end empty
        QCOMPARE(shown[33], QStringLiteral("By"));
        QCOMPARE(shown[33 + 27], credit); // shown whole on its last full tick
        QCOMPARE(shown[33 + 28], QString());
        QCOMPARE(shown[62], QStringLiteral("Pr"));
        QCOMPARE(shown[62 + 46], preset);
        QCOMPARE(shown[62 + 47], QString());        // 48 ticks, the last one empty
        QCOMPARE(shown[110], QStringLiteral("Be")); // and round again at once
        // Every caption tick shows a prefix of the caption.
        for (int t = 0; t < 33; ++t)
            QVERIFY(caption.startsWith(shown[t]));
        // One tick into the new cycle, the stage and position are back to their values one tick
        // into the first cycle.
        QCOMPARE(b.module.marqueeStage, qint16(1));
        QCOMPARE(b.module.marqueePos, qint16(2));
    }

    void marqueeRestoresAnEmptyPresetName()
    {
        Board b;
        b.form->Timer1()->stop();
        // The caption's 33 ticks and the credit's 29 end with stage 3, just before the preset
        // message is built.
        for (int t = 0; t < 62; ++t)
            b.form->marqueeTick();
        QCOMPARE(b.module.marqueeStage, qint16(3));
        b.module.presetName.clear();
        // The tick that builds the preset message turns an empty name back into "Untitled" and
        // resets the stage to 0.
        b.form->marqueeTick();
        QCOMPARE(b.module.presetName, QStringLiteral("Untitled"));
        QCOMPARE(b.module.marqueeText, QStringLiteral("Preset is: Untitled") + blanks(29));
        QCOMPARE(b.module.marqueeStage, qint16(0));
    }

    void presetNameChangeShowsInTheNextCycle()
    {
        Board b;
        b.form->Timer1()->stop();
        // After 63 ticks the preset message is already built with the old name.
        for (int t = 0; t < 63; ++t)
            b.form->marqueeTick();
        b.module.presetName = QStringLiteral("Party");
        QString last;
        // These 46 ticks reach the message's last full tick, which still shows the old name, so a
        // rename does not change a running message.
        for (int t = 0; t < 46; ++t) {
            b.form->marqueeTick();
            last = b.form->Display()->text();
        }
        QCOMPARE(last, QStringLiteral("Preset is: Untitled") + blanks(29));
        // One empty tick, then the caption and the credit, then 20 ticks into the new preset
        // message. The 20th tick shows 21 characters: the 16 of "Preset is: Party" and 5 blanks.
        for (int t = 0; t < 1 + 33 + 29 + 20; ++t)
            b.form->marqueeTick();
        QCOMPARE(b.form->Display()->text(), QStringLiteral("Preset is: Party") + blanks(5));
    }

    void clearingLeavesTheMarqueeAlone()
    {
        Board b;
        b.form->Timer1()->stop();
        for (int t = 0; t < 7; ++t)
            b.form->marqueeTick();
        const auto pos = b.module.marqueePos;
        const auto stage = b.module.marqueeStage;
        // Unlike the preset dialogs, which reset the marquee to position 1 and stage 1, clearing
        // pads leaves it where it was.
        b.form->clearAll();
        b.form->clearPad();
        QCOMPARE(b.module.marqueePos, pos);
        QCOMPARE(b.module.marqueeStage, stage);
    }

    void clickingAnAssignedPadPlaysIt()
    {
        Board b;
        b.form->show();
        b.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
        // A byte that is not UTF-8 reaches the sound service unchanged.
        const QByteArray raw("/snd/caf\xe9 bell.wav");
        // Decoding maps the byte 0xE9 to the code unit U+DCE9 (as the label check shows), and the
        // sound service gets the original byte back.
        b.assign(20, platform::decodePath(raw));
        // The press wakes the sound output; the release plays.
        QTest::mousePress(b.form->wave(20), Qt::LeftButton);
        QCOMPARE(b.sounds, QStringList{QStringLiteral("woke")});
        QTest::mouseRelease(b.form->wave(20), Qt::LeftButton);
        QCOMPARE(b.plays.size(), size_t(1));
        QCOMPARE(b.plays[0].name, raw);
        // Each play goes to the service with a null module and only the asynchronous flag.
        QCOMPARE(b.plays[0].module, nullptr);
        QCOMPARE(b.plays[0].flags, quint32(platform::SND_ASYNC));
        QCOMPARE(b.form->Idx(), qint16(20));
        // After a play, the focus moves to the Stop button.
        QCOMPARE(QApplication::focusWidget(),
                 b.form->findChild<QWidget *>(QStringLiteral("Command3")));
        // The label shows the file name without its folder and its .wav extension.
        QCOMPARE(b.form->Label1(20)->text(),
                 QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(" bell"));
        // The played pad's button changes from "..." to ">".
        QCOMPARE(b.form->wave(20)->text(), QStringLiteral(">"));
    }

    void keyboardActivationPlaysToo()
    {
        Board b;
        b.assign(2, QStringLiteral("/snd/a.wav"));
        // Activating the same pad twice plays it twice; a second activation does not stop the
        // first.
        b.form->padClick(2);
        b.form->padClick(2);
        QCOMPARE(b.plays.size(), size_t(2));
    }

    // The label decides, not the path: a file named ".wav" leaves the pad unassigned.
    void emptyLabelOpensTheLocateDialog_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("never assigned") << QString();
        QTest::newRow("a file named .wav") << QStringLiteral("/snd/.wav");
    }

    void emptyLabelOpensTheLocateDialog()
    {
        QFETCH(QString, path);
        Board b;
        // The path is written straight into the module, leaving the label empty, which is what
        // sends the click to the locate dialog.
        b.module.padPaths[9] = path;
        QString title;
        qint16 idxWhileOpen = -1;
        test::whenModal([&](QWidget *w) {
            title = w->windowTitle();
            // Idx is read while the dialog is open, to show that it is set before the dialog
            // appears.
            idxWhileOpen = b.form->Idx();
            w->close();
        });
        b.form->padClick(9);
        QCOMPARE(title, QStringLiteral("Locate .wav Files"));
        QCOMPARE(idxWhileOpen, qint16(9));
        QVERIFY(b.plays.empty());
        // Closing the dialog without choosing a file leaves the stored path as it was.
        QCOMPARE(b.module.padPaths[9], path);
    }

    void rightPressThenDismiss()
    {
        Board b;
        b.assign(5, QStringLiteral("/snd/five.wav"));
        QString menuItem;
        test::whenModal(
            [&](QWidget *menu) {
                menuItem = static_cast<QMenu *>(menu)->actions().value(0)->text();
                menu->close();
            },
            true);
        QTest::mousePress(b.form->wave(5), Qt::RightButton);
        QCOMPARE(menuItem, QStringLiteral("Clear .Wav"));
        // A right press sets Idx to that pad even when the menu is dismissed, and changes nothing
        // else.
        QCOMPARE(b.form->Idx(), qint16(5));
        QCOMPARE(b.module.padPaths[5], QStringLiteral("/snd/five.wav"));
        QCOMPARE(b.form->Label1(5)->text(), QStringLiteral("five"));
        QVERIFY(b.plays.empty());
    }

    void rightPressThenClearWav()
    {
        Board b;
        b.assign(5, QStringLiteral("/snd/five.wav"));
        b.assign(6, QStringLiteral("/snd/six.wav"));
        b.module.lastWavFolder = QStringLiteral("/snd");
        test::whenModal(
            [&](QWidget *menu) {
                // Closes the menu, then triggers the first action of the menu named "clear", as
                // choosing its item would.
                menu->close();
                b.form->findChild<QMenu *>(QStringLiteral("clear"))->actions().value(0)->trigger();
            },
            true);
        QTest::mousePress(b.form->wave(5), Qt::RightButton);
        QCOMPARE(b.module.padPaths[5], QString());
        QCOMPARE(b.form->Label1(5)->text(), QString());
        QCOMPARE(b.form->wave(5)->text(), QStringLiteral("..."));
        // Only the pressed pad is cleared. Its neighbour, the preset name and the last folder stay
        // as they were.
        QCOMPARE(b.module.padPaths[6], QStringLiteral("/snd/six.wav"));
        QCOMPARE(b.module.presetName, QStringLiteral("Untitled"));
        QCOMPARE(b.module.lastWavFolder, QStringLiteral("/snd"));
        QCOMPARE(b.form->Idx(), qint16(5));
    }

    void otherButtonsDoNotOpenTheMenu()
    {
        Board b;
        // Neither a middle nor a left press through padMouseDown changes Idx; only the right
        // button does, as the tests above show.
        b.form->padMouseDown(4, Qt::MiddleButton);
        b.form->padMouseDown(4, Qt::LeftButton);
        QCOMPARE(b.form->Idx(), qint16(0));
    }

    void clearAllOnAFullBoard()
    {
        Board b;
        for (int i = 0; i < kPadCount; ++i)
            b.assign(i, QStringLiteral("/snd/pad%1.wav").arg(i));
        b.module.presetName = QStringLiteral("Party");
        b.module.lastWavFolder = QStringLiteral("/snd");
        // Plays pad 7 and sets Idx to 7, so the test can show that Clear all keeps Idx.
        b.form->padClick(7);
        QTest::mouseClick(b.form->findChild<QPushButton *>(QStringLiteral("Command19")),
                          Qt::LeftButton);
        for (int i = 0; i < kPadCount; ++i) {
            QCOMPARE(b.module.padPaths[i], QString());
            QCOMPARE(b.form->Label1(i)->text(), QString());
            QCOMPARE(b.form->wave(i)->text(), QStringLiteral("..."));
        }
        QCOMPARE(b.module.presetName, QStringLiteral("Party"));
        QCOMPARE(b.module.lastWavFolder, QStringLiteral("/snd"));
        QCOMPARE(b.form->Idx(), qint16(7));
        // Clear all keeps the preset name, the last folder and Idx, and plays no sound.
        QCOMPARE(b.plays.size(), size_t(1)); // the click on pad 7; clearing stops nothing
    }

    void stopPlaysStopWavBesideTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("played");
        // The path is the folder, one "/" and stop.wav, with no tidying, so the root gives
        // "//stop.wav" and a trailing separator is doubled.
        QTest::newRow("a folder") << "/opt/bellboard" << QByteArray("/opt/bellboard/stop.wav");
        QTest::newRow("the root: two separators") << "/" << QByteArray("//stop.wav");
        QTest::newRow("a trailing separator is kept")
            << "/opt/bb/" << QByteArray("/opt/bb//stop.wav");
    }

    void stopPlaysStopWavBesideTheProgram()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, played);
        Board b;
        platform::setProgramFolderOverride(folder);
        QTest::mouseClick(b.form->findChild<QPushButton *>(QStringLiteral("Command3")),
                          Qt::LeftButton);
        QCOMPARE(b.plays.size(), size_t(1));
        QCOMPARE(b.plays[0].name, played);
        QCOMPARE(b.plays[0].flags, quint32(platform::SND_ASYNC));
        // Stop leaves the preset name alone.
        QCOMPARE(b.module.presetName, QStringLiteral("Untitled"));
    }

    void recordAndVolumeStartTheirPrograms()
    {
        Board b;
        auto *record = b.form->findChild<QPushButton *>(QStringLiteral("Command4"));
        auto *volume = b.form->findChild<QPushButton *>(QStringLiteral("Command6"));
        // Each click starts the program again; repeated clicks are not merged.
        QTest::mouseClick(record, Qt::LeftButton);
        QTest::mouseClick(record, Qt::LeftButton);
        QTest::mouseClick(volume, Qt::LeftButton);
        QCOMPARE(b.started, QStringList({"sndrec32.exe", "sndrec32.exe", "sndvol32.exe"}));
    }

    void aFailedStartIsReportedOnce()
    {
        Board b;
        b.startFailure = QStringLiteral("Could not start the volume control (sndvol32.exe).");
        QStringList boxes;
        test::whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // Only message boxes are recorded, but every modal window is closed so the call can
            // return.
            if (box)
                boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            w->close();
        });
        b.form->volumeClick();
        // The failure text is shown once, as the box's text, and the marquee timer keeps running.
        QCOMPARE(boxes, QStringList({"bellboard|" + b.startFailure}));
        QVERIFY(b.form->Timer1()->isActive());
    }

    // The dialog's name field shows the current preset name, and while the dialog is open the
    // module holds the same name. Saving turns an empty name into "Untitled", which stays after a
    // cancel. Loading empties both the field and the name, and the name stays empty after a
    // cancel.
    void presetButtonsFillTheDialog_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("presetName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("presetNameAfterCancel");
        QTest::newRow("save right after start") << true << "Untitled"
                                                << "Save Preset"
                                                << "&Save"
                                                << "Untitled"
                                                << "Untitled";
        QTest::newRow("save with a name") << true << "Party"
                                          << "Save Preset"
                                          << "&Save"
                                          << "Party"
                                          << "Party";
        QTest::newRow("save with an empty name") << true << ""
                                                 << "Save Preset"
                                                 << "&Save"
                                                 << "Untitled"
                                                 << "Untitled";
        QTest::newRow("load") << false << "Party"
                              << "Load Preset"
                              << "&Load"
                              << ""
                              << "";
    }

    void presetButtonsFillTheDialog()
    {
        QFETCH(bool, save);
        QFETCH(QString, presetName);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QString, presetNameAfterCancel);
        // The temporary folder becomes the program folder, so the dialog opens on an empty folder.
        QTemporaryDir dir;
        platform::setProgramFolderOverride(dir.path());
        Board b;
        b.form->Timer1()->stop();
        b.module.presetName = presetName;
        QString seen;
        test::whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<Form4 *>(w);
            if (dlg)
                seen = dlg->modeLabel->text() + '|' + dlg->actionButton->text() + '|'
                       + dlg->nameField->text() + '|' + b.module.presetName;
            w->close();
        });
        if (save)
            b.form->savePresetClick();
        else
            b.form->loadPresetClick();
        QCOMPARE(seen, title + '|' + action + '|' + field + '|' + field);
        QCOMPARE(b.module.presetName, presetNameAfterCancel);
        // Opening either preset dialog restarts the marquee at position 1 and stage 1.
        QCOMPARE(b.module.marqueePos, qint16(1));
        QCOMPARE(b.module.marqueeStage, qint16(1));
    }

    // Enter (either key) and Space press the focused button in the main window and in the
    // locate dialog, once however long the key is held. Enter presses nothing when no button
    // has the focus, and Esc never does: neither window has a default or a cancel button. The
    // Menu key and Shift+F10 open a pad's menu under it. Each row says what the press did, and
    // every button shows plainly that it has the focus.
    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<QString>("control"); // "Form3 ...": in the locate dialog for pad 0
        QTest::addColumn<int>("key");         // with its modifiers
        QTest::addColumn<int>("repeats");     // auto-repeats of a held key
        QTest::addColumn<QString>("effect");
        // Each control is paired with what pressing it should leave behind. The loop below adds
        // one row for each of Return, Enter and Space. "<folder>" stands for the program folder,
        // which the test fills in.
        const std::pair<const char *, const char *> presses[] = {
            {"wave 0", "opened Form3"},
            {"wave 53", "woke; played /snd/bell.wav; focus Command3"},
            {"Command19", "pad 53 cleared"},
            {"Command2", "opened Form4 Load Preset"},
            {"Command1", "opened Form4 Save Preset"},
            {"Command21", "opened Form2"},
            {"Command3", "woke; played <folder>/stop.wav"},
            {"Command4", "started sndrec32.exe"},
            {"Command6", "started sndvol32.exe"},
            {"Form3 Command2", "pad 0: kick; closed"},
            {"Form3 Command1", "closed"},
        };
        for (const auto &[control, effect] : presses) {
            for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
                QTest::addRow("%s, %s", control, qPrintable(QKeySequence(key).toString()))
                    << control << key << 0 << effect;
        }
        // Return on the file list, and Esc anywhere, must do nothing.
        QTest::newRow("Form3 File1, Return") << "Form3 File1" << int(Qt::Key_Return) << 0 << "";
        QTest::newRow("Form3 Command1, Esc") << "Form3 Command1" << int(Qt::Key_Escape) << 0 << "";
        QTest::newRow("wave 0, Esc") << "wave 0" << int(Qt::Key_Escape) << 0 << "";
        // Three auto-repeats after the press still give a single play.
        QTest::newRow("wave 53, Return held") << "wave 53" << int(Qt::Key_Return) << 3
                                              << "woke; played /snd/bell.wav; focus Command3";
        // The Menu key and Shift+F10 open the pad's menu below it, and the menu callback then
        // chooses its first item, which clears the pad.
        QTest::newRow("wave 53, Menu")
            << "wave 53" << int(Qt::Key_Menu) << 0 << "menu under the pad; pad 53 cleared";
        QTest::newRow("wave 53, Shift+F10")
            << "wave 53" << (Qt::Key_F10 | Qt::ShiftModifier).toCombined() << 0
            << "menu under the pad; pad 53 cleared";
        // "X ...": held 1.2 s five times in a real X server beside two busy processes, where a
        // repeat is a release and a press, and the press may come in a later read.
        // "W ...": held 1.2 s twice on a Wayland compositor, where Qt repeats a held key itself
        // and flags the repeats, and the X rule must stay out of the way.
        for (int key : {Qt::Key_Return, Qt::Key_Space}) {
            QTest::addRow("X wave 53, %s held", qPrintable(QKeySequence(key).toString()))
                << "X wave 53" << key << 0
                << QStringLiteral("woke; played /snd/bell.wav; ").repeated(5) + "focus Command3";
            QTest::addRow("W wave 53, %s held", qPrintable(QKeySequence(key).toString()))
                << "W wave 53" << key << 0
                << QStringLiteral("woke; played /snd/bell.wav; ").repeated(2) + "focus Command3";
        }
    }

    void keysPressTheFocusedButton()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, repeats);
        QFETCH(QString, effect);
        const bool underX = control.startsWith(QLatin1String("X "));
        const bool onWayland = control.startsWith(QLatin1String("W "));
        // X and Wayland rows run themselves again inside a private desktop, unless this process is
        // already that child, which the marker variable shows.
        if ((underX || onWayland) && !qEnvironmentVariableIsSet("BELLBOARD_TEST_UNDER")) {
            const QString artifacts = QStringLiteral(BELLBOARD_BINARY_DIR "/held-key-artifacts");
            std::unique_ptr<test::Desktop> desktop;
            if (underX)
                desktop = std::make_unique<test::XSession>(artifacts);
            else
                desktop = std::make_unique<test::WaylandSession>(artifacts + "-wayland");
            QString output;
            const bool passed = passesOn(*desktop, underX ? "X" : "W", output);
            // A Wayland row is skipped only when the output is exactly the desktop's reason for
            // not starting. Any other failure fails the row.
            if (onWayland && desktop->why() == output && !output.isEmpty())
                QSKIP(qPrintable(output));
            QVERIFY2(passed, qPrintable(output));
            return;
        }
        const QKeyCombination combination = QKeyCombination::fromCombined(key);
        // The keypad Enter key is sent with KeypadModifier, as the keypad delivers it.
        const Qt::KeyboardModifiers modifiers
            = combination.keyboardModifiers()
              | (combination.key() == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTemporaryDir dir;
        // An empty kick.wav in the folder that lastWavFolder names gives the locate dialog a file
        // to pick.
        QVERIFY(test::writeBytes(dir.filePath(QStringLiteral("kick.wav")), QByteArray()));
        platform::setProgramFolderOverride(dir.path());
        Board b;
        b.form->Timer1()->stop();
        b.module.lastWavFolder = dir.path();
        // Pad 53 is assigned, so the pad rows play it and the Clear all and menu rows have
        // something to clear.
        b.assign(53, QStringLiteral("/snd/bell.wav"));
        b.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.form.get()));
        b.form->activateWindow(); // with no window manager, Qt gives it the X focus itself
        // Waited for by hand: Qt on Wayland cannot tell that it may wait for the compositor's
        // focus, which comes when the window is first shown.
        QVERIFY(QTest::qWaitFor([&] { return b.form->isActiveWindow(); }));

        const bool inLocate = control.startsWith(QLatin1String("Form3 "));
        // Strips the "Form3 " prefix (6 characters) or the "X " or "W " prefix (2 characters) to
        // get the control's name.
        const QString name = inLocate              ? control.mid(6)
                             : underX || onWayland ? control.mid(2)
                                                   : control;
        QWidget *pressed = nullptr;
        QString unmarked;
        // Finds the control in the given window and checks its focus mark if it is a button. It
        // then makes the real presses of an X or Wayland row, or else a synthetic click followed
        // by auto-repeats.
        const auto press = [&](QWidget *window) {
            pressed = name.startsWith(QLatin1String("wave ")) ? b.form->wave(name.mid(5).toInt())
                                                              : window->findChild<QWidget *>(name);
            if (qobject_cast<QAbstractButton *>(pressed))
                unmarked = unmarkedSide(pressed);
            const QString xKey = combination.key() == Qt::Key_Space ? "space" : "Return";
            // Five holds of 1.2 s each, with focus set again before each hold, since a play moves
            // it to Stop.
            for (int hold = 0; underX && hold < 5; ++hold) {
                pressed->setFocus();
                QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"keydown", xKey}), 0);
                QTest::qWait(1200);
                // Return plays on the press, so the count already includes the current hold while
                // the key is down.
                QCOMPARE(int(b.plays.size()), hold + (xKey == "Return")); // Space on release
                QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"keyup", xKey}), 0);
                QTest::qWait(200); // the pad must still be playing then
            }
            // wtype holds it down, and lets it up after 1.2 s.
            for (int hold = 0; onWayland && hold < 2; ++hold) {
                pressed->setFocus();
                QProcess wtype;
                wtype.start(QStringLiteral("wtype"), {"-P", xKey, "-s", "1200", "-p", xKey});
                QVERIFY(
                    QTest::qWaitFor([&] { return wtype.state() == QProcess::NotRunning; }, 10000));
                QTest::qWait(200); // the release reaches the window
                QCOMPARE(int(b.plays.size()), hold + 1);
            }
            if (underX || onWayland)
                return;
            pressed->setFocus();
            QCOMPARE(QApplication::focusWidget(), pressed);
            // The click goes to whatever has the focus, after checking that this is the control.
            QTest::keyClick(QApplication::focusWidget(), combination.key(), modifiers);
            // A held key repeats on whatever has the focus by then.
            for (int r = 0; r < repeats; ++r) {
                QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget()
                                                             : b.form->focusWidget();
                // The last argument marks the event as an auto-repeat.
                QKeyEvent repeat(QEvent::KeyPress, combination.key(), modifiers, QString(), true);
                QApplication::sendEvent(focus, &repeat);
            }
        };
        QStringList did;
        // Registered before the press, so the menu is handled as it opens. The callback checks
        // that the menu's corner is at the pad's bottom-left in screen coordinates, then presses
        // Down and Return to choose the first item.
        if (combination.key() == Qt::Key_Menu || combination.key() == Qt::Key_F10)
            test::whenModal(
                [&](QWidget *menu) {
                    const QWidget *pad = b.form->wave(53);
                    if (menu->pos() == pad->mapToGlobal(QPoint(0, pad->height())))
                        did << QStringLiteral("menu under the pad");
                    QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Return);
                },
                true);
        bool closedByKey = false;
        // For main-window rows this records the dialog that opened, with a preset dialog's mode.
        // For locate rows it waits for the dialog, picks kick.wav, presses the control there, and
        // notes whether the dialog closed.
        test::EachModal dialogs([&](QWidget *w) {
            if (!inLocate) {
                auto *presets = qobject_cast<Form4 *>(w);
                did << QStringLiteral("opened ") + w->objectName()
                           + (presets ? QLatin1Char(' ') + presets->modeLabel->text() : QString());
            } else if (QTest::qWaitForWindowActive(w) && pickFile(w, QStringLiteral("kick.wav"))) {
                press(w);
                closedByKey = !w->isVisible();
            }
            w->close();
        });
        // Pad 0 is empty, so clicking it opens the locate dialog.
        if (inLocate)
            b.form->padClick(0);
        else
            press(b.form.get());
        QVERIFY(pressed);

        // Entries are added in a fixed order (pad 0, pad 53, sounds, programs, closed, focus),
        // which the expected effect strings follow.
        if (!b.module.padPaths[0].isEmpty())
            did << QStringLiteral("pad 0: ") + b.form->Label1(0)->text();
        if (b.module.padPaths[53].isEmpty())
            did << QStringLiteral("pad 53 cleared");
        did << b.sounds;
        for (const QString &program : b.started)
            did << QStringLiteral("started ") + program;
        if (closedByKey)
            did << QStringLiteral("closed");
        QWidget *focus = QApplication::focusWidget();
        // Focus is reported only when it has moved to some other control in the main window.
        if (focus && focus != pressed && focus->window() == b.form.get())
            did << QStringLiteral("focus ") + focus->objectName();
        QCOMPARE(did.join(QLatin1String("; ")),
                 effect.replace(QLatin1String("<folder>"), dir.path()));
        QVERIFY2(unmarked.isEmpty(), qPrintable("no focus mark on the " + unmarked + " side"));
    }

    // A screen reader names a pad by its place in the reading order, which Tab follows, and by
    // what it plays; the name follows every change of the pad.
    void padsTellScreenReadersWhatTheyPlay_data()
    {
        // "Pad N" counts from 1 in reading order. Pad 11 is the 12th. The right column is read
        // from the top, so pad 53 is the 37th and pad 36, at its bottom, is the 54th.
        QTest::addColumn<int>("pad");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("locate dialog") << 11 << "locate"
                                       << "Pad 12, empty"
                                       << "Pad 12: applause";
        QTest::newRow("Clear all, top of the right column") << 53 << "Clear all"
                                                            << "Pad 37: applause"
                                                            << "Pad 37, empty";
        QTest::newRow("preset load, bottom of the right column") << 36 << "full"
                                                                 << "Pad 54, empty"
                                                                 << "Pad 54: applause";
        QTest::newRow("preset load that empties the pad") << 0 << "empty"
                                                          << "Pad 1: applause"
                                                          << "Pad 1, empty";
    }

    void padsTellScreenReadersWhatTheyPlay()
    {
        QFETCH(int, pad);
        QFETCH(QString, change);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTemporaryDir dir;
        platform::setProgramFolderOverride(dir.path());
        const QString applause = dir.filePath(QStringLiteral("applause.wav"));
        QVERIFY(test::writeBytes(applause, QByteArray()));
        // full.pst holds test::crlfs(pad), then the encoded applause path, then
        // test::crlfs(kPadCount − pad). Loading it puts the applause file on `pad`, as the rows
        // expect. empty.pst holds only the line breaks, and loading it leaves every pad empty.
        QVERIFY(test::writeBytes(dir.filePath(QStringLiteral("full.pst")),
                                 test::crlfs(pad) + platform::encodePath(applause)
                                     + test::crlfs(kPadCount - pad)));
        QVERIFY(
            test::writeBytes(dir.filePath(QStringLiteral("empty.pst")), test::crlfs(kPadCount)));
        // Catches the messages shown from here on; the last check requires that none were shown.
        test::MessageCatcher messages;
        Board b;
        b.form->Timer1()->stop();
        b.module.lastWavFolder = dir.path();
        // Rows whose starting name has a colon begin from a loaded preset.
        if (before.contains(QLatin1Char(':')))
            loadPreset(b.module, *b.form, QStringLiteral("full"));
        QCOMPARE(spokenName(b.form->wave(pad)), before);
        // The pad's label carries the same name as its button.
        QCOMPARE(spokenName(b.form->Label1(pad)), before);

        if (change == QLatin1String("locate")) {
            test::EachModal locate([&](QWidget *w) {
                // Picks applause.wav and clicks the dialog's Command2 button to assign it, then
                // closes the dialog whether or not the file was found.
                if (pickFile(w, QStringLiteral("applause.wav")))
                    w->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
                w->close();
            });
            b.form->padClick(pad);
        } else if (change == QLatin1String("Clear all")) {
            QTest::mouseClick(b.form->findChild<QPushButton *>(QStringLiteral("Command19")),
                              Qt::LeftButton);
        } else {
            loadPreset(b.module, *b.form, change);
        }
        QCOMPARE(spokenName(b.form->wave(pad)), after);
        QCOMPARE(spokenName(b.form->Label1(pad)), after);
        QCOMPARE(messages.texts, QStringList());
    }

    // The marquee changes three times a second. A screen reader speaks a label again when its
    // name changes, and a label without a name of its own is named by its text; so the
    // marquee's name stays put while its text runs. Its description is the whole message,
    // which changes only when the next message starts.
    void marqueeTicksAreNotAnnounced()
    {
        Board b;
        b.form->Timer1()->stop();
        b.module.presetName = QStringLiteral("Party");
        QStringList descriptions{b.form->Display()->accessibleDescription()};
        QSet<QString> texts;
        QSet<QString> names;
        // One full cycle of the three messages, plus the first tick of the next.
        for (int t = 0; t < 33 + 29 + 48 + 1; ++t) {
            b.form->marqueeTick();
            texts << b.form->Display()->text();
            names << spokenName(b.form->Display());
            if (descriptions.last() != b.form->Display()->accessibleDescription())
                descriptions << b.form->Display()->accessibleDescription();
        }
        // More than 100 distinct texts show that the text really runs, while the name stays a
        // single value.
        QVERIFY(texts.size() > 100);
        QCOMPARE(names, QSet<QString>({QStringLiteral("Marquee")}));
        // The description starts as the caption and changes only when the credit, the preset
        // message and then the caption start again.
        QCOMPARE(descriptions, QStringList({"Bellboard 1.2.6", "By Corvilane", "Preset is: Party",
                                            "Bellboard 1.2.6"}));
    }

    void aboutShowsTheCaption()
    {
        Board b;
        QString seen;
        test::whenModal([&](QWidget *w) {
            seen = w->windowTitle();
            w->close();
        });
        b.form->aboutClick();
        // The About dialog's title is the same caption as the main window's.
        QCOMPARE(seen, QStringLiteral("Bellboard 1.2.6"));
    }
};

// Creates the application and runs the slots. A "function:tag" argument, as passesOn passes,
// limits the run to one row.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
