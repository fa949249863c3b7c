#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

// config.json as the tests write it by hand.  Values go in as the JSON text
// that stands in the file: R"("30")" is the string 30, "30" the number.
namespace ConfigJson {

// An account record with the members in the order the program writes them.
// `categories` names the category flags that are true: c picture cache,
// f files, p pictures, v videos.
QByteArray record(const QByteArray &id, const QByteArray &days, const QByteArray &isClean,
                  const char *categories);

// {"data_dir": [...], "users": [...]}, the folders written as JSON strings
// (a backslash doubled), the records as they are.
QByteArray document(const QStringList &folders, const QByteArrayList &records);

} // namespace ConfigJson
