#include "configjson.h"

#include <cstring>

namespace ConfigJson {

QByteArray record(const QByteArray &id, const QByteArray &days, const QByteArray &isClean,
                  const char *categories)
{
    const auto flag = [categories](char c) {
        return QByteArray(std::strchr(categories, c) ? "true" : "false");
    };
    return R"({"wechat_id": ")" + id + R"(", "clean_days": )" + days + R"(, "is_clean": )" + isClean
        + R"(, "clean_pic_cache": )" + flag('c') + R"(, "clean_file": )" + flag('f')
        + R"(, "clean_pic": )" + flag('p') + R"(, "clean_video": )" + flag('v')
        + R"(, "is_timer": true, "timer": "0h"})";
}

QByteArray document(const QStringList &folders, const QByteArrayList &records)
{
    QByteArrayList strings;
    for (const QString &folder : folders) {
        QByteArray text = folder.toUtf8();
        text.replace('\\', "\\\\").replace('"', "\\\"");
        strings << '"' + text + '"';
    }
    return R"({"data_dir": [)" + strings.join(", ") + R"(], "users": [)" + records.join(", ")
        + "]}";
}

} // namespace ConfigJson
