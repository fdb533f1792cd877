// SPDX-License-Identifier: MIT
#include "LogState.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tallyvane {

void ByteBuffer::Free::operator()(char* bytes) const noexcept {
    std::free(bytes); // NOLINT(cppcoreguidelines-no-malloc): the block is grown with realloc
}

namespace {

constexpr std::size_t PageSize = 4096;
// From this size on a block starts on a page of its own.
constexpr std::size_t LargeBlock = std::size_t{1} << 20;

} // namespace

ByteBuffer::ByteBuffer(std::size_t size) {
    if (size < LargeBlock) {
        Grow(size);
        return;
    }
    // A large block starts on a page: the kernel copies a file into it
    // several times faster than to an address inside a page.
    const std::size_t whole = (size + PageSize - 1) / PageSize * PageSize;
    void* block = std::aligned_alloc(PageSize, whole); // NOLINT(cppcoreguidelines-no-malloc)
    if (block == nullptr)
        throw std::bad_alloc();
    Data_.reset(static_cast<char*>(block));
    Size_ = size;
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
      Kept_(std::move(starts)) {
    // Only every KeptEvery-th offset is kept.
    std::size_t kept = 0;
    for (std::size_t line = 0; line < Count_; line += KeptEvery)
        Kept_[kept++] = Kept_[line];
    Kept_.resize(kept);
    Kept_.shrink_to_fit();
}

std::string_view LogEntries::operator[](std::size_t index) const {
    const char* data = Block_.Data();
    // Every line ends with CR LF and holds no CR of its own.
    const auto next = [&](std::size_t start) {
        const void* cr = std::memchr(data + start, '\r', End_ - start);
        return static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 2;
    };
    std::size_t line = 0;
    std::size_t start = Begin_;
    if (HasLast_ && index >= LastIndex_ && index - LastIndex_ < KeptEvery) {
        line = LastIndex_;
        start = LastStart_;
    } else {
        if (Kept_.empty())
            Kept_.push_back(Begin_);
        const std::size_t kept = index / KeptEvery;
        while (Kept_.size() <= kept) {
            std::size_t pos = Kept_.back();
            for (std::size_t step = 0; step < KeptEvery; ++step)
                pos = next(pos);
            Kept_.push_back(pos);
        }
        line = kept * KeptEvery;
        start = Kept_[kept];
    }
    for (; line < index; ++line)
        start = next(start);
    LastIndex_ = index;
    LastStart_ = start;
    HasLast_ = true;
    const std::size_t end = next(start);
    return {data + start, end - start - 2};
}

void LogEntries::Clear() noexcept {
    Kept_.clear();
    HasLast_ = false;
    Block_ = ByteBuffer();
    Begin_ = End_ = Count_ = 0;
}

} // namespace tallyvane
