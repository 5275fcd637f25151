/*
 * Builds and runs the pad board: a button and a label per pad in three columns, a row of tool
 * buttons, a scrolling marquee and a one-item context menu. The constructor calls buildLayout,
 * which creates every widget and connection, and then load, which puts the version in the title
 * and starts the marquee state. A pad click opens the locate dialog when the pad's label is empty,
 * and otherwise plays the path kept in the shared Module1. m_idx records which pad the last click
 * or menu aimed at, and the dialogs read it back through Idx(). A 340 ms timer rebuilds the
 * marquee from state kept in Module1.
 */
#include "ui/main/form1.h"

#include "platform/pathcodec.h"
#include "platform/programinfo.h"
#include "platform/sound.h"
#include "presets/form4.h"
#include "ui/about/form2.h"
#include "ui/locate/form3.h"
#include "ui/main/marqueelabel.h"
#include "widgets/keys.h"
#include "widgets/look.h"
#include "widgets/message.h"
#include "widgets/pads.h"
#include "widgets/picturebutton.h"
#include "widgets/spoken.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace bellboard {

namespace {

// Pads per column; the third column counts its rows from pad 53 downwards.
constexpr int kRows = 18;
// The top of the tool row in twips (413 px), below the last pad row at 210 + 315 * 17 = 5565.
constexpr int kToolTop = 6195;

// Pads 0..17 fill the left column downwards, 18..35 the middle one downwards, and
// 36..53 the right column upwards.
QPoint padCell(int i)
{
    int column = 0;
    int row = 0;
    if (i < kRows) {
        row = i;
    } else if (i < 2 * kRows) {
        column = 1;
        row = i - kRows;
    } else {
        column = 2;
        // 53 - i flips the order, so pad 36 lands on row 17 at the bottom and pad 53 on row 0.
        row = 53 - i;
    }
    // Twips: pad 20 gives column 1, row 2, so (3360, 840); pad 53 gives column 2, row 0, so (6615,
    // 210).
    return {105 + 3255 * column, 210 + 315 * row};
}

PictureButton *toolButton(QWidget *parent, const char *name, const QString &caption, int left,
                          int width, int height)
{
    auto *b = new PictureButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Every tool button shares the row's top; callers pass left, width and height in twips.
    b->setGeometry(px(left), px(kToolTop), px(width), px(height));
    return b;
}

} // namespace

Form1::Form1(Module1 &module, const Services &services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_module(module), m_services(services)
{
    // load must follow buildLayout: it sets the title on the finished window and the marquee state
    // that the timer, already started, reads on its first tick.
    buildLayout();
    load();
}

Form1::~Form1() = default;

void Form1::buildLayout()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Bellboard"));
    setFont(windowFont());
    // 9810 by 6630 twips is 654 by 442 px.
    setFixedSize(px(9810), px(6630));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/bellboard.ico")));
    m_background = loadPicture(QStringLiteral(":/pictures/background.bmp"));
    const QPixmap face = loadPicture(QStringLiteral(":/pictures/face.bmp"));

    for (int i = 0; i < kPadCount; ++i) {
        const QPoint cell = padCell(i);
        auto *button = new PictureButton(this); // no picture: a standard button
        button->setObjectName(QStringLiteral("wave"));
        // padOf uses this property together with the object name "wave" to map a watched object
        // back to its pad.
        button->setProperty("index", i);
        button->setGeometry(px(cell.x()), px(cell.y()), px(300), px(270));
        // Filtered so a press can wake the sound output, and a right-click or a menu key can open
        // the Clear menu.
        button->installEventFilter(this);
        // i is captured by value, so each button reports its own pad.
        connect(button, &QPushButton::clicked, this, [this, i] { padClick(i); });
        m_wave[i] = button;

        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setProperty("index", i);
        // The label starts 420 twips right of its button, and its 2640-twip width ends at 3060,
        // inside the 3255-twip column pitch.
        label->setGeometry(px(cell.x() + 420), px(cell.y()), px(2640), px(270));
        label->setFrameShape(QFrame::Box);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
        label->setAutoFillBackground(true);
        m_label[i] = label;
        // The first drawing of each pad, for an empty path; padClick later treats an empty label
        // text as a pad with nothing to play.
        showPad(i, QString());
    }

    m_clearAllButton = toolButton(this, "Command19", QStringLiteral("&Clear all"), 105, 1095, 315);
    m_loadPresetButton
        = toolButton(this, "Command2", QStringLiteral("&Load preset"), 1365, 1095, 315);
    m_savePresetButton
        = toolButton(this, "Command1", QStringLiteral("&Save preset"), 2625, 1095, 315);
    m_aboutButton = toolButton(this, "Command21", QStringLiteral(" &About "), 3885, 1095, 315);
    // The four share the face picture; clearAllPicture() passes it on to the locate dialog's
    // buttons.
    for (PictureButton *b :
         {m_clearAllButton, m_loadPresetButton, m_savePresetButton, m_aboutButton})
        b->setPicture(face);

    m_display = new MarqueeLabel(this);
    m_display->setObjectName(QStringLiteral("Display"));
    m_display->setGeometry(px(5250), px(kToolTop), px(2955), px(315));
    m_display->setFont(windowFont(9.75, true));
    m_display->setFrameShape(QFrame::Box);
    m_display->setLineWidth(1);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette displayPalette = m_display->palette();
    displayPalette.setColor(QPalette::Window, Qt::black);
    displayPalette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    m_display->setPalette(displayPalette);
    m_display->setAutoFillBackground(true);

    // Stop, Record and Volume show only a picture, which is why they get tooltips and explicit
    // spoken names below.
    m_stopButton = toolButton(this, "Command3", QString(), 8505, 330, 330);
    m_stopButton->setPicture(loadPicture(QStringLiteral(":/pictures/stop.ico")));
    m_stopButton->setToolTip(QStringLiteral("Stop"));
    // Stop is filtered only so that a press on it wakes the sound output.
    m_stopButton->installEventFilter(this);
    m_recordButton = toolButton(this, "Command4", QString(), 8925, 330, 330);
    m_recordButton->setPicture(loadPicture(QStringLiteral(":/pictures/record.ico")));
    m_recordButton->setToolTip(QStringLiteral("Record"));
    m_volumeButton = toolButton(this, "Command6", QString(), 9345, 330, 330);
    m_volumeButton->setPicture(loadPicture(QStringLiteral(":/pictures/volume.bmp")));

    // What a screen reader speaks; the pictures alone say nothing to it.
    setSpoken(m_clearAllButton, withoutAccessKey(m_clearAllButton->text()),
              QStringLiteral("Empties every pad"));
    setSpoken(m_loadPresetButton, withoutAccessKey(m_loadPresetButton->text()),
              QStringLiteral("Opens the presets dialog to load a preset"));
    setSpoken(m_savePresetButton, withoutAccessKey(m_savePresetButton->text()),
              QStringLiteral("Opens the presets dialog to save the pads as a preset"));
    setSpoken(m_aboutButton, withoutAccessKey(m_aboutButton->text()),
              QStringLiteral("Shows the program's name and version"));
    setSpoken(m_stopButton, QStringLiteral("Stop"),
              QStringLiteral("Stops the sound that is playing"));
    setSpoken(m_recordButton, QStringLiteral("Record"),
              QStringLiteral("Starts the sound recorder"));
    setSpoken(m_volumeButton, QStringLiteral("Volume control"),
              QStringLiteral("Opens the system's volume control"));

    connect(m_clearAllButton, &QPushButton::clicked, this, &Form1::clearAll);
    connect(m_loadPresetButton, &QPushButton::clicked, this, &Form1::loadPresetClick);
    connect(m_savePresetButton, &QPushButton::clicked, this, &Form1::savePresetClick);
    connect(m_aboutButton, &QPushButton::clicked, this, &Form1::aboutClick);
    connect(m_stopButton, &QPushButton::clicked, this, &Form1::stopClick);
    connect(m_recordButton, &QPushButton::clicked, this, &Form1::recordClick);
    connect(m_volumeButton, &QPushButton::clicked, this, &Form1::volumeClick);

    // Tabbing follows the screen: down each column, the right one from its top (pad 53).
    QList<QWidget *> order;
    // Pads 0 to 35 in index order, then 53 down to 36, so the right column is also tabbed from top
    // to bottom.
    for (int i = 0; i < 2 * kRows; ++i)
        order << m_wave[i];
    for (int i = 53; i >= 2 * kRows; --i)
        order << m_wave[i];
    order << m_clearAllButton << m_loadPresetButton << m_savePresetButton << m_aboutButton
          << m_stopButton << m_recordButton << m_volumeButton;
    for (qsizetype k = 0; k + 1 < order.size(); ++k)
        setTabOrder(order[k], order[k + 1]);
    // StrongFocus lets both Tab and a click give these widgets the focus.
    for (QWidget *w : order)
        w->setFocusPolicy(Qt::StrongFocus);

    m_clear = new QMenu(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clear"));
    // The menu's only action; the pad it clears is m_idx, which openPadMenu sets before the menu
    // runs.
    m_clearbtn = m_clear->addAction(QStringLiteral("Clear .Wav"));
    m_clearbtn->setObjectName(QStringLiteral("clearbtn"));
    connect(m_clearbtn, &QAction::triggered, this, &Form1::clearPad);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // Each tick shows one more character of the current message.
    m_timer->setInterval(340);
    connect(m_timer, &QTimer::timeout, this, &Form1::marqueeTick);
    m_timer->start();

    // The focus starts on pad 0, the head of the tab order.
    m_wave[0]->setFocus();
}

void Form1::load()
{
    const platform::Version v = platform::programVersion();
    setWindowTitle(QStringLiteral("Bellboard %1.%2.%3").arg(v.major).arg(v.minor).arg(v.revision));
    // The trailing spaces show as a blank stretch before the next message; the first tick rewrites
    // this text, since the stage is 1.
    m_module.marqueeText = windowTitle() + QString(16, QLatin1Char(' '));
    m_module.marqueePos = 1;
    m_module.marqueeStage = 1;
    m_module.presetName = QStringLiteral("Untitled");
    showWholeMessage();
}

// A fixed name: a label without one is renamed, and so announced, on every tick. The whole
// message is its description, which changes only when another message starts.
void Form1::showWholeMessage()
{
    // Trimmed so that the trailing spaces are not spoken.
    setSpoken(m_display, QStringLiteral("Marquee"), m_module.marqueeText.trimmed());
}

void Form1::showPad(int pad, const QString &path)
{
    // std::array::at throws std::out_of_range for a pad number outside the arrays.
    drawPad(m_wave.at(pad), m_label.at(pad), pad, path);
}

QPushButton *Form1::wave(int i) const
{
    return m_wave.at(i);
}

QLabel *Form1::Label1(int i) const
{
    return m_label.at(i);
}

QLabel *Form1::Display() const
{
    return m_display;
}

QPixmap Form1::clearAllPicture() const
{
    return m_clearAllButton->picture();
}

void Form1::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Filled first, so any area the picture does not cover shows the button face.
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.drawPixmap(0, 0, m_background); // unscaled; what lies beyond the window is not seen
}

// The index of the pad whose button `object` is, else -1.
int Form1::padOf(const QObject *object) const
{
    const QVariant index = object->property("index");
    // A pad label is named "Label1" and the Stop button has no index, so both give -1.
    return object->objectName() == QLatin1String("wave") && index.isValid() ? index.toInt() : -1;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    const int padIndex = padOf(watched);
    const bool pad = padIndex >= 0;
    if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton)
            warmUpFor(watched);
        if (pad)
            padMouseDown(padIndex, button);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keys that click a focused button, counted once per press.
        if (!key->isAutoRepeat()
            && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return
                || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Select))
            warmUpFor(watched);
        // The desktop's keys for a context menu: the Menu key and Shift+F10.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Menu alone or Shift+F10 opens the menu under the pad; returning true keeps the key from
        // the button.
        if (pad
            && ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))) {
            // Auto-repeats are swallowed without opening the menu again.
            if (!key->isAutoRepeat())
                openPadMenu(padIndex, true);
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu && pad
               && static_cast<QContextMenuEvent *>(event)->reason()
                      == QContextMenuEvent::Keyboard) {
        // Some window systems turn the Menu key into this event rather than a key press.
        openPadMenu(padIndex, true);
        // Consumed, so the event is not handled a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A press on a pad that plays, or on Stop, comes some 100 ms before the click: time for a
// sleeping sound output to wake, so the click is heard at once.
void Form1::warmUpFor(QObject *watched)
{
    const int pad = padOf(watched);
    // A pad with an empty label opens the locate dialog instead of playing, so it needs no
    // warm-up.
    if ((pad >= 0 && !m_label.at(pad)->text().isEmpty()) || watched == m_stopButton)
        m_services.warmUpSound();
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    // Push buttons outside a dialog ignore Enter; here it presses them as Space does.
    if (!pressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

void Form1::padClick(int index)
{
    // Set before the locate dialog runs, because its assign step reads Idx() to choose the pad to
    // fill.
    m_idx = qint16(index);
    if (m_label.at(m_idx)->text().isEmpty()) {
        // exec() blocks until the dialog closes; as the caller, this code sets the caption before
        // showing it.
        Form3 locate(m_module, *this);
        locate.setWindowTitle(QStringLiteral("Locate .wav Files"));
        locate.exec();
        return;
    }
    // The path comes from Module1.padPaths, not from the label, and is encoded to bytes for the
    // byte-string call.
    const QByteArray path = platform::encodePath(m_module.padPaths.at(m_idx));
    m_services.PlaySoundA(path.constData(), nullptr, platform::SND_ASYNC);
    // The next Enter or Space then presses Stop; pressFocusedButton ignores repeats, so a held
    // Enter does not reach it.
    m_stopButton->setFocus();
}

void Form1::padMouseDown(int index, Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    openPadMenu(index, false);
}

// From the keyboard the menu opens under the pad, as the pointer may be anywhere.
void Form1::openPadMenu(int index, bool fromKeyboard)
{
    m_idx = qint16(index);
    QWidget *pad = m_wave.at(index);
    // exec() blocks; clearPad runs inside it while m_idx still names this pad.
    m_clear->exec(fromKeyboard ? pad->mapToGlobal(QPoint(0, pad->height())) : QCursor::pos());
}

void Form1::clearPad()
{
    // Qualified so that the free function is called rather than this member.
    bellboard::clearPad(m_module, *this, m_idx);
}

void Form1::clearAll()
{
    // One free-function clear per pad, 0 to kPadCount - 1.
    for (int p = 0; p < kPadCount; ++p)
        bellboard::clearPad(m_module, *this, p);
}

void Form1::marqueeTick()
{
    Module1 &m = m_module;
    ++m.marqueePos;
    // Stages 1 and 2 rebuild their text on every tick of their message.
    if (m.marqueeStage == 1)
        m.marqueeText = windowTitle() + QString(18, QLatin1Char(' '));
    if (m.marqueeStage == 2)
        m.marqueeText = QStringLiteral("By Corvilane") + QString(17, QLatin1Char(' '));
    // Stage 3 sets its text once and drops to stage 0, so later ticks keep that text and the wrap
    // then moves to stage 1, giving the cycle 1, 2, 3, 1.
    if (m.marqueeStage == 3) {
        if (m.presetName.isEmpty())
            m.presetName = QStringLiteral("Untitled");
        m.marqueeText
            = QStringLiteral("Preset is: ") + m.presetName + QString(29, QLatin1Char(' '));
        m.marqueeStage = 0;
    }
    showWholeMessage();
    // With a 15-character title, stage 1's text is 33 characters, shown from 2 up to 33
    // characters, then whole once more at position 34, so 33 ticks or about 11 seconds.
    m_display->setText(m.marqueeText.left(m.marqueePos));
    // True one tick after the whole text has shown, which resets the position, advances the stage
    // and blanks the display.
    if (m.marqueePos > m.marqueeText.size()) {
        m.marqueePos = 1;
        ++m.marqueeStage;
        m_display->clear();
    }
}

void Form1::savePresetClick()
{
    Form4 presets(m_module, *this);
    presets.setMode(Form4::Mode::Save);
    // Runs queued events other than user input before the name field is filled.
    processPendingEvents();
    // An empty preset name is offered as "Untitled".
    presets.nameField->setText(m_module.presetName.isEmpty() ? QStringLiteral("Untitled")
                                                             : m_module.presetName);
    presets.exec();
}

void Form1::loadPresetClick()
{
    Form4 presets(m_module, *this);
    presets.setMode(Form4::Mode::Load);
    // Loading starts with an empty name field.
    presets.nameField->setText(QString());
    presets.exec();
}

void Form1::aboutClick()
{
    Form2 about(*this);
    about.exec();
}

void Form1::stopClick()
{
    // Joined as is: a program folder at a root gives two separators in a row.
    const QString path
        = platform::programFolder() + platform::pathSeparator() + QStringLiteral("stop.wav");
    const QByteArray bytes = platform::encodePath(path);
    // Stop works by playing stop.wav from the program folder through the same asynchronous call
    // that the pads use.
    m_services.PlaySoundA(bytes.constData(), nullptr, platform::SND_ASYNC);
}

void Form1::recordClick()
{
    startProgram(QStringLiteral("sndrec32.exe"));
}

void Form1::volumeClick()
{
    startProgram(QStringLiteral("sndvol32.exe"));
}

void Form1::startProgram(const QString &name)
{
    // An empty string means the program started; any other text is shown as the failure.
    const QString failure = m_services.startProgram(name);
    if (!failure.isEmpty())
        showMessage(failure);
}

} // namespace bellboard
