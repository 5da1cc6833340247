// How the console's JSON writes a text that may be absent.
#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>
#include <string>

// The text, or null when there is none.
inline QJsonValue TextOrNull(const std::optional<std::string>& text) {
    return text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue(QJsonValue::Null);
}
