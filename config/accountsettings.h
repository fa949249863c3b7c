#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "configfile.h"

// One account record of config.json as a value: the whole-number and truth
// rules applied once, here, so that what plans a clean never reaches into
// the document.  The document itself is still what is written back, whole,
// unknown members and all; these values are only read from it.
struct AccountSettings
{
    std::size_t position = 0; // in `users`, and of its folder in `data_dir`
    std::string wechatId; // empty where the record has no `wechat_id` string
    bool enabled = false; // `is_clean`

    // Read for an enabled account only; a disabled one leaves them as here.
    QString folder; // its `data_dir` entry, as stored (StoredPath reads it)
    qint64 ageDays = 0; // `clean_days`
    bool pictureCache = false; // `clean_pic_cache`
    bool files = false; // `clean_file`
    bool pictures = false; // `clean_pic`
    bool videos = false; // `clean_video`

    // Why this enabled account must not be cleaned ("account 1 (wxid_b):
    // its \"data_dir\" entry \"/home/me\" is the home folder"), or empty.  A
    // refused account is left alone; the others still go.
    std::string refusal;

    // What a clean reads of `document`: one value per record of `users`, in
    // order.  Each record needs `is_clean`; an enabled one also needs
    // `clean_days` holding a whole number, the four category flags, and a
    // `data_dir` entry at its position.  A disabled record needs nothing
    // else, so `data_dir` may end before the disabled accounts at the end.
    // Throws Error naming the member and the account ("account 2 (wxid_b)
    // lacks \"clean_video\"") at the first record that falls short.  A folder
    // that folderRefusal() turns down, or a negative age, only refuses its
    // own account (`refusal`).
    static std::vector<AccountSettings> forCleaning(const Document &document);

    // Why `account` (its name in messages) with this folder and age must not
    // be cleaned, or empty: what forCleaning() puts in `refusal`.
    static std::string refusalOf(const std::string &account, const QString &folder, qint64 ageDays);
};

// The settings of one record as the settings window shows them: the age as
// stored (its text, not yet a whole number, so that a save writes back what
// it was unless the user typed) and the five flags, true by the truth rule.
struct ShownSettings
{
    QString days; // `clean_days`: a string as it is, anything else as written
    bool enabled = false;
    bool pictureCache = false;
    bool files = false;
    bool pictures = false;
    bool videos = false;

    // The six settings of `record`; throws Error naming the first one it
    // lacks.
    static ShownSettings of(const Document &record);
};

// The `data_dir` entry at `position` of `document` as stored, or nothing
// where the list is missing, ends before it or holds no string there.
std::optional<QString> storedFolder(const Document &document, std::size_t position);

// Why the `data_dir` entry `stored` cannot be an account's folder ("is the
// home folder"), or empty when it can.  Refused: a NUL, a ".." component, a
// relative path, a file-system or drive root, a folder directly in one
// ("/usr", "C:\\Windows"), the home folder or one that holds it, a user's
// folder under "Users" and, under Wine, the prefix's drive C: itself.  Only
// looks the path up, to see through links; reads no folder.
std::string folderRefusal(const QString &stored);
