#pragma once
// The simulator as a program of its own (quorvex-devsim), behind the virtual
// port `name` in this process's virtual-port folder. For tests that measure
// this process alone: the simulated device then costs it nothing. Killed when
// it goes out of scope. The test defines QUORVEX_DEVSIM_PATH.

#include "link/port_discovery.h"
#include "support/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <string>

class DeviceProgram {
public:
    // `options`: the simulator's own, as "--fault", "refuse".
    DeviceProgram(const QString &name, const QStringList &options)
        : link_(QFile::decodeName(QByteArray::fromStdString(quorvex::virtualPortFolder())) + u'/' + name)
    {
        program_.start(QStringLiteral(QUORVEX_DEVSIM_PATH), QStringList {"--quiet", "--name", name} + options);
    }
    ~DeviceProgram()
    {
        program_.kill();
        program_.waitForFinished(5000);
        QFile::remove(link_);
    }
    DeviceProgram(const DeviceProgram &) = delete;
    DeviceProgram &operator=(const DeviceProgram &) = delete;

    // Started and offering its terminal.
    bool ready()
    {
        return program_.waitForStarted(5000)
            && waitFor([this] { return QFileInfo(link_).isSymLink() && QFileInfo::exists(link_); }, 5000);
    }
    std::string terminalPath() const { return QFileInfo(link_).symLinkTarget().toStdString(); }

private:
    QString link_;
    QProcess program_;
};
