// SPDX-License-Identifier: MIT
#include "Program.h"

#include "Handles.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tallyvane {

namespace {

bool ConnectUnix(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return false;
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

bool ConnectTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const FileDescriptor fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.Valid() && ::connect(fd.Get(), a->ai_addr, a->ai_addrlen) == 0)
            return true;
    }
    return false;
}

// DISPLAY is [host]:number[.screen]; no host, or "unix", is the local socket.
bool XDisplayAnswers(const char* display) {
    if (display == nullptr || display[0] == '\0')
        return false;
    const std::string name = display;
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = name.substr(0, colon);
    const int number = std::atoi(name.c_str() + colon + 1);
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        return ConnectUnix(socket, false) || ConnectUnix(socket, true);
    }
    if (host.front() == '/') // a launchd-style socket path
        return ConnectUnix(name.substr(0, colon), false);
    return ConnectTcp(host, 6000 + number);
}

bool WaylandAnswers(const char* display) {
    if (display == nullptr || display[0] == '\0')
        return false;
    std::string socket = display;
    if (socket.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0')
            return false;
        socket = std::string(runtime) + "/" + socket;
    }
    return ConnectUnix(socket, false);
}

} // namespace

bool GuiAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (platform != nullptr && platform[0] != '\0') {
        const std::string name = platform;
        if (name.starts_with("xcb"))
            return XDisplayAnswers(x);
        if (name.starts_with("wayland"))
            return WaylandAnswers(wayland);
        return true; // offscreen, vnc, eglfs...: Qt brings its own surface
    }
    return WaylandAnswers(wayland) || XDisplayAnswers(x);
}

} // namespace tallyvane
