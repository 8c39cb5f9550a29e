#pragma once
// A pseudo-terminal for tests of what is drawn on a terminal: the code under test writes on the
// slave end (in this process, or in a child that has it as its terminal), the test reads the
// master end. Reads wait for the text they expect, so tests synchronise on output; the wait gives
// up after kGuard, which only a fault reaches.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

class PseudoTerminal {
public:
    static constexpr std::chrono::seconds kGuard{60};

    // A terminal of `columns` columns; a raw one passes bytes through unchanged (no echo, no
    // "\r\n" for "\n", no signal keys), a cooked one behaves as a user's terminal does.
    explicit PseudoTerminal(unsigned short columns = 80, bool raw = true)
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        termios mode{};
        cfmakeraw(&mode);
        if (::openpty(&master_, &slave_, nullptr, raw ? &mode : nullptr, &size) != 0)
            master_ = slave_ = -1;
    }
    ~PseudoTerminal()
    {
        closeSlave();
        if (master_ >= 0)
            ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    // Once a child has the slave end, the test closes its own copy, so that the master reads the
    // end of the output when the child exits.
    void closeSlave()
    {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }

    // Reads until the output read since the last take() contains `text`, or the output ends.
    // Returns false when the output ended or the guard ran out first.
    bool readUntil(const std::string& text)
    {
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        while (read_.find(text) == std::string::npos) {
            if (!readSome(giveUp))
                return false;
        }
        return true;
    }
    // Reads until `text` shows after the point where the last readPast() found its text (or the
    // last take()), and moves that point past it: a session's prompts are waited for one by one.
    // Returns false when the output ended or the guard ran out first.
    bool readPast(const std::string& text)
    {
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        std::size_t at = 0;
        while ((at = read_.find(text, mark_)) == std::string::npos) {
            if (!readSome(giveUp))
                return false;
        }
        mark_ = at + text.size();
        return true;
    }
    // Reads until the output ends (the child closed the terminal).
    void readToEnd()
    {
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        while (readSome(giveUp)) {
        }
    }
    // Everything read so far that take() has not returned yet.
    std::string take()
    {
        std::string taken;
        taken.swap(read_);
        mark_ = 0;
        return taken;
    }
    // What is waiting to be read now, without waiting for more.
    std::string takeAvailable()
    {
        while (readSome(std::chrono::steady_clock::now())) {
        }
        return take();
    }

    void write(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

private:
    // False when nothing came before `until` or the output ended.
    bool readSome(std::chrono::steady_clock::time_point until)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd wait{master_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready <= 0)
            return ready < 0 && errno == EINTR;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return n < 0 && errno == EINTR;
        read_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string read_;
    std::size_t mark_ = 0;
};
