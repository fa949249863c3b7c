#pragma once

#include <stdexcept>
#include <string>

#include <QString>

// The one exception type of the program.  Raised where a failure happens, with
// a message in English that says what went wrong and where; windows turn it
// into one of their own status-line texts, which a failed clean follows with
// the message itself.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string &message)
        : std::runtime_error(message)
    { }
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};
