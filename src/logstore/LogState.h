// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

// An owned, uninitialised byte block: a log of a million entries is read into
// it without the zero-fill a std::string would do. It lives in malloc'ed
// memory so that it can grow in place: a large block grows by remapping its
// pages, never by a second copy beside the first.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size);
    explicit ByteBuffer(std::string_view bytes);

    char* Data() noexcept { return Data_.get(); }
    const char* Data() const noexcept { return Data_.get(); }
    std::size_t Size() const noexcept { return Size_; }
    std::string_view View() const noexcept { return {Data_.get(), Size_}; }
    // Shrinks the visible size; the block keeps its allocation.
    void Truncate(std::size_t size) noexcept;
    // Lengthens the block to `size` bytes, keeping its bytes; the new ones are
    // uninitialised. Raises std::bad_alloc when memory runs out.
    void Grow(std::size_t size);

private:
    struct Free {
        void operator()(char* bytes) const noexcept;
    };
    std::unique_ptr<char, Free> Data_;
    std::size_t Size_ = 0;
};

// The entry lines of a log, held once as the file's bytes. Every entry in
// Bytes() is followed by CR LF, so the writer copies the block unchanged.
// Lines are found as they are asked for: the offset of every 64th line is
// kept, up to the furthest line asked for, and a line is found from the
// nearest kept one, so a million entries cost 125 KB of offsets, the first
// screen only its own lines, and a silent run nothing.
class LogEntries {
public:
    LogEntries() = default;
    // `block` holds `count` entry lines between `begin` and `end`, each
    // ended by CR LF.
    LogEntries(ByteBuffer block, std::size_t begin, std::size_t end, std::size_t count);
    // The same, with the offset of every line and one past the last given.
    LogEntries(ByteBuffer block, std::vector<std::size_t> starts);

    std::size_t Size() const noexcept { return Count_; }
    bool Empty() const noexcept { return Count_ == 0; }
    // The text of entry `index`, without its line end. Not thread-safe: a
    // call may add to the kept offsets.
    std::string_view operator[](std::size_t index) const;
    // All entry lines with their CR LF, as they go to the file.
    std::string_view Bytes() const noexcept { return {Block_.Data() + Begin_, End_ - Begin_}; }
    void Clear() noexcept;

private:
    ByteBuffer Block_;
    std::size_t Begin_ = 0;
    std::size_t End_ = 0;
    std::size_t Count_ = 0;
    // Kept[k]: where line k * KeptEvery starts.
    static constexpr std::size_t KeptEvery = 64;
    mutable std::vector<std::size_t> Kept_;
    // The last line found, for a reader that goes from line to line.
    mutable std::size_t LastIndex_ = 0;
    mutable std::size_t LastStart_ = 0;
    mutable bool HasLast_ = false;
};

// What one run reads from the log, shows and writes back.
struct LogState {
    std::string NumLoads; // the count line's value, already raised by one
    std::string StrFmt;
    std::string Mess1;
    std::string Mess2;
    std::string Mess3;
    LogEntries Entries;
    std::int32_t LineCount = 0;
};

} // namespace tallyvane
