#include "Platform/Services.hpp"

#include <cstdio>
#include <cstdlib>

namespace tarnwick::platform {

namespace {
Services* g_installed = nullptr;
}

Services& Services::current() {
    if (!g_installed) {
        std::fputs("platform::Services::current() called before a bundle was installed\n", stderr);
        std::abort();
    }
    return *g_installed;
}

bool Services::isInstalled() { return g_installed != nullptr; }

Services* Services::install(Services* services) {
    Services* previous = g_installed;
    g_installed = services;
    return previous;
}

}
