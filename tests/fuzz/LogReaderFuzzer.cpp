// SPDX-License-Identifier: MIT
// Any bytes as a log file: the reader must give a state or EConvertError, and
// a state written back and read again must be the same state, with the count
// one higher and the one new entry after the others. The streamed writer of
// the silent run must give the same bytes as the whole-file writer, in
// chunks of any size.

#include "Errors.h"
#include "LogFormat.h"
#include "LogState.h"
#include "LogStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tallyvane::ByteBuffer;
using tallyvane::LogState;

constexpr std::string_view NewEntry = "07/03/04\t21:05:07";

void Check(bool holds) {
    if (!holds)
        std::abort();
}

// The lines the reading rules give, written from the rules alone: CR LF or a
// lone CR ends a line, a 0x1A that only 0x1A, CR and LF follow ends the
// file, a final line end adds no line.
std::vector<std::string_view> RuleLines(std::string_view text) {
    std::size_t textEnd = text.size();
    while (textEnd > 0 && std::strchr("\x1a\r\n", text[textEnd - 1]) != nullptr &&
           text[textEnd - 1] != '\0')
        --textEnd;
    text = text.substr(0, std::min(text.size(), text.find('\x1a', textEnd)));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

class MemorySource : public tallyvane::ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : Bytes_(bytes) {}
    std::uint64_t Size() const override { return Bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const override {
        const std::string_view part = Bytes_.substr(offset, size);
        std::memcpy(buffer, part.data(), part.size());
        return part.size();
    }

private:
    std::string_view Bytes_;
};

class MemorySink : public tallyvane::EntrySink {
public:
    explicit MemorySink(std::string_view source) : Source_(source) {}
    void Copy(std::uint64_t offset, std::uint64_t length) override {
        Out.append(Source_.substr(offset, length));
    }
    void Write(std::string_view bytes) override { Out.append(bytes); }
    std::string Out;

private:
    std::string_view Source_;
};

// The file the streamed writer makes, or nothing where its reader refuses.
std::optional<std::string> Streamed(std::string_view input, std::size_t chunk) {
    const MemorySource source(input);
    tallyvane::LogHead head;
    try {
        head = tallyvane::ReadLogHead(source, chunk);
    } catch (const tallyvane::EConvertError&) {
        return std::nullopt;
    }
    MemorySink sink(input);
    sink.Out = tallyvane::ComposeLogImage(head.State, head.State, {}).Head;
    tallyvane::StreamEntries(source, head.EntriesBegin, head.EntriesEnd, sink, chunk);
    sink.Out += tallyvane::ComposeLogImage(head.State, head.State, NewEntry).Tail;
    return sink.Out;
}

std::vector<std::string_view> Entries(const LogState& state) {
    std::vector<std::string_view> entries;
    for (std::size_t i = 0; i < state.Entries.Size(); ++i)
        entries.push_back(state.Entries[i]);
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    LogState state;
    try {
        tallyvane::ReadLog(ByteBuffer(input), state);
    } catch (const tallyvane::EConvertError&) {
        Check(state.Entries.Empty() && state.LineCount == 0);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
            Check(!Streamed(input, chunk));
        return 0;
    }
    const std::vector<std::string_view> lines = RuleLines(input);
    const std::vector<std::string_view> entries = Entries(state);
    Check(entries.size() == (lines.size() > 2 ? lines.size() - 2 : 0));
    Check(std::equal(entries.begin(), entries.end(), lines.begin() + (lines.size() > 2 ? 2 : 0)));
    Check(state.LineCount == static_cast<std::int32_t>(entries.size()));

    const std::string written = tallyvane::ComposeLogImage(state, state, NewEntry).ToString();
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
        Check(Streamed(input, chunk) == written);
    LogState again;
    tallyvane::ReadLog(ByteBuffer(written), again);
    const auto count = static_cast<std::uint32_t>(tallyvane::StrToInt(state.NumLoads));
    Check(static_cast<std::uint32_t>(tallyvane::StrToInt(again.NumLoads)) == count + 1U);
    Check(again.StrFmt == state.StrFmt && again.Mess1 == state.Mess1 &&
          again.Mess2 == state.Mess2 && again.Mess3 == state.Mess3);
    std::vector<std::string_view> expected = entries;
    expected.push_back(NewEntry);
    Check(Entries(again) == expected);
    return 0;
}
