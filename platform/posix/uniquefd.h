#pragma once

#include <cerrno>
#include <utility>

#include <unistd.h>

// An open file descriptor that closes itself, once: a move leaves -1 behind,
// so that only the last holder closes it.  Closing keeps errno, so that the
// failure a caller reads after a descriptor went out of scope is still the
// one that failed.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    { }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    UniqueFd(UniqueFd &&other) noexcept
        : m_fd(other.release())
    { }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Hands the descriptor over without closing it; the caller closes it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1)
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0 && old != fd) {
            const int error = errno;
            ::close(old);
            errno = error;
        }
    }

private:
    int m_fd = -1;
};
