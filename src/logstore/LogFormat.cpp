// SPDX-License-Identifier: MIT
#include "LogFormat.h"

#include "Errors.h"

#include <charconv>
#include <cstring>
#include <optional>

namespace tallyvane {

namespace {

constexpr char CtrlZ = '\x1A';

[[noreturn]] void ThrowNotInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Takes lines off the front of the readable part of a file by rules 1 to 5.
class LineReader {
public:
    explicit LineReader(std::string_view text) : Text_(text) {}

    std::string_view Next() {
        const std::size_t end = Text_.find('\r', Pos_);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = Text_.substr(Pos_);
            Pos_ = Text_.size();
        } else {
            line = Text_.substr(Pos_, end - Pos_);
            Pos_ = end + 1;
            if (Pos_ < Text_.size() && Text_[Pos_] == '\n')
                ++Pos_;
        }
        return line;
    }
    std::size_t Pos() const noexcept { return Pos_; }

private:
    std::string_view Text_;
    std::size_t Pos_ = 0;
};

// High bit of each byte of `word` that equals `byte`.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = word ^ (0x0101010101010101ULL * byte);
    return ~(((t & Low7) + Low7) | t | Low7);
}

// How many bytes of a BytesEqual mask are set (a popcount without needing
// the instruction).
inline std::size_t MaskCount(std::uint64_t mask) {
    return static_cast<std::size_t>(((mask >> 7) * 0x0101010101010101ULL) >> 56);
}

inline std::uint64_t Load64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Counts entry lines where every line already ends in CR LF, so they can be
// kept in place; nothing when one does not. Every CR must have an LF behind
// it, which holds when CRs and CR LF pairs are equally many. Eight bytes at a
// time, since this pass is most of what a silent run on a long log costs.
std::optional<std::size_t> CountCanonicalEntries(const char* data, std::size_t begin,
                                                 std::size_t end) {
    if (end - begin < 2 || data[end - 2] != '\r' || data[end - 1] != '\n')
        return std::nullopt;
    std::size_t crs = 0;
    std::size_t pairs = 0;
    std::size_t pos = begin;
    for (; pos + 9 <= end; pos += 8) {
        const std::uint64_t cr = BytesEqual(Load64(data + pos), '\r');
        const std::uint64_t lf = BytesEqual(Load64(data + pos + 1), '\n');
        crs += MaskCount(cr);
        pairs += MaskCount(cr & lf);
    }
    for (; pos < end; ++pos) {
        if (data[pos] == '\r') {
            ++crs;
            pairs += pos + 1 < end && data[pos + 1] == '\n' ? 1 : 0;
        }
    }
    if (crs != pairs)
        return std::nullopt;
    return crs;
}

// Any other entry lines: copied once into a block where each ends in CR LF.
LogEntries NormalisedEntries(std::string_view text) {
    LineReader reader(text);
    std::vector<std::string_view> lines;
    std::size_t size = 0;
    while (reader.Pos() < text.size()) {
        lines.push_back(reader.Next());
        size += lines.back().size() + 2;
    }
    ByteBuffer block(size);
    std::vector<std::size_t> starts;
    starts.reserve(lines.size() + 1);
    std::size_t pos = 0;
    for (std::string_view line : lines) {
        starts.push_back(pos);
        if (!line.empty())
            std::memcpy(block.Data() + pos, line.data(), line.size());
        pos += line.size();
        block.Data()[pos++] = '\r';
        block.Data()[pos++] = '\n';
    }
    starts.push_back(pos);
    return LogEntries(std::move(block), std::move(starts));
}

void AppendInt(std::string& out, std::int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos)
        ThrowNotInteger(text);
    if (text[pos] == '$') {
        ++pos;
        if (pos == text.size())
            ThrowNotInteger(text);
        std::uint32_t value = 0;
        int significant = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = HexDigit(text[pos]);
            if (digit < 0)
                ThrowNotInteger(text);
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                ThrowNotInteger(text);
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        ThrowNotInteger(text);
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            ThrowNotInteger(text);
        value = value * 10 + (c - '0');
        if (value > 2147483648LL)
            ThrowNotInteger(text);
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        ThrowNotInteger(text);
    return static_cast<std::int32_t>(value);
}

bool ReadsBackAsSettingsField(std::string_view text) noexcept {
    return text.find_first_of(std::string_view("\r\x1a\x87", 3)) == std::string_view::npos;
}

std::string GetField(std::string_view line, char separator, std::uint8_t fieldNumber) {
    // Field k lies between separators k-1 and k; there is room for 99 fields,
    // and bytes beyond the 99th field are never kept anywhere.
    if (fieldNumber < 1 || fieldNumber > 99)
        return {};
    std::size_t begin = 0;
    for (unsigned field = 1; field < fieldNumber; ++field) {
        const std::size_t sep = line.find(separator, begin);
        if (sep == std::string_view::npos)
            return {};
        begin = sep + 1;
    }
    const std::size_t end = line.find(separator, begin);
    return std::string(line.substr(begin, end == std::string_view::npos ? end : end - begin));
}

void ReadLog(ByteBuffer bytes, LogState& state) {
    state.Entries.Clear();
    state.LineCount = 0;

    std::string_view text = bytes.View();
    // An empty buffer has no data pointer, which memchr must not be given.
    const void* eof = text.empty() ? nullptr : std::memchr(text.data(), CtrlZ, text.size());
    if (eof != nullptr)
        text =
            text.substr(0, static_cast<std::size_t>(static_cast<const char*>(eof) - text.data()));

    LineReader reader(text);
    const std::int32_t count = StrToInt(reader.Next());
    std::string numLoads;
    AppendInt(numLoads, static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1U));
    state.NumLoads = std::move(numLoads);

    const std::string_view settings = reader.Next();
    state.StrFmt = GetField(settings, FieldSep, 1);
    state.Mess1 = GetField(settings, FieldSep, 2);
    state.Mess2 = GetField(settings, FieldSep, 3);
    state.Mess3 = GetField(settings, FieldSep, 4);

    const std::size_t begin = reader.Pos();
    const std::size_t end = text.size();
    if (begin == end)
        return;
    if (const auto lines = CountCanonicalEntries(bytes.Data(), begin, end)) {
        state.Entries = LogEntries(std::move(bytes), begin, end, *lines);
    } else {
        state.Entries = NormalisedEntries(text.substr(begin));
    }
    state.LineCount = static_cast<std::int32_t>(state.Entries.Size());
}

std::string LogImage::ToString() const {
    std::string text;
    text.reserve(Size());
    text.append(Head).append(EntryLines).append(Tail);
    return text;
}

LogImage ComposeLogImage(const LogState& counted, const LogState& settings,
                         std::string_view newEntry) {
    LogImage image;
    image.Head.reserve(counted.NumLoads.size() + settings.StrFmt.size() + settings.Mess1.size() +
                       settings.Mess2.size() + settings.Mess3.size() + 7);
    image.Head.append(counted.NumLoads).append("\r\n");
    image.Head.append(settings.StrFmt).append(1, FieldSep);
    image.Head.append(settings.Mess1).append(1, FieldSep);
    image.Head.append(settings.Mess2).append(1, FieldSep);
    image.Head.append(settings.Mess3).append("\r\n");
    image.EntryLines = counted.Entries.Bytes();
    image.Tail.reserve(newEntry.size() + 2);
    image.Tail.append(newEntry).append("\r\n");
    return image;
}

} // namespace tallyvane
