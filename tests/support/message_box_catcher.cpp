/*
 * Looks through the application's top-level widgets every 5 ms and records each visible
 * QMessageBox once. The timer also fires inside the nested event loop of a modal box, while the
 * code that opened it is still waiting. A recorded box is then closed as a failure, handed to
 * onShown or given a delayed press of OK.
 */
#include "support/message_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringEncoder>
#include <QTest>

namespace {
QByteArray encodedAsGbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
} // namespace

QByteArray CaughtMessage::gbkText() const { return encodedAsGbk(text); }

QByteArray CaughtMessage::gbkCaption() const { return encodedAsGbk(caption); }

MessageBoxCatcher::MessageBoxCatcher(int dismissAfterMs, Expect expect)
    : dismissAfterMs_(dismissAfterMs), expect_(expect)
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

QList<QByteArray> MessageBoxCatcher::gbkTexts() const
{
    QList<QByteArray> out;
    for (const CaughtMessage &m : messages_)
        out << m.gbkText();
    return out;
}

void MessageBoxCatcher::scan()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || seen_.contains(box))
            continue;
        seen_.insert(box);
        // A later box can get the same address, so the pointer is forgotten when its box is
        // destroyed; otherwise the new one would be skipped.
        connect(box, &QObject::destroyed, this, [this, box] { seen_.remove(box); });
        CaughtMessage m;
        m.caption = box->windowTitle();
        m.text = box->text();
        // Both times are those of the scan that found the box, slightly after it appeared.
        m.shownAtMs = clock_.elapsed();
        m.shownAt = std::chrono::steady_clock::now();
        m.buttonCount = int(box->buttons().size());
        m.hasIcon = box->icon() != QMessageBox::NoIcon;
        m.applicationModal = box->windowModality() == Qt::ApplicationModal;
        m.hasOwner = box->parentWidget() != nullptr;
        messages_.append(m);
        // Tested before onShown, so a catcher that expects no message does not call it.
        if (expect_ == Expect::NoMessage) {
            // Failed now, and closed, so the procedure that shows it unwinds and the test ends.
            const QByteArray why = "a message box the test did not expect: " + box->text().toUtf8();
            QTest::qFail(why.constData(), __FILE__, __LINE__);
            box->done(QMessageBox::Ok);
            continue;
        }
        if (onShown) {
            onShown(box);
            continue;
        }
        // The box may be gone when the delay ends, and the guard is then null. A box without an OK
        // button stays open.
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(dismissAfterMs_, this, [guard] {
            if (guard && guard->button(QMessageBox::Ok))
                guard->button(QMessageBox::Ok)->click();
        });
    }
}
