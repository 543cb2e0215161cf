#pragma once
// Records the system's real message boxes while it lives and dismisses each
// one (by pressing its OK button) after a delay, so a procedure that reports a
// failure runs on to its end inside a test. Nothing of the system is replaced.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class QMessageBox;

struct CaughtMessage {
    QString caption;
    QString text;
    qint64 shownAtMs = 0; // on the catcher's clock()
    int buttonCount = 0;
    bool hasIcon = false;
    bool applicationModal = false;
    bool hasOwner = false;
};

class MessageBoxCatcher : public QObject {
    Q_OBJECT
public:
    explicit MessageBoxCatcher(int dismissAfterMs = 50);

    const QList<CaughtMessage> &messages() const { return messages_; }
    QStringList texts() const;
    const QElapsedTimer &clock() const { return clock_; }
    // Called with each new box instead of pressing OK (the box stays up unless it closes it).
    std::function<void(QMessageBox *)> onShown;

private:
    void scan();

    int dismissAfterMs_;
    QElapsedTimer clock_;
    QTimer scanTimer_;
    QList<CaughtMessage> messages_;
    QSet<QMessageBox *> seen_;
};
