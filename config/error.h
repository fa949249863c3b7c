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

    // Where in a file's text the fault lies, for a window to show: line and
    // column counted from 1, the column in characters.  0 when the failure
    // has no one place (a file that cannot be opened, a missing member).
    int line() const { return m_line; }
    int column() const { return m_column; }
    Error &at(int line, int column)
    {
        m_line = line;
        m_column = column;
        return *this;
    }

private:
    int m_line = 0;
    int m_column = 0;
};
