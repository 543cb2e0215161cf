#pragma once
// Records the system's real message boxes while it lives and dismisses each
// one (by pressing its OK button) after a delay, so a procedure that reports a
// failure runs on to its end inside a test. Nothing of the system is replaced.
//
// A catcher told to expect no message fails the running test as soon as a box
// appears, and closes it, so a click that gets through to a modal box fails
// at once instead of hanging until the test's time-out.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QMessageBox;

struct CaughtMessage {
    QString caption;
    QString text;
    qint64 shownAtMs = 0; // on the catcher's clock()
    std::chrono::steady_clock::time_point shownAt; // the same moment on the steady clock (the device's clock)
    int buttonCount = 0;
    bool hasIcon = false;
    bool applicationModal = false;
    bool hasOwner = false;

    // The text and the caption as GBK bytes, encoded on the test's side (Qt's
    // own GBK codec), for comparison with the references of system_texts.h.
    QByteArray gbkText() const;
    QByteArray gbkCaption() const;
};

class MessageBoxCatcher : public QObject {
    Q_OBJECT
public:
    enum class Expect { Messages, NoMessage };

    explicit MessageBoxCatcher(int dismissAfterMs = 50, Expect expect = Expect::Messages);

    const QList<CaughtMessage> &messages() const { return messages_; }
    QStringList texts() const;
    // Every text as GBK bytes, in order (CaughtMessage::gbkText).
    QList<QByteArray> gbkTexts() const;
    const QElapsedTimer &clock() const { return clock_; }
    // Called with each new box instead of pressing OK (the box stays up unless it closes it).
    std::function<void(QMessageBox *)> onShown;

private:
    void scan();

    int dismissAfterMs_;
    Expect expect_;
    QElapsedTimer clock_;
    QTimer scanTimer_;
    QList<CaughtMessage> messages_;
    QSet<QMessageBox *> seen_;
};
