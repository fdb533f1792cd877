// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <iconv.h>
#include <locale.h>
#include <unistd.h>
#include <utility>

namespace tallyvane {

// The one owner of a system handle: it closes the handle once, when it goes
// or is reset, can be moved and never copied. What a kind of handle needs is
// in its traits: the handle's type, the value that means none, and how it is
// closed. Classes hold these instead of writing destructors for handles.
template <typename Traits> class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : Handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : Handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    Handle Get() const noexcept { return Handle_; }
    bool Valid() const noexcept { return Handle_ != Traits::None(); }
    Handle Release() noexcept { return std::exchange(Handle_, Traits::None()); }
    void Reset(Handle handle = Traits::None()) noexcept {
        const Handle old = std::exchange(Handle_, handle);
        if (old != Traits::None())
            static_cast<void>(Traits::Close(old));
    }
    // Closes now. False, with errno set, when the close itself failed; the
    // handle is given up either way.
    bool Close() noexcept {
        const Handle old = Release();
        return old == Traits::None() || Traits::Close(old);
    }

private:
    Handle Handle_ = Traits::None();
};

struct FileDescriptorTraits {
    using Handle = int;
    static constexpr int None() noexcept { return -1; }
    // After EINTR the descriptor is closed all the same on Linux.
    static bool Close(int fd) noexcept { return ::close(fd) == 0 || errno == EINTR; }
};
using FileDescriptor = UniqueHandle<FileDescriptorTraits>;

struct IconvTraits {
    using Handle = iconv_t;
    // iconv_open's failure value is (iconv_t)-1.
    static iconv_t None() noexcept {
        return reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    }
    static bool Close(iconv_t conversion) noexcept { return ::iconv_close(conversion) == 0; }
};
using IconvHandle = UniqueHandle<IconvTraits>;

struct LocaleTraits {
    using Handle = locale_t;
    static constexpr locale_t None() noexcept { return nullptr; }
    static bool Close(locale_t locale) noexcept {
        ::freelocale(locale);
        return true;
    }
};
using LocaleHandle = UniqueHandle<LocaleTraits>; // from newlocale

} // namespace tallyvane
