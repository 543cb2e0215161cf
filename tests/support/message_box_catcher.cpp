#include "support/message_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

MessageBoxCatcher::MessageBoxCatcher(int dismissAfterMs) : dismissAfterMs_(dismissAfterMs)
{
    clock_.start();
    scanTimer_.setInterval(5);
    connect(&scanTimer_, &QTimer::timeout, this, &MessageBoxCatcher::scan);
    scanTimer_.start();
}

QStringList MessageBoxCatcher::texts() const
{
    QStringList out;
    for (const CaughtMessage &m : messages_)
        out << m.text;
    return out;
}

void MessageBoxCatcher::scan()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || seen_.contains(box))
            continue;
        seen_.insert(box);
        connect(box, &QObject::destroyed, this, [this, box] { seen_.remove(box); });
        CaughtMessage m;
        m.caption = box->windowTitle();
        m.text = box->text();
        m.shownAtMs = clock_.elapsed();
        m.buttonCount = int(box->buttons().size());
        m.hasIcon = box->icon() != QMessageBox::NoIcon;
        m.applicationModal = box->windowModality() == Qt::ApplicationModal;
        m.hasOwner = box->parentWidget() != nullptr;
        messages_.append(m);
        if (onShown) {
            onShown(box);
            continue;
        }
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(dismissAfterMs_, this, [guard] {
            if (guard && guard->button(QMessageBox::Ok))
                guard->button(QMessageBox::Ok)->click();
        });
    }
}
