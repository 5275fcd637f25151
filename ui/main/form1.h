/*
 * Declares the pad board window, which is both a QWidget and the MainWindow interface that the
 * dialogs use. It keeps the Module1 it is given by reference, stores its own copy of the Services,
 * and holds raw pointers to widgets that it creates as its children. The event handlers are public
 * so that tests can call them directly.
 */
#pragma once

#include "app/module1.h"
#include "app/services.h"
#include "widgets/mainwindow.h"

#include <QPushButton>
#include <QWidget>

#include <array>

class QLabel;
class QMenu;
class QAction;

class QTimer;

namespace bellboard {

class PictureButton;
class MarqueeLabel;

// The pad board: 54 pads, the tool row, the marquee.
class Form1 final : public QWidget, public MainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    Form1(Module1 &module, const Services &services, QWidget *parent = nullptr);
    ~Form1() override;

    // MainWindow
    qint16 Idx() const override { return m_idx; }
    void showPad(int pad, const QString &path) override;
    QString caption() const override { return windowTitle(); }
    QIcon icon() const override { return windowIcon(); }
    QPixmap backgroundPicture() const override { return m_background; }
    QPixmap clearAllPicture() const override;
    // Returning this makes the board the parent of every dialog built from it.
    QWidget *boardWindow() override { return this; }

    QPushButton *wave(int i) const;
    QLabel *Label1(int i) const;
    QLabel *Display() const;
    QTimer *Timer1() const { return m_timer; }

    // Event handlers, public so tests can drive them as the window system would.
    void padClick(int index);
    void padMouseDown(int index, Qt::MouseButton button);
    void clearPad();
    void clearAll();
    void marqueeTick();
    void savePresetClick();
    void loadPresetClick();
    void aboutClick();
    void stopClick();
    void recordClick();
    void volumeClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void load();
    void startProgram(const QString &name);
    void warmUpFor(QObject *watched);
    int padOf(const QObject *object) const;
    void showWholeMessage();
    void openPadMenu(int index, bool fromKeyboard);

    Module1 &m_module;
    // Held by value; all sound playing and program starting go through this copy.
    const Services m_services;
    // The pad that the last click or context menu aimed at; starts at 0 and is read through Idx().
    qint16 m_idx = 0;
    QPixmap m_background;
    // Indexed by pad number and filled by buildLayout; null before it runs.
    std::array<QPushButton *, kPadCount> m_wave{};
    std::array<QLabel *, kPadCount> m_label{};
    PictureButton *m_clearAllButton = nullptr;
    PictureButton *m_loadPresetButton = nullptr;
    PictureButton *m_savePresetButton = nullptr;
    PictureButton *m_aboutButton = nullptr;
    MarqueeLabel *m_display = nullptr;
    PictureButton *m_stopButton = nullptr;
    PictureButton *m_recordButton = nullptr;
    PictureButton *m_volumeButton = nullptr;
    // The marquee timer, firing every 340 ms from construction on.
    QTimer *m_timer = nullptr;
    // The one-action context menu; m_clearbtn clears pad m_idx.
    QMenu *m_clear = nullptr;
    QAction *m_clearbtn = nullptr;
};

} // namespace bellboard
