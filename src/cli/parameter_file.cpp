#include "cli/parameter_file.h"

#include "cli/cli_fields.h"
#include "protocol/parameter_rules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quorvex::cli {

std::optional<QList<FieldSetting>> settingsFromJson(const QByteArray &json, const QString &fileName, QString &error)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        error = QStringLiteral("%1: not JSON (%2 at byte %3)").arg(fileName, parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    QJsonObject result;
    if (document.isArray()) {
        const QJsonArray results = document.array();
        if (results.size() != 1 || !results.first().isObject()) {
            error = QStringLiteral("%1: holds %2 results; write takes one (the object that read --json prints for a port)")
                        .arg(fileName)
                        .arg(results.size());
            return std::nullopt;
        }
        result = results.first().toObject();
    } else {
        result = document.object();
    }
    const QJsonValue parameters = result.value(QStringLiteral("parameters"));
    if (!parameters.isObject()) {
        error = QStringLiteral("%1: no \"parameters\" object, as read --json prints it").arg(fileName);
        return std::nullopt;
    }
    const QJsonObject values = parameters.toObject();
    QList<FieldSetting> settings;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int field = fieldIndexOf(it.key());
        if (field < 0) {
            error = QStringLiteral("%1: unknown field \"%2\"; fields: %3").arg(fileName, it.key(), kFieldNames.join(QLatin1Char(' ')));
            return std::nullopt;
        }
        QByteArray text;
        const QJsonValue value = it.value();
        if (value.isString()) {
            text = value.toString().toUtf8();
        } else if (value.isDouble() && itemTableOf(field) == nullptr && value.toDouble() == double(value.toInteger())) {
            text = QByteArray::number(value.toInteger());
        } else {
            error = QStringLiteral("%1: %2 wants a text; allowed values: %3").arg(fileName, it.key(), allowedValuesOf(field));
            return std::nullopt;
        }
        const CheckedValue checked = checkFieldValue(field, text);
        if (!checked.error.isEmpty()) {
            error = QStringLiteral("%1: %2").arg(fileName, checked.error);
            return std::nullopt;
        }
        settings << FieldSetting {field, checked.value};
    }
    std::sort(settings.begin(), settings.end(), [](const FieldSetting &a, const FieldSetting &b) { return a.field < b.field; });
    return settings;
}

std::optional<QList<FieldSetting>> settingsFromFile(const QString &fileName, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    return settingsFromJson(file.readAll(), fileName, error);
}

QList<FieldSetting> mergedSettings(const QList<FieldSetting> &fromFile, const QList<FieldSetting> &fromOptions)
{
    QList<FieldSetting> merged = fromFile;
    for (const FieldSetting &setting : fromOptions) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const FieldSetting &s) { return s.field == setting.field; });
        if (same != merged.end())
            same->value = setting.value;
        else
            merged << setting;
    }
    return merged;
}

} // namespace quorvex::cli
