// SPDX-License-Identifier: MIT
#include "CodePage.h"

#include "Handles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <utility>
#include <vector>

namespace tallyvane {

namespace {

// Owns one iconv conversion.
class Converter {
public:
    // iconv_open wants the target charset first and the source second, and the parameters keep
    // that order. Check Valid before the first Convert.
    Converter(const char* to, const char* from) : Handle_(iconv_open(to, from)) {}

    bool Valid() const noexcept { return Handle_.Valid(); }

    // Converts all of `input`; false at the first sequence it cannot take.
    // `consumed` tells how far it got.
    bool Convert(std::string_view input, std::string& out, std::size_t& consumed) {
        // Puts the converter back into its initial shift state, so one object can serve many
        // calls, also after a call that stopped at a bad sequence.
        iconv(Handle_.Get(), nullptr, nullptr, nullptr, nullptr);
        // iconv's signature asks for a non-const pointer; it moves the pointer but leaves the
        // bytes alone.
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        std::array<char, 256> chunk;
        bool ok = true;
        while (inLeft > 0) {
            char* dst = chunk.data();
            std::size_t dstLeft = chunk.size();
            const std::size_t rc = iconv(Handle_.Get(), &in, &inLeft, &dst, &dstLeft);
            // Appended before the error check: what was converted ahead of a bad sequence stays in
            // `out`, and callers that resume behind that sequence rely on it.
            out.append(chunk.data(), chunk.size() - dstLeft);
            // E2BIG only means that the 256-byte chunk is full; the next turn goes on from where
            // `in` now stands.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        if (ok) {
            char* dst = chunk.data();
            std::size_t dstLeft = chunk.size();
            // A call without input writes out what a stateful charset still holds back or needs to
            // end in its initial state.
            iconv(Handle_.Get(), nullptr, nullptr, &dst, &dstLeft);
            out.append(chunk.data(), chunk.size() - dstLeft);
        }
        // On failure iconv leaves `in` at the start of the sequence it refused, so input[consumed]
        // is that sequence's first byte and always exists.
        consumed = input.size() - inLeft;
        return ok;
    }

private:
    IconvHandle Handle_;
};

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
    // 0xF8 to 0xFF fail this test and get 1 from the next one; continuation bytes (0x80 to 0xBF)
    // fall through to the last return.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Writes two bytes at most, so `code` must stay below 0x800; callers pass the value of a single
// byte. 0x81 becomes 0xC2 0x81.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Language(std::string_view name) {
    // "pl_PL.UTF-8" gives "pl"; a name with none of the three marks, such as "C", is taken whole.
    const std::size_t end = name.find_first_of("_.@");
    return std::string(name.substr(0, end));
}

std::string Territory(std::string_view name) {
    const std::size_t us = name.find('_');
    if (us == std::string_view::npos)
        return {};
    const std::size_t end = name.find_first_of(".@", us);
    // For "zh_TW.UTF-8" `us` is 2 and `end` is 5, so two characters are taken: "TW". With no "."
    // or "@" the rest of the name is taken.
    return std::string(name.substr(us + 1, end == std::string_view::npos ? end : end - us - 1));
}

} // namespace

int CodePageForLocaleName(std::string_view name) {
    const std::string lang = Language(name);
    const bool latinScript = name.find("@latin") != std::string_view::npos;
    // Serbian is decided ahead of the table because its code page depends on the script, not on
    // the language alone.
    if (lang == "sr")
        return latinScript ? 1250 : 1251;
    static const std::vector<std::pair<int, std::vector<std::string_view>>> table = {
        {1250, {"cs", "hu", "pl", "ro", "hr", "sk", "sl", "sq", "bs"}},
        {1251, {"ru", "uk", "be", "bg", "mk"}},
        {1253, {"el"}},
        {1254, {"tr", "az"}},
        {1255, {"he"}},
        {1256, {"ar", "fa", "ur"}},
        {1257, {"et", "lv", "lt"}},
        {1258, {"vi"}},
        {874, {"th"}},
        {932, {"ja"}},
        {949, {"ko"}},
    };
    for (const auto& [codePage, languages] : table)
        for (std::string_view candidate : languages)
            if (lang == candidate)
                return codePage;
    if (lang == "zh") {
        const std::string territory = Territory(name);
        // Plain "zh" has an empty territory and so gets 936, like every territory but these two.
        return territory == "TW" || territory == "HK" ? 950 : 936;
    }
    return 1252;
}

std::string CodePageCharset(int codePage) {
    return "CP" + std::to_string(codePage);
}

std::string ConvertToCodePage(std::string_view text, const char* fromCharset, int codePage) {
    // Locale charsets and Windows code pages agree on ASCII; most locale
    // texts are ASCII, and a silent run then never loads a converter.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(text);
    const std::string target = CodePageCharset(codePage);
    // The detour through UTF-32LE makes every character exactly four bytes, so each can be tried
    // on its own below and a failure costs one "?". Naming the byte order keeps a byte order mark
    // out of the result.
    Converter toWide("UTF-32LE", fromCharset);
    Converter toPage(target.c_str(), "UTF-32LE");
    std::string out;
    if (!toWide.Valid() || !toPage.Valid()) {
        // No conversion to be had: keep ASCII, mark everything else.
        for (char c : text)
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    std::string wide;
    std::size_t consumed = 0;
    while (!toWide.Convert(text, wide, consumed)) {
        // The length is given because the literal holds NULs, at which a plain append would stop.
        wide.append("?\0\0\0", 4); // an undecodable byte counts as one character
        // Drops the converted part and the one bad byte. Once nothing is left, Convert succeeds on
        // the empty text and the loop ends.
        text.remove_prefix(consumed + 1);
    }
    for (std::size_t i = 0; i + 4 <= wide.size(); i += 4) {
        std::string piece;
        if (toPage.Convert(std::string_view(wide).substr(i, 4), piece, consumed))
            out += piece;
        else
            out += '?';
    }
    return out;
}

std::string DecodeCodePage(std::string_view bytes, int codePage) {
    const std::string source = CodePageCharset(codePage);
    Converter converter("UTF-8", source.c_str());
    std::string out;
    out.reserve(bytes.size());
    std::size_t consumed = 0;
    while (!bytes.empty()) {
        // Without a converter every byte becomes the character of its own number, so decoding
        // still gives a text.
        if (!converter.Valid()) {
            for (char c : bytes)
                AppendUtf8(out, static_cast<unsigned char>(c));
            break;
        }
        // Each pass converts as far as it can and the next starts behind the byte that failed. In
        // code page 1252, 0x41 0x81 0x42 gives "A", then U+0081 from the line below, then "B" in a
        // second pass.
        if (converter.Convert(bytes, out, consumed))
            break;
        AppendUtf8(out, static_cast<unsigned char>(bytes[consumed]));
        bytes.remove_prefix(consumed + 1);
    }
    return out;
}

std::optional<std::string> EncodeCodePage(std::string_view utf8, int codePage) {
    const std::string target = CodePageCharset(codePage);
    Converter converter(target.c_str(), "UTF-8");
    // Unlike decoding, this has no fallback: without a converter even an empty or plain ASCII text
    // is refused.
    if (!converter.Valid())
        return std::nullopt;
    std::string out;
    std::size_t consumed = 0;
    while (!utf8.empty()) {
        if (converter.Convert(utf8, out, consumed))
            break;
        // U+0080..U+00FF that the code page leaves undefined stand for their
        // own byte (see DecodeCodePage).
        const std::string_view rest = utf8.substr(consumed);
        // U+0080 to U+00FF take two bytes in UTF-8, so a refused character of another length
        // cannot stand for a byte.
        const std::size_t length = Utf8Length(static_cast<unsigned char>(rest[0]));
        if (length != 2 || rest.size() < 2)
            return std::nullopt;
        // Joins the payload bits: 0xC2 0x81 gives 0x80 | 0x01, which is 0x81.
        const unsigned code = ((static_cast<unsigned char>(rest[0]) & 0x1FU) << 6) |
                              (static_cast<unsigned char>(rest[1]) & 0x3FU);
        if (code < 0x80 || code > 0xFF)
            return std::nullopt;
        const char byte = static_cast<char>(code);
        // The byte is accepted only if it decodes to this very character. In code page 1252 U+0080
        // is refused, since byte 0x80 decodes to the euro sign. A malformed second byte fails the
        // comparison too.
        if (DecodeCodePage(std::string_view(&byte, 1), codePage) != rest.substr(0, 2))
            return std::nullopt;
        out += byte;
        utf8 = rest.substr(2);
    }
    return out;
}

namespace {

// The bytes of each character of `bytes` in the code page, as DecodeCodePage
// reads them: a byte that starts no character it can decode is one of its own.
std::vector<std::string_view> CodePageCharacters(std::string_view bytes, int codePage) {
    const std::string source = CodePageCharset(codePage);
    Converter converter("UTF-8", source.c_str());
    std::vector<std::string_view> characters;
    std::string ignored;
    std::size_t consumed = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // EINVAL from iconv means that the input ended inside a character, so the byte may be a
        // lead byte and the pair is tried. CP932's 0xED 0xEE fails alone, converts as a pair and
        // gets length 2; a pair that does not convert leaves the first byte on its own.
        std::size_t length = 1;
        // Code pages have characters of one or two bytes.
        if (converter.Valid() && !converter.Convert(bytes.substr(at, 1), ignored, consumed) &&
            errno == EINVAL && at + 1 < bytes.size() &&
            converter.Convert(bytes.substr(at, 2), ignored, consumed))
            length = 2;
        characters.push_back(bytes.substr(at, length));
        at += length;
    }
    return characters;
}

} // namespace

std::optional<std::string> EncodeEditedText(std::string_view original, std::string_view edited,
                                            int codePage) {
    // The pieces are views into `original`, joined again without a gap at the end; shown[i] is the
    // decoded text of characters[i].
    const std::vector<std::string_view> characters = CodePageCharacters(original, codePage);
    std::vector<std::string> shown;
    shown.reserve(characters.size());
    for (std::string_view character : characters)
        shown.push_back(DecodeCodePage(character, codePage));
    // The characters the edit left at the start and at the end.
    std::size_t front = 0;
    // `front` and `back` count characters of the original, while `frontText` and `backText` count
    // bytes of the edited text.
    std::size_t frontText = 0;
    while (front < characters.size() && edited.substr(frontText).starts_with(shown[front]))
        frontText += shown[front++].size();
    std::size_t back = characters.size();
    std::size_t backText = 0;
    // The size test keeps the end match from reusing text the start match took. With "aa" edited
    // to "a", the start takes the one "a", nothing remains for the end, and the result is "a".
    while (back > front && edited.size() - frontText - backText >= shown[back - 1].size() &&
           edited.substr(0, edited.size() - backText).ends_with(shown[back - 1]))
        backText += shown[--back].size();
    // Only the text between the matches is encoded: "abc" edited to "axc" encodes just "x".
    std::optional<std::string> middle = EncodeCodePage(
        edited.substr(frontText, edited.size() - frontText - backText), codePage);
    if (!middle)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < front; ++i)
        bytes += characters[i];
    bytes += *middle;
    for (std::size_t i = back; i < characters.size(); ++i)
        bytes += characters[i];
    return bytes;
}

std::string LocaleCharset(const std::string& localeName) {
    // Opens the locale as an object of its own; the process's current locale is not changed.
    const LocaleHandle locale(newlocale(LC_CTYPE_MASK, localeName.c_str(), nullptr));
    if (!locale.Valid())
        return "ANSI_X3.4-1968";
    // The name belongs to the locale object and is copied into the result before `locale` goes out
    // of scope.
    return nl_langinfo_l(CODESET, locale.Get());
}

std::string ConvertFromCodePage(std::string_view bytes, int codePage, const char* toCharset) {
    std::string utf8 = DecodeCodePage(bytes, codePage);
    // Only this exact spelling takes the short way; another name for the same charset goes through
    // the converter.
    if (std::strcmp(toCharset, "UTF-8") == 0)
        return utf8;
    Converter converter(toCharset, "UTF-8");
    if (!converter.Valid())
        return utf8;
    std::string out;
    std::string_view rest = utf8;
    std::size_t consumed = 0;
    while (!converter.Convert(rest, out, consumed)) {
        out += '?';
        // Skips the whole refused character, not one byte, so a three-byte euro sign yields a
        // single "?". The minimum keeps the step inside the text.
        rest.remove_prefix(
            std::min(rest.size(), consumed + Utf8Length(static_cast<unsigned char>(rest[consumed]))));
    }
    return out;
}

} // namespace tallyvane
