/*
 * Stands in for the application's main window in dialog tests. It owns a plain host widget holding
 * one push button and one label per pad, and answers each MainWindow query from its own fields. A
 * dialog can therefore draw pads, read the caption and icon, and parent itself to the host.
 */
#pragma once

#include "app/module1.h"
#include "widgets/mainwindow.h"
#include "widgets/pads.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace bellboard::test {

// A main window with real pad controls, for testing the dialogs without the whole board.
class FakeMainWindow final : public MainWindow
{
public:
    // The buttons and labels are children of host, which deletes them. The pixmaps are solid
    // fills, so no image file is needed.
    FakeMainWindow()
    {
        for (int i = 0; i < kPadCount; ++i) {
            buttons[i] = new QPushButton(QStringLiteral("..."), &host);
            labels[i] = new QLabel(&host);
        }
        host.setWindowTitle(QStringLiteral("Bellboard 1.2.6"));
        background = QPixmap(672, 462);
        background.fill(QColor(10, 20, 30));
        face = QPixmap(137, 49);
        face.fill(QColor(40, 60, 90));
    }

    qint16 Idx() const override { return idx; }
    void showPad(int i, const QString &path) override
    {
        // at() throws for an index outside 0..kPadCount-1.
        drawPad(buttons.at(i), labels.at(i), i, path);
    }
    QPushButton *wave(int i) const { return buttons.at(i); }
    QLabel *Label1(int i) const { return labels.at(i); }
    QString caption() const override { return host.windowTitle(); }
    QIcon icon() const override { return host.windowIcon(); }
    QPixmap backgroundPicture() const override { return background; }
    QPixmap clearAllPicture() const override { return face; }
    QWidget *boardWindow() override { return &host; }

    QWidget host;
    qint16 idx = 0;
    std::array<QPushButton *, kPadCount> buttons{};
    std::array<QLabel *, kPadCount> labels{};
    QPixmap background;
    QPixmap face;
};

} // namespace bellboard::test
