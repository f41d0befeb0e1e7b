#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Hang detection for code that must never wait on a FIFO. Should a reader
// still have the FIFO at path open when the limit runs out, the watchdog
// opens it for writing and closes it again: a reader blocked in open() or
// read() then gets end of file, the test goes on, and rescued() says that
// the code under test had blocked.
class FifoWatchdog {
public:
    FifoWatchdog(const QString &path, std::chrono::milliseconds limit)
        : path_(QFile::encodeName(path))
        , thread_([this, limit] { watch(limit); })
    {
    }

    ~FifoWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    bool rescued() const
    {
        std::lock_guard lock(mutex_);
        return rescued_;
    }

private:
    void watch(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return stopped_; }))
            return;
        // Without a reader a non-blocking open for writing fails (ENXIO).
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            rescued_ = true;
            ::close(fd);
        }
    }

    const QByteArray path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool rescued_ = false;
    std::thread thread_;
};
