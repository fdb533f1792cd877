// SPDX-License-Identifier: MIT
#include "LogState.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tallyvane {

void ByteBuffer::Free::operator()(char* bytes) const noexcept {
    std::free(bytes); // NOLINT(cppcoreguidelines-no-malloc): the block is grown with realloc
}

ByteBuffer::ByteBuffer(std::size_t size) {
    Grow(size);
}

ByteBuffer::ByteBuffer(std::string_view bytes) : ByteBuffer(bytes.size()) {
    if (!bytes.empty())
        std::memcpy(Data_.get(), bytes.data(), bytes.size());
}

void ByteBuffer::Truncate(std::size_t size) noexcept {
    if (size < Size_)
        Size_ = size;
}

void ByteBuffer::Grow(std::size_t size) {
    if (size <= Size_)
        return;
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): realloc keeps large blocks in place
    void* grown = std::realloc(Data_.get(), size);
    if (grown == nullptr)
        throw std::bad_alloc();
    static_cast<void>(Data_.release());
    Data_.reset(static_cast<char*>(grown));
    Size_ = size;
}

LogEntries::LogEntries(ByteBuffer block, std::size_t begin, std::size_t end, std::size_t count)
    : Block_(std::move(block)), Begin_(begin), End_(end), Count_(count) {}

LogEntries::LogEntries(ByteBuffer block, std::vector<std::size_t> starts)
    : Block_(std::move(block)), Begin_(starts.empty() ? 0 : starts.front()),
      End_(starts.empty() ? 0 : starts.back()), Count_(starts.empty() ? 0 : starts.size() - 1),
      Starts_(std::move(starts)) {}

std::string_view LogEntries::operator[](std::size_t index) const {
    if (Starts_.empty() && Count_ > 0) {
        Starts_.reserve(Count_ + 1);
        const char* data = Block_.Data();
        std::size_t pos = Begin_;
        while (pos < End_) {
            Starts_.push_back(pos);
            const void* cr = std::memchr(data + pos, '\r', End_ - pos);
            pos = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 2;
        }
        Starts_.push_back(End_);
    }
    const std::size_t begin = Starts_[index];
    return {Block_.Data() + begin, Starts_[index + 1] - begin - 2};
}

void LogEntries::Clear() noexcept {
    Starts_.clear();
    Block_ = ByteBuffer();
    Begin_ = End_ = Count_ = 0;
}

} // namespace tallyvane
