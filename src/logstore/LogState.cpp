#include "LogState.h"

#include <cstring>

namespace tallyvane {

ByteBuffer::ByteBuffer(std::size_t size)
    : Data_(size ? std::make_unique_for_overwrite<char[]>(size) : nullptr), Size_(size) {}

ByteBuffer::ByteBuffer(std::string_view bytes) : ByteBuffer(bytes.size()) {
    if (!bytes.empty())
        std::memcpy(Data_.get(), bytes.data(), bytes.size());
}

void ByteBuffer::Truncate(std::size_t size) noexcept {
    if (size < Size_)
        Size_ = size;
}

LogEntries::LogEntries(ByteBuffer block, std::vector<std::size_t> starts)
    : Block_(std::move(block)), Starts_(std::move(starts)) {}

std::string_view LogEntries::operator[](std::size_t index) const noexcept {
    const std::size_t begin = Starts_[index];
    return {Block_.Data() + begin, Starts_[index + 1] - begin - 2};
}

std::string_view LogEntries::Bytes() const noexcept {
    if (Starts_.empty())
        return {};
    return {Block_.Data() + Starts_.front(), Starts_.back() - Starts_.front()};
}

void LogEntries::Clear() noexcept {
    Starts_.clear();
    Block_ = ByteBuffer();
}

} // namespace tallyvane
