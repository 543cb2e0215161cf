/*
 * Loads Qt's own Chinese texts into the application and supplies its icon, from the icon theme or
 * else the built-in resource.
 */
#include "shell/desktop_integration.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quorvex {

bool installQtTranslations()
{
    // Set only on success: a failed call can be repeated, a successful one is not.
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

QIcon applicationIcon()
{
    return QIcon::fromTheme(QStringLiteral("org.quorvex.Quorvex"),
                            QIcon(QStringLiteral(":/icons/org.quorvex.Quorvex.svg")));
}

} // namespace quorvex
