#pragma once

namespace platform {

// A file descriptor, closed when it leaves scope or is reset. A failure of
// that close is ignored: input needs nothing of it, and every byte of
// output was flushed to the disk and checked before.
class Handle {
public:
    explicit Handle(int Fd = -1) : Fd(Fd) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle();
    void Reset(int NewFd = -1);
    // Hands the descriptor over to an owner that closes it itself.
    int Release();
    int Get() const { return Fd; }
    bool IsOpen() const { return Fd >= 0; }

private:
    int Fd;
};

} // namespace platform
