/*
 * Converts a BoardResult to the JSON object a command prints and back, with the same key names on
 * both sides, so that a worker's result line can be rebuilt by its parent. Empty texts are written
 * as null, and a null or missing key reads back as an empty text, so unknown fields survive the
 * round trip. The exit status travels twice, as a result word and as a number, and fromJson weighs
 * one against the other.
 */
#include "BoardResult.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {
QJsonValue textOrNull(const QString &text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

QJsonObject BoardResult::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("command"), command);
    object.insert(QStringLiteral("port"), textOrNull(port));
    object.insert(QStringLiteral("serial"), textOrNull(serial));
    object.insert(QStringLiteral("firmware_before"), textOrNull(firmwareBefore));
    object.insert(QStringLiteral("firmware_after"), textOrNull(firmwareAfter));
    object.insert(QStringLiteral("result"), resultName(code));
    object.insert(QStringLiteral("exit_code"), int(code));
    object.insert(QStringLiteral("message"), textOrNull(message));
    object.insert(QStringLiteral("phase"), textOrNull(phase));
    object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    return object;
}

BoardResult BoardResult::fromJson(const QJsonObject &object) {
    BoardResult result;
    result.command = object.value(QStringLiteral("command")).toString();
    result.port = object.value(QStringLiteral("port")).toString();
    result.serial = object.value(QStringLiteral("serial")).toString();
    result.firmwareBefore = object.value(QStringLiteral("firmware_before")).toString();
    result.firmwareAfter = object.value(QStringLiteral("firmware_after")).toString();
    result.code = exitCodeOf(object.value(QStringLiteral("result")).toString());
    // The status tells apart what one result word covers (the signal of "interrupted").
    const int status = object.value(QStringLiteral("exit_code")).toInt(-1);
    // The number replaces the word's code only if it maps to the same result word. A missing
    // exit_code reads as -1 and a contradictory one fails the comparison; in both cases the code
    // from the word stays.
    if (status >= 0 && resultName(ExitCode(status)) == resultName(result.code))
        result.code = ExitCode(status);
    result.message = object.value(QStringLiteral("message")).toString();
    result.phase = object.value(QStringLiteral("phase")).toString();
    for (const QJsonValue &warning : object.value(QStringLiteral("warnings")).toArray())
        result.warnings << warning.toString();
    return result;
}
