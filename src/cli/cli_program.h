#pragma once
// quorvex-cli from its arguments to its exit code: parse and check everything,
// list the ports, run one session per port (all at once), print the results.
// Results go to stdout, messages to stderr. Needs a QCoreApplication.

#include <QStringList>

namespace quorvex::cli {

// `args` without the program's name; `version` is what --version prints.
int runProgram(const QStringList &args, const QString &version);

extern const char kUsage[];

} // namespace quorvex::cli
