// quorvex-floor: what any Qt 6 program with this window pays before it does
// anything: a fixed 590 x 588 window holding the same kinds and number of
// controls as the tool's (15 labels, 3 group frames, 9 drop-down lists, 5 edit
// boxes, 4 push buttons, 1 check box) at the same places, in the default font,
// with the serial ports listed once at start-up. Nothing else: no style sheets,
// no handlers, no port opened.
//
//   quorvex-floor          captions in Latin letters, the default face
//   quorvex-floor --cjk    Chinese captions in a CJK face, as the tool's window
//                          must show them (the face's cost on its own)

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QWidget>

namespace {

enum Kind { Label, Frame, List, Edit, Button, Check };

struct Control {
    Kind kind;
    int frame; // index of the group frame it sits in, -1 for the window
    int x, y, w, h;
    int items; // list items; -1 for the port list
};

// Frames first, so the others can be placed in them.
const Control kControls[] = {
    {Frame, -1, 32, 40, 264, 64, 0},   {Frame, -1, 32, 120, 520, 304, 0}, {Frame, -1, 40, 440, 520, 96, 0},
    {Label, -1, 32, 16, 264, 24, 0},   {Label, 0, 16, 20, 56, 24, 0},     {List, 0, 80, 18, 88, 32, -1},
    {Button, 0, 176, 16, 64, 32, 0},   {Label, -1, 400, 56, 64, 32, 0},   {Edit, -1, 464, 56, 88, 32, 0},
    {Label, 1, 40, 16, 104, 32, 0},    {List, 1, 152, 16, 88, 32, 9},     {Label, 1, 40, 64, 104, 32, 0},
    {List, 1, 152, 64, 88, 32, 3},     {Label, 1, 64, 112, 88, 32, 0},    {Edit, 1, 152, 112, 88, 32, 0},
    {Label, 1, 64, 160, 88, 32, 0},    {Edit, 1, 152, 160, 88, 32, 0},    {Button, 1, 96, 208, 64, 32, 0},
    {Button, 1, 176, 208, 64, 32, 0},  {Label, 1, 272, 16, 104, 32, 0},   {List, 1, 384, 16, 88, 32, 9},
    {Label, 1, 272, 64, 104, 32, 0},   {List, 1, 384, 64, 88, 32, 3},     {Label, 1, 272, 112, 104, 32, 0},
    {List, 1, 384, 112, 88, 32, 9},    {Label, 1, 272, 160, 104, 32, 0},  {List, 1, 384, 160, 88, 32, 3},
    {Label, 1, 272, 208, 104, 32, 0},  {List, 1, 384, 208, 88, 32, 9},    {Label, 1, 272, 256, 104, 32, 0},
    {List, 1, 384, 256, 88, 32, 3},    {Label, 2, 16, 16, 72, 30, 0},     {Edit, 2, 96, 16, 248, 30, 0},
    {Check, 2, 352, 20, 96, 24, 0},    {Button, 2, 448, 40, 64, 32, 0},   {Label, 2, 16, 50, 72, 30, 0},
    {Edit, 2, 96, 50, 336, 30, 0},
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool cjk = app.arguments().contains(QStringLiteral("--cjk"));
    if (cjk) {
        QFont face(QStringLiteral("WenQuanYi Micro Hei"));
        face.setPixelSize(16);
        QApplication::setFont(face);
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setFixedSize(590, 588);

    QList<QWidget *> frames;
    int n = 0;
    for (const Control &c : kControls) {
        QWidget *parent = c.frame < 0 ? &window : frames[c.frame];
        const QString text = (cjk ? QStringLiteral("控件%1：") : QStringLiteral("Control %1")).arg(++n);
        QWidget *w = nullptr;
        switch (c.kind) {
        case Label: w = new QLabel(text, parent); break;
        case Frame: {
            auto *f = new QFrame(parent);
            f->setFrameShape(QFrame::Box);
            frames << f;
            w = f;
            break;
        }
        case List: {
            auto *box = new QComboBox(parent);
            if (c.items < 0) {
                for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
                    box->addItem(port.portName());
            }
            for (int i = 0; i < c.items; ++i)
                box->addItem(QString::number(1200 << i));
            w = box;
            break;
        }
        case Edit: w = new QLineEdit(parent); break;
        case Button: w = new QPushButton(cjk ? QStringLiteral("连接") : QStringLiteral("Go"), parent); break;
        case Check: {
            auto *check = new QCheckBox(text, parent);
            check->setChecked(true);
            check->setEnabled(false);
            w = check;
            break;
        }
        }
        w->setGeometry(c.x, c.y, c.w, c.h);
    }
    window.show();
    return app.exec();
}
