#include "qt/message_box.h"

#include "qt/controls.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

namespace quorvex::qt {

namespace {
QList<QPointer<QMessageBox>> g_openMessages; // UI thread only
}

void showMessage(const std::string &gbkText)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageCaption), fromGbk(gbkText), QMessageBox::Ok,
                    nullptr);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("信息框"));
    g_openMessages.append(&box);
    box.exec();
    g_openMessages.removeAll(&box);
}

void closeOpenMessages()
{
    // A copy is walked, so the list may change while done() runs other code.
    const auto open = g_openMessages;
    for (const QPointer<QMessageBox> &box : open) {
        if (box)
            box->done(QMessageBox::Ok);
    }
}

} // namespace quorvex::qt
